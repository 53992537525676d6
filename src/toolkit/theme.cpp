/*
 * Paints the toolkit's shared shapes in logical coordinates that the transform maps to pixels. An
 * outline fixes its path and stroke width at construction, so a fill and a later stroke follow the
 * same edge and a caller can paint between them. The outline takes its colours from the caller,
 * while the close button reads the thread's current theme.
 */
#include "toolkit/theme.hpp"

#include <algorithm>

#include "core/canvas.hpp"
#include "core/widget.hpp"

namespace loomwright::theme {

thread_local Theme CURRENT{};

float scale_of(const core::Transform& transform) noexcept { return transform.pixel_scale(); }

Outline::Outline(const core::Rect& rect, const core::Transform& transform)
    : transform_(transform), width_(1.0f / scale_of(transform)) {
    // At 2 pixels per unit the width is 0.5, so a 10 by 10 rectangle at the origin becomes 9.5 by
    // 9.5 at 0.25, and the stroke's outer edge lands back on 0.
    const float half = width_ / 2.0f;
    shape_ = core::rounded_rect(core::Rect{rect.x + half, rect.y + half, rect.w - width_, rect.h - width_},
                                RADIUS);
}

void Outline::fill(core::PixmapMut pixmap, const core::Colour& colour) const {
    if (shape_) core::fill_path(pixmap, *shape_, core::Paint::solid(colour), transform_);
}

void Outline::stroke(core::PixmapMut pixmap, const core::Colour& colour) const {
    if (!shape_) return;
    core::Stroke stroke;
    stroke.width = width_;
    core::stroke_path(pixmap, *shape_, core::Paint::solid(colour), stroke, transform_);
}

void draw_close(core::PixmapMut pixmap, const core::Rect& rect, bool hovered,
                const core::Transform& transform) {
    const Theme colours = CURRENT;
    if (hovered) {
        if (const auto plate = core::rounded_rect(rect, RADIUS)) {
            core::fill_path(pixmap, *plate, core::Paint::solid(colours.hover), transform);
        }
    }
    const float cx = rect.x + rect.w / 2.0f;
    const float cy = rect.y + rect.h / 2.0f;
    // A 20 by 15 button gives 3; once the shorter side drops below 12.5, the 2.5 floor applies.
    const float s = std::max(std::min(rect.w, rect.h) * 0.2f, 2.5f);
    core::PathBuilder cross;
    cross.move_to(cx - s, cy - s);
    cross.line_to(cx + s, cy + s);
    cross.move_to(cx + s, cy - s);
    cross.line_to(cx - s, cy + s);
    if (const auto path = cross.finish()) {
        core::Stroke stroke;
        stroke.width = 1.4f;
        stroke.cap = core::LineCap::Round;
        core::stroke_path(pixmap, *path, core::Paint::solid(hovered ? colours.text : colours.glyph), stroke,
                          transform);
    }
}

}  // namespace loomwright::theme

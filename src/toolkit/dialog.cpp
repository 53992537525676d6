#include "toolkit/dialog.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "core/canvas.hpp"
#include "core/path.hpp"
#include "core/widget.hpp"
#include "toolkit/theme.hpp"

namespace loomwright::dialog {

void outline_in(core::PixmapMut pixmap, const core::Rect& rect, const core::Colour& colour,
                const core::Transform& transform, float width) {
    const float half = width / 2.0f;
    const auto shape =
        core::rounded_rect(core::Rect{rect.x + half, rect.y + half, rect.w - width, rect.h - width}, theme::RADIUS);
    if (!shape) return;
    core::Stroke stroke;
    stroke.width = width;
    core::stroke_path(pixmap, *shape, core::Paint::solid(colour), stroke, transform);
}

void fill_rounded(core::PixmapMut pixmap, const core::Rect& rect, const core::Colour& colour,
                  const core::Transform& transform) {
    if (const auto shape = core::rounded_rect(rect, theme::RADIUS)) {
        core::fill_path(pixmap, *shape, core::Paint::solid(colour), transform);
    }
}

namespace {

// One axis of centred_over; a NaN position lands on the margin.
float centred(float start, float extent, float size, float bounds) {
    const float hi = std::max(bounds - 2.0f - size, 2.0f);
    return std::round(common::clamp_nan_lo(start + extent / 2.0f - size / 2.0f, 2.0f, hi));
}

}  // namespace

core::Rect centred_over(const core::Rect& anchor, float width, float height, float bounds_w,
                        float bounds_h) {
    return core::Rect{centred(anchor.x, anchor.w, width, bounds_w), centred(anchor.y, anchor.h, height, bounds_h),
                      width, height};
}

void dots(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float cx,
          float cy) {
    core::PathBuilder b;
    for (const float dx : {-4.0f, 0.0f, 4.0f}) b.push_circle(cx + dx, cy, 1.2f);
    if (const auto path = b.finish()) core::fill_path(pixmap, *path, core::Paint::solid(colour), transform);
}

void label(const tooltip::Lettering& lettering, core::PixmapMut pixmap, std::string_view text,
           const core::Rect& rect, float x, const core::Colour& colour, const core::Transform& transform) {
    const loomwright_text::LineMetrics m = lettering.metrics();
    const float baseline = rect.y + rect.h / 2.0f + (m.ascent + m.descent) / 2.0f;
    lettering.draw(pixmap, text, colour, transform, x, baseline, rect);
}

void button(const tooltip::Lettering& lettering, core::PixmapMut pixmap, std::string_view text,
            const core::Rect& rect, bool hovered, bool primary, const core::Transform& transform) {
    const Theme colours = theme::CURRENT;
    const float scale = theme::scale_of(transform);
    if (primary) fill_rounded(pixmap, rect, colours.accent, transform);
    if (hovered) fill_rounded(pixmap, rect, colours.hover, transform);
    outline_in(pixmap, rect, colours.border, transform, 1.0f / scale);
    const float w = lettering.width(text, scale);
    label(lettering, pixmap, text, rect, rect.x + rect.w / 2.0f - w / 2.0f, colours.text, transform);
}

}  // namespace loomwright::dialog

/*
 * Keeps and paints the preset field: a box with an arrow at each end, a text between them and
 * sometimes a star. PresetField::update copies the session's values into text_ and reports whether
 * they changed. Drawing works from that copy, so a change shows only after update has run.
 */
#include "toolkit/editor/preset_field.hpp"

#include <algorithm>
#include <utility>

#include "core/canvas.hpp"
#include "core/path.hpp"
#include "core/widget.hpp"
#include "text/text.hpp"
#include "toolkit/editor/state.hpp"
#include "toolkit/theme.hpp"

namespace loomwright {

// A flash hides the name for as long as it is set. The result is a view, so it must not outlive
// the text.
std::string_view FieldText::shown() const noexcept {
    if (flash) return *flash;
    if (name) return *name;
    return presets::INIT_NAME;
}

PresetField::PresetField() : PresetField(tooltip::Lettering::shared()) {}

PresetField::PresetField(tooltip::Lettering lettering) : lettering_(std::move(lettering)) {}

bool PresetField::update(const EditorState& state) {
    const PresetSession& session = state.preset_state;
    // Each value copied below has to be compared here too, or a change in it alone would return
    // false and keep the old text.
    if (text_.name == session.name && text_.flash == session.flash && text_.modified == session.modified) {
        return false;
    }
    text_ = FieldText{session.name, session.flash, session.modified};
    return true;
}

void PresetField::draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                       const core::ControlState& state) const {
    presets::draw_field(pixmap, rect, transform, state, text_, lettering_);
}

namespace presets {

namespace {

// Room kept for the star between the text and the right arrow.
constexpr float STAR_BAND = 8;
// The text's distance from the left arrow's square.
constexpr float TEXT_INSET = 2;

}  // namespace

// A field 40 wide gets 10; from a width of 64 on the size stays 16.
float arrow_size(float width) noexcept { return std::min(0.25f * width, 16.0f); }

void arrow(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float cx,
           float cy, float direction) {
    core::PathBuilder b;
    // Direction 1 puts the tip 1.5 right of cx and both ends 1.5 left of it; -1 mirrors this.
    b.move_to(cx - 1.5f * direction, cy - 3.0f);
    b.line_to(cx + 1.5f * direction, cy);
    b.line_to(cx - 1.5f * direction, cy + 3.0f);
    const auto path = b.finish();
    if (!path) return;
    core::Stroke stroke;
    stroke.width = 1.2f;
    stroke.cap = core::LineCap::Round;
    core::stroke_path(pixmap, *path, core::Paint::solid(colour), stroke, transform);
}

void draw_field(core::PixmapMut pixmap, const core::Rect& rect, const core::Transform& transform,
                const core::ControlState& state, const FieldText& text, const tooltip::Lettering& lettering) {
    const Theme colours = theme::CURRENT;
    const float x = rect.x, y = rect.y, w = rect.w, h = rect.h;

    // The box is the rounded rectangle of the rect itself, its border one
    // device pixel wide centred on the rect's edge.
    if (const auto box = core::rounded_rect(rect, theme::RADIUS)) {
        core::fill_path(pixmap, *box, core::Paint::solid(colours.fill), transform);
        if (state.hovered) core::fill_path(pixmap, *box, core::Paint::solid(colours.hover), transform);
        core::Stroke border;
        border.width = 1.0f / theme::scale_of(transform);
        core::stroke_path(pixmap, *box, core::Paint::solid(colours.border), border, transform);
    }

    const float s = arrow_size(w);
    const float cy = y + h / 2.0f;
    arrow(pixmap, colours.text, transform, x + s / 2.0f, cy, -1.0f);
    arrow(pixmap, colours.text, transform, x + w - s / 2.0f, cy, 1.0f);

    const loomwright_text::LineMetrics m = lettering.metrics();
    // With ascent 9 and descent -3 the baseline lies 3 below cy, so the line reaches 6 above and 6
    // below the middle.
    const float baseline = cy + (m.ascent + m.descent) / 2.0f;
    const bool star = text.starred();
    // The star's band is taken from the text's clip, so a long name is cut before it: at width 100
    // the clip is 60 wide with a star, 68 without.
    const float band_end = x + w - s - (star ? STAR_BAND : 0.0f);
    lettering.draw(pixmap, text.shown(), colours.text, transform, x + s + TEXT_INSET, baseline,
                   core::Rect{x + s, y, band_end - (x + s), h});
    if (star) {
        lettering.draw(pixmap, "*", colours.text, transform, x + w - s - (STAR_BAND - 1.0f), baseline,
                       core::Rect{x + w - s - STAR_BAND, y, STAR_BAND, h});
    }
}

}  // namespace presets

}  // namespace loomwright

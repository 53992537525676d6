/*
 * Draws the preset display and works out when a flash message needs a bubble to be read whole. The
 * field copies its text from the preset session in update, and draw paints that copy, so the two
 * must run in that order for a change to show. The arrow size fixes where the text band begins and
 * ends, and the drawing and the fit test both use that band, so the bubble's decision follows the
 * clipping on screen.
 */
#include "editor/preset_field.hpp"

#include <algorithm>
#include <utility>

#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "core/canvas.hpp"
#include "core/path.hpp"
#include "core/widget.hpp"
#include "editor/state.hpp"
#include "text/text.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/theme.hpp"

namespace loomwright_editor {

using toolkit::Theme;
namespace dialog = toolkit::dialog;
namespace theme = toolkit::theme;
namespace tooltip = toolkit::tooltip;

// The view may point into this object's own strings, so it must not be kept across a change to
// them.
std::string_view FieldText::shown() const noexcept {
    if (flash) return *flash;
    if (name) return *name;
    return preset_ui::INIT_NAME;
}

PresetField::PresetField() : PresetField(tooltip::Lettering::shared()) {}

PresetField::PresetField(tooltip::Lettering lettering) : lettering_(std::move(lettering)) {}

bool PresetField::update(const EditorState& state) {
    const PresetSession& session = state.preset_state;
    // Comparing before copying avoids building new strings on ticks where nothing changed.
    if (text_.name == session.name && text_.flash == session.flash && text_.modified == session.modified) {
        return false;
    }
    text_ = FieldText{session.name, session.flash, session.modified};
    return true;
}

void PresetField::draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                       const core::ControlState& state) const {
    preset_ui::draw_field(pixmap, rect, transform, state, text_, lettering_);
}

namespace preset_ui {

namespace {

// Room kept for the star between the text and the right arrow.
constexpr float STAR_BAND = 8;
// The text's distance from the left arrow's square.
constexpr float TEXT_INSET = 2;

}  // namespace

// A field 40 wide gets squares of 10; from 64 upwards they stay at 16.
float arrow_size(float width) noexcept { return std::min(0.25f * width, 16.0f); }

void arrow(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float cx,
           float cy, float direction) {
    core::PathBuilder b;
    // The direction mirrors the x offsets: with -1 the open ends lie at cx + 1.5 and the tip at cx
    // - 1.5, so the chevron points left.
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
        // The stroke width goes through the transform, so dividing by the scale cancels it: at
        // scale 2 the width is 0.5 units, which is one pixel.
        border.width = 1.0f / theme::scale_of(transform);
        core::stroke_path(pixmap, *box, core::Paint::solid(colours.border), border, transform);
    }

    const float s = arrow_size(w);
    const float cy = y + h / 2.0f;
    arrow(pixmap, colours.text, transform, x + s / 2.0f, cy, -1.0f);
    arrow(pixmap, colours.text, transform, x + w - s / 2.0f, cy, 1.0f);

    const loomwright_text::LineMetrics m = lettering.metrics();
    // Descent is negative here, so this centres the line on cy. With ascent 9 and descent -3 the
    // baseline is cy + 3, and the text spans cy - 6 to cy + 6.
    const float baseline = cy + (m.ascent + m.descent) / 2.0f;
    const bool star = text.starred();
    const core::Rect band = text_band(rect, star);
    lettering.draw(pixmap, text.shown(), colours.text, transform, band.x + TEXT_INSET, baseline, band);
    // The star has its own clip in the strip that text_band leaves free, so a long name cannot run
    // under it.
    if (star) {
        lettering.draw(pixmap, "*", colours.text, transform, x + w - s - (STAR_BAND - 1.0f), baseline,
                       core::Rect{x + w - s - STAR_BAND, y, STAR_BAND, h});
    }
}

core::Rect text_band(const core::Rect& rect, bool starred) noexcept {
    const float s = arrow_size(rect.w);
    // For a rect at x = 0 that is 120 wide, the arrows take 16 each: the band runs from 16 to 104,
    // or to 96 with the star.
    const float end = rect.x + rect.w - s - (starred ? STAR_BAND : 0.0f);
    return core::Rect{rect.x + s, rect.y, end - (rect.x + s), rect.h};
}

bool shows_whole(std::string_view text, const core::Rect& rect, bool starred,
                 const tooltip::Lettering& lettering, float scale) {
    const core::Rect band = text_band(rect, starred);
    // The inset counts because drawing starts that far into the band: a band of 88 holds a text up
    // to 86 wide.
    return TEXT_INSET + lettering.width(text, scale) <= band.w;
}

std::optional<tooltip::Bubble> flash_bubble(std::string_view text, const core::Rect& rect,
                                            const tooltip::Lettering& lettering, float width, float height,
                                            float scale) {
    using tooltip::Bubble;
    const loomwright_text::LineMetrics m = lettering.metrics();
    const float pitch = m.ascent - m.descent;
    // At least one line is allowed, even where the height less the margins holds none or is
    // negative.
    const auto most_lines =
        common::saturating_cast<std::size_t>(std::max((height - 2 * Bubble::MARGIN - 6) / pitch, 1.0f));
    const float max_w = std::min(FLASH_BUBBLE_MAX_W, width - 2 * Bubble::MARGIN);
    // A text of more bytes than the lines could ever show (a line holds at
    // most a byte for every 2 units) is not measured whole: it never fits.
    const bool measured =
        text.size() <= common::saturating_cast<std::size_t>(static_cast<float>(most_lines) * max_w / 2);
    // The length test comes first, so an overlong text skips the measuring: with 10 lines of 480
    // units the limit is 2400 bytes. The band is taken without a star because a flash hides it.
    if (measured && shows_whole(text, rect, false, lettering, scale)) return std::nullopt;
    // The padding on both sides is taken off before wrapping, so that lines and padding together
    // keep within max_w.
    std::vector<std::string> lines =
        dialog::wrap_at_most(lettering, text, max_w - 2 * Bubble::PAD_X, most_lines);
    // The bubble receives the full text as well as the wrapped lines, which may be cut at the line
    // limit.
    return Bubble::make_lines(std::string(text), std::move(lines), rect, lettering, width, height, scale);
}

}  // namespace preset_ui

}  // namespace loomwright_editor

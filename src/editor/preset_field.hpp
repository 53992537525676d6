#pragma once
// The faceplate's preset display: a rounded box with a step arrow at each
// end and, between them, the current preset's name (or a short flash
// message), with a star while the sound differs from the loaded or saved
// preset.
//
// The editor view gives every preset control without a widget of its own a
// PresetField. Pointer input on the field belongs to the control's binding;
// the field only shows. Main thread only.
#include <optional>
#include <string>
#include <string_view>

#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "core/widget.hpp"
#include "editor/editor_widget.hpp"
#include "toolkit/tooltip.hpp"

namespace loomwright_editor {

namespace core = loomwright_core;
namespace toolkit = loomwright;

// What the preset field shows, copied from the preset session.
struct FieldText {
    std::optional<std::string> name;   // none: "Init"
    std::optional<std::string> flash;  // shown in the name's place, without the star
    bool modified = false;

    // The text in the box: the flash, else the name, else "Init".
    std::string_view shown() const noexcept;
    // Whether the star is drawn: modified and no flash.
    bool starred() const noexcept { return modified && !flash; }

    friend bool operator==(const FieldText&, const FieldText&) = default;
};

class PresetField : public EditorWidget {
public:
    // A field that shows nothing yet ("Init" until its first update), with
    // the thread's shared lettering.
    PresetField();
    explicit PresetField(toolkit::tooltip::Lettering lettering);

    // Copies the session's name, flash and modified flag; true when any of
    // them differs from what the field had.
    bool update(const EditorState& state) override;
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) const override;

    const FieldText& text() const noexcept { return text_; }

private:
    FieldText text_;
    toolkit::tooltip::Lettering lettering_;
};

namespace preset_ui {

// The size of the step arrows' squares for a field `width` wide: a quarter
// of the width, at most 16.
float arrow_size(float width) noexcept;

// One step arrow, an open chevron 3 wide and 6 high centred at (cx, cy),
// pointing left for direction −1 and right for +1; stroked 1.2 wide with
// round caps.
void arrow(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float cx,
           float cy, float direction);

// Draws the field for `text` into the control's rect, in the colours of
// theme::CURRENT (PresetField::draw):
//   the box: the rounded rectangle (radius 3) of the rect itself, filled
//     with Theme::fill, washed with Theme::hover while hovered, stroked in
//     Theme::border one device pixel (1 / scale) wide on the rect's edge
//     (miter joins, limit 4); no box for a rect that makes no path;
//   arrows of size s = arrow_size(w) centred at x + s / 2 and x + w − s / 2;
//   the text from x + s + 2, clipped to the band x + s .. x + w − s (or
//     x + w − s − 8 when starred), on the baseline cy + (ascent + descent) / 2;
//   the star "*" from x + w − s − 7, clipped to (x + w − s − 8, y, 8, h).
void draw_field(core::PixmapMut pixmap, const core::Rect& rect, const core::Transform& transform,
                const core::ControlState& state, const FieldText& text,
                const toolkit::tooltip::Lettering& lettering);

// The band the field's text is clipped to: x + s .. x + w − s, or to
// x + w − s − 8 when starred, the rect's whole height.
core::Rect text_band(const core::Rect& rect, bool starred) noexcept;
// Whether `text`, drawn from 2 units into the band, ends inside it: the
// field shows it whole. Measured at `scale` pixels per unit.
bool shows_whole(std::string_view text, const core::Rect& rect, bool starred,
                 const toolkit::tooltip::Lettering& lettering, float scale);

// The widest a flash bubble grows (the faceplate's width less its margins,
// when that is less) before its text wraps.
inline constexpr float FLASH_BUBBLE_MAX_W = 480;

// The bubble that shows a flash text whole below the field at `rect`, on a
// faceplate `width` by `height` units, while the field cuts the text; none
// when the field shows it whole. It is a tooltip (tooltip::Bubble, placed
// as a control's tooltip is), at most FLASH_BUBBLE_MAX_W wide: a text too
// wide for that is wrapped (dialog::wrap) onto as many lines as it takes,
// up to the lines the faceplate's height holds. Measured at `scale`.
std::optional<toolkit::tooltip::Bubble> flash_bubble(std::string_view text, const core::Rect& rect,
                                                     const toolkit::tooltip::Lettering& lettering,
                                                     float width, float height, float scale);

}  // namespace preset_ui

}  // namespace loomwright_editor

#pragma once
// Drop-down controls: the widget that draws one on the faceplate, and the
// pop-up menu that a press on it opens.
//
// DropDownField       the plate with the current choice's label and a
//                     chevron, in the theme's colours.
// dropdown::menu      the pop-up List of the parameter's labels, placed
//                     below the control (or above it when there is more
//                     room there); a pick is one undoable edit of the
//                     parameter and closes the menu.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/geom.hpp"
#include "core/layout.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "core/vector_widgets.hpp"
#include "core/widget.hpp"
#include "model/param.hpp"
#include "toolkit/list.hpp"
#include "toolkit/tooltip.hpp"

namespace loomwright_editor {

namespace core = loomwright_core;
namespace toolkit = loomwright;

class EditorState;

namespace dropdown {

// The texts a drop-down offers for a parameter: a stepped row's labels, a
// toggle's two texts ("Off" and "On" unless it has its own), none for a
// continuous row or no row at all.
std::span<const std::string_view> labels_of(const loomwright_model::ParamSpec* spec) noexcept;

// The labels of the first parameter that the control's binding drives
// (none for a control without parameters or outside the layout).
std::span<const std::string_view> labels_for(const EditorState& state, core::ControlId control);

// The drop-down plate's palette (core::Field) in the colours of
// theme::CURRENT: plate Theme::fill; lit plate (hovered or pressed)
// Theme::hover blended over Theme::fill per channel as (hover × a + fill ×
// (255 − a) + 127) / 255 in 8-bit integers (a the hover's alpha), keeping
// the fill's alpha; outline Theme::border; chevron Theme::text.
core::FieldPalette palette();

// Where the menu of a control goes on a faceplate of `bounds`, for `rows`
// labels whose widest measures `label_w` (0 without labels):
//   k = min(rows, 12) visible rows, 1 without labels;
//   below the control (top c.y + c.h + 2) when the space above is not
//   larger or at least min(k, 4) rows fit below, else above it (bottom at
//   c.y − 2); as many of the k rows as fit there, at least one; height
//   rows × 18 + 6;
//   width min(W − 4, max(label_w + 26 (26 without labels), c.w)), starting
//   at the control's x, kept 2 units inside the faceplate.
core::Rect placement(const core::Rect& control, core::Size bounds, std::size_t rows, float label_w) noexcept;

// The pop-up menu of drop-down control `control` for parameter `param`,
// its labels measured at the view's physical `scale`; the current value's
// row selected and scrolled to the middle. Picking row i makes one edit of
// the parameter (begin, set to i, end: one undo step), sends it to the
// engine and closes the menu. None when the control or the parameter does
// not exist (the request then does nothing).
std::unique_ptr<toolkit::List> menu(EditorState& state, core::ControlId control, std::uint32_t param,
                                    float scale);

}  // namespace dropdown

// The faceplate widget of a drop-down control: the plate (in the theme's
// colours) and the label of the current choice.
class DropDownField : public core::Widget {
public:
    // Over a parameter's labels (static texts of the parameter table), with
    // the thread's shared lettering.
    explicit DropDownField(std::span<const std::string_view> labels);
    DropDownField(std::span<const std::string_view> labels, toolkit::tooltip::Lettering lettering);

    // The field of a control, over the labels of its binding's first parameter.
    static std::unique_ptr<DropDownField> for_control(const EditorState& state, core::ControlId control);

    std::span<const std::string_view> labels() const noexcept { return labels_; }

    // The plate (core::Field in dropdown::palette()), then the label round(clamp(value, 0, 1) × max(steps − 1, 0)), when there is one,
    // in Theme::text from x + 6, centred vertically, clipped before the
    // chevron's square.
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) override;

private:
    std::span<const std::string_view> labels_;
    toolkit::tooltip::Lettering lettering_;
};

}  // namespace loomwright_editor

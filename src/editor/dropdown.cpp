/*
 * Draws a drop-down control's plate and builds the pop-up list that belongs to it. Both take their
 * texts from labels_of, the plate through the control's binding and the menu through a parameter
 * index. The menu measures its labels, passes the widest to placement for its rectangle, and gives
 * the list a callback that writes the picked row's index as the parameter's value. The plate goes
 * the other way, turning a control value from 0 to 1 into a label index by the number of steps. An
 * index outside its table ends in no labels, no menu or a bare plate.
 */
#include "editor/dropdown.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/numeric.hpp"
#include "editor/state.hpp"
#include "model/binding_param.hpp"
#include "model/event_log.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/theme.hpp"

namespace loomwright_editor::dropdown {

namespace model = loomwright_model;
using toolkit::List;
using toolkit::Reply;
using toolkit::Theme;
namespace theme = toolkit::theme;
namespace tooltip = toolkit::tooltip;

namespace {

// The most rows a menu shows at once; more scroll.
constexpr std::size_t MAX_ROWS = 12;

// A colour channel as the 8-bit number it was made from.
unsigned byte_of(float channel) noexcept {
    // Clamping comes first so that the product stays within 0 to 255 and palette's casts to 8 bits
    // lose nothing: 0.2 gives 51.
    return common::round_to<unsigned>(common::clamp_nan_lo(channel, 0.0f, 1.0f) * 255.0f);
}

// How many of `k` rows fit into `space` units (with the list's 6 units of
// border and padding), at least one.
std::size_t rows_fitting(float space, std::size_t k) noexcept {
    // A space of 100 gives (100 − 6) / 18 = 5.2, so 5 rows. A negative space saturates to 0, which
    // the max below raises to one row.
    const auto fit = common::saturating_cast<std::size_t>(std::floor((space - 6) / List::ROW_H));
    return std::min(k, std::max<std::size_t>(fit, 1));
}

}  // namespace

std::span<const std::string_view> labels_of(const model::ParamSpec* spec) noexcept {
    if (spec == nullptr) return {};
    // A toggle's texts are "Off" and "On" unless the row gives its own; a
    // continuous row has none.
    return spec->labels();
}

// The control's index is tested before its binding is fetched, and the parameter's before the
// table is indexed. Failing either gives an empty span, with which the field draws its plate
// alone.
std::span<const std::string_view> labels_for(const EditorState& state, core::ControlId control) {
    if (control.value >= state.controller().size()) return {};
    const std::vector<std::uint32_t> driven = state.controller().binding(control).params();
    if (driven.empty() || driven.front() >= state.params().size()) return {};
    return labels_of(&state.params()[driven.front()]);
}

core::FieldPalette palette() {
    const Theme colours = theme::CURRENT;
    const core::Colour& fill = colours.fill;
    const core::Colour& hover = colours.hover;
    const unsigned a = byte_of(hover.a);
    // Adding 127 before the integer division rounds to the nearest value. With a = 128, a hover of
    // 200 over a fill of 100 gives (25600 + 12700 + 127) / 255 = 150.
    const auto blend = [a](float h, float f) {
        return static_cast<std::uint8_t>((byte_of(h) * a + byte_of(f) * (255 - a) + 127) / 255);
    };
    const core::Colour lit =
        core::Colour::rgba8(blend(hover.r, fill.r), blend(hover.g, fill.g), blend(hover.b, fill.b),
                            static_cast<std::uint8_t>(byte_of(fill.a)));
    return core::FieldPalette{fill, lit, colours.border, colours.text};
}

core::Rect placement(const core::Rect& c, core::Size bounds, std::size_t rows, float label_w) noexcept {
    const std::size_t k = rows == 0 ? 1 : std::min(rows, MAX_ROWS);
    // Each space leaves out 2 units between control and menu and 2 at the faceplate's edge.
    const float below = bounds.h - 2 - (c.y + c.h + 2);
    const float above = c.y - 4;
    const std::size_t fit_below = rows_fitting(below, k);
    float top = 0, height = 0;
    // Example: 12 rows, a faceplate 300 high and a control at y 250, 20 high. Below is 26, which
    // fits one row, and above is 246, so the menu opens upwards: 12 rows, height 222, top 26.
    if (above <= below || fit_below >= std::min<std::size_t>(k, 4)) {
        height = static_cast<float>(fit_below) * List::ROW_H + 6;
        top = c.y + c.h + 2;
    } else {
        height = static_cast<float>(rows_fitting(above, k)) * List::ROW_H + 6;
        top = c.y - 2 - height;
    }
    // 16 units before the widest label, 10 after it.
    const float width = std::min(bounds.w - 4, std::max(label_w + 26, c.w));
    // On a faceplate 400 wide, a menu 126 wide for a control at x 350 moves left to 272. The max
    // is applied last, so the left margin wins if both cannot be kept.
    const float x = std::max(std::min(c.x, bounds.w - 2 - width), 2.0f);
    return core::Rect{x, top, width, height};
}

std::unique_ptr<List> menu(EditorState& state, core::ControlId control, std::uint32_t param, float scale) {
    const core::Layout& layout = state.layout();
    if (control.value >= layout.controls.size() || param >= state.params().size()) return nullptr;
    const std::span<const std::string_view> labels = labels_of(&state.params()[param]);
    const tooltip::Lettering lettering = tooltip::Lettering::shared();
    float widest = 0;
    std::vector<std::string> rows;
    rows.reserve(labels.size());
    for (const std::string_view label : labels) {
        widest = std::max(widest, lettering.width(label, scale));
        rows.emplace_back(label);
    }
    const core::Rect rect = placement(layout.controls[control.value].rect, layout.size, rows.size(), widest);

    // The pick holds only the parameter: it is one edit of the model, sent
    // to the engine at once, and the menu closes.
    auto pick = [param](std::size_t row, EditorState& picked_in) {
        {
            // The inner scope destroys the edit before flush_engine runs, so the engine is sent a
            // finished change. The callback captures only the parameter's index and works on the
            // state it is handed when the pick happens.
            model::Edit edit = picked_in.model().edit(model::Origin::Ui);
            model::binding::as_one_edit(edit, param, [&] { edit.set(param, static_cast<float>(row)); });
        }
        picked_in.flush_engine();
        return Reply::close();
    };
    auto list = std::make_unique<List>(rect, std::move(rows), std::move(pick));
    // The current value's row; a value below 0 (or not a number) is row 0.
    const auto current = common::round_to<std::size_t>(state.model().value(param));
    list->select(current);
    return list;
}

}  // namespace loomwright_editor::dropdown

namespace loomwright_editor {

DropDownField::DropDownField(std::span<const std::string_view> labels)
    : DropDownField(labels, toolkit::tooltip::Lettering::shared()) {}

// Only the span is kept, so the label texts must outlive the field.
DropDownField::DropDownField(std::span<const std::string_view> labels, toolkit::tooltip::Lettering lettering)
    : labels_(labels), lettering_(std::move(lettering)) {}

std::unique_ptr<DropDownField> DropDownField::for_control(const EditorState& state, core::ControlId control) {
    return std::make_unique<DropDownField>(dropdown::labels_for(state, control));
}

void DropDownField::draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
                         const core::ControlState& state) {
    // The palette is built again at each draw, so a change of theme::CURRENT shows at the next
    // repaint.
    core::Field::draw(dropdown::palette(), pixmap, rect, transform, state);
    const float value = common::clamp_nan_lo(state.value, 0.0f, 1.0f);
    // With 4 steps, last is 3 and a value of 0.34 gives 1.02, so label 1. With 0 or 1 steps, last
    // is 0 and the first label is chosen.
    const float last = state.steps > 1 ? static_cast<float>(state.steps - 1) : 0.0f;
    const auto index = common::round_to<std::size_t>(value * last);
    if (index >= labels_.size()) return;
    const loomwright_text::LineMetrics m = lettering_.metrics();
    // Descent counts as negative here: an ascent of 9 and a descent of −3 put the baseline 3 below
    // the middle, so the text reaches 6 units either way.
    const float baseline = rect.y + rect.h / 2 + (m.ascent + m.descent) / 2;
    // Never under the chevron.
    const core::Rect clip{rect.x, rect.y, rect.w - std::min(rect.h, 16.0f), rect.h};
    lettering_.draw(pixmap, labels_[index], toolkit::theme::CURRENT.text, transform, rect.x + 6, baseline,
                    clip);
}

}  // namespace loomwright_editor

#pragma once
// The bindings that drive one parameter directly: knob, fader, radio button
// and toggle.
//
// Each change made as one edit is begin, set, end, so it becomes one undo
// group; a drag is one gesture from DragStart to DragEnd. Vertical drag
// deltas are logical pixels (positive downwards), scroll deltas are lines
// (positive raises the value); shift applies the fine factor.
#include <cstdint>
#include <optional>

#include "core/widget.hpp"
#include "model/binding.hpp"

namespace loomwright_model {

class ParamKnob : public Binding {
public:
    explicit ParamKnob(std::uint32_t param) : param(param) {}

    void on_event(const core::ControlEvent& event, Edit& edit) override;
    core::ControlState display(const Model& model) const override;
    std::vector<std::uint32_t> params() const override { return {param}; }
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout& layout) override;

    bool dragging = false;
    float start = 0;  // the position the drag has reached
    std::uint32_t param;
    float drag_range = 200;  // logical pixels of vertical travel for the whole range
    float fine = 0.1f;
    float wheel_step = 0.01f;     // position change per scroll line
    std::uint16_t positions = 0;  // labels of a stepped row; 0 for continuous rows
    bool whole_steps = false;     // the row is stepped: scroll by whole steps
};

class ParamFader : public Binding {
public:
    explicit ParamFader(std::uint32_t param) : param(param) {}

    void on_event(const core::ControlEvent& event, Edit& edit) override;
    core::ControlState display(const Model& model) const override;
    std::vector<std::uint32_t> params() const override { return {param}; }
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout& layout) override;

    std::optional<core::FaderGeometry> geometry;
    bool dragging = false;
    float drag_value = 0;
    bool jump = false;     // the last press was off the cap
    float jump_value = 0;  // the position under that press
    std::uint32_t param;
    float fine = 0.1f;
    float wheel_step = 0.01f;
    std::uint16_t positions = 0;
    bool whole_steps = false;
};

// One button of a radio group over a stepped parameter.
class ParamRadio : public Binding {
public:
    explicit ParamRadio(std::uint32_t param) : param(param) {}

    void on_event(const core::ControlEvent& event, Edit& edit) override;
    core::ControlState display(const Model& model) const override;
    std::vector<std::uint32_t> params() const override { return {param}; }
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout& layout) override;

    std::uint32_t param;
    std::uint16_t position = 0;  // this button's place in its group
};

// A toggle or button over a toggle parameter.
class ParamToggle : public Binding {
public:
    explicit ParamToggle(std::uint32_t param) : param(param) {}

    void on_event(const core::ControlEvent& event, Edit& edit) override;
    core::ControlState display(const Model& model) const override;
    std::vector<std::uint32_t> params() const override { return {param}; }
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout& layout) override;

    std::uint32_t param;
};

namespace binding {

// The current value of `param` as a position 0..1 along its taper.
inline float position_of(const Model& model, std::uint32_t param) {
    return model.params()[param].normalize(model.value(param));
}

// Shift held: the fine factor, else 1.
inline float fine_factor(const core::Modifiers& mods, float fine) { return mods.shift ? fine : 1.0f; }

// A double click, or a click with the primary modifier: back to the default.
inline bool is_reset_click(const core::ControlEvent::Click& click) {
    return click.count > 1 || click.mods.primary;
}

// Begin, `change`, end on one parameter: one undo group.
template <class F>
void as_one_edit(Edit& edit, std::uint32_t param, F&& change) {
    edit.begin(param);
    change();
    edit.end(param);
}

// A drag position moved by dy logical pixels over `range`, limited to 0..1
// (a NaN step keeps the position).
float drag_to(float position, float dy, float range, float factor);

// The knob and fader wheel: whole steps for stepped rows, else wheel_step
// positions per line.
void scroll_param(Edit& edit, std::uint32_t param, bool whole_steps, float fine, float wheel_step,
                  const core::ControlEvent::Scroll& scroll);

// The checks of a knob or fader on a continuous or stepped row.
common::Status attach_continuous(std::string_view binding_name, const core::ControlKind& kind,
                                 const core::Control& control, std::span<const ParamSpec> table,
                                 std::uint32_t param, std::uint16_t& positions, bool& whole_steps);

}  // namespace binding

}  // namespace loomwright_model

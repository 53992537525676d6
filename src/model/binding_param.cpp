/*
 * Turns the pointer and wheel events of knobs, faders, radio buttons and toggles into edits of one
 * parameter. Knobs, faders and toggles work on positions 0..1, read with position_of and written
 * with set_normalized; whole scroll steps and radio choices use plain values. attach comes first,
 * as it checks the pairing of control and row and stores what the handlers need: the step count,
 * the fader's geometry, the radio button's place. A drag holds its gesture open between DragStart
 * and DragEnd, and keeps its own running position meanwhile.
 */
#include "model/binding_param.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace loomwright_model {

using core::ControlEvent;

namespace binding {

// dy grows downwards, hence the subtraction. Moving up 50 pixels (dy -50) over a range of 200
// takes 0.5 to 0.75, or to 0.525 with a fine factor of 0.1.
float drag_to(float position, float dy, float range, float factor) {
    return common::clamp_nan_to(position - dy / range * factor, 0.0f, 1.0f, position);
}

void scroll_param(Edit& edit, std::uint32_t param, bool whole_steps, float fine, float wheel_step,
                  const ControlEvent::Scroll& scroll) {
    const float dy = scroll.delta.y;
    if (!(dy > 0.0f || dy < 0.0f)) return;  // no vertical movement (or NaN)
    const float f = fine_factor(scroll.mods, fine);
    const float current = edit.value(param);
    as_one_edit(edit, param, [&] {
        // A stepped row moves by one whatever the size of dy, and neither shift nor wheel_step has
        // an effect on it.
        if (whole_steps) {
            edit.set(param, current + (dy > 0.0f ? 1.0f : -1.0f));
        } else {
            // Two lines up at a wheel_step of 0.01 add 0.02 to the position, or 0.002 with shift
            // at a fine factor of 0.1.
            edit.set_normalized(param, position_of(edit.model(), param) + f * (dy * wheel_step));
        }
    });
}

// positions and whole_steps are the caller's own fields and are written only for a stepped row, so
// a continuous row leaves them at their defaults. The row is looked up before the control's kind
// is tested, so a bad index is the first thing reported.
common::Status attach_continuous(std::string_view binding_name, const core::ControlKind& kind,
                                 const core::Control& control, std::span<const ParamSpec> table,
                                 std::uint32_t param, std::uint16_t& positions, bool& whole_steps) {
    const auto row = spec_of(table, param);
    if (!row) return common::fail(row.error());
    if (auto ok = control_is(binding_name, control, kind); !ok) return ok;
    switch ((*row)->kind()) {
        case ParamKind::Continuous: return {};
        case ParamKind::Stepped: {
            const std::size_t labels = (*row)->labels().size();
            // Capped to what 16 bits can hold: a bare cast would turn 65536 labels into 0, the
            // mark of a row without labels.
            positions = static_cast<std::uint16_t>(std::min<std::size_t>(labels, 65535));
            // A stepped row without labels (a count) still moves in whole steps.
            whole_steps = true;
            return {};
        }
        // Leaves the switch for the error below; the other two kinds have returned.
        case ParamKind::Toggle: break;
    }
    return common::fail(
        fill("uses {} on param \"{}\", which is discrete ({}). {} needs a continuous param; use a "
             "selector, toggle or radio control for discrete ones",
             {binding_name, (*row)->name(), "a toggle", binding_name}));
}

}  // namespace binding

// ---- ParamKnob ----------------------------------------------------------------

void ParamKnob::on_event(const ControlEvent& event, Edit& edit) {
    // A plain click on a knob changes nothing.
    if (const auto* click = event.as<ControlEvent::Click>()) {
        if (binding::is_reset_click(*click)) edit.reset(param);
    } else if (event.as<ControlEvent::DragStart>()) {
        // begin stays open until DragEnd, which makes the whole drag one undo group. The model's
        // position is read just this once; later moves build on start.
        edit.begin(param);
        dragging = true;
        start = binding::position_of(edit.model(), param);
    } else if (const auto* drag = event.as<ControlEvent::Drag>()) {
        // Without a DragStart there is no open gesture and no valid start to move from.
        if (!dragging) return;
        // The reached position is kept, so dragging past an end and back reacts at once.
        start = binding::drag_to(start, drag->delta.y, drag_range, binding::fine_factor(drag->mods, fine));
        // start carries the drag rather than the model's value, so small moves add up even if the
        // model rounds what is written.
        edit.set_normalized(param, start);
    } else if (event.as<ControlEvent::DragEnd>()) {
        // end must pair with the begin of DragStart, so a stray DragEnd is ignored.
        if (!dragging) return;
        dragging = false;
        edit.end(param);
    } else if (const auto* scroll = event.as<ControlEvent::Scroll>()) {
        binding::scroll_param(edit, param, whole_steps || positions >= 2, fine, wheel_step, *scroll);
    }
}

core::ControlState ParamKnob::display(const Model& model) const {
    core::ControlState s;
    s.value = binding::position_of(model, param);
    // A stepped row without labels has positions 0 and is drawn without steps, like a continuous
    // row.
    if (positions != 0) {
        s.steps = positions;
    } else if (model.params()[param].taper() == Taper::Bipolar) {
        s.origin = 0.5f;
    }
    return s;
}

common::Status ParamKnob::attach(const core::Control& control, std::span<const ParamSpec> table,
                                 const core::Layout&) {
    return binding::attach_continuous("ParamKnob", core::KindTag::Knob, control, table, param, positions,
                                      whole_steps);
}

// ---- ParamFader ---------------------------------------------------------------

void ParamFader::on_event(const ControlEvent& event, Edit& edit) {
    if (const auto* press = event.as<ControlEvent::Press>()) {
        if (!(press->button == core::Button::left())) return;
        // Without geometry the cap cannot be located, so the click that follows must not jump.
        if (!geometry) {
            jump = false;
            return;
        }
        // The cap is worked out at the current position. A press on it leaves jump false, so a
        // simple click there does not shift the value; a press beside it records the position
        // under the pointer for the click.
        const float at = binding::position_of(edit.model(), param);
        const core::Rect cap = geometry->cap(at);
        jump = !cap.contains(press->pos);
        if (jump) jump_value = geometry->value_at(press->pos.y);
    } else if (const auto* click = event.as<ControlEvent::Click>()) {
        // The reset test comes before the jump, so a primary click beside the cap goes to the
        // default and not to the pointer. Clearing jump keeps the recorded position from being
        // used by a later click.
        if (binding::is_reset_click(*click)) {
            jump = false;
            edit.reset(param);
        } else if (jump) {
            // A press off the cap moves the fader on release, not on the press.
            jump = false;
            binding::as_one_edit(edit, param, [&] { edit.set_normalized(param, jump_value); });
        }
    } else if (event.as<ControlEvent::DragStart>()) {
        jump = false;  // a drag never jumps
        // The drag starts from the model's position even when the press was beside the cap, so the
        // cap moves by the pointer's distance and does not leap under it.
        edit.begin(param);
        dragging = true;
        drag_value = binding::position_of(edit.model(), param);
    } else if (const auto* drag = event.as<ControlEvent::Drag>()) {
        // The geometry's travel is the drag range: with a travel of 100 pixels, moving up 25 adds
        // 0.25, or 0.025 with shift.
        if (!dragging || !geometry) return;
        // The cap follows the pointer one to one.
        drag_value = binding::drag_to(drag_value, drag->delta.y, geometry->travel(),
                                      binding::fine_factor(drag->mods, fine));
        edit.set_normalized(param, drag_value);
    } else if (event.as<ControlEvent::DragEnd>()) {
        // Geometry is not tested here, because a gesture that was begun has to be ended even if no
        // move could be applied.
        if (!dragging) return;
        dragging = false;
        edit.end(param);
    } else if (const auto* scroll = event.as<ControlEvent::Scroll>()) {
        binding::scroll_param(edit, param, whole_steps || positions >= 2, fine, wheel_step, *scroll);
    }
}

core::ControlState ParamFader::display(const Model& model) const {
    core::ControlState s;
    s.value = binding::position_of(model, param);
    return s;
}

common::Status ParamFader::attach(const core::Control& control, std::span<const ParamSpec> table,
                                  const core::Layout&) {
    auto ok = binding::attach_continuous("ParamFader", core::KindTag::Fader, control, table, param, positions,
                                         whole_steps);
    // Taken from the control's rectangle only once the checks have passed; a failed attach leaves
    // the geometry unset.
    if (ok) geometry = core::FaderGeometry::for_rect(control.rect);
    return ok;
}

// ---- ParamRadio ---------------------------------------------------------------

void ParamRadio::on_event(const ControlEvent& event, Edit& edit) {
    if (!event.as<ControlEvent::Click>()) return;
    // A 16-bit number converts to float exactly, so the equality test here and the one in display
    // are reliable for whole values.
    const float target = position;
    // Clicking the button already chosen makes no edit, and so adds no undo group.
    if (edit.value(param) == target) return;
    binding::as_one_edit(edit, param, [&] { edit.set(param, target); });
}

core::ControlState ParamRadio::display(const Model& model) const {
    core::ControlState s;
    // Each button compares the shared parameter with its own place, so a value of 2 lights the
    // button at position 2 and clears the others without the buttons knowing of each other.
    s.value = model.value(param) == static_cast<float>(position) ? 1.0f : 0.0f;
    s.steps = 2;
    return s;
}

common::Status ParamRadio::attach(const core::Control& control, std::span<const ParamSpec> table,
                                  const core::Layout& layout) {
    using binding::fill;
    const auto row = binding::spec_of(table, param);
    if (!row) return common::fail(row.error());
    if (control.kind.tag != core::KindTag::Radio) {
        return binding::wrong_kind(
            "is a {} but is bound with ParamRadio, which drives radio buttons "
            "(radio.<group>.<position>). Use the {}'s own binding",
            control);
    }
    // For a radio control, text names the group and number gives the button's place in it, which
    // is why the tag is checked before either is read.
    const std::string_view group = control.kind.text;
    const std::size_t buttons = layout.radio_group(group).size();
    if ((*row)->kind() != ParamKind::Stepped) {
        return common::fail(
            fill("uses ParamRadio on param \"{}\", which is not stepped. Make it ParamSpec::stepped(..) "
                 "with one label per button of group \"{}\"",
                 {(*row)->name(), group}));
    }
    // Labels and buttons must match one to one: with four labels on three buttons, one value could
    // be neither chosen nor shown.
    const std::size_t labels = (*row)->labels().size();
    if (labels != buttons) {
        return common::fail(
            fill("is in radio group \"{}\", which has {} buttons, but param \"{}\" has {} positions. "
                 "Give the param one label per button",
                 {group, std::to_string(buttons), (*row)->name(), std::to_string(labels)}));
    }
    position = control.kind.number;
    return {};
}

// ---- ParamToggle --------------------------------------------------------------

void ParamToggle::on_event(const ControlEvent& event, Edit& edit) {
    if (!event.as<ControlEvent::Click>()) return;  // every click flips, a double click twice
    const float at = binding::position_of(edit.model(), param);
    // Rounding first makes the result exactly 0 or 1: a position of 0.3 counts as off and becomes
    // 1, while 0.5 rounds up to on and becomes 0.
    binding::as_one_edit(edit, param, [&] { edit.set_normalized(param, 1.0f - std::round(at)); });
}

core::ControlState ParamToggle::display(const Model& model) const {
    core::ControlState s;
    s.value = binding::position_of(model, param);
    s.steps = 2;
    return s;
}

common::Status ParamToggle::attach(const core::Control& control, std::span<const ParamSpec> table,
                                   const core::Layout&) {
    using binding::fill;
    const auto row = binding::spec_of(table, param);
    if (!row) return common::fail(row.error());
    if (control.kind.tag != core::KindTag::Toggle && control.kind.tag != core::KindTag::Button) {
        return binding::wrong_kind(
            "is a {} but is bound with ParamToggle, which drives toggles and buttons. Use the {}'s "
            "own binding",
            control);
    }
    // A control without a skin has no frames to count. A skin of three frames is refused, because
    // flipping between two values could not reach all of them.
    if (control.skin != nullptr && control.skin->frames.size() != 2) {
        const std::string frames = std::to_string(control.skin->frames.size());
        return common::fail(
            fill("has skin \"{}\" of {} frames, a {}-way switch, but is bound with ParamToggle, which "
                 "flips between two. Bind it with ParamSelector to a stepped param",
                 {control.skin->name, frames, frames}));
    }
    if ((*row)->kind() != ParamKind::Toggle) {
        return common::fail(
            fill("uses ParamToggle on param \"{}\", which is not a toggle. Make it ParamSpec::toggle(..)",
                 {(*row)->name()}));
    }
    return {};
}

}  // namespace loomwright_model

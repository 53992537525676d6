/*
 * Routes input to the model: control events reach the binding stored at the control's id with an
 * edit of origin Ui, while host values are written directly with origin Host. The controller owns
 * the bindings but holds no model, so the caller passes in the one to change. Broken wiring
 * throws, whereas bad host data is dropped.
 */
#include "model/controller.hpp"

#include <cmath>

#include "common/error.hpp"

namespace loomwright_model {

Controller::Controller(std::vector<std::unique_ptr<Binding>> bindings) : bindings_(std::move(bindings)) {
    // Rejecting null here lets `binding` dereference a slot after checking only the id.
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (!bindings_[i]) {
            throw common::Broken("control " +
                                 core::to_string(core::ControlId(static_cast<std::uint16_t>(i))) +
                                 " has no binding");
        }
    }
}

void Controller::handle_host(Model& model, const HostUpdate& update) const {
    const auto table = model.params();
    if (const auto* one = std::get_if<HostUpdate::One>(&update.update)) {
        // Host data never breaks the model: a value for an unknown parameter
        // is dropped (and the edit itself drops a NaN).
        if (one->index >= table.size()) return;
        model.edit(Origin::Host).set(one->index, one->value);
        return;
    }
    const auto& all = std::get<HostUpdate::All>(update.update);
    std::vector<float> values(table.size());
    // Parameters absent from the list fall back to their defaults instead of keeping values of the
    // earlier state.
    for (std::size_t i = 0; i < table.size(); ++i) values[i] = table[i].default_value();
    for (const auto& [index, value] : all.values) {
        if (index < table.size() && std::isfinite(value)) values[index] = value;
    }
    {
        Edit edit = model.edit(Origin::Host);
        for (std::size_t i = 0; i < values.size(); ++i) {
            edit.set(static_cast<std::uint32_t>(i), values[i]);
        }
    }
    // Has to follow the sets, since open gestures are rebased on the values stored at that moment.
    model.forget_history();
}

Binding& Controller::binding(core::ControlId control) {
    return const_cast<Binding&>(std::as_const(*this).binding(control));
}

const Binding& Controller::binding(core::ControlId control) const {
    if (control.value >= bindings_.size()) {
        throw common::Broken("no binding for " + core::to_string(control) + ": the controller has " +
                             std::to_string(bindings_.size()));
    }
    return *bindings_[control.value];
}

void Controller::handle_control(Model& model, core::ControlId control, const core::ControlEvent& event) {
    // Looked up before the edit is made, so an unknown id throws with the model untouched.
    Binding& b = binding(control);
    Edit edit = model.edit(Origin::Ui);
    b.on_event(event, edit);
}

}  // namespace loomwright_model

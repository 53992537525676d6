#pragma once
// The Controller: one binding per control, control events to bindings with
// editor edits, host values into the model with host edits.
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "core/input.hpp"
#include "core/layout.hpp"
#include "model/binding.hpp"
#include "model/model.hpp"

namespace loomwright_model {

// One host automation value, or the whole value list of a loaded state
// (parameter indices, not identifiers).
struct HostUpdate {
    struct One {
        std::uint32_t index = 0;
        float value = 0;
    };
    struct All {
        std::vector<std::pair<std::uint32_t, float>> values;
    };
    std::variant<One, All> update;

    HostUpdate(One one) : update(one) {}             // NOLINT: either form converts
    HostUpdate(All all) : update(std::move(all)) {}  // NOLINT
};

class Controller {
public:
    // Bindings in ControlId order; a missing binding is broken wiring.
    explicit Controller(std::vector<std::unique_ptr<Binding>> bindings);

    // Host values into the model with Host edits. One value is clamped; a NaN
    // or an index beyond the table is dropped. A whole value set starts
    // from the table's defaults, takes every pair whose index is in the table
    // and whose value is finite (a later pair wins), sets every parameter,
    // clears undo and redo and rebases open gestures.
    void handle_host(Model& model, const HostUpdate& update) const;

    // The event to the control's binding with an edit of origin Ui. A control
    // beyond the bindings is a broken invariant.
    void handle_control(Model& model, core::ControlId control, const core::ControlEvent& event);

    Binding& binding(core::ControlId control);
    const Binding& binding(core::ControlId control) const;
    std::size_t size() const noexcept { return bindings_.size(); }

private:
    std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace loomwright_model

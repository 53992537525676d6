#pragma once
// A rate knob that becomes a note-division selector while its sync switch is on.
#include <cstdint>
#include <span>
#include <vector>

#include "model/binding_param.hpp"

namespace loomwright_model {

class SyncedKnob : public Binding {
public:
    // `lengths`: one number per position of the division parameter, in
    // position order; only their order matters (the knob walks the
    // divisions from the shortest to the longest).
    SyncedKnob(std::uint32_t rate, std::uint32_t division, std::uint32_t sync,
               std::span<const float> lengths);

    void on_event(const core::ControlEvent& event, Edit& edit) override;
    core::ControlState display(const Model& model) const override;
    std::vector<std::uint32_t> params() const override { return {rate, division, sync}; }
    std::optional<std::string> describe(const Model& model) const override;
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout& layout) override;

    // The division position at knob position x.
    float division_at(float x) const noexcept;
    // The knob position of division value v.
    float position(float v) const noexcept;
    // Sets the division when `value` differs from the current one.
    void set_division(Edit& edit, float value) const;

    std::vector<std::uint32_t> order;  // division positions, shortest first
    bool dragging = false;             // a synced drag is in progress
    float drag_position = 0;
    ParamKnob knob;  // the free-running knob on `rate`
    std::uint32_t rate;
    std::uint32_t division;
    std::uint32_t sync;

private:
    bool synced(const Model& model) const;
    void on_synced_event(const core::ControlEvent& event, Edit& edit);
};

}  // namespace loomwright_model

/*
 * Drives one knob over two parameters: the rate while the sync value is below 0.5, the division
 * otherwise. The constructor sorts the divisions by length into `order`, and `position` and
 * `division_at` translate between knob travel and division value through it. Events go to the
 * inner `knob` or to `on_synced_event`, where a drag in progress outweighs the switch; display and
 * tooltip follow the switch alone.
 */
#include "model/binding_synced.hpp"

#include <algorithm>
#include <bit>
#include <numeric>

#include "common/numeric.hpp"

namespace loomwright_model {

using core::ControlEvent;

namespace {

// A key whose integer order is the IEEE total order of floats
// (-NaN < -inf < ... < -0 < +0 < ... < inf < NaN).
std::int32_t total_order_key(float x) {
    // Flipping the low 31 bits of a negative float reverses its magnitude order while the sign
    // keeps it below zero: -0 becomes -1, just under +0 at 0.
    const auto bits = std::bit_cast<std::int32_t>(x);
    return bits < 0 ? bits ^ 0x7FFF'FFFF : bits;
}

}  // namespace

SyncedKnob::SyncedKnob(std::uint32_t rate, std::uint32_t division, std::uint32_t sync,
                       std::span<const float> lengths)
    : order(lengths.size()), knob(rate), rate(rate), division(division), sync(sync) {
    std::iota(order.begin(), order.end(), 0u);
    // Lengths 1, 0.25 and 0.5 give the order 1, 2, 0. Equal lengths stay in table order, and the
    // integer key keeps the comparison valid when a length is NaN.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return total_order_key(lengths[a]) < total_order_key(lengths[b]);
    });
}

float SyncedKnob::division_at(float x) const noexcept {
    const std::size_t n = order.size();
    if (n == 0) return 0.0f;
    const float t = common::clamp_nan_lo(x, 0.0f, 1.0f);
    // With three divisions, x = 0.6 gives 2 * 0.6 = 1.2, which rounds to 1 and picks the second
    // shortest.
    const auto i = common::round_to<std::size_t>(static_cast<float>(n - 1) * t);
    return static_cast<float>(order[std::min(i, n - 1)]);
}

float SyncedKnob::position(float v) const noexcept {
    const std::size_t n = order.size();
    if (n == 0) return 0.0f;
    // A value past the last division counts as the last one.
    const auto p = std::min<std::size_t>(common::round_to<std::uint32_t>(v), n - 1);
    const auto at = std::find(order.begin(), order.end(), p);
    if (at == order.end()) return 0.0f;
    const auto k = static_cast<float>(at - order.begin());
    // A lone division divides 0 by 1 instead of by 0.
    return k / static_cast<float>(std::max<std::size_t>(n - 1, 1));
}

void SyncedKnob::set_division(Edit& edit, float value) const {
    // A NaN on either side counts as different.
    if (!(value == edit.value(division))) edit.set(division, value);
}

bool SyncedKnob::synced(const Model& model) const { return model.value(sync) >= 0.5f; }

void SyncedKnob::on_event(const ControlEvent& event, Edit& edit) {
    // A drag that began in one mode stays in it until its end.
    if (knob.dragging || (!dragging && !synced(edit.model()))) {
        knob.on_event(event, edit);
        return;
    }
    on_synced_event(event, edit);
}

void SyncedKnob::on_synced_event(const ControlEvent& event, Edit& edit) {
    // The gaps between neighbouring divisions, at least 1 so that the scroll step below never
    // divides by zero.
    const float steps = static_cast<float>(std::max<std::size_t>(order.size(), 2) - 1);
    if (const auto* click = event.as<ControlEvent::Click>()) {
        if (binding::is_reset_click(*click)) edit.reset(division);
    } else if (event.as<ControlEvent::DragStart>()) {
        edit.begin(division);
        dragging = true;
        drag_position = position(edit.value(division));
    } else if (const auto* drag = event.as<ControlEvent::Drag>()) {
        if (!dragging) return;
        // The unrounded position carries over from event to event, so small movements add up until
        // they reach the next division; rereading it from the stored value would lose them.
        drag_position = binding::drag_to(drag_position, drag->delta.y, knob.drag_range,
                                         binding::fine_factor(drag->mods, knob.fine));
        set_division(edit, division_at(drag_position));
    } else if (event.as<ControlEvent::DragEnd>()) {
        if (!dragging) return;
        dragging = false;
        edit.end(division);
    } else if (const auto* scroll = event.as<ControlEvent::Scroll>()) {
        const float dy = scroll->delta.y;
        if (!(dy > 0.0f || dy < 0.0f)) return;
        const float s = dy > 0.0f ? 1.0f : -1.0f;
        // One scroll event moves one division whatever its size: of five, position 0.5 goes up to
        // 0.75, index 3. Past either end `division_at` clamps, so the value stays.
        const float next = division_at(position(edit.value(division)) + s / steps);
        binding::as_one_edit(edit, division, [&] { set_division(edit, next); });
    }
}

core::ControlState SyncedKnob::display(const Model& model) const {
    if (!synced(model)) return knob.display(model);
    core::ControlState s;
    s.value = position(model.value(division));
    return s;
}

std::optional<std::string> SyncedKnob::describe(const Model& model) const {
    if (!synced(model)) return std::nullopt;
    const ParamSpec& row = model.params()[division];
    std::string text(row.name());
    text += "  ";
    text += row.format(model.value(division));
    return text;
}

common::Status SyncedKnob::attach(const core::Control& control, std::span<const ParamSpec> table,
                                  const core::Layout& layout) {
    using binding::fill;
    const auto row = binding::spec_of(table, division);
    if (!row) return common::fail(row.error());
    const std::size_t n = order.size();
    const ParamKind kind = (*row)->kind();
    if (n >= 1 && kind != ParamKind::Continuous) {
        // Entries of `order` are used as values of the division parameter, so the counts must
        // agree before the knob on `rate` is attached.
        const std::size_t positions = kind == ParamKind::Toggle ? 2 : (*row)->labels().size();
        if (positions == n) return knob.attach(control, table, layout);
        return common::fail(
            fill("is bound with SyncedKnob over {}, which has {} positions but {} lengths were given. "
                 "Give one length per division",
                 {(*row)->name(), std::to_string(positions), std::to_string(n)}));
    }
    return common::fail(
        fill("is bound with SyncedKnob over {}, which must be a stepped param with at least one "
             "division, given one length each",
             {(*row)->name()}));
}

}  // namespace loomwright_model

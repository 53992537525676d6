/*
 * Holds the clamped parameter values and changes them through `Edit`, which also writes the event
 * log. `begin` remembers the value and the opener, `set` stores and logs, and `end` records an
 * undo change if the editor opened the gesture and the value moved. Undo and redo take the same
 * path with origin Replay, so log readers see them like other edits.
 */
#include "model/model.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/error.hpp"
#include "common/numeric.hpp"

namespace loomwright_model {

Model::Model(std::span<const ParamSpec> params) : params_(params) {
    if (auto sound = check_table(params); !sound) throw common::Broken(sound.error());
    values_.reserve(params.size());
    for (const ParamSpec& row : params) values_.push_back(row.clamp(row.default_value()));
    gestures_.resize(params.size());
}

float Model::value(std::uint32_t index) const {
    check_index(index);
    return values_[index];
}

bool Model::any_gesture_open() const noexcept {
    return std::any_of(gestures_.begin(), gestures_.end(), [](const GestureSlot& g) { return g.is_open(); });
}

std::vector<Request> Model::take_requests() noexcept { return std::exchange(requests_, {}); }

Edit Model::edit(Origin origin) noexcept { return Edit(*this, origin); }

bool Model::undo() {
    // Replaying into an open gesture would close it, because `begin` leaves it alone and `end`
    // does not ask who opened it.
    if (any_gesture_open()) return false;
    const std::optional<UndoGroup> group = undo_stack_.take_undo();
    if (!group) return false;
    // Runs backwards so that a parameter changed twice in a group, 1 to 2 and then 2 to 3, would
    // end at 1.
    for (auto it = group->rbegin(); it != group->rend(); ++it) replay(it->index, it->before);
    return true;
}

bool Model::redo() {
    if (any_gesture_open()) return false;
    const std::optional<UndoGroup> group = undo_stack_.take_redo();
    if (!group) return false;
    for (const Change& change : *group) replay(change.index, change.after);
    return true;
}

void Model::replay(std::uint32_t index, float value) {
    // `end` does not record a gesture opened with Replay, so undoing adds no new undo step.
    Edit edit(*this, Origin::Replay);
    edit.begin(index);
    edit.set(index, value);
    edit.end(index);
}

void Model::forget_history() {
    undo_stack_.clear();
    // A drag held open across a state load then undoes to the loaded value, not to one from the
    // earlier state.
    for (std::size_t i = 0; i < gestures_.size(); ++i)
        if (gestures_[i].is_open()) gestures_[i].before = values_[i];
}

void Model::check_index(std::uint32_t index) const {
    if (index >= values_.size())
        throw common::Broken("parameter index " + std::to_string(index) + " is outside the table of " +
                             std::to_string(values_.size()));
}

void Model::append(LogEvent::Kind kind, Origin origin, std::uint32_t index, float value) {
    log_.push(LogEvent{kind, origin, index, value});
}

void Edit::begin(std::uint32_t index) {
    model_.check_index(index);
    GestureSlot& g = model_.gestures_[index];
    // Repeated calls keep the first opener and starting value.
    if (g.is_open()) return;
    g.before = model_.values_[index];
    g.state = static_cast<std::uint8_t>(origin_);
    model_.append(LogEvent::Begin, origin_, index, 0.0f);
}

void Edit::set(std::uint32_t index, float value) {
    model_.check_index(index);
    if (std::isnan(value)) return;
    const float v = model_.params_[index].clamp(value);
    float& stored = model_.values_[index];
    // Compared after clamping: in a range of 0 to 1, setting 5 on a stored 1 logs nothing.
    if (common::same_bits(v, stored)) return;
    stored = v;
    model_.append(LogEvent::Set, origin_, index, v);
}

void Edit::set_normalized(std::uint32_t index, float position) {
    model_.check_index(index);
    if (std::isnan(position)) return;
    set(index, model_.params_[index].denormalize(position));
}

void Edit::end(std::uint32_t index) {
    model_.check_index(index);
    GestureSlot& g = model_.gestures_[index];
    const std::uint8_t opener = std::exchange(g.state, GestureSlot::IDLE);
    if (opener == GestureSlot::IDLE) return;
    model_.append(LogEvent::End, origin_, index, 0.0f);
    const float now = model_.values_[index];
    // The opener decides, not the origin of this edit. A drag from 0.2 to 0.5 and back to exactly
    // 0.2 leaves no undo step.
    if (opener == static_cast<std::uint8_t>(Origin::Ui) && !common::same_bits(now, g.before))
        model_.undo_stack_.record(Change{index, g.before, now});
}

void Edit::reset(std::uint32_t index) {
    model_.check_index(index);
    // Inside an open gesture this joins it and then closes it, so the gesture's own later `end`
    // does nothing.
    begin(index);
    set(index, model_.params_[index].default_value());
    end(index);
}

void Edit::group(std::span<const float> values) {
    if (values.size() > model_.values_.size())
        throw common::Broken("a group of " + std::to_string(values.size()) +
                             " values is longer than the table of " + std::to_string(model_.values_.size()));
    model_.undo_stack_.begin_group();
    for (std::uint32_t i = 0; i < values.size(); ++i) {
        // Skipped entries log no empty Begin and End pair. A list shorter than the table leaves
        // the remaining parameters alone.
        if (std::isnan(values[i]) || common::same_bits(values[i], model_.values_[i])) continue;
        begin(i);
        set(i, values[i]);
        end(i);
    }
    model_.undo_stack_.end_group();
}

}  // namespace loomwright_model

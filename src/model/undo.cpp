/*
 * Changes gather in the open group or become groups of their own, and undo and redo pass the
 * newest group between two histories.
 */
#include "model/undo.hpp"

#include <utility>

namespace loomwright_model {

void UndoStack::begin_group() {
    if (!open_) open_.emplace();
}

void UndoStack::end_group() {
    if (!open_) return;
    UndoGroup group = std::move(*open_);
    // A moved-from optional still counts as engaged, so without this reset later changes would
    // keep landing in the group already closed.
    open_.reset();
    if (!group.empty()) push(std::move(group));
}

void UndoStack::push(UndoGroup group) {
    redo_.clear();
    undo_.push_back(std::move(group));
    while (undo_.size() > limit_) undo_.pop_front();
}

void UndoStack::record(const Change& change) {
    if (open_)
        open_->push_back(change);
    else
        push(UndoGroup{change});
}

void UndoStack::clear() noexcept {
    undo_.clear();
    redo_.clear();
}

namespace {

// Moves the newest group of `from` onto `to` and hands back a copy of it.
template <class From, class To>
std::optional<UndoGroup> move_newest(From& from, To& to) {
    if (from.empty()) return std::nullopt;
    UndoGroup group = std::move(from.back());
    from.pop_back();
    to.push_back(group);
    return group;
}

}  // namespace

std::optional<UndoGroup> UndoStack::take_undo() { return move_newest(undo_, redo_); }

// Needs no trimming: a redone group only refills a place that take_undo freed, as every push
// empties redo.
std::optional<UndoGroup> UndoStack::take_redo() { return move_newest(redo_, undo_); }

}  // namespace loomwright_model

#include "model/undo.hpp"

#include <utility>

namespace loomwright_model {

void UndoStack::begin_group() {
    if (!open_) open_.emplace();
}

void UndoStack::end_group() {
    if (!open_) return;
    UndoGroup group = std::move(*open_);
    open_.reset();
    if (!group.empty()) push(std::move(group));
}

void UndoStack::push(UndoGroup group) {
    redo_.clear();
    undo_.push_back(std::move(group));
    while (undo_.size() > limit_) undo_.pop_front();
}

void UndoStack::record(const Change& change) {
    if (open_) open_->push_back(change);
    else push(UndoGroup{change});
}

void UndoStack::clear() noexcept {
    undo_.clear();
    redo_.clear();
}

std::optional<UndoGroup> UndoStack::take_undo() {
    if (undo_.empty()) return std::nullopt;
    UndoGroup group = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(group);
    return group;
}

std::optional<UndoGroup> UndoStack::take_redo() {
    if (redo_.empty()) return std::nullopt;
    UndoGroup group = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(group);
    return group;
}

}  // namespace loomwright_model

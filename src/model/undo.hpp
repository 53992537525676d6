#pragma once
// Undo and redo groups of parameter changes.
//
// Editor gestures become groups of changes (value before, value after). The
// undo queue keeps at most `limit` groups, dropping the oldest; redo holds
// groups taken from undo and is emptied by every new push, so the two together
// never hold more than `limit`. A group may be left open to collect several
// gestures (a preset load, a curve drag) into one.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace loomwright_model {

struct Change {
    std::uint32_t index;
    float before;
    float after;

    friend bool operator==(const Change&, const Change&) = default;
};

using UndoGroup = std::vector<Change>;

class UndoStack {
public:
    static constexpr std::size_t LIMIT = 100;

    // Opens an empty group unless one is open (nesting is flat).
    void begin_group();
    // Pushes the open group when it holds changes; an empty one is discarded
    // and redo stays as it was.
    void end_group();
    // Empties redo and appends the group as the newest, dropping the oldest
    // while more than `limit` are kept.
    void push(UndoGroup group);
    // A gesture's change: into the open group when there is one, else pushed
    // as a group of its own.
    void record(const Change& change);

    // Forgets every undo and redo group; an open group stays open.
    void clear() noexcept;

    // The newest undo group, moved onto redo; none when undo is empty.
    std::optional<UndoGroup> take_undo();
    // The newest redo group, appended to undo without trimming and without
    // emptying redo further; none when redo is empty.
    std::optional<UndoGroup> take_redo();

    const std::deque<UndoGroup>& undo() const noexcept { return undo_; }
    const std::vector<UndoGroup>& redo() const noexcept { return redo_; }
    const std::optional<UndoGroup>& open() const noexcept { return open_; }
    std::size_t limit() const noexcept { return limit_; }

private:
    std::deque<UndoGroup> undo_;
    std::vector<UndoGroup> redo_;
    std::optional<UndoGroup> open_;
    std::size_t limit_ = LIMIT;
};

}  // namespace loomwright_model

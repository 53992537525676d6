#pragma once
// The model's event log: every change of a parameter value, in order.
//
// Events are numbered from 0 for the life of the model. Each reader keeps its
// own cursor (the number of the next event it has not read); after reading,
// the owner compacts the log with every reader's cursor, which drops what all
// of them have seen. The queue is a ring that grows as needed, so a read hands
// out at most two contiguous runs without copying.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace loomwright_model {

// Who made a change.
enum class Origin : std::uint8_t {
    Ui = 0,      // the editor
    Host = 1,    // host automation or a loaded state
    Replay = 2,  // undo and redo
};

struct LogEvent {
    enum Kind : std::uint8_t { Set = 0, Begin = 1, End = 2 };

    Kind kind;
    Origin origin;
    std::uint32_t index;  // the parameter
    float value;          // the new plain value; meaningful for Set only

    friend bool operator==(const LogEvent&, const LogEvent&) = default;
};

class EventLog {
public:
    // The unread events of one read: the first run, then the second.
    class Runs {
    public:
        class iterator {
        public:
            using value_type = LogEvent;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const Runs* runs, std::size_t at) : runs_(runs), at_(at) {}
            const LogEvent& operator*() const { return (*runs_)[at_]; }
            const LogEvent* operator->() const { return &(*runs_)[at_]; }
            iterator& operator++() {
                ++at_;
                return *this;
            }
            iterator operator++(int) {
                iterator old = *this;
                ++at_;
                return old;
            }
            bool operator==(const iterator& o) const { return at_ == o.at_; }

        private:
            const Runs* runs_ = nullptr;
            std::size_t at_ = 0;
        };

        Runs() = default;
        Runs(std::span<const LogEvent> first, std::span<const LogEvent> second)
            : first(first), second(second) {}

        std::size_t size() const noexcept { return first.size() + second.size(); }
        bool empty() const noexcept { return size() == 0; }
        const LogEvent& operator[](std::size_t i) const noexcept {
            return i < first.size() ? first[i] : second[i - first.size()];
        }
        iterator begin() const { return {this, 0}; }
        iterator end() const { return {this, size()}; }

        std::span<const LogEvent> first;
        std::span<const LogEvent> second;
    };

    // Appends one event at the end.
    void push(const LogEvent& event);

    // The events from `cursor` on (all that are still queued when the cursor lies
    // before base, since a reader that fell behind a compaction loses what was
    // dropped); the cursor moves to the end. The runs stay valid until the next
    // push or compaction.
    Runs read(std::uint64_t& cursor) const noexcept;

    // Drops the events that every cursor has passed; nothing with no cursors.
    void compact(std::span<const std::uint64_t> cursors) noexcept;
    void compact(std::initializer_list<std::uint64_t> cursors) noexcept {
        compact(std::span<const std::uint64_t>(cursors.begin(), cursors.size()));
    }

    // The number of the first queued event.
    std::uint64_t base() const noexcept { return base_; }
    // The number of queued events.
    std::size_t size() const noexcept { return count_; }
    // The number the next event will get: a cursor here has read everything.
    std::uint64_t end() const noexcept { return base_ + count_; }

private:
    std::vector<LogEvent> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint64_t base_ = 0;
};

}  // namespace loomwright_model

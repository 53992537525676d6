/*
 * Keeps events in a ring whose oldest entry sits at `head_` and has the number `base_`, so that a
 * reader's cursor minus `base_` finds its place.
 */
#include "model/event_log.hpp"

#include <algorithm>

namespace loomwright_model {

void EventLog::push(const LogEvent& event) {
    // Also true for the first push, when the ring is empty and the modulo below would divide by
    // zero.
    if (count_ == ring_.size()) {
        std::vector<LogEvent> grown;
        grown.reserve(std::max<std::size_t>(64, ring_.size() * 2));
        // Copied oldest first, since wrapped slots would not line up with the new size.
        for (std::size_t i = 0; i < count_; ++i) grown.push_back(ring_[(head_ + i) % ring_.size()]);
        grown.resize(grown.capacity());
        ring_ = std::move(grown);
        head_ = 0;
    }
    ring_[(head_ + count_) % ring_.size()] = event;
    ++count_;
}

EventLog::Runs EventLog::read(std::uint64_t& cursor) const noexcept {
    const std::uint64_t start = cursor >= base_ ? cursor - base_ : 0;
    cursor = base_ + count_;
    if (start >= count_) return {};
    const std::size_t from = (head_ + static_cast<std::size_t>(start)) % ring_.size();
    const std::size_t n = count_ - static_cast<std::size_t>(start);
    // With 64 slots, ten events from slot 60 split into 4 and 6.
    const std::size_t first = std::min(n, ring_.size() - from);
    const std::span<const LogEvent> all(ring_);
    return {all.subspan(from, first), all.subspan(0, n - first)};
}

void EventLog::compact(std::span<const std::uint64_t> cursors) noexcept {
    if (cursors.empty()) return;
    const std::uint64_t m = *std::min_element(cursors.begin(), cursors.end());
    // A slowest cursor behind `base_` drops nothing instead of wrapping the unsigned difference.
    const std::uint64_t d = std::min<std::uint64_t>(count_, m > base_ ? m - base_ : 0);
    if (d == 0) return;
    head_ = (head_ + static_cast<std::size_t>(d)) % ring_.size();
    count_ -= static_cast<std::size_t>(d);
    base_ += d;
    if (count_ == 0) head_ = 0;
}

}  // namespace loomwright_model

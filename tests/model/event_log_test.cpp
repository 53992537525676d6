/*
 * Checks the event queue that several readers follow at their own pace. A cursor is an absolute
 * event number, so it stays valid when older events are dropped. read() returns what is queued
 * from the cursor on and moves the cursor to the end; compact() then drops what the slowest of the
 * given cursors has passed.
 */
#include "model/event_log.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using loomwright_model::EventLog;
using loomwright_model::LogEvent;
using loomwright_model::Origin;

// Events numbered by their index field, so a reader can check what it got.
void push_numbered(EventLog& log, std::uint32_t& next, int n) {
    for (int i = 0; i < n; ++i) log.push(LogEvent{LogEvent::Set, Origin::Ui, next++, 0.0f});
}

// A read comes back as up to two runs; iterating over them joins both in order.
std::vector<std::uint32_t> numbers(const EventLog::Runs& runs) {
    std::vector<std::uint32_t> out;
    for (const LogEvent& e : runs) out.push_back(e.index);
    return out;
}

TEST(EventLog, ReadersSeeWhatIsQueuedFromTheirCursor) {
    EventLog log;
    std::uint32_t next = 0;
    push_numbered(log, next, 12);
    std::uint64_t cursor = 10;
    EXPECT_EQ(numbers(log.read(cursor)), (std::vector<std::uint32_t>{10, 11}));
    EXPECT_EQ(cursor, 12u);
    EXPECT_TRUE(log.read(cursor).empty());
    EXPECT_EQ(cursor, 12u);

    log.compact({3});
    EXPECT_EQ(log.base(), 3u);
    // A reader behind base gets everything still queued.
    std::uint64_t slow = 1;
    // Events 3 to 11 are left, nine in all. The reader's cursor of 1 is behind them, so events 1
    // and 2 are gone for it.
    const auto missed = numbers(log.read(slow));
    ASSERT_EQ(missed.size(), 9u);
    EXPECT_EQ(missed.front(), 3u);
    EXPECT_EQ(slow, 12u);
}

TEST(EventLog, CompactionDropsWhatEveryCursorPassed) {
    EventLog log;
    std::uint32_t next = 0;
    push_numbered(log, next, 12);
    log.compact({3, 7});
    ASSERT_EQ(log.base(), 3u);
    log.compact({5, 9});
    EXPECT_EQ(log.base(), 5u);
    EXPECT_EQ(log.size(), 7u);
    // Without cursors there is no slowest reader, and nothing is dropped.
    log.compact({});
    EXPECT_EQ(log.base(), 5u);
    // A cursor beyond the end drops only what is queued.
    log.compact({100});
    EXPECT_EQ(log.base(), 12u);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(log.end(), 12u);
}

TEST(EventLog, ReadersKeepTheirPlaceThroughGrowthAndCompaction) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    EventLog log;
    std::uint32_t next = 0;
    std::uint64_t cursors[2] = {0, 0};
    std::uint32_t expected[2] = {0, 0};
    // Records that a read was split in two at least once; without that, the loop could pass and
    // never cover the split.
    bool saw_two_runs = false;
    for (int step = 0; step < 3000; ++step) {
        push_numbered(log, next, static_cast<int>(rng() % 40));
        for (int r = 0; r < 2; ++r) {
            if (rng() % 3 == 0) continue;  // this reader skips a turn
            const EventLog::Runs runs = log.read(cursors[r]);
            saw_two_runs = saw_two_runs || !runs.second.empty();
            // Counting up per reader catches a lost event, a repeated one and a swapped pair
            // alike.
            for (const LogEvent& e : runs) ASSERT_EQ(e.index, expected[r]++);
            ASSERT_EQ(cursors[r], log.end());
        }
        log.compact({cursors[0], cursors[1]});
        ASSERT_EQ(log.base(), std::min(cursors[0], cursors[1]));
    }
    EXPECT_TRUE(saw_two_runs);
}

}  // namespace

/*
 * Checks the queue that carries editor events from a producer end to a consumer end, run here on
 * one thread so that every outcome is exact. The ring tests make a pair with `spsc::channel`, push
 * through `tx` and take through `rx`, and number events by parameter index so that a lost or
 * reordered one shows up. The last test covers the event type itself, whose tags must keep their
 * numbers.
 */
#include "bridge/spsc_ring.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "bridge/event.hpp"

namespace {

using loomwright_bridge::EngineEvent;
namespace spsc = loomwright_bridge::spsc;

EngineEvent param(std::uint32_t index, float value) { return EngineEvent{EngineEvent::Param{index, value}}; }

TEST(SpscRing, HoldsExactlyItsCapacity) {
    auto [tx, rx] = spsc::channel<EngineEvent>(1024);
    EXPECT_EQ(tx.capacity(), 1024u);
    for (std::uint32_t i = 0; i < 1024; ++i) ASSERT_TRUE(tx.push(param(i, float(i)))) << i;
    EXPECT_FALSE(tx.push(param(1024, 1024.0f)));
    EXPECT_FALSE(tx.push(param(1025, 1025.0f)));

    // The refused pushes left no trace: the queue is the first 1024, in order.
    ASSERT_EQ(rx.pop(), param(0, 0.0f));
    EXPECT_TRUE(tx.push(param(7, 7.0f)));  // one slot freed
    EXPECT_FALSE(tx.push(param(8, 8.0f)));
    for (std::uint32_t i = 1; i < 1024; ++i) ASSERT_EQ(rx.pop(), param(i, float(i)));
    EXPECT_EQ(rx.pop(), param(7, 7.0f));
    EXPECT_EQ(rx.pop(), std::nullopt);
}

TEST(SpscRing, KeepsOrderAcrossManyWraps) {
    // An odd capacity, so the slot index wraps at a different place on every lap.
    auto [tx, rx] = spsc::channel<EngineEvent>(5);
    std::uint32_t next_in = 0, next_out = 0;
    for (int round = 0; round < 200; ++round) {
        const int burst = 1 + round % 5;
        for (int i = 0; i < burst; ++i) ASSERT_TRUE(tx.push(param(next_in++, 0.5f)));
        // `take` lies between 1 and `burst`, so this loop never meets an empty ring: round 4
        // pushes 5, takes 1 + 12 % 5 = 3, and the refill then adds 3 to the 2 still queued.
        const int take = 1 + (round * 3) % burst;
        for (int i = 0; i < take; ++i) ASSERT_EQ(rx.pop(), param(next_out++, 0.5f));
        while (next_in - next_out < 5) ASSERT_TRUE(tx.push(param(next_in++, 0.5f)));
        // The counter stays put on a refused push, so the next round's first event reuses the
        // number and the order check holds.
        EXPECT_FALSE(tx.push(param(next_in, 0.5f)));
        while (auto e = rx.pop()) ASSERT_EQ(*e, param(next_out++, 0.5f));
        ASSERT_EQ(next_out, next_in);
    }
}

TEST(SpscRing, DiscardDropsWhatIsQueued) {
    auto [tx, rx] = spsc::channel<EngineEvent>(4);
    EXPECT_EQ(rx.discard(), 0u);
    for (std::uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(tx.push(param(i, 0.0f)));
    ASSERT_TRUE(rx.pop());
    // One of the four was already popped, so the count covers only what was still waiting.
    EXPECT_EQ(rx.discard(), 3u);
    EXPECT_EQ(rx.pop(), std::nullopt);
    // The whole capacity is free again and order starts afresh.
    for (std::uint32_t i = 10; i < 14; ++i) ASSERT_TRUE(tx.push(param(i, 0.0f)));
    EXPECT_FALSE(tx.push(param(14, 0.0f)));
    EXPECT_EQ(rx.pop(), param(10, 0.0f));
}

TEST(SpscRing, ZeroCapacityRefusesEverything) {
    auto [tx, rx] = spsc::channel<EngineEvent>(0);
    EXPECT_FALSE(tx.push(param(0, 0.0f)));
    EXPECT_EQ(rx.pop(), std::nullopt);
    EXPECT_EQ(rx.discard(), 0u);
}

TEST(EngineEvent, TagsFollowTheAlternatives) {
    EXPECT_EQ(static_cast<int>(param(0, 0.0f).tag()), 0);
    EXPECT_EQ(static_cast<int>(EngineEvent{EngineEvent::GestureBegin{1}}.tag()), 1);
    EXPECT_EQ(static_cast<int>(EngineEvent{EngineEvent::GestureEnd{1}}.tag()), 2);
    EXPECT_EQ(static_cast<int>(EngineEvent{EngineEvent::PageShown{1, 2}}.tag()), 3);
    EXPECT_EQ(static_cast<int>(EngineEvent{EngineEvent::BeginLoad{}}.tag()), 4);
}

}  // namespace

/*
 * Checks the two ends of the bridge against each other and against the state they share, on one
 * thread and without an audio engine. Events travel from the UI end through a ring of 1024, while
 * their values also land in a table that the audio end can read when the ring has overflowed or a
 * whole set was loaded. Host values travel back through a second table with one dirty bit per
 * parameter, which a poll reports and clears. The overflow and loaded flags stay raised until the
 * audio end takes them, so the order of sends, takes and reads matters in each test.
 */
#include "bridge/channels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/frame.hpp"
#include "common/error.hpp"

namespace {

using namespace loomwright_bridge;

// Three full 64-bit dirty words and 46 bits of a fourth, so the tests cover a partly used last
// word.
constexpr std::size_t PARAMS = 238;

std::vector<float> defaults() {
    std::vector<float> d(PARAMS);
    // Each parameter gets its own value, exact in a float, so a value stored under the wrong index
    // shows up in an equality check.
    for (std::size_t i = 0; i < PARAMS; ++i) d[i] = 0.25f * float(i);
    return d;
}

EngineEvent param(std::uint32_t index, float value) { return EngineEvent{EngineEvent::Param{index, value}}; }

// Each end moves between owners but is never duplicated: a copy would carry
// a second ring position and a second telemetry sequence.
static_assert(std::is_move_constructible_v<UiLink> && !std::is_copy_constructible_v<UiLink>);
static_assert(std::is_move_constructible_v<EngineEnd> && !std::is_copy_constructible_v<EngineEnd>);

struct Bridge : testing::Test {
    std::vector<float> initial = defaults();
    // Built from `initial`, so it must be declared after it; `ui` and `end` refer into this pair
    // and must follow it in turn.
    std::pair<UiLink, EngineEnd> ends = native::bridge_with_frame(initial, 1024, frame::FRAME_LEN);
    UiLink& ui = ends.first;
    EngineEnd& end = ends.second;

    std::vector<std::pair<std::uint32_t, float>> poll() {
        std::vector<std::pair<std::uint32_t, float>> got;
        // The returned count must match the number of callbacks, which is checked on each poll.
        const std::size_t n = ui.poll_host([&](std::uint32_t i, float v) { got.emplace_back(i, v); });
        EXPECT_EQ(n, got.size());
        return got;
    }
};

TEST_F(Bridge, StartsFromTheDefaults) {
    const native::Shared& s = ui.shared();
    ASSERT_EQ(s.count(), PARAMS);
    EXPECT_EQ(s.dirty.size(), 4u);  // ceil(238 / 64)
    for (std::size_t i = 0; i < PARAMS; ++i) {
        EXPECT_EQ(s.ui_values[i].load(), initial[i]);
        EXPECT_EQ(s.host_values[i].load(), initial[i]);
    }
    EXPECT_EQ(std::vector<float>(end.engine_values().begin(), end.engine_values().end()), initial);
    // Starting values are not changes: no bit is set, so the first poll reports nothing.
    for (const auto& w : s.dirty) EXPECT_EQ(w.load(), 0u);
    EXPECT_EQ(s.dropped.load(), 0u);
    EXPECT_FALSE(s.overflow.load());
    EXPECT_FALSE(s.loaded.load());
    EXPECT_EQ(&end.shared(), &s);
    EXPECT_EQ(end.pop(), std::nullopt);
    EXPECT_TRUE(poll().empty());
    EXPECT_EQ(ui.telemetry().frame_capacity(), 1574u);
    EXPECT_EQ(end.tap().frame_capacity(), 1574u);
}

TEST_F(Bridge, FullRingDropsCountsAndRaisesOverflow) {
    EngineLink& link = ui;
    // One event more than the ring holds. The last, n = 1024, is for parameter 72 (1024 - 4 *
    // 238); the newest queued event for 72 still carries 786.
    for (std::uint32_t n = 0; n < 1025; ++n) link.send(param(n % PARAMS, float(n)));
    const native::Shared& s = ui.shared();
    EXPECT_EQ(s.dropped.load(), 1u);
    EXPECT_TRUE(s.overflow.load());
    // The lost event's value still reached ui_values, which the repair reads.
    EXPECT_EQ(end.ui_value(1024 % PARAMS), 1024.0f);

    // A refused event of any kind counts.
    link.send(EngineEvent{EngineEvent::GestureEnd{3}});
    EXPECT_EQ(s.dropped.load(), 2u);

    // Taking the flag lowers it but leaves the queue alone: the 1024 accepted events still come
    // out in order, without the refused ones.
    EXPECT_TRUE(end.take_overflow());
    EXPECT_FALSE(end.take_overflow());
    for (std::uint32_t n = 0; n < 1024; ++n) ASSERT_EQ(end.pop(), param(n % PARAMS, float(n)));
    EXPECT_EQ(end.pop(), std::nullopt);

    // The whole ring is free again.
    for (std::uint32_t n = 0; n < 1024; ++n) link.send(EngineEvent{EngineEvent::PageShown{1, 0}});
    EXPECT_FALSE(s.overflow.load());
    EXPECT_EQ(end.discard(), 1024u);
    // Discarded events had been accepted, so they do not add to the dropped count.
    EXPECT_EQ(s.dropped.load(), 2u);
}

TEST_F(Bridge, LoadCopiesWhatFitsAndRaisesLoaded) {
    EngineLink& link = ui;
    // 62 values more than there are parameters; the excess is ignored rather than refused.
    std::vector<float> many(300, 5.0f);
    link.load(many);
    EXPECT_TRUE(ui.shared().loaded.load());
    for (std::uint32_t i = 0; i < PARAMS; ++i) EXPECT_EQ(end.ui_value(i), 5.0f);
    EXPECT_TRUE(end.take_loaded());
    EXPECT_FALSE(end.take_loaded());

    // A short set replaces only its own prefix: 99 is the last index written, and 100 keeps the 5
    // of the earlier load.
    std::vector<float> few(100, -1.0f);
    link.load(few);
    EXPECT_TRUE(end.take_loaded());
    EXPECT_EQ(end.ui_value(99), -1.0f);
    EXPECT_EQ(end.ui_value(100), 5.0f);

    link.load({});  // an empty set still signals a load
    EXPECT_TRUE(end.take_loaded());
}

TEST_F(Bridge, SeedPrefersAnUnappliedLoadedSet) {
    const EngineSide& side = end;
    // Changes the engine's value only; the UI's value for 7 is still 1.75, so the 70 below shows
    // which table seed reads while no load is pending.
    end.set_engine_value(7, 70.0f);
    EXPECT_EQ(side.seed(7), 70.0f);
    EXPECT_EQ(side.seed(8), initial[8]);

    std::vector<float> set(PARAMS, 3.5f);
    ui.load(set);
    EXPECT_EQ(side.seed(7), 3.5f);
    EXPECT_EQ(side.seed(237), 3.5f);

    // Only the flag is taken here and nothing copies the set into the engine values, so seed falls
    // back to the old 70.
    EXPECT_TRUE(end.take_loaded());  // a drain took the set
    EXPECT_EQ(side.seed(7), 70.0f);
}

TEST_F(Bridge, HostValuesReportedOncePerBitInIndexOrder) {
    // Both publishes set the same bit, so one poll reports the parameter once, with the later
    // value.
    end.publish_host(70, 1.0f);
    end.publish_host(70, 2.0f);
    EXPECT_EQ(poll(), (std::vector<std::pair<std::uint32_t, float>>{{70, 2.0f}}));
    EXPECT_TRUE(poll().empty());

    // Index order, across words, whatever the publishing order.
    end.publish_host(70, 7.0f);
    // 3 and 63 share the first word, 64 and 70 the second, and 237 is bit 45 of the fourth; 63 and
    // 64 test the step from one word to the next.
    end.publish_host(3, 3.0f);
    end.publish_host(237, 9.0f);
    end.publish_host(63, 6.0f);
    end.publish_host(64, 6.5f);
    EXPECT_EQ(poll(), (std::vector<std::pair<std::uint32_t, float>>{
                          {3, 3.0f}, {63, 6.0f}, {64, 6.5f}, {70, 7.0f}, {237, 9.0f}}));
    // Publishing to the host also updates the audio end's own copy.
    EXPECT_EQ(end.engine_values()[237], 9.0f);
    EXPECT_EQ(end.engine_values()[70], 7.0f);
    EXPECT_EQ(ui.shared().host_values[64].load(), 6.5f);
    for (const auto& w : ui.shared().dirty) EXPECT_EQ(w.load(), 0u);
}

TEST_F(Bridge, IndicesOutsideTheTable) {
    // The index is checked before the event is queued, for gestures as well as values.
    EXPECT_THROW(ui.send(param(238, 1.0f)), common::Broken);
    EXPECT_THROW(ui.send(EngineEvent{EngineEvent::GestureBegin{1000}}), common::Broken);
    EXPECT_EQ(end.pop(), std::nullopt);  // nothing was queued
    try {
        ui.send(EngineEvent{EngineEvent::GestureEnd{238}});
        FAIL() << "no error for index 238";
    } catch (const common::Broken& e) {
        EXPECT_STREQ(e.what(), "parameter index 238 is out of range (238 parameters)");
    }
    // Events without a parameter go through whatever their numbers.
    ui.send(EngineEvent{EngineEvent::PageShown{9, 9}});
    ui.send(EngineEvent{EngineEvent::BeginLoad{}});
    EXPECT_EQ(end.pop(), (EngineEvent{EngineEvent::PageShown{9, 9}}));
    EXPECT_EQ(end.pop(), (EngineEvent{EngineEvent::BeginLoad{}}));

    // The audio side never throws: a bad publish is ignored.
    end.publish_host(238, 1.0f);
    // The last dirty word has room for a bit 238, so the limit must be the parameter count; the
    // empty poll shows that no such bit was set.
    end.set_engine_value(238, 1.0f);
    EXPECT_TRUE(poll().empty());
    // Unlike the two writes above, a read through seed throws for an index outside the table.
    EXPECT_THROW((void)end.seed(238), common::Broken);
}

}  // namespace

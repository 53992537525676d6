// The bridge's per-block and per-tick paths allocate nothing once both ends exist.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "bridge/channels.hpp"
#include "bridge/fake_engine.hpp"
#include "bridge/frame.hpp"
#include "bridge/link.hpp"
#include "support/alloc_counter.hpp"

namespace {

using namespace loomwright_bridge;

// Both ends run on this one thread, so each step sees exactly what the step before it left. Every
// round ends with an empty ring and both flags lowered, so the next one goes through the overflow
// and load paths again.
TEST(BridgeAllocations, SendDrainPublishAndReadAllocateNothing) {
    std::vector<float> defaults(238, 0.5f);
    auto [ui, end] = native::bridge_with_frame(defaults, 1024, frame::FRAME_LEN);
    std::vector<float> frame(frame::FRAME_LEN, 0.25f);
    bridge_test::FakeEngine engine;
    engine.meter_reports = {{0, 0.5f, 0.5f}, {2, 0.1f, 0.2f}};
    engine.value_reports = {{0, -1.0f}, {7, 0.5f}};
    engine.frame_report = frame;
    std::vector<float> left(512, 0.1f), right(512, -0.2f);
    const std::array<std::span<float>, 2> outputs{std::span<float>(left), std::span<float>(right)};
    std::vector<float> set(238, 0.75f);
    std::array<float, telemetry::SCOPE_LEN> scope{};
    float sink = 0.0f;

    // Counting starts once the vectors, the fake engine's reports and both ends exist; a buffer
    // built below this line would be counted.
    alloc_counter::Scope counting;
    for (int round = 0; round < 3; ++round) {
        // Editor: more events than the ring holds, so the overflow path runs too.
        for (std::uint32_t n = 0; n < 1100; ++n) ui.send(EngineEvent{EngineEvent::Param{n % 238, float(n)}});
        // Refused like the last 76 of the 1100 Params: the ring of 1024 is already full.
        ui.send(EngineEvent{EngineEvent::GestureBegin{4}});
        ui.load(set);

        // Audio side: the drain's operations, host values and the telemetry tap.
        sink += end.seed(3);
        // The load is taken first and empties the ring. Its set was written after the Params, so
        // the overflow branch copies 0.75 into each of the 238 engine values.
        if (end.take_loaded()) end.discard();
        if (end.take_overflow()) {
            end.discard();
            for (std::uint32_t i = 0; i < 238; ++i) end.set_engine_value(i, end.ui_value(i));
        }
        // Sent after the discards, so the pop loop below has an event to hand out.
        ui.send(EngineEvent{EngineEvent::GestureEnd{4}});
        while (auto e = end.pop()) sink += static_cast<float>(e->tag());
        for (std::uint32_t i = 0; i < 238; i += 7) end.publish_host(i, float(i));
        engine.calls.clear();
        engine.frame_due = true;
        end.tap().write_block(engine, outputs);

        // Editor tick: host values and telemetry.
        ui.poll_host([&](std::uint32_t i, float v) { sink += v + float(i); });
        TelemetryReader& reader = ui.telemetry();
        sink += reader.poll_frame() ? reader.frame()[0] : 0.0f;
        sink += reader.scope(scope) ? scope[0] : 0.0f;
        sink += reader.take_peaks().left + reader.take_engine_peaks(2).second + reader.engine_values()[7];
    }
    EXPECT_EQ(counting.allocations(), 0u);
    EXPECT_EQ(counting.locks(), 0u);
    EXPECT_NE(sink, 0.0f);
}

// Counts what the link hands on, without allocating.
struct CountingHost final : HostEvents {
    std::size_t values = 0, begins = 0, ends = 0;
    void param_value(std::uint32_t, float) override { ++values; }
    void gesture_begin(std::uint32_t) override { ++begins; }
    void gesture_end(std::uint32_t) override { ++ends; }
};

TEST(BridgeAllocations, LinkDrainsAllocateNothing) {
    std::vector<float> defaults(238, 0.5f);
    auto [ui, end] = native::bridge_with_frame(defaults, 1024, frame::FRAME_LEN);
    // The link takes over the audio end; from here the test reaches it only through the link.
    Link link(std::move(end));
    bridge_test::FakeEngine engine;
    CountingHost host;
    std::vector<float> set(238, 0.75f);

    alloc_counter::Scope counting;
    for (int round = 0; round < 3; ++round) {
        ui.send(EngineEvent{EngineEvent::GestureBegin{4}});
        ui.send(EngineEvent{EngineEvent::Param{4, 0.1f}});
        link.ui_to_host(host, engine);
        for (std::uint32_t n = 0; n < 1100; ++n) ui.send(EngineEvent{EngineEvent::Param{n % 238, float(n)}});
        link.ui_to_host(host, engine);  // overflow
        // Drained on its own, so that gesture 5 is already open at the host when the load arrives.
        // The test sends no GestureEnd: the link itself must close both gestures.
        ui.send(EngineEvent{EngineEvent::GestureBegin{5}});
        link.ui_to_host(host, engine);
        ui.load(set);
        link.ui_to_host(host);  // load, without an engine
    }
    EXPECT_EQ(counting.allocations(), 0u);
    EXPECT_EQ(counting.locks(), 0u);
    // Per round, one value comes from the lone Param and 238 from one pass over the table, not one
    // for each of the 1024 queued events: 717 in all.
    EXPECT_EQ(host.values, 3u * (1u + 238u));
    EXPECT_EQ(host.begins, 6u);
    EXPECT_EQ(host.ends, 6u);  // 4 closed by the overflow, 5 by the load
}

}  // namespace

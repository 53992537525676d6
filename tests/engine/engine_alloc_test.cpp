// The engine allocates nothing once built: notes, parameter changes,
// transport, loads, resets, renders of any block length and channel count,
// engine values and display frames.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/engine_support.hpp"
#include "support/alloc_counter.hpp"

namespace {

using namespace engine_test;
using namespace quorlander_engine;

TEST(EngineAllocations, ProcessAndEverythingAroundItAllocateNothing) {
    QuorlanderEngine e = activated(48000.0f);
    std::vector<Scheduled> events;
    for (std::uint8_t k = 0; k < 20; ++k) {  // more notes than voices: stealing too
        // Notes 40 to 59 start 150 samples apart, the last at 2850, so the list stays in time
        // order ahead of the events from 3100 on.
        events.push_back({std::size_t(k) * 150, on(static_cast<std::uint8_t>(40 + k), 0.7f)});
    }
    events.push_back({3100, SetParam{static_cast<std::uint32_t>(Global::DelayOn), 1.0f}});
    events.push_back({3200, SetParam{static_cast<std::uint32_t>(Global::Limiter), 1.0f}});
    events.push_back({3300, SetParam{static_cast<std::uint32_t>(Global::Width), 4.0f}});
    events.push_back({3400, SetParam{static_cast<std::uint32_t>(Global::Seed), 77.0f}});
    // Controller 64 at 127 is the MIDI sustain pedal going down, so the note-off for 45 at 3800
    // arrives with the pedal held.
    events.push_back({3500, NoteEvent{NoteEvent::Midi{0xB0, 64, 127}}});
    events.push_back({3600, NoteEvent{NoteEvent::PitchBend{0, -0.7f}}});
    events.push_back({3700, BeginLoad{}});
    events.push_back({3800, off(45)});
    // Controller 123 is MIDI All Notes Off; the note at 4100 then starts after it.
    events.push_back({4000, NoteEvent{NoteEvent::Midi{0xB0, 123, 0}}});
    events.push_back({4100, on(60, 1.0f)});
    std::vector<float> left(6000), right(6000), third(512);
    float sink = 0.0f;

    // Counting starts only after the engine, event list and buffers exist, so their own
    // allocations stay out. Anything the loop body allocates counts, the test's helpers included.
    alloc_counter::Scope counting;
    // A block of 6000 spans the whole buffer; 64 and 1024 do not divide it evenly.
    for (const std::size_t block : {1u, 64u, 100u, 1024u, 6000u}) {
        e.transport(loomwright_bridge::Transport{140.0 + double(block), 0.0, 4, 4, true});
        play(e, events, block, left, right);
        e.values([&](std::uint32_t, float v) { sink += v; });
        e.frame([&](std::span<const float> f) { sink += f[0]; });
        e.transport(loomwright_bridge::Transport{});
        const std::array<std::span<float>, 1> mono{std::span<float>(left).first(700)};
        e.process(mono);
        // The spans live in a stack array and own nothing; all three are cut to 512, the length of
        // the third buffer.
        const std::array<std::span<float>, 3> three{
            std::span<float>(left).first(512), std::span<float>(right).first(512), std::span<float>(third)};
        e.process(three);
        e.reset();
    }
    EXPECT_EQ(counting.allocations(), 0u);
    EXPECT_EQ(counting.locks(), 0u);
    // Fails only if the sum became NaN, which is unequal to itself.
    EXPECT_TRUE(sink == sink);
}

}  // namespace

// The voice engine runs on the audio thread: once built, nothing it does at
// note events, parameter changes or rendering may allocate.
#include <gtest/gtest.h>

#include <array>

#include "engine/synth.hpp"
#include "support/alloc_counter.hpp"

namespace engine = quorlander_engine;

// The patch, synth and buffers are built before the counting scope opens, so only the running
// engine is measured. Width 7 means eight lanes, and the stack pan, drift and morph spread are set
// to nonzero values so that their work is included.
TEST(AudioThread, VoiceEngineAllocatesNothing) {
    engine::Patch patch = engine::params::init_patch();
    patch.set(engine::Param::Global(engine::Global::Width), 7.0f);
    patch.set(engine::Param::Global(engine::Global::StackPan), 0.5f);
    patch.set(engine::Param::Global(engine::Global::Drift), 10.0f);
    patch.set(engine::Param::MorphSpread(0), 0.4f);
    engine::Synth synth(patch, 48000.0f);
    std::array<float, 300> left{}, right{};

    alloc_counter::Scope scope;
    for (int round = 0; round < 3; ++round) {
        // Rounds 0 and 2 use the parallel lanes, round 1 does not.
        synth.set_lane_parallel(round != 1);
        for (int k = 0; k < 20; ++k) {  // past sixteen: stealing
            synth.note_on(static_cast<std::uint8_t>(36 + 3 * k), 0.7f);
            synth.render(left, right);
        }
        // The pedal goes down first, so the ten keys lifted next stay sustained until it comes up
        // again.
        synth.pedal(true);
        for (int k = 0; k < 20; k += 2) synth.note_off(static_cast<std::uint8_t>(36 + 3 * k));
        patch.set(engine::Param::Morph(1), 0.1f * static_cast<float>(round));
        patch.set(engine::Param::Global(engine::Global::Seed), static_cast<float>(7 + round));
        // Mode is 1 in the last round only, so the two notes below run in both modes.
        patch.set(engine::Param::Global(engine::Global::Mode), static_cast<float>(round == 2));
        synth.set_patch(patch);
        synth.set_bend(1.5f);
        synth.set_wheel(0.5f);
        synth.render(left, right);
        synth.pedal(false);
        synth.note_on(60, 1.0f);
        synth.note_on(64, 1.0f);
        synth.render(left, right);
        synth.release_all();
        synth.render(left, right);
        // Each round starts again from empty slots.
        synth.clear();
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
}

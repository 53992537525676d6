// The oscillator, the walks, the envelopes and the LFOs run on the audio
// thread: none of their per-block or per-sample operations may allocate.
#include <gtest/gtest.h>

#include <array>

#include "engine/envelope.hpp"
#include "engine/osc.hpp"
#include "engine/walk.hpp"
#include "support/alloc_counter.hpp"

namespace engine = quorlander_engine;

// Runs 200 blocks of 64 samples through the modulation chain in one counted scope: stepped walks
// bend two curves, eight oscillators play the morph between them, and the envelope and both LFOs
// step once per block.
TEST(AudioThread, OscillatorWalksEnvelopesAndLfosAllocateNothing) {
    engine::Curve a;
    engine::Curve b;
    b.heights[3] = 0.9f;
    engine::WalkDepths depths;
    depths.seg.fill(0.3f);
    depths.y.fill(0.1f);
    engine::WalkRates rates;
    engine::VoiceWalks walks(42, 3);
    engine::DriftWalks drift(42, 3);
    std::array<engine::Oscillator, 8> lanes;
    std::array<float, 64> out{};
    engine::Adsr env;
    engine::LaneLfo lfo1(0x53A0B9613CAC61BBull, 750.0f);
    engine::GlobalLfo lfo2(750.0f);
    const engine::EnvPatch env_params{0.01f, 0.3f, 0.6f, 0.2f, 1};

    // Counting starts only here, so whatever building the objects above costs stays out of the
    // totals.
    alloc_counter::Scope scope;
    walks.start();
    drift.start();
    env.trigger();
    for (int block = 0; block < 200; ++block) {
        // Integer division makes the first argument 42 for blocks 0 to 99 and 43 from block 100,
        // so a change of it midway is counted too.
        rates.set(42 + block / 100, 2.0f, 64.0f / 48000.0f);
        walks.step(rates);
        drift.step(rates.drift);
        const engine::Curve wa = walks.apply(a, depths, 0);
        const engine::Curve wb = walks.apply(b, depths, 1);
        // Rendering adds to the buffer, so without this the eight lanes would pile up from block
        // to block.
        out.fill(0.0f);
        for (auto& osc : lanes) {
            engine::LaneParams p;
            p.compute(wa, wb, 6, 30'000'000u, 0.5f);
            if (block == 0) osc = engine::Oscillator(p, 0);
            osc.set(p, 64);
            osc.render(30'000'000u, out);
        }
        env.step(env_params, 64.0f / 48000.0f);
        lfo1.step(engine::lfo_rate(false, 6, 5.0f, 120.0f), engine::LfoShape::SampleHold);
        lfo2.step(engine::lfo_rate(true, 6, 5.0f, 120.0f), engine::LfoShape::Sine);
    }
    // The locks are checked as well, since waiting for one can stall the audio thread just as an
    // allocation can.
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
}

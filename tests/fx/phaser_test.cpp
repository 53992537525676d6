#include "fx/phaser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "block_form.hpp"
#include "fx_support.hpp"

using namespace orvane_fx;
using fx_test::RATE;

namespace {

PhaserSettings settings(float depth, float spread, float mix = 1.0f, float feedback = 0.3f, bool on = true) {
    return {1.0f, depth, feedback, mix, spread, on};
}

// The frequency a stage's coefficient was computed for.
double stage_freq(const StereoPhaser& p, int channel, int k, float rate = RATE) {
    const double a = p.coefficient(channel, k);
    const double x = std::atan((1.0 + a) / (1.0 - a)) / std::numbers::pi;
    const auto& f = channel == 0 ? StereoPhaser::LEFT_FACTORS : StereoPhaser::RIGHT_FACTORS;
    return x * rate / f[k];
}

double sweep(double phase, double depth) {
    const double tri = 4.0 * std::abs(phase - std::floor(phase + 0.5)) - 1.0;
    return 600.0 * std::exp2(2.0 * depth * tri);
}

}  // namespace

TEST(Phaser, StagesStartAt600HzTimesTheirFactors) {
    StereoPhaser p(RATE);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(stage_freq(p, c, k), 600.0, 0.05) << c << k;
}

TEST(Phaser, SweepFollowsDepthAndSpread) {
    struct Case {
        float depth, spread;
        unsigned samples;  // skipped at 1 Hz, so the phase is samples / RATE
    };
    for (const Case c : {Case{0.0f, 1.0f, 12000}, Case{1.0f, 0.0f, 12000}, Case{1.0f, 1.0f, 24000},
                         Case{0.6f, 0.5f, 7000}, Case{1.0f, 1.0f, 0}}) {
        StereoPhaser p(RATE);
        p.set_params(settings(c.depth, c.spread));
        p.skip(c.samples);
        const double phase = c.samples / static_cast<double>(RATE);
        EXPECT_NEAR(p.phase(), phase - std::floor(phase), 1e-6);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(stage_freq(p, 0, k), sweep(phase, c.depth), 0.05) << k;
            EXPECT_NEAR(stage_freq(p, 1, k), sweep(phase + 0.5 * c.spread, c.depth), 0.05) << k;
        }
    }
    // Depth 1 spans 150 Hz to 2400 Hz.
    EXPECT_DOUBLE_EQ(sweep(0.0, 1.0), 150.0);
    EXPECT_DOUBLE_EQ(sweep(0.5, 1.0), 2400.0);
}

TEST(Phaser, TopOfTheSweepIsCutAtLowSampleRates) {
    StereoPhaser p(5000.0f);
    p.set_params(settings(1.0f, 0.0f));
    p.skip(2500);  // phase 0.5 at 1 Hz: 2400 Hz, above 0.45 x 5000
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(stage_freq(p, 0, k, 5000.0f), 2250.0, 0.5);
}

// Past half a cycle the phase steps are the smallest against the spacing of
// floats; up to the highest rate the slowest sweep must still move there (a
// little above it, the steps round away and the sweep stands still).
TEST(Phaser, TheSlowestSweepStillMovesPastHalfACycleUpToTheHighestRate) {
    for (const float rate : {RATE, StereoPhaser::HIGHEST_RATE}) {
        SCOPED_TRACE(rate);
        StereoPhaser p(rate);
        p.set_params({0.05f, 1.0f, 0.0f, 1.0f, 0.0f, true});  // the lowest "Phaser Rate"
        p.skip(static_cast<unsigned>(11.0f * rate));          // 0.55 of a cycle
        const float from = p.phase();
        ASSERT_GT(from, 0.5f);
        for (int i = 0; i < static_cast<int>(0.2f * rate); ++i) p.process(0.1f, 0.1f);
        const float moved = p.phase() - from;  // 0.05 Hz for 0.2 s: 0.01 of a cycle
        EXPECT_GT(moved, 0.005f);
        EXPECT_LT(moved, 0.02f);
    }
}

TEST(Phaser, MixShapesDryAndWetShares) {
    // The stages do not depend on the mix, so three phasers in step share one wet signal.
    StereoPhaser half(RATE), full(RATE), none(RATE);
    half.set_params(settings(0.7f, 1.0f, 0.5f, 0.6f));
    full.set_params(settings(0.7f, 1.0f, 1.0f, 0.6f));
    none.set_params(settings(0.7f, 1.0f, 0.0f, 0.6f));
    const auto x = fx_test::noise(3000, 0.5f);
    for (float v : x) {
        const Stereo h = half.process(v, -v), f = full.process(v, -v), n = none.process(v, -v);
        ASSERT_NEAR(h.left, 0.5f * v + 0.6875f * f.left, 1e-6f);
        ASSERT_NEAR(h.right, -0.5f * v + 0.6875f * f.right, 1e-6f);
        ASSERT_EQ(n.left, v);
    }
}

TEST(Phaser, LfoStandsStillWhileOffAndFaded) {
    StereoPhaser p(RATE);
    p.set_params(settings(0.7f, 1.0f, 1.0f, 0.3f, false));
    EXPECT_FALSE(p.sounding());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p.process(0.25f, 0.5f), (Stereo{0.25f, 0.5f}));
    EXPECT_EQ(p.phase(), 0.0f);
}

TEST(Phaser, QuiescentOnlyOnceStatesAndRampHaveSettled) {
    StereoPhaser p(RATE);
    p.set_params(settings(0.7f, 1.0f, 1.0f, 0.9f));
    for (float v : fx_test::noise(1000, 1.0f)) p.process(v, v);
    EXPECT_FALSE(p.quiescent());
    for (int i = 0; i < 48000; ++i) p.process(0.0f, 0.0f);
    EXPECT_TRUE(p.quiescent());
    p.set_params(settings(0.7f, 1.0f, 0.5f, 0.9f));  // mix ramp moving again
    EXPECT_FALSE(p.quiescent());
}

TEST(Phaser, NonFiniteInputDoesNotStayInTheStages) {
    StereoPhaser p(RATE);
    p.set_params(settings(0.7f, 1.0f, 1.0f, 0.9f));
    p.process(NAN, INFINITY);
    for (int i = 0; i < 10; ++i) {
        const Stereo y = p.process(0.1f, 0.1f);
        EXPECT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
    }
}

// The block form runs as process pair by pair: steady with feedback; with
// new depth, spread and feedback; switched off (the fade ends inside a
// piece) and on again.
TEST(Phaser, RunMatchesProcessPairByPair) {
    struct Case {
        const char* name;
        PhaserSettings first, then;
    };
    const Case cases[] = {
        {"steady", settings(0.7f, 1.0f, 0.5f, 0.8f), settings(0.7f, 1.0f, 0.5f, 0.8f)},
        {"new settings", settings(0.3f, 0.2f, 0.7f, -0.9f), settings(1.0f, 0.9f, 0.4f, 0.6f)},
        {"off and on", settings(0.7f, 1.0f, 0.5f, 0.8f), settings(0.7f, 1.0f, 0.5f, 0.8f, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StereoPhaser a(RATE), b(RATE);
        for (StereoPhaser* p : {&a, &b}) p->reset();
        fx_test::expect_block_form_matches<StereoPhaser>(
            a, b, 24000,
            [](StereoPhaser& p, float* l, float* r, std::size_t n) {
                for (std::size_t i = 0; i < n; ++i) {
                    if (!p.sounding()) continue;
                    const Stereo y = p.process(l[i], r[i]);
                    l[i] = y.left;
                    r[i] = y.right;
                }
            },
            [](StereoPhaser& p, float* l, float* r, std::size_t n) { p.run(l, r, p.sounding_for(n)); },
            [&c](StereoPhaser& p, std::size_t i) {
                p.set_params(i >= 6000 && i < 16000 ? c.then : c.first);
            });
    }
}

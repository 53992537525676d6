#include "fx/dynamics.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "block_form.hpp"
#include "fx/local2x.hpp"
#include "fx_support.hpp"

using namespace orvane_fx;
using fx_test::RATE;

namespace {

DynamicsSettings settings(float threshold, float ratio, float makeup, float drive, float mix = 1.0f,
                          bool on = true) {
    return {threshold, ratio, 10.0f, 100.0f, makeup, drive, mix, on};
}

double log_cosh(double x) { return std::log(std::cosh(x)); }

}  // namespace

TEST(Dynamics, RatioOneWithoutDriveIsTheMakeupGain) {
    for (float makeup : {0.0f, 6.0f, 24.0f, 30.0f}) {
        DynamicsBlock block(RATE);
        block.set_from(settings(-30.0f, 1.0f, makeup, 0.0f));
        const float gain = std::pow(10.0f, std::min(makeup, 24.0f) / 20.0f);
        const auto x = fx_test::sine(2000, 440.0f, 0.8f);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const Stereo y = block.process(x[i], -x[i]);
            ASSERT_NEAR(y.left, x[i] * gain, 1e-5f * gain) << makeup << " at " << i;
            ASSERT_NEAR(y.right, -x[i] * gain, 1e-5f * gain);
        }
    }
    EXPECT_NEAR(std::pow(10.0f, 24.0f / 20.0f), 15.8489332f, 1e-5f);
}

TEST(Dynamics, SteadyGainReductionFollowsTheKnee) {
    struct Case {
        float over_db, ratio, reduction_db;
    };
    // 10 dB over at 4:1 leaves 2.5 dB of it; 1.5 dB over is inside the 6 dB knee.
    for (const Case c : {Case{10.0f, 4.0f, 7.5f}, Case{1.5f, 4.0f, 0.75f * 4.5f * 4.5f / 12.0f},
                         Case{-4.0f, 4.0f, 0.0f}, Case{20.0f, 20.0f, 19.0f}}) {
        DynamicsBlock block(RATE);
        block.set_from(settings(-20.0f, c.ratio, 0.0f, 0.0f));
        const float level = std::pow(10.0f, (-20.0f + c.over_db) / 20.0f);
        Stereo y{};
        for (int i = 0; i < 48000; ++i) y = block.process(level, level);
        EXPECT_NEAR(20.0f * std::log10(level / y.left), c.reduction_db, 0.02f) << c.over_db;
    }
}

TEST(Dynamics, FullDriveSaturatesToAboutOne) {
    DynamicsBlock block(RATE);
    block.set_from(settings(0.0f, 1.0f, 0.0f, 36.0f));
    const auto x = fx_test::sine(4800, 100.0f, 1.0f);
    float top = 0.0f;
    for (float v : x) top = std::max(top, std::abs(block.process(v, v).left));
    EXPECT_GT(top, 0.999f);
    EXPECT_LT(top, 1.0001f);
    // u = 10^(36/20) - 1
    EXPECT_NEAR(std::pow(10.0f, 36.0f / 20.0f) - 1.0f, 62.0957f, 1e-3f);
}

TEST(Dynamics, AntiderivativeTanhCases) {
    struct Case {
        float x1, x;
    };
    for (const Case c : {Case{0.1f, 0.3f}, Case{-0.4f, 0.45f}, Case{0.0f, 0.0f}, Case{1.0f, 1.0005f},
                         Case{-2.0f, -2.0008f}, Case{0.2f, 3.0f}, Case{-5.0f, 4.0f}, Case{0.7f, -0.2f}}) {
        AdaaTanh t;
        t.reset(c.x1);
        const double expected = std::abs(c.x - c.x1) < 0.001f
                                    ? std::tanh(0.5 * (static_cast<double>(c.x) + c.x1))
                                    : (log_cosh(c.x) - log_cosh(c.x1)) / (static_cast<double>(c.x) - c.x1);
        EXPECT_NEAR(t.process(c.x), expected, 2e-6) << c.x1 << " -> " << c.x;
        EXPECT_EQ(t.previous, c.x);
    }
    // The log term of the input is kept for the next call outside the series range.
    AdaaTanh t;
    t.reset(2.0f);
    t.process(3.0f);
    EXPECT_FLOAT_EQ(t.cached, static_cast<float>(std::log1p(std::exp(-6.0))));
    t.process(0.1f);
    t.process(0.2f);
    EXPECT_TRUE(std::isnan(t.cached));
}

TEST(Dynamics, SwitchingOffFadesOverTheMixRampThenBypasses) {
    DynamicsBlock block(RATE);
    block.set_from(settings(-40.0f, 10.0f, 0.0f, 0.0f));
    for (int i = 0; i < 4800; ++i) block.process(0.5f, 0.5f);
    block.set_from(settings(-40.0f, 10.0f, 0.0f, 0.0f, 1.0f, false));
    // 30 ms after the switch the wet share is 1/e of what it was.
    for (int i = 0; i < 1440; ++i) block.process(0.5f, 0.5f);
    EXPECT_NEAR(block.mix(), std::exp(-1.0f), 1e-3f);
    int n = 0;
    while (block.mix() != 0.0f && n < 48000) block.process(0.5f, 0.5f), ++n;
    EXPECT_EQ(block.mix(), 0.0f);
    EXPECT_FALSE(block.busy());
    EXPECT_EQ(block.process(0.3f, -0.7f), (Stereo{0.3f, -0.7f}));
}

// The local 2x switch around the dynamics block.
class Switch2x : public ::testing::Test {
protected:
    Local2x<DynamicsBlock> sw{RATE};
    DynamicsBlock alone{RATE};

    void set(const DynamicsSettings& s) {
        sw.base.set_from(s);
        sw.twice.set_from(s);
        sw.wants_2x = s.drive > 0.0f;
        alone.set_from(s);
    }
};

TEST_F(Switch2x, DriveWhileSwitchedOffDoesNotStartTheTwiceRatePath) {
    set(settings(-20.0f, 4.0f, 0.0f, 12.0f, 1.0f, false));
    for (int i = 0; i < 1000; ++i) sw.process(0.1f, 0.1f);
    EXPECT_FALSE(sw.path_on);
    EXPECT_EQ(sw.position, 0.0f);
    set(settings(-20.0f, 4.0f, 0.0f, 12.0f, 1.0f, true));
    sw.process(0.1f, 0.1f);
    EXPECT_TRUE(sw.path_on);
    EXPECT_EQ(sw.countdown, 42u);
}

TEST_F(Switch2x, PrimingKeepsTheBaseRateOutputThenCrossfadesIn10ms) {
    set(settings(-20.0f, 4.0f, 0.0f, 0.0f));
    const auto x = fx_test::sine(4000, 300.0f, 0.5f);
    std::size_t i = 0;
    for (; i < 100; ++i) ASSERT_EQ(sw.process(x[i], x[i]), alone.process(x[i], x[i]));
    set(settings(-20.0f, 4.0f, 0.0f, 12.0f));
    // The switch up and 42 priming samples: the output is still the base-rate block's.
    for (std::size_t k = 0; k <= 42; ++k, ++i)
        ASSERT_EQ(sw.process(x[i], x[i]), alone.process(x[i], x[i])) << k;
    EXPECT_EQ(sw.countdown, 0u);
    EXPECT_EQ(sw.position, 0.0f);
    // Then the position climbs to 1 in 480 samples.
    for (int k = 0; k < 479; ++k, ++i) sw.process(x[i], x[i]);
    EXPECT_LT(sw.position, 1.0f);
    EXPECT_GT(sw.position, 0.99f);
    for (int k = 0; k < 3; ++k, ++i) sw.process(x[i], x[i]);
    EXPECT_EQ(sw.position, 1.0f);

    // Back down: the base-rate block takes the state back at once and the path turns off at 0.
    set(settings(-20.0f, 4.0f, 0.0f, 0.0f));
    sw.process(x[i], x[i]);
    ++i;
    EXPECT_LT(sw.position, 1.0f);
    EXPECT_NEAR(sw.base.envelope(), sw.twice.envelope(), 1e-3f);
    int k = 0;
    while (sw.path_on && k < 2000) sw.process(x[i + k % 100], x[i + k % 100]), ++k;
    EXPECT_FALSE(sw.path_on);
    EXPECT_NEAR(k, 481, 2);
}

TEST_F(Switch2x, DriveBackToZeroWhilePrimingFinishesTheCountdownAndStaysDown) {
    set(settings(-20.0f, 4.0f, 0.0f, 6.0f));
    sw.process(0.2f, 0.2f);
    EXPECT_TRUE(sw.path_on);
    for (int k = 0; k < 10; ++k) sw.process(0.2f, 0.2f);
    set(settings(-20.0f, 4.0f, 0.0f, 0.0f));
    for (int k = 0; k < 31; ++k) sw.process(0.2f, 0.2f);
    EXPECT_TRUE(sw.path_on);
    EXPECT_EQ(sw.countdown, 1u);
    sw.process(0.2f, 0.2f);
    EXPECT_EQ(sw.countdown, 0u);
    EXPECT_FALSE(sw.path_on);
    EXPECT_EQ(sw.position, 0.0f);
}

TEST_F(Switch2x, CrossfadeWeightsFollowTheRaisedCosine) {
    // Mild drive on a low tone: the oversampled and the base-rate results are
    // close, so the crossfade must not add steps of its own.
    set(settings(-20.0f, 4.0f, 0.0f, 3.0f));
    const auto x = fx_test::sine(3000, 200.0f, 0.7f);
    std::vector<float> y, reference;
    for (float v : x) {
        y.push_back(sw.process(v, v).left);
        reference.push_back(alone.process(v, v).left);
    }
    EXPECT_EQ(sw.position, 1.0f);
    EXPECT_LT(fx_test::max_step(y), 1.05f * fx_test::max_step(reference));
    // Oversampling delays the output by a few samples only: the two stay close.
    float worst = 0.0f;
    for (std::size_t i = 0; i < y.size(); ++i) worst = std::max(worst, std::abs(y[i] - reference[i]));
    EXPECT_LT(worst, 0.15f);
}

// process_block must give exactly what process gives pair by pair, through
// ramps, the drive crossfade, the 1x/2x switch and back.
TEST(DynamicsBlocks, BlockProcessingEqualsPerSampleProcessing) {
    struct Step {
        std::size_t at;
        DynamicsSettings s;
    };
    // Each setting holds long enough for every ramp to land (0.4 s), so the
    // steady stretches are reached at both rates.
    const std::vector<Step> script{
        {0, settings(-20.0f, 4.0f, 6.0f, 0.0f)},
        {20000, settings(-30.0f, 8.0f, 0.0f, 12.0f)},
        {50000, settings(-30.0f, 8.0f, 0.0f, 36.0f, 0.7f)},
        {80000, settings(-10.0f, 2.0f, 3.0f, 0.0f)},
        {100000, settings(-10.0f, 2.0f, 3.0f, 6.0f, 1.0f, false)},
        {110000, settings(-40.0f, 20.0f, 24.0f, 6.0f)},
    };
    auto l = fx_test::noise(140000, 0.9f, 3), r = fx_test::noise(140000, 0.9f, 4);
    // A near-constant stretch (the tanh of the mean) and a silent one, both while the drive rests.
    for (std::size_t i = 45000; i < 45300; ++i) l[i] = r[i] = 0.6f + 1e-6f * static_cast<float>(i % 3);
    for (std::size_t i = 46000; i < 46500; ++i) l[i] = r[i] = 0.0f;

    // In every form the processor runs; the forms give the same bits.
    std::vector<float> first_l, first_r;
    for (const common::Form f : test_support::available_forms()) {
        SCOPED_TRACE(test_support::form_name(f));
        const test_support::PinnedForm pinned(f);
        Local2x<DynamicsBlock> blocks{RATE}, samples{RATE};
        DynamicsBlock block_alone{RATE}, sample_alone{RATE};
        std::vector<float> yl(l.size()), yr(r.size());
        std::size_t next = 0;
        for (std::size_t at = 0; at < l.size(); at += 256) {
            if (next < script.size() && script[next].at <= at) {
                for (auto* sw : {&blocks, &samples}) {
                    sw->base.set_from(script[next].s);
                    sw->twice.set_from(script[next].s);
                    sw->wants_2x = script[next].s.drive > 0.0f;
                }
                block_alone.set_from(script[next].s);
                sample_alone.set_from(script[next].s);
                ++next;
            }
            // Uneven block lengths, so that chunks start at odd places.
            const std::size_t n = std::min<std::size_t>(at % 512 == 0 ? 256 : 255, l.size() - at);
            blocks.process_block(&l[at], &r[at], &yl[at], &yr[at], n);
            for (std::size_t i = at; i < at + n; ++i) {
                const Stereo y = samples.process(l[i], r[i]);
                ASSERT_EQ(yl[i], y.left) << i;
                ASSERT_EQ(yr[i], y.right) << i;
            }
            // In place, as the chain runs the twice-rate copy.
            std::vector<float> il(l.begin() + at, l.begin() + at + n), ir(r.begin() + at, r.begin() + at + n);
            block_alone.process_block(il.data(), ir.data(), il.data(), ir.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                const Stereo y = sample_alone.process(l[at + i], r[at + i]);
                ASSERT_EQ(il[i], y.left) << at + i;
                ASSERT_EQ(ir[i], y.right) << at + i;
            }
        }
        EXPECT_EQ(blocks.silent, samples.silent);
        EXPECT_EQ(blocks.position, samples.position);
        if (first_l.empty()) {
            first_l = yl;
            first_r = yr;
        } else {
            fx_test::expect_same_bits(first_l, yl, "left against the portable form");
            fx_test::expect_same_bits(first_r, yr, "right against the portable form");
        }
    }
}

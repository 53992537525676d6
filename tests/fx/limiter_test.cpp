#include "fx/limiter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "block_form.hpp"
#include "fx_support.hpp"

using namespace orvane_fx;
using fx_test::RATE;

TEST(Limiter, SizesForTheSampleRate) {
    struct Case {
        float rate;
        std::size_t lookahead, window, capacity;
    };
    for (const Case c : {Case{48000.0f, 96, 97, 4096}, Case{44100.0f, 88, 89, 4096},
                         Case{96000.0f, 192, 193, 8192}, Case{40.0f, 0, 1, 4}}) {
        StereoLimiter l(c.rate);
        EXPECT_EQ(l.lookahead(), c.lookahead) << c.rate;
        EXPECT_EQ(l.window().length(), c.window) << c.rate;
        EXPECT_EQ(l.line_capacity(), c.capacity) << c.rate;
        EXPECT_EQ(l.window().capacity(), c.capacity) << c.rate;
    }
}

TEST(Limiter, QuietSignalPassesDelayedByTheLookahead) {
    StereoLimiter l(RATE);
    const auto x = fx_test::sine(2000, 440.0f, 0.931f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const Stereo y = l.process(x[i], -x[i]);
        const float expected = i >= 96 ? x[i - 96] : 0.0f;
        ASSERT_EQ(y.left, expected) << i;
        ASSERT_EQ(y.right, -expected) << i;
    }
    EXPECT_EQ(l.gain(), 1.0f);
    EXPECT_EQ(l.hold, 1.0f);
}

TEST(Limiter, SinglePeakIsAnticipatedAndClipped) {
    StereoLimiter l(RATE);
    std::vector<float> gains, out;
    for (int i = 0; i < 200; ++i) {
        out.push_back(l.process(i == 10 ? 2.0f : 0.0f, 0.0f).left);
        gains.push_back(l.gain());
    }
    EXPECT_EQ(gains[9], 1.0f);
    EXPECT_LT(gains[10], 1.0f);  // falling 96 samples before the peak is output
    EXPECT_NEAR(gains[106], 0.66f, 0.01f);
    // 97 steps of the 2 ms attack toward 0.931 / 2.
    const double a = 1.0 - std::exp(-1.0 / 96.0);
    EXPECT_NEAR(gains[106], 0.4655 + (1.0 - 0.4655) * std::pow(1.0 - a, 97), 1e-4);
    EXPECT_EQ(out[106], 1.0f);  // 2.0 x 0.66 = 1.32, limited to 1
    for (int i = 0; i < 200; ++i)
        if (i != 106) {
            EXPECT_EQ(out[i], 0.0f) << i;
        }
}

TEST(Limiter, HoldsALoudSineUnderTheCeiling) {
    struct Case {
        float freq, amplitude, over;  // share by which the peaks may pass the ceiling
    };
    // At low frequencies the gain recovers a little between peaks and the 2 ms
    // attack does not take all of it back: 100 Hz passes 0.3 % over.
    for (const Case c : {Case{1000.0f, 2.0f, 0.0005f}, Case{440.0f, 2.0f, 0.0005f},
                         Case{100.0f, 2.0f, 0.004f}, Case{1000.0f, 8.0f, 0.0005f}}) {
        StereoLimiter l(RATE);
        const auto x = fx_test::sine(48000, c.freq, c.amplitude);
        float top = 0.0f;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const Stereo y = l.process(x[i], 0.5f * x[i]);
            if (i > 4800) top = std::max(top, std::abs(y.left));
            ASSERT_LE(std::abs(y.left), 1.0f);
        }
        EXPECT_LE(top, StereoLimiter::CEILING * (1.0f + c.over)) << c.freq << " " << c.amplitude;
        EXPECT_GT(top, StereoLimiter::CEILING * 0.98f) << c.freq;
        // The lowest gain is the ceiling over the peak: -6.64 dB for 2.0.
        EXPECT_NEAR(20.0f * std::log10(l.hold), 20.0f * std::log10(StereoLimiter::CEILING / c.amplitude),
                    0.05f)
            << c.freq;
    }
}

TEST(Limiter, ClearEmptiesTheWindow) {
    StereoLimiter l(RATE);
    for (int i = 0; i < 50; ++i) l.process(3.0f, 3.0f);
    l.clear();
    EXPECT_EQ(l.gain(), 1.0f);
    EXPECT_EQ(l.hold, 1.0f);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(l.process(0.0f, 0.0f).left, 0.0f);
    EXPECT_EQ(l.gain(), 1.0f);

    // After a clear the first peak is its own window maximum, however small.
    PeakWindow w(8, 3);
    EXPECT_EQ(w.push(5.0f), 5.0f);
    w.clear();
    EXPECT_EQ(w.push(0.25f), 0.25f);
    EXPECT_EQ(w.push(0.5f), 0.5f);
    EXPECT_EQ(w.push(0.1f), 0.5f);
    EXPECT_EQ(w.push(0.2f), 0.5f);
    EXPECT_EQ(w.push(0.05f), 0.2f);  // 0.5 left the window of 3
}

TEST(Limiter, NonFiniteInputDoesNotStickInTheGain) {
    StereoLimiter l(RATE);
    l.process(NAN, 0.5f);
    l.process(NAN, NAN);
    l.process(INFINITY, 0.0f);
    for (int i = 0; i < 5000; ++i) l.process(0.1f, 0.1f);
    EXPECT_TRUE(std::isfinite(l.gain()));
    EXPECT_TRUE(std::isfinite(l.process(0.1f, 0.1f).left));
}

// The block form runs as process pair by pair, through gain reduction, silence
// and non-finite input.
TEST(Limiter, BlockFormMatchesProcessPairByPair) {
    StereoLimiter a(RATE), b(RATE);
    auto louder = [](float* l, float* r, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) l[i] *= 3.0f, r[i] *= 0.5f;
    };
    fx_test::expect_block_form_matches<StereoLimiter>(
        a, b, 24000,
        [&louder](StereoLimiter& s, float* l, float* r, std::size_t n) {
            louder(l, r, n);
            for (std::size_t i = 0; i < n; ++i) {
                const Stereo y = s.process(l[i], r[i]);
                l[i] = y.left;
                r[i] = y.right;
            }
        },
        [&louder](StereoLimiter& s, float* l, float* r, std::size_t n) {
            louder(l, r, n);
            s.process_block(l, r, n);
        },
        [](StereoLimiter& s, std::size_t i) {
            if (i >= 12000 && i < 12010) s.hold = 1.0f;  // the engine reads and resets it
        });
    EXPECT_EQ(a.gain(), b.gain());
    EXPECT_EQ(a.hold, b.hold);
}

// One-pole ramps, the rational tanh and the delay line.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "dsp/ramp.hpp"
#include "dsp/rational_tanh.hpp"
#include "dsp/ring.hpp"

using namespace orvane_dsp;

TEST(OnePole, CoefficientAndSnap) {
    EXPECT_NEAR(ramp_coefficient(0.010, 48000.0), 1.0 - std::exp(-1.0 / 480.0), 1e-9);
    // T x fs below one sample counts as one sample.
    EXPECT_NEAR(ramp_coefficient(0.0, 48000.0), 1.0 - std::exp(-1.0), 1e-7);

    OnePole r{0.0f, 1.0f, 0.5f};
    EXPECT_EQ(r.step(), 0.5f);
    EXPECT_EQ(r.step(), 0.75f);
    int steps = 2;
    while (r.current != r.target && steps < 100) r.step(), ++steps;
    // 2^-20 is the first distance below 1e-6: the ramp lands there exactly.
    EXPECT_EQ(steps, 20);
    EXPECT_TRUE(r.settled());
    EXPECT_FALSE((OnePole{0.0f, 1.0f, 0.5f}).settled());
}

TEST(OnePole, SmallCoefficientsStillLandExactlyOnTheTarget) {
    struct Case {
        float from, to;
        double seconds;
    };
    // Delay time in samples (100 ms), a blend toward 1 (10 ms), a colour gain (20 ms).
    for (const Case c :
         {Case{18000.0f, 12000.0f, 0.100}, Case{12000.0f, 18000.0f, 0.100}, Case{0.0f, 1.0f, 0.010},
          Case{0.25118864f, 1.0f, 0.020}, Case{1.0f, 0.25118864f, 0.020}, Case{1.19f, 2.0f, 0.500}}) {
        OnePole r{c.from, c.to, ramp_coefficient(c.seconds, 48000.0)};
        float previous = r.current;
        int n = 0;
        for (; n < 2'000'000 && r.current != r.target; ++n) {
            r.step();
            // Never past the target, never backwards.
            ASSERT_TRUE(c.to > c.from ? (r.current >= previous && r.current <= c.to)
                                      : (r.current <= previous && r.current >= c.to));
            previous = r.current;
        }
        EXPECT_EQ(r.current, c.to) << c.from << " -> " << c.to;
        EXPECT_TRUE(r.settled());
    }
}

TEST(RationalTanh, CloseToTanhAndSaturatesExactly) {
    for (float x = -2.0f; x < 2.0f; x += 0.01f) EXPECT_NEAR(rational_tanh(x), std::tanh(x), 1e-6f) << x;
    float previous = 0.0f;
    for (float x = 0.0f; x < 4.3731f; x += 0.001f) {
        EXPECT_NEAR(rational_tanh(x), std::tanh(x), 4.1e-4f) << x;
        EXPECT_GE(rational_tanh(x), previous - 1e-6f) << x;  // rising up to the limit
        previous = rational_tanh(x);
    }
    for (float x : {4.3731f, 5.0f, 100.0f, INFINITY}) {
        EXPECT_EQ(rational_tanh(x), 1.0f);
        EXPECT_EQ(rational_tanh(-x), -1.0f);
    }
    // The fraction peaks at the limit (0.99928), so the switch to +-1 is a step below 1e-3.
    EXPECT_NEAR(rational_tanh(4.3730f), 0.99928f, 1e-5f);
    EXPECT_TRUE(std::isnan(rational_tanh(NAN)));
}

TEST(StereoRing, CubicReadIsExactAtWholeDelaysAndInterpolatesBetween) {
    StereoRing ring(5);
    EXPECT_EQ(ring.capacity(), 8u);
    // A ramp 1..8 on the left and -10..-80 on the right, newest 8 and -80.
    for (int i = 1; i <= 8; ++i) ring.write(static_cast<float>(i), -10.0f * static_cast<float>(i));
    EXPECT_EQ(ring.read_cubic(0.0f), (Stereo{8.0f, -80.0f}));
    EXPECT_EQ(ring.read_cubic(3.0f), (Stereo{5.0f, -50.0f}));
    EXPECT_EQ(ring.read_cubic(-2.0f), (Stereo{8.0f, -80.0f}));  // negative counts as 0
    // Catmull-Rom reproduces a straight line.
    for (const auto& [d, left] : {std::pair{2.25f, 5.75f}, std::pair{4.5f, 3.5f}}) {
        const Stereo y = ring.read_cubic(d);
        EXPECT_FLOAT_EQ(y.left, left) << d;
        EXPECT_FLOAT_EQ(y.right, -10.0f * left) << d;
    }
    ring.clear();
    EXPECT_EQ(ring.read_cubic(1.5f), (Stereo{0.0f, 0.0f}));
}

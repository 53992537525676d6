#include "dsp/steep.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

using namespace orvane_dsp;

namespace {

// Magnitude in dB of the prototype at f cycles per doubled-rate sample.
double response_db(double f) {
    std::complex<double> sum = 0.0;
    for (std::size_t k = 0; k < STEEP_TAPS; ++k)
        sum += static_cast<double>(STEEP_PROTOTYPE[k]) *
               std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(k));
    return 20.0 * std::log10(std::abs(sum));
}

double sum(const float* taps, std::size_t n) {
    double s = 0.0;
    for (std::size_t k = 0; k < n; ++k) s += taps[k];
    return s;
}

}  // namespace

TEST(SteepFilters, TapsSumToOneOverallAndPerBranch) {
    EXPECT_NEAR(sum(STEEP_PROTOTYPE.data(), STEEP_TAPS), 1.0, 1e-7);
    // The branches are 1 only to about 1e-5: the prototype is not exactly half-band.
    EXPECT_NEAR(sum(SteepInterpolatorF32::EVEN.data(), 48), 1.0, 1e-5);
    EXPECT_NEAR(sum(SteepInterpolatorF32::ODD.data(), 48), 1.0, 1e-5);
    // The stored branch taps are exactly twice the prototype's.
    for (std::size_t k = 0; k < STEEP_TAPS; ++k) {
        const auto& branch = k % 2 == 0 ? SteepInterpolatorF32::EVEN : SteepInterpolatorF32::ODD;
        EXPECT_EQ(branch[k / 2], 2.0f * STEEP_PROTOTYPE[k]) << k;
    }
    EXPECT_EQ(SteepInterpolatorF32::EVEN[43], 0.0f);
    EXPECT_EQ(SteepInterpolatorF32::ODD[42], 0.0f);
}

TEST(SteepFilters, PassBandAndStopBand) {
    struct Point {
        double f, db, tolerance;
    };
    for (const Point p : {Point{0.05, 0.0, 0.001}, Point{0.1, 0.0, 0.001}, Point{0.2, -0.32, 0.01},
                          Point{0.22, -6.84, 0.01}}) {
        EXPECT_NEAR(response_db(p.f), p.db, p.tolerance) << p.f;
    }
    // From the base rate's Nyquist frequency on, the taps give at least 81.9 dB of
    // rejection (the worst point sits just above 0.25, about -81.95 dB).
    double worst = -1000.0;
    for (int i = 0; i <= 20000; ++i) worst = std::max(worst, response_db(0.25 + 0.25 * i / 20000.0));
    EXPECT_LT(worst, -81.9);
    EXPECT_GT(worst, -82.0);
    EXPECT_LT(response_db(0.25), -89.0);
}

TEST(SteepFilters, InterpolatorThenDecimatorSettlesOnAConstant) {
    SteepInterpolatorF32 up;
    SteepDecimatorF32 down;
    float y = 0.0f;
    for (int i = 0; i < 200; ++i) {
        const Pair p = up.process(0.5f);
        if (i == 199) {
            EXPECT_NEAR(p.first, 0.5f, 1e-5f);
            EXPECT_NEAR(p.second, 0.5f, 1e-5f);
        }
        y = down.process(p.first, p.second);
    }
    EXPECT_NEAR(y, 0.5f, 1e-5f);
}

TEST(SteepFilters, ImpulseResponsesFollowThePolyphaseTaps) {
    SteepInterpolatorF32 up;
    Pair first = up.process(1.0f);
    EXPECT_EQ(first.first, 2.0f * STEEP_PROTOTYPE[0]);
    EXPECT_EQ(first.second, 2.0f * STEEP_PROTOTYPE[1]);
    for (std::size_t k = 1; k < 60; ++k) {
        const Pair p = up.process(0.0f);
        EXPECT_EQ(p.first, 2 * k < STEEP_TAPS ? 2.0f * STEEP_PROTOTYPE[2 * k] : 0.0f) << k;
        EXPECT_EQ(p.second, 2 * k + 1 < STEEP_TAPS ? 2.0f * STEEP_PROTOTYPE[2 * k + 1] : 0.0f) << k;
    }
    // The decimator keeps every second output of the prototype: a first, then b.
    SteepDecimatorF32 down;
    EXPECT_EQ(down.process(1.0f, 0.0f), STEEP_PROTOTYPE[1]);
    for (std::size_t k = 1; k < 50; ++k)
        EXPECT_EQ(down.process(0.0f, 0.0f), 2 * k + 1 < STEEP_TAPS ? STEEP_PROTOTYPE[2 * k + 1] : 0.0f) << k;
    down.clear();
    EXPECT_EQ(down.process(0.0f, 1.0f), STEEP_PROTOTYPE[0]);
}

namespace {

std::vector<float> noise(std::size_t n, std::uint64_t seed) {
    std::vector<float> out(n);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (float& v : out) {
        x ^= x >> 12, x ^= x << 25, x ^= x >> 27;
        // Magnitudes over several decades, so that the sums round differently per order.
        const std::uint64_t r = x * 0x2545F4914F6CDD1Dull;
        v = std::ldexp(static_cast<float>(r >> 40) / 8388608.0f - 1.0f, static_cast<int>(r % 9) - 4);
    }
    return out;
}

}  // namespace

// The same bits, where a zero's sign counts; any NaN matches any NaN.
::testing::AssertionResult same_or_both_nan(float a, float b) {
    if ((std::isnan(a) && std::isnan(b)) ||
        std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " against " << b;
}

TEST(SteepFilters, BlocksGiveWhatSampleBySampleGives) {
    auto x = noise(3000, 1);
    // Runs of both zeros (whose sums keep or lose the sign) and an infinity.
    for (std::size_t i = 400; i < 600; ++i) x[i] = i % 3 == 0 ? 0.0f : -0.0f;
    for (std::size_t i = 700; i < 900; ++i) x[i] = -0.0f;
    x[2500] = std::numeric_limits<float>::infinity();
    SteepInterpolatorF32 up_block, up_single;
    SteepDecimatorF32 down_block, down_single;
    std::vector<float> up(2 * x.size()), down(x.size());
    // Blocks of varying length (beyond the work space too) between single calls.
    std::size_t at = 0;
    for (std::size_t len : {1u, 47u, 300u, 5u, 256u, 600u, 2u, 1000u, 8u, 9u, 700u}) {
        up_block.process_block(&x[at], &up[2 * at], len);
        down_block.process_block(&up[2 * at], &down[at], len);
        for (std::size_t i = at; i < at + len; ++i) {
            const Pair p = up_single.process(x[i]);
            ASSERT_TRUE(same_or_both_nan(up[2 * i], p.first)) << i;
            ASSERT_TRUE(same_or_both_nan(up[2 * i + 1], p.second)) << i;
            ASSERT_TRUE(same_or_both_nan(down[i], down_single.process(p.first, p.second))) << i;
        }
        const std::size_t i = at + len;
        const Pair p = up_single.process(x[i]);
        const Pair q = up_block.process(x[i]);
        EXPECT_TRUE(same_or_both_nan(q.first, p.first)) << i;
        EXPECT_TRUE(same_or_both_nan(q.second, p.second)) << i;
        EXPECT_TRUE(
            same_or_both_nan(down_block.process(p.first, p.second), down_single.process(p.first, p.second)))
            << i;
        at = i + 1;
    }
}

// Zeros signed so that every product with one branch's taps is -0: a sum
// started from +0 gives +0 there, one started from the first product -0.
TEST(SteepFilters, BlocksGiveTheSignOfZeroSumsThatSamplesGive) {
    auto against_taps = [](const float* taps, std::size_t n, std::size_t lead) {
        // Newest entry last, so that entry m of the final window meets taps[m].
        std::vector<float> x(lead + n, 0.0f);
        for (std::size_t m = 0; m < n; ++m) x[lead + n - 1 - m] = taps[m] < 0.0f ? 0.0f : -0.0f;
        return x;
    };
    for (const auto& taps : {SteepInterpolatorF32::EVEN, SteepInterpolatorF32::ODD}) {
        const auto x = against_taps(taps.data(), taps.size(), 16);
        SteepInterpolatorF32 block, single;
        std::vector<float> up(2 * x.size());
        block.process_block(x.data(), up.data(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            const Pair p = single.process(x[i]);
            ASSERT_TRUE(same_or_both_nan(up[2 * i], p.first)) << i;
            ASSERT_TRUE(same_or_both_nan(up[2 * i + 1], p.second)) << i;
        }
    }
    const auto x = against_taps(SteepDecimatorF32::TAPS.data(), SteepDecimatorF32::TAPS.size(), 32);
    SteepDecimatorF32 block, single;
    std::vector<float> down(x.size() / 2);
    block.process_block(x.data(), down.data(), down.size());
    for (std::size_t i = 0; i < down.size(); ++i)
        ASSERT_TRUE(same_or_both_nan(down[i], single.process(x[2 * i], x[2 * i + 1]))) << i;
}

TEST(SteepFilters, AvxAndSse2DotProductsAgreeBitForBit) {
    if (!detail::HAS_AVX) GTEST_SKIP() << "no AVX on this processor";
    const auto taps = noise(96, 2), w = noise(4000, 3);
    for (std::size_t i = 0; i + 96 <= w.size(); ++i) {
        ASSERT_EQ(detail::interpolator_dot(taps.data(), taps.data() + 48, &w[i], true),
                  detail::interpolator_dot(taps.data(), taps.data() + 48, &w[i], false));
        ASSERT_EQ(detail::decimator_dot(taps.data(), &w[i], true),
                  detail::decimator_dot(taps.data(), &w[i], false));
    }
}

// The two-lane exp and log forms against the C library and against long double.
#include "dsp/pair_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/form.hpp"

using namespace orvane_dsp;

namespace {

// Maps a float's bits to an integer that rises with the float's value, so that subtracting two of
// them counts the representable steps between them, across zero too.
std::int32_t ordered(float x) {
    std::int32_t i;
    std::memcpy(&i, &x, sizeof i);
    // Negative floats have the sign bit set and their raw integers run backwards. Subtracting from
    // the minimum turns them round: -0 becomes 0, the same as +0, and the smallest negative
    // subnormal becomes -1. The subtraction cannot overflow, since i is negative here.
    return i < 0 ? std::numeric_limits<std::int32_t>::min() - i : i;
}

// Distance in units in the last place between two finite floats.
std::int64_t ulps(float a, float b) { return std::abs(static_cast<std::int64_t>(ordered(a)) - ordered(b)); }

// Runs f over n points from lo to hi (geometric when `log_grid`), two at a time,
// and reports the largest distance to `libm` and the count that differ from the
// correctly rounded `exact`.
template <class F, class L, class E>
void compare(F f, L libm, E exact, double lo, double hi, int n, bool log_grid, const char* what) {
    std::int64_t worst = 0;
    int off_exact = 0;
    // n must be even: with an odd n the last pair would reach q above 1 and so a point beyond hi.
    for (int i = 0; i < n; i += 2) {
        float x[2];
        for (int k = 0; k < 2; ++k) {
            const double q = static_cast<double>(i + k) / (n - 1);
            // The geometric grid needs lo and hi of the same sign and not zero; it gives small and
            // large magnitudes equal shares of the points.
            x[k] = static_cast<float>(log_grid ? lo * std::pow(hi / lo, q) : lo + (hi - lo) * q);
        }
        // The two lanes hold neighbouring points, not copies, so swapped lanes would show up as
        // errors.
        const __m128 y = f(pair_math::widen(x[0], x[1]));
        for (int k = 0; k < 2; ++k) {
            const float got = k == 0 ? pair_math::lane0(y) : pair_math::lane1(y);
            worst = std::max(worst, ulps(got, libm(x[k])));
            off_exact += got != static_cast<float>(exact(static_cast<long double>(x[k])));
        }
    }
    EXPECT_LE(worst, 1) << what;
    // Integer division: 400000 points allow 4 results that are not correctly rounded, and fewer
    // than 100000 points allow none.
    EXPECT_LE(off_exact, n / 100000) << what;
}

}  // namespace

TEST(PairMath, WithinOneUlpOfTheLibraryAndRoundedCorrectly) {
    compare([](__m128d x) { return pair_math::log2f(x); }, [](float x) { return std::log2(x); },
            [](long double x) { return std::log2(x); }, 1e-9, 1e9, 400000, true, "log2");
    // Results below 2^-126 are subnormal, so starting at -140 covers gradual underflow; stopping
    // at 120 keeps the results finite, as ulps needs.
    compare([](__m128d x) { return pair_math::exp2f(x); }, [](float x) { return std::exp2(x); },
            [](long double x) { return std::exp2(x); }, -140.0, 120.0, 400000, false, "exp2");
    // The references round the exponential to float and 1 + e to double, as the shaper's log term does.
    compare([](__m128d x) { return pair_math::log_cosh_tail(x); },
            [](float x) { return static_cast<float>(std::log(1.0 + std::exp(-2.0f * std::abs(x)))); },
            [](long double x) {
                // These roundings show in the result. At |x| = 18, e is about 2.32e-16, but 1 + e
                // in double keeps only 2.22e-16 of it, and at |x| = 20 the sum is exactly 1 and
                // the log 0. An unrounded reference would differ there by far more than one unit.
                const float e = static_cast<float>(std::exp(-2.0L * std::abs(x)));
                return std::log(static_cast<long double>(1.0 + static_cast<double>(e)));
            },
            -60.0, 60.0, 400000, false, "log cosh tail");
}

TEST(PairMath, ExactAndLimitCases) {
    // Whole powers of two have exact answers in both directions, so equality is required, not
    // closeness. The log is read from lane 0 and the exponential from lane 1.
    for (int e = -30; e <= 30; ++e) {
        const float x = std::ldexp(1.0f, e);
        EXPECT_EQ(pair_math::lane0(pair_math::log2f(pair_math::widen(x, x))), static_cast<float>(e));
        EXPECT_EQ(pair_math::lane1(pair_math::exp2f(pair_math::widen(1.0f, static_cast<float>(e)))), x);
    }
    // Exponents far beyond the float range must end at 0 and infinity, each in its own lane.
    const __m128 big = pair_math::exp2f(pair_math::widen(-1e30f, 1e30f));
    EXPECT_EQ(pair_math::lane0(big), 0.0f);
    EXPECT_EQ(pair_math::lane1(big), std::numeric_limits<float>::infinity());

    const float inf = std::numeric_limits<float>::infinity();
    const __m128 tail = pair_math::log_cosh_tail(pair_math::widen(0.0f, inf));
    EXPECT_EQ(pair_math::lane0(tail), static_cast<float>(std::log(2.0)));
    EXPECT_EQ(pair_math::lane1(tail), 0.0f);
    // NaN must stay in its lane. The other input is negative and huge: its absolute value makes
    // the exponential vanish, where the signed value would make it overflow.
    const __m128 nan = pair_math::log_cosh_tail(pair_math::widen(NAN, -1e38f));
    EXPECT_TRUE(std::isnan(pair_math::lane0(nan)));
    EXPECT_EQ(pair_math::lane1(nan), 0.0f);
}

TEST(PairMath, FourLaneFormsEqualTheTwoLaneForms) {
    if (!common::avx2_runs()) GTEST_SKIP() << "the processor runs no AVX2 form";
    struct Form {
        const char* name;
        void (*four)(const float*, float*);
        __m128 (*two)(__m128d);
        float lo, hi;
    };
    // The exp2 range goes past both ends of float, to -150 and 130, because bits are compared here
    // and infinity needs no distance.
    const Form forms[] = {
        {"log2", pair_math::log2f_4, pair_math::log2f, 1e-9f, 1e6f},
        {"exp2", pair_math::exp2f_4, pair_math::exp2f, -150.0f, 130.0f},
        {"log cosh tail", pair_math::log_cosh_tail_4, pair_math::log_cosh_tail, -60.0f, 60.0f},
    };
    for (const Form& f : forms) {
        for (int i = 0; i < 100000; i += 4) {
            float x[4], four[4];
            for (int k = 0; k < 4; ++k) {
                const float q = static_cast<float>(i + k) / 100000.0f;
                // The sign of lo picks the grid: only the log2 row starts above zero and gets
                // geometric steps.
                x[k] = f.lo > 0.0f ? f.lo * std::pow(f.hi / f.lo, q) : f.lo + (f.hi - f.lo) * q;
            }
            f.four(x, four);
            const __m128 a = f.two(pair_math::widen(x[0], x[1])), b = f.two(pair_math::widen(x[2], x[3]));
            const float two[4] = {pair_math::lane0(a), pair_math::lane1(a), pair_math::lane0(b),
                                  pair_math::lane1(b)};
            // Comparing bytes tells -0 from +0, which == would accept, and lets NaNs with equal
            // bits match.
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(std::memcmp(&four[k], &two[k], sizeof(float)), 0) << f.name << " at " << x[k];
        }
    }
}

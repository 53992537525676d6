#include "engine/curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/osc.hpp"
#include "engine/patch.hpp"
#include "support/forms.hpp"

namespace {

using namespace quorlander_engine;

constexpr std::uint32_t FINE_INCREMENT = 1u << 20;  // far below every segment width
constexpr double PERIOD = 4294967296.0;

double width_of(const LaneParams& lp, std::size_t k) {
    const double end = k + 1 < lp.n ? lp.start[k + 1] : PERIOD;
    return (end - lp.start[k]) / PERIOD;
}

// Value, slope and curvature at the start (u = 0) and end (u = 1) of segment
// k, straight from its polynomial and its width as the start phases give it.
struct Ends {
    double value0, slope0, curv0, value1, slope1, curv1;
};
Ends ends_of(const LaneParams& lp, std::size_t k) {
    const auto& a = lp.coefficients[k];
    const double w = width_of(lp, k);
    return {a[0],
            a[1] / w,
            2 * a[2] / (w * w),
            a[0] + a[1] + a[2] + a[3],
            (a[1] + 2 * a[2] + 3 * a[3]) / w,
            (2 * a[2] + 6 * a[3]) / (w * w)};
}

// The properties every computed LaneParams has: segments start in order at
// phase 0, eval at a segment start is its a0, the value just before a start
// is the value there minus the value jump, every jump (value, slope,
// curvature, the wrap included) matches the polynomials on both sides, the
// mean matches the average of eval, and unused entries are empty.
void check_properties(const LaneParams& lp, std::size_t want_n) {
    ASSERT_EQ(lp.n, want_n);
    EXPECT_EQ(lp.start[0], 0u);
    for (std::size_t k = 1; k < lp.n; ++k) EXPECT_LE(lp.start[k - 1], lp.start[k]);
    for (std::size_t k = 0; k < lp.n; ++k) {
        SCOPED_TRACE(k);
        const std::size_t prev = k == 0 ? lp.n - 1 : k - 1;
        const Ends here = ends_of(lp, k), before = ends_of(lp, prev);
        const double tol = 1e-4;
        EXPECT_NEAR(lp.value_jump[k], here.value0 - before.value1, tol);
        EXPECT_NEAR(lp.slope_jump[k], here.slope0 - before.slope1,
                    tol * (1 + std::abs(here.slope0) + std::abs(before.slope1)));
        EXPECT_NEAR(lp.curvature_jump[k], here.curv0 - before.curv1,
                    tol * (1 + std::abs(here.curv0) + std::abs(before.curv1)));
        if (width_of(lp, k) > 0) {
            EXPECT_FLOAT_EQ(lp.eval(lp.start[k]), lp.coefficients[k][0]);
            const std::uint32_t just_before = lp.start[k] == 0 ? 0xFFFFFFFFu : lp.start[k] - 1;
            EXPECT_NEAR(lp.eval(just_before), lp.eval(lp.start[k]) - lp.value_jump[k], 1e-4);
        }
    }
    double sum = 0;
    constexpr int STEPS = 1 << 16;
    for (int i = 0; i < STEPS; ++i) sum += lp.eval(static_cast<std::uint32_t>((i + 0.5) / STEPS * PERIOD));
    EXPECT_NEAR(lp.mean, sum / STEPS, 1e-3);
    for (std::size_t k = lp.n; k < 7; ++k) {
        EXPECT_EQ(lp.start[k], LaneParams::UNUSED_START);
        EXPECT_EQ(lp.value_jump[k], 0.0f);
        EXPECT_EQ(lp.slope_jump[k], 0.0f);
        EXPECT_EQ(lp.curvature_jump[k], 0.0f);
        EXPECT_EQ(lp.coefficients[k], (std::array<float, 4>{}));
    }
}

TEST(LaneParams, DefaultCurvesKeepTheirPropertiesAtEveryMorphAndPointCount) {
    const Patch patch = params::init_patch();
    for (const OscPatch& osc : patch.osc) {
        for (std::uint64_t points = 0; points <= 6; ++points) {
            for (float x : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
                SCOPED_TRACE(::testing::Message() << "points " << points << " morph " << x);
                LaneParams lp;
                lp.compute(osc.curve(CurveSlot::A), osc.curve(CurveSlot::B), points, FINE_INCREMENT, x);
                check_properties(lp, points + 1);
                // Start and End points: the first segment starts at the blended
                // Start height, the last one ends at the blended End height.
                const auto blend = [&](std::size_t h) {
                    return osc.curve(CurveSlot::B).heights[h] * x +
                           osc.curve(CurveSlot::A).heights[h] * (1 - x);
                };
                EXPECT_FLOAT_EQ(lp.eval(0), blend(0));
                EXPECT_NEAR(ends_of(lp, points).value1, blend(7), 1e-6);
                EXPECT_NEAR(lp.eval(0xFFFFFFFFu), blend(7), 1e-5);
            }
        }
    }
}

TEST(LaneParams, RisingRampWithSixPoints) {
    const Curve ramp;
    LaneParams lp;
    lp.compute(ramp, ramp, 6, FINE_INCREMENT, 0.0f);
    check_properties(lp, 7);
    const float w = 1.0f / 7.0f;
    float acc = 0.0f;
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(lp.start[k], static_cast<std::uint32_t>(static_cast<double>(acc) * PERIOD)) << k;
        EXPECT_NEAR(lp.start[k], k / 7.0 * PERIOD, 1024.0);
        acc += w;
    }
    EXPECT_EQ(lp.eval(0), -1.0f);
    EXPECT_NEAR(lp.value_jump[0], -2.0f, 1e-6);
    for (std::size_t k = 1; k < 7; ++k) EXPECT_NEAR(lp.value_jump[k], 0.0f, 1e-6);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_NEAR(lp.slope_jump[k], 0.0f, 1e-4);  // slope 2 per period everywhere
        EXPECT_EQ(lp.curvature_jump[k], 0.0f);
    }
    EXPECT_NEAR(lp.mean, 0.0f, 1e-6);
    EXPECT_NEAR(lp.eval(1u << 31), 0.0f, 1e-6);
}

TEST(LaneParams, ZeroPointsIsOneSegmentFromStartToEnd) {
    Curve c;
    c.heights[1] = 0.9f;  // interior heights are not used
    LaneParams lp;
    lp.compute(c, c, 0, FINE_INCREMENT, 0.3f);
    check_properties(lp, 1);
    EXPECT_EQ(lp.coefficients[0], (std::array<float, 4>{-1.0f, 2.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(lp.eval(1u << 30), -0.5f, 1e-6);
    EXPECT_NEAR(lp.value_jump[0], -2.0f, 1e-6);
}

TEST(LaneParams, ZeroWeightsGiveEqualWidths) {
    Curve a, b;
    a.weights.fill(0.0f);
    b.weights.fill(0.0f);
    for (std::uint64_t points : {2u, 4u}) {
        LaneParams lp;
        lp.compute(a, b, points, FINE_INCREMENT, 0.5f);
        check_properties(lp, points + 1);
        for (std::size_t k = 0; k <= points; ++k)
            EXPECT_NEAR(width_of(lp, k), 1.0 / static_cast<double>(points + 1), 1e-6) << k;
    }
}

TEST(LaneParams, NegativeAndNanWeightsCountAsZero) {
    Curve a;
    a.weights = {1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, 1.0f, 1.0f};
    LaneParams lp;
    lp.compute(a, a, 3, FINE_INCREMENT, 0.0f);
    EXPECT_NEAR(width_of(lp, 0), 0.5, 1e-6);
    EXPECT_EQ(width_of(lp, 1), 0.0);
    EXPECT_EQ(width_of(lp, 2), 0.0);
    EXPECT_NEAR(width_of(lp, 3), 0.5, 1e-6);
    EXPECT_TRUE(std::isfinite(lp.mean));
    // Zero-width segments are never selected: just past the first half the
    // last segment plays.
    EXPECT_NEAR(lp.eval(1u << 31), a.heights[3], 1e-6);
}

TEST(LaneParams, SubnormalWeightsStillShareThePeriod) {
    // Outside the audio thread subnormals are not flushed: a total of 1e-39
    // has no finite reciprocal.
    for (const float tiny : {1e-39f, std::numeric_limits<float>::denorm_min()}) {
        SCOPED_TRACE(tiny);
        Curve a;
        a.weights = {tiny, 0.0f, 0.0f, 0.0f, tiny, 0.0f, 0.0f};
        LaneParams lp;
        lp.compute(a, a, 6, FINE_INCREMENT, 0.0f);
        ASSERT_EQ(lp.n, 7u);
        EXPECT_NEAR(width_of(lp, 0), 0.5, 1e-6);
        EXPECT_NEAR(width_of(lp, 4), 0.5, 1e-6);
        for (std::size_t k : {1u, 2u, 3u, 5u, 6u}) EXPECT_LT(width_of(lp, k), 1e-9) << k;
        for (std::size_t k = 0; k < 7; ++k) {
            EXPECT_TRUE(std::isfinite(lp.value_jump[k])) << k;
            EXPECT_TRUE(std::isfinite(lp.slope_jump[k])) << k;
        }
        // Half the period on segment 1 (-1 to h1), half on segment 5 (h4 to h5).
        const float want =
            0.5f * (0.5f * (a.heights[0] + a.heights[1])) + 0.5f * (0.5f * (a.heights[4] + a.heights[5]));
        EXPECT_NEAR(lp.mean, want, 1e-5);
        EXPECT_EQ(lp.eval(0), a.heights[0]);
        EXPECT_NEAR(lp.eval(3u << 30), 0.5f * (a.heights[4] + a.heights[5]), 1e-5);
    }
}

TEST(LaneParams, NarrowSegmentsFlattenToTheirMean) {
    // Osc 1 A: the fourth weight is 0.2 of 6.2, narrower than 1/16 of the period.
    const Patch patch = params::init_patch();
    const Curve& a = patch.osc[0].curve(CurveSlot::A);
    LaneParams fine, coarse;
    fine.compute(a, a, 6, FINE_INCREMENT, 0.0f);
    coarse.compute(a, a, 6, 1u << 28, 0.0f);
    check_properties(coarse, 7);

    EXPECT_NE(fine.coefficients[3][2], 0.0f);
    // Segment 4 runs Smooth from height 1 to h4; its mean is the midpoint.
    const float y0 = a.heights[3], y1 = a.heights[4];
    const float mean = ((-2.0f) * 0.25f + 3.0f / 3.0f + 0.0f) * (y1 - y0) + y0;
    EXPECT_EQ(coarse.coefficients[3], (std::array<float, 4>{mean, 0, 0, 0}));
    EXPECT_NEAR(coarse.value_jump[3], mean - y0, 1e-6);
    EXPECT_NEAR(coarse.value_jump[4], y1 - mean, 1e-6);
    EXPECT_NEAR(coarse.slope_jump[4], ends_of(coarse, 4).slope0, 1e-4);   // from slope 0
    EXPECT_NEAR(coarse.slope_jump[3], -ends_of(coarse, 2).slope1, 1e-4);  // to slope 0
    // The wider segments keep their courses.
    for (std::size_t k : {0u, 1u, 2u, 4u, 5u, 6u})
        EXPECT_EQ(coarse.coefficients[k], fine.coefficients[k]) << k;
    // Flattening keeps the segment's share of the mean.
    EXPECT_NEAR(coarse.mean, fine.mean, 1e-6);
}

TEST(LaneParams, StepSegmentHoldsAndJumpsAtItsEnd) {
    Curve c;
    c.shapes[1] = SegmentShape::Step;
    LaneParams lp;
    lp.compute(c, c, 6, FINE_INCREMENT, 0.0f);
    check_properties(lp, 7);
    const std::uint32_t mid = lp.start[1] + (lp.start[2] - lp.start[1]) / 2;
    EXPECT_EQ(lp.eval(lp.start[1]), c.heights[1]);
    EXPECT_EQ(lp.eval(mid), c.heights[1]);
    EXPECT_EQ(lp.eval(lp.start[2] - 1), c.heights[1]);
    EXPECT_NEAR(lp.value_jump[2], c.heights[2] - c.heights[1], 1e-6);
}

TEST(LaneParams, ShapesMorphByBlendingTheirCubics) {
    Curve a, b;
    a.shapes[0] = SegmentShape::Sine;
    b.shapes[0] = SegmentShape::Smooth;
    LaneParams lp;
    lp.compute(a, b, 6, FINE_INCREMENT, 0.5f);
    const float d = a.heights[1] - a.heights[0];
    EXPECT_EQ(lp.coefficients[0][0], a.heights[0]);
    EXPECT_EQ(lp.coefficients[0][1], d * 0.7853982f);
    EXPECT_EQ(lp.coefficients[0][2], d * 1.4292036f);
    EXPECT_EQ(lp.coefficients[0][3], d * -1.2146018f);
}

TEST(LaneParams, MorphOutsideTheRangeActsAsItsClampedValue) {
    const Patch patch = params::init_patch();
    const Curve& a = patch.osc[1].curve(CurveSlot::A);
    const Curve& b = patch.osc[1].curve(CurveSlot::B);
    LaneParams at0, at1, lp;
    at0.compute(a, b, 4, FINE_INCREMENT, 0.0f);
    at1.compute(a, b, 4, FINE_INCREMENT, 1.0f);
    lp.compute(a, b, 4, FINE_INCREMENT, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(lp, at0);
    lp.compute(a, b, 4, FINE_INCREMENT, -3.0f);
    EXPECT_EQ(lp, at0);
    lp.compute(a, b, 4, FINE_INCREMENT, 1.5f);
    EXPECT_EQ(lp, at1);
    lp.compute(a, b, 4, FINE_INCREMENT, std::numeric_limits<float>::infinity());
    EXPECT_EQ(lp, at1);
}

TEST(LaneParams, MoreThanSixPointsCountAsSix) {
    const Curve c;
    LaneParams six, many;
    six.compute(c, c, 6, FINE_INCREMENT, 0.0f);
    many.compute(c, c, 1000, FINE_INCREMENT, 0.0f);
    EXPECT_EQ(many, six);
}

TEST(LaneParams, FewerPointsClearWhatALongerCurveLeft) {
    const Curve c;
    LaneParams lp, fresh;
    lp.compute(c, c, 6, FINE_INCREMENT, 0.0f);
    lp.compute(c, c, 2, FINE_INCREMENT, 0.0f);
    fresh.compute(c, c, 2, FINE_INCREMENT, 0.0f);
    EXPECT_EQ(lp, fresh);
    check_properties(lp, 3);
}

// Every field, bit for bit (-0 differs from 0).
void expect_same_bits(const LaneParams& got, const LaneParams& want) {
    const auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    EXPECT_EQ(got.n, want.n);
    EXPECT_EQ(got.start, want.start);
    EXPECT_TRUE(same(got.mean, want.mean)) << got.mean << " " << want.mean;
    for (std::size_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_TRUE(same(got.coefficients[k][c], want.coefficients[k][c])) << c;
        EXPECT_TRUE(same(got.value_jump[k], want.value_jump[k]));
        EXPECT_TRUE(same(got.slope_jump[k], want.slope_jump[k]));
        EXPECT_TRUE(same(got.curvature_jump[k], want.curvature_jump[k]));
    }
}

// Curves and lanes for the computes of several lanes at once: each case
// with eight lanes (increments and morph positions), handed to check in turn.
template <typename Check>
void for_each_lane_case(Check check) {
    const Patch patch = params::init_patch();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Curve odd;  // weights that count as 0, a subnormal one and narrow ones; every shape
    odd.weights = {1.0f, -1.0f, nan, 1e-39f, 0.01f, 2.0f, 0.02f};
    odd.shapes = {SegmentShape::Step,   SegmentShape::Sine,           SegmentShape::Cosine,
                  SegmentShape::Smooth, static_cast<SegmentShape>(9), SegmentShape::Linear,
                  SegmentShape::Sine};
    Curve tiny;  // a total without a finite reciprocal
    tiny.weights = {1e-39f, 0.0f, 0.0f, 0.0f, 1e-39f, 0.0f, 0.0f};
    Curve none;  // nothing left: equal shares
    none.weights.fill(0.0f);
    Curve zeros;  // heights of -0: a morph position of -0 shows in the sign of a blend
    zeros.heights.fill(-0.0f);
    const Curve& a1 = patch.osc[1].curve(CurveSlot::A);
    const Curve& b1 = patch.osc[1].curve(CurveSlot::B);
    struct Case {
        const Curve& a;
        const Curve& b;
        std::uint64_t points;
        std::array<std::uint32_t, 8> increments;
        std::array<float, 8> x;
    };
    // Lanes 4..7 add morph positions at and beyond the ends (-0 included),
    // infinities and increments on both sides of a segment width.
    const Case cases[] = {
        {patch.osc[0].curve(CurveSlot::A),
         patch.osc[0].curve(CurveSlot::B),
         6,
         {FINE_INCREMENT, 1u << 28, 30'000'000u, 0u, 1u, 0x80000000u, 0x7FFFFFFFu, 429'497u},
         {0.0f, 0.35f, 0.8f, 1.0f, -0.0f, 1e-30f, 0.999999f, 0.5f}},
        {a1,
         b1,
         3,
         {1u << 26, 1u << 26, 1u << 30, 0xFFFFFFFFu, 429'496u, 429'497u, 1u << 31, 0xFFFFFFFEu},
         {-0.5f, nan, 1.5f, 0.5f, inf, -inf, -nan, 1.0000001f}},
        {odd,
         a1,
         6,
         {FINE_INCREMENT, 1u << 25, 1u << 27, 1u << 29, 42'949'673u, 85'899'345u, 1u << 24, 0u},
         {0.0f, 0.25f, 0.5f, 1.0f, 0.125f, 0.875f, -0.0f, 0.6f}},
        {odd,
         odd,
         9,
         {1u << 22, 1u << 24, 1u << 26, 1u << 31, 1u << 28, 1u << 23, 1u << 25, 1u << 27},
         {0.3f, 0.3f, 0.3f, 0.3f, 0.7f, 0.0f, 1.0f, 0.3f}},
        {tiny,
         tiny,
         6,
         {FINE_INCREMENT, FINE_INCREMENT, 1u << 30, 1u << 30, 0u, 1u, 1u << 31, 0xFFFFFFFFu},
         {0.0f, 0.5f, 0.0f, 1.0f, 0.25f, 0.75f, nan, -1.0f}},
        {none,
         odd,
         4,
         {FINE_INCREMENT, 1u << 28, 1u << 28, 1u << 20, 1u << 29, 1u << 21, 0u, 1u << 27},
         {0.0f, 0.5f, 1.0f, 0.999f, 0.001f, 0.25f, 2.0f, -0.0f}},
        {a1,
         none,
         0,
         {FINE_INCREMENT, 1u << 28, 0u, 1u << 31, 1u << 30, 1u << 16, 0xFFFFFFFFu, 5u},
         {0.0f, 0.5f, 1.0f, 0.75f, 0.1f, 0.9f, inf, 0.5f}},
        {zeros,
         a1,
         6,
         {FINE_INCREMENT, 1u << 28, 1u << 26, 1u << 30, 1u << 24, 1u << 20, 1u << 29, 1u << 22},
         {-0.0f, 0.0f, -0.0f, 1.0f, -0.0f, 0.5f, -0.0f, nan}},
        // One morph position for every lane (as without spread or LFO 1):
        // detuned increments that flatten no segment of one lane and not of
        // another, then increments on both sides of the width of a quarter.
        {patch.osc[0].curve(CurveSlot::A),
         patch.osc[0].curve(CurveSlot::B),
         6,
         {30'000'000u, 30'100'000u, 30'200'000u, 29'900'000u, 29'800'000u, 30'300'000u, 29'700'000u,
          30'000'000u},
         {0.35f, 0.35f, 0.35f, 0.35f, 0.35f, 0.35f, 0.35f, 0.35f}},
        {a1,
         a1,
         3,
         {1u << 26, 1u << 28, 0x3FFFF000u, 0x40001000u, 1u << 29, 1u << 31, 1u << 27, 1u << 26},
         {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f}},
        {odd,
         zeros,
         6,
         {FINE_INCREMENT, FINE_INCREMENT, 0u, 1u, 429'496u, 429'497u, 1u << 20, 1u << 21},
         {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f}},
        {none,
         none,
         2,
         {1u << 31, 1u << 30, 1u << 29, 0xFFFFFFFFu, 1u << 28, 1u << 27, 1u << 26, 0u},
         {nan, nan, nan, nan, nan, nan, nan, nan}},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const Case& t = cases[c];
        check(c, t.a, t.b, t.points, t.increments, t.x);
    }
}

// Lanes 0..7 of each case as two groups of four.
TEST(LaneParams, FourAtOnceMatchTheirOwnComputes) {
    for_each_lane_case([](std::size_t c, const Curve& a, const Curve& b, std::uint64_t points,
                          const std::array<std::uint32_t, 8>& increments, const std::array<float, 8>& x) {
        const CurvePair curves(a, b, points);
        for (std::size_t h = 0; h < 8; h += 4) {
            std::array<std::uint32_t, 4> incs;
            std::array<float, 4> xs;
            std::copy_n(increments.begin() + h, 4, incs.begin());
            std::copy_n(x.begin() + h, 4, xs.begin());
            std::array<LaneParams, 4> four;
            LaneParams::compute4(curves, incs, xs, four);
            for (std::size_t j = 0; j < 4; ++j) {
                SCOPED_TRACE(::testing::Message() << "case " << c << " lane " << h + j);
                LaneParams one;
                one.compute(a, b, points, incs[j], xs[j]);
                expect_same_bits(four[j], one);
            }
        }
    });
}

// In every form of the sample loops this processor runs: in the AVX2 one
// the eight lanes are side by side in 256-bit registers, in the portable
// one two groups of four. Written in place through pointers (as into
// oscillators), every field is written: the slots, scattered and in reverse
// order, still hold the previous case's parameters.
TEST(LaneParams, EightAtOnceMatchTheirOwnComputes) {
    if (!common::avx2_runs()) GTEST_SKIP() << "the processor runs no AVX2 form";
    for (const common::Form form : test_support::available_forms()) {
        const test_support::PinnedForm pinned(form);
        std::array<LaneParams, 16> slots;
        for_each_lane_case([form, &slots](std::size_t c, const Curve& a, const Curve& b, std::uint64_t points,
                                          const std::array<std::uint32_t, 8>& increments,
                                          const std::array<float, 8>& x) {
            const CurvePair curves(a, b, points);
            std::array<LaneParams, 8> eight;
            LaneParams::compute8(curves, increments, x, eight);
            std::array<LaneParams*, 8> in_place;
            for (std::size_t j = 0; j < 8; ++j) in_place[j] = &slots[15 - 2 * j];
            LaneParams::compute8(curves, increments, x, in_place);
            for (std::size_t j = 0; j < 8; ++j) {
                SCOPED_TRACE(::testing::Message()
                             << test_support::form_name(form) << " case " << c << " lane " << j);
                LaneParams one;
                one.compute(a, b, points, increments[j], x[j]);
                expect_same_bits(eight[j], one);
                expect_same_bits(*in_place[j], one);
            }
        });
    }
}

TEST(LaneParams, UncomputedEvaluatesToZero) {
    const LaneParams lp;
    EXPECT_EQ(lp.eval(0), 0.0f);
    EXPECT_EQ(lp.eval(0xFFFFFFFFu), 0.0f);
}

TEST(Curve, DefaultIsTheRisingRamp) {
    const Curve c;
    const std::array<float, 8> heights{-1.0f,       -0.71428573f, -0.4285714f, -0.14285713f,
                                       0.14285719f, 0.42857146f,  0.71428573f, 1.0f};
    EXPECT_EQ(c.heights, heights);
    for (float w : c.weights) EXPECT_EQ(w, 1.0f);
    for (SegmentShape s : c.shapes) EXPECT_EQ(s, SegmentShape::Linear);
}

TEST(Curve, ShapeTableEndsAtOneExceptStep) {
    EXPECT_EQ(SHAPE_COEFFICIENTS[0][2], 1.5707964f);
    EXPECT_EQ(SHAPE_COEFFICIENTS[1][2], -0.14159274f);
    EXPECT_EQ(SHAPE_COEFFICIENTS[1][3], 1.4292036f);
    EXPECT_EQ(SHAPE_COEFFICIENTS[2][3], -0.4292036f);
    EXPECT_EQ(SHAPE_COEFFICIENTS[0][0] + SHAPE_COEFFICIENTS[1][0] + SHAPE_COEFFICIENTS[2][0], 0.0f);
    for (std::size_t s = 1; s < SHAPE_COUNT; ++s)
        EXPECT_NEAR(SHAPE_COEFFICIENTS[0][s] + SHAPE_COEFFICIENTS[1][s] + SHAPE_COEFFICIENTS[2][s], 1.0f,
                    1e-6)
            << s;
}

}  // namespace

/*
 * Tests random curves from drawing to storage. Curves of each style are drawn from many fixed
 * seeds and checked for the count of random numbers used, for heights spanning -1 to 1, and for
 * neutral values in slots beyond the point count. Normalising is then tested alone on hand-made
 * curves. The last tests move curves in and out of a flat array of parameter values, where reading
 * must cope with fractional, out-of-range and NaN entries, and writing must leave all other
 * parameters as they were.
 */
#include "instrument/random/random_curves.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/error.hpp"
#include "engine/params.hpp"
#include "instrument/random/random_writer.hpp"
#include "random_support.hpp"

namespace {

namespace rnd = quorlander::random;
namespace engine = quorlander_engine;
using engine::LaneField;
using engine::Param;
using engine::SegmentShape;
using loomwright::Rng;
using loomwright::Seed;
using random_support::count_draws;
using rnd::CurveSlot;
using rnd::CurveStyle;

// A curve has eight heights: Start in slot 0, Points 1 to 6, and End in slot 7 whatever the point
// count. Weights and shapes have seven slots, one per segment, so END also serves as the bound for
// loops over those.
constexpr std::size_t END = 7;
constexpr std::uint32_t SEEDS = 300;

// The used heights: Start, Point 1..n, End.
std::vector<float> used_heights(const rnd::Curve& c, std::size_t n) {
    // With n = 2 this gives slots 0, 1, 2 and 7. The unused slots between are left out, since
    // their resting zeros are not part of the curve.
    std::vector<float> out(c.heights.begin(), c.heights.begin() + static_cast<std::ptrdiff_t>(n + 1));
    out.push_back(c.heights[END]);
    return out;
}

// The band lies well below 0.25, the least weight of Zigzag's other segments, so a weight cannot
// be taken for both.
bool narrow(float w) { return w >= 0.03f && w <= 0.12f; }

// Draws per style as a function of n; Zigzag's narrow segment adds two.
struct DrawRow {
    CurveStyle style;
    const char* name;
    std::size_t (*count)(std::size_t n);
};

// For n = 3 the counts are 11, 18, 11, 10 and 12, in table order. A style that draws more or fewer
// numbers shifts whatever is drawn from the same Rng after it, so a changed count alters later
// results for the same seed.
constexpr DrawRow DRAW_ROWS[] = {
    {CurveStyle::Wave, "Wave", [](std::size_t n) { return 2 * n + 5; }},
    {CurveStyle::Zigzag, "Zigzag", [](std::size_t n) { return 4 * n + 6; }},
    {CurveStyle::Ramp, "Ramp", [](std::size_t n) -> std::size_t { return n == 0 ? 3 : 2 * n + 5; }},
    {CurveStyle::Pulse, "Pulse", [](std::size_t n) { return 2 * n + 4; }},
    {CurveStyle::Noise, "Noise", [](std::size_t n) { return 3 * n + 3; }},
};

TEST(RandomCurve, DrawCountsSpanAndUnusedSlotsOfEveryStyle) {
    for (const DrawRow& row : DRAW_ROWS) {
        for (std::uint8_t n = 0; n <= 6; ++n) {
            SCOPED_TRACE(testing::Message() << row.name << " n=" << int{n});
            int narrow_seen = 0;
            for (std::uint32_t s = 0; s < SEEDS; ++s) {
                const Rng rng = Seed{s}.rng();
                rnd::Curve c;
                const std::size_t used = count_draws(rng, [&](Rng& r) { c = rnd::draw(r, row.style, n); });
                std::size_t expected = row.count(n);
                if (row.style == CurveStyle::Zigzag) {
                    // Just the first n + 1 weights belong to segments in use.
                    const auto narrow_count =
                        std::count_if(c.weights.begin(), c.weights.begin() + n + 1, narrow);
                    // The number of draws tells whether the narrow segment was made. For n = 3
                    // Zigzag uses 18 draws without it and 20 with it, and the weights must agree:
                    // one narrow weight, or none.
                    if (used == expected + 2) {
                        ++narrow_seen;
                        expected += 2;
                        EXPECT_EQ(narrow_count, 1) << "seed " << s;
                    } else {
                        EXPECT_EQ(narrow_count, 0) << "seed " << s;
                        for (std::size_t i = 0; i <= n; ++i) EXPECT_GE(c.weights[i], 0.25f);
                    }
                }
                // Any other count ends up here too: it takes the branch without a narrow segment
                // and then fails against the plain formula.
                ASSERT_EQ(used, expected) << "seed " << s;

                const auto h = used_heights(c, n);
                // Exact equality is meant: the highest and lowest used heights must land on 1 and
                // -1 themselves, not just near them.
                EXPECT_EQ(*std::max_element(h.begin(), h.end()), 1.0f) << "seed " << s;
                EXPECT_EQ(*std::min_element(h.begin(), h.end()), -1.0f) << "seed " << s;
                for (std::size_t i = 0; i <= n; ++i) {
                    EXPECT_GT(c.weights[i], 0.0f);
                    EXPECT_LE(c.weights[i], 1.0f);
                }
                // For n = 2 these are slots 3 to 6. With n = 6 every slot is in use and the loop
                // does not run.
                for (std::size_t i = n + 1; i < END; ++i) {
                    EXPECT_EQ(c.heights[i], 0.0f);
                    EXPECT_EQ(c.weights[i], 1.0f);
                    EXPECT_EQ(c.shapes[i], SegmentShape::Linear);
                }
                if (n == 0) {
                    // One segment swinging fully, either way.
                    EXPECT_EQ(std::fabs(c.heights[0]), 1.0f) << "seed " << s;
                    EXPECT_EQ(c.heights[END], -c.heights[0]) << "seed " << s;
                }
            }
            // About 40 % of Zigzag curves get their narrow segment.
            if (row.style == CurveStyle::Zigzag) {
                // 40 % of 300 seeds is 120. The limits are 75 and 165, both excluded, and they
                // apply to each point count separately.
                EXPECT_GT(narrow_seen, SEEDS / 4);
                EXPECT_LT(narrow_seen, SEEDS * 11 / 20);
            }
        }
    }
}

TEST(RandomCurve, RampClimbsToFullHeightAndReturnsQuickly) {
    int rising = 0;
    for (std::uint8_t n = 0; n <= 6; ++n) {
        for (std::uint32_t s = 0; s < SEEDS; ++s) {
            SCOPED_TRACE(testing::Message() << "n=" << int{n} << " seed " << s);
            Rng rng = Seed{s}.rng();
            // Peeks at the first number through a copy, so draw() still starts from the same
            // state. This relies on Ramp using its first draw for the direction, with values below
            // 0.7 rising.
            const float sign = Rng(rng).unit() < 0.7f ? 1.0f : -1.0f;
            const rnd::Curve c = rnd::draw(rng, CurveStyle::Ramp, n);
            rising += sign > 0.0f;
            // Without points there is a single segment from one extreme to the other, and so no
            // return to check.
            if (n == 0) {
                EXPECT_EQ(c.heights[0], -sign);
                EXPECT_EQ(c.heights[END], sign);
                continue;
            }
            EXPECT_EQ(c.heights[0], -sign);
            // The last point is the peak. Segment n then leads from it back to End, which equals
            // Start.
            EXPECT_EQ(c.heights[n], sign);
            EXPECT_EQ(c.heights[END], c.heights[0]);
            // The return segment's weight grows with n: 0.04n .. 0.15n.
            EXPECT_GE(c.weights[n], 0.04f * n * 0.9999f);
            EXPECT_LE(c.weights[n], 0.15f * n * 1.0001f);
            EXPECT_TRUE(c.shapes[n] == SegmentShape::Linear || c.shapes[n] == SegmentShape::Cosine);
            // The climbing segments 0 to n - 1 share one shape, while the return segment may have
            // another.
            for (std::size_t i = 1; i < n; ++i) EXPECT_EQ(c.shapes[i], c.shapes[0]);
        }
    }
    // Seven in ten ramps rise.
    EXPECT_GT(rising, 7 * static_cast<int>(SEEDS) * 6 / 10);
    EXPECT_LT(rising, 7 * static_cast<int>(SEEDS) * 8 / 10);
}

TEST(RandomCurve, NormaliseStretchesUsedHeightsAndResetsTheRest) {
    rnd::Curve c;
    // The 0.9 values sit in slots 3 to 6, beyond the two points used. If they counted as the
    // maximum, Point 1 would come out near -0.5 instead of 1.
    c.heights = {0.1f, 0.3f, 0.2f, 0.9f, 0.9f, 0.9f, 0.9f, 0.2f};
    c.weights = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    c.shapes.fill(SegmentShape::Step);
    rnd::normalise(c, 2);
    // Start 0.1 and Point 1 0.3 are the extremes; 0.2 is their middle.
    EXPECT_EQ(c.heights[0], -1.0f);
    EXPECT_EQ(c.heights[1], 1.0f);
    EXPECT_NEAR(c.heights[2], 0.0f, 1e-6f);
    EXPECT_NEAR(c.heights[END], 0.0f, 1e-6f);
    for (std::size_t i = 3; i < END; ++i) {
        EXPECT_EQ(c.heights[i], 0.0f);
        EXPECT_EQ(c.weights[i], 1.0f);
        EXPECT_EQ(c.shapes[i], SegmentShape::Linear);
    }
    // Segment 2 is the last one in use, from Point 2 to End, so its weight and shape must survive
    // the reset that begins at slot 3.
    EXPECT_EQ(c.weights[2], 0.5f);
    EXPECT_EQ(c.shapes[2], SegmentShape::Step);

    // Heights within 0.001 of each other are left where they are.
    rnd::Curve flat;
    // The used heights differ by 0.0005. Stretching them would blow that tiny difference up to a
    // full swing from -1 to 1.
    flat.heights = {0.3f, 0.3005f, 0, 0, 0, 0, 0, 0.3f};
    rnd::normalise(flat, 1);
    EXPECT_EQ(flat.heights[0], 0.3f);
    EXPECT_EQ(flat.heights[1], 0.3005f);
    EXPECT_EQ(flat.heights[END], 0.3f);
}

// ---- reading and writing curves ---------------------------------------------------------------

float& at(std::vector<float>& v, const Param& p) { return v[p.index()]; }

TEST(RandomCurve, ReadCurveTakesWholePointCountsAndShapes) {
    struct Row {
        float points;
        std::uint8_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Point counts lose their fraction and are held to 0 to 6: 6.7 gives 6, 2.99 gives 2, 99 gives
    // 6. NaN gives 0. Converting NaN or 1e30 straight to an integer is undefined in C++, so the
    // range has to be settled before the cast.
    for (const Row row : {Row{6.7f, 6}, Row{-1.0f, 0}, Row{nan, 0}, Row{2.0f, 2}, Row{2.99f, 2},
                          Row{99.0f, 6}, Row{-0.5f, 0}, Row{1e30f, 6}}) {
        auto values = random_support::defaults();
        at(values, Param::Points(1)) = row.points;
        EXPECT_EQ(rnd::read_curve(values, 1, CurveSlot::A).points, row.expected) << row.points;
    }

    struct ShapeRow {
        float value;
        SegmentShape expected;
    };
    // Shapes follow the same rule over 0 to 4: 4.9 is cut to 4, Smooth, and 2.6 to 2, Sine,
    // without rounding up. Values above the range give Smooth; those below it and NaN give Step.
    const ShapeRow shapes[7] = {{4.9f, SegmentShape::Smooth}, {7.0f, SegmentShape::Smooth},
                                {-3.0f, SegmentShape::Step},  {nan, SegmentShape::Step},
                                {2.6f, SegmentShape::Sine},   {3.0f, SegmentShape::Cosine},
                                {1.0f, SegmentShape::Linear}};
    auto values = random_support::defaults();
    for (std::uint8_t i = 0; i < 7; ++i)
        at(values, Param::Lane(0, CurveSlot::B, LaneField::SegShape, i)) = shapes[i].value;
    const rnd::Curve c = rnd::read_curve(values, 0, CurveSlot::B).curve;
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(c.shapes[i], shapes[i].expected) << shapes[i].value;
}

TEST(RandomCurve, ReadCurveOfAClosedOscillatorEndsAtItsStart) {
    auto values = random_support::defaults();
    at(values, Param::Lane(0, CurveSlot::A, LaneField::PointY, 0)) = 0.25f;
    at(values, Param::Lane(0, CurveSlot::A, LaneField::PointY, 7)) = -0.75f;
    at(values, Param::Closed(0)) = 1.0f;
    // While the oscillator is closed, the stored End of -0.75 is passed over in favour of Start.
    // It stays in the array, so opening the oscillator brings it back.
    EXPECT_EQ(rnd::read_curve(values, 0, CurveSlot::A).curve.heights[END], 0.25f);
    at(values, Param::Closed(0)) = 0.0f;
    EXPECT_EQ(rnd::read_curve(values, 0, CurveSlot::A).curve.heights[END], -0.75f);
}

TEST(RandomCurve, PutCurveWritesItsValuesClampedAndReadsBack) {
    auto values = random_support::defaults();
    // The oscillator must be open for the round trip. Closed, it would read End back as Start's
    // -0.9 instead of the 0.7 written.
    at(values, Param::Closed(1)) = 0.0f;
    rnd::Curve c;
    c.weights = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1.7f};
    c.heights = {-0.9f, -0.5f, 0.0f, 0.5f, 0.9f, 0.1f, -0.1f, 0.7f};
    c.shapes = {SegmentShape::Step,   SegmentShape::Linear, SegmentShape::Sine, SegmentShape::Cosine,
                SegmentShape::Smooth, SegmentShape::Step,   SegmentShape::Sine};
    const auto before = values;
    rnd::Sound::put_curve(values, 1, CurveSlot::B, c);

    rnd::Curve expected = c;
    expected.weights[6] = 1.0f;  // the table limits weights to 0..1
    EXPECT_EQ(rnd::read_curve(values, 1, CurveSlot::B).curve, expected);
    // Only those 22 values changed: walks, the other curve and the other oscillator stay.
    for (std::uint32_t i = 0; i < values.size(); ++i) {
        const auto p = *Param::at(i);
        // The 22 values are 7 weights, 8 heights and 7 shapes. Walk parameters have lane fields of
        // their own, so they count as not written even for this curve.
        const bool written = p.kind == Param::Kind::Lane && p.osc == 1 && p.slot == CurveSlot::B &&
                             (p.field == LaneField::SegWeight || p.field == LaneField::PointY ||
                              p.field == LaneField::SegShape);
        if (!written) {
            EXPECT_EQ(values[i], before[i]) << p.name();
        }
    }
}

TEST(RandomCurve, ShortValueArraysAreRefused) {
    // The full table has 238 values, and curve A of the first oscillator lies at 77 to 113. With
    // 100 values the curve is cut in the middle, so both calls must throw instead of running past
    // the end.
    std::vector<float> values(100, 0.0f);
    EXPECT_THROW(rnd::read_curve(values, 0, CurveSlot::A), common::Broken);
    EXPECT_THROW(rnd::Sound::put_curve(values, 0, CurveSlot::A, rnd::Curve{}), common::Broken);
}

}  // namespace

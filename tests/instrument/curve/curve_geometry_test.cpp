/*
 * Checks the functions that turn an oscillator's curve data into handle positions, halos, pointer
 * targets and status text. Segment weights become bounds along the period, bounds and heights
 * become handles, and the hit test weighs the pointer against those handles and the halos sized by
 * the walks. The resulting Target is also what the status text takes as input. The tests call
 * these functions directly on patches built in memory, with no model or context, and mostly use a
 * 100 by 100 plot so that expected numbers can be worked out by hand.
 */
#include "instrument/curve/curve_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace core = loomwright_core;
namespace engine = quorlander_engine;
namespace editor = quorlander::editor;
using quorlander::Target;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A block with `points` interior points, unit weights and flat curves at 0.
engine::OscPatch flat(std::uint64_t points) {
    // Only the heights are written here. The unit weights come from a default Curve, so tests that
    // need uneven segments set weights on the result.
    engine::OscPatch osc;
    osc.points = points;
    for (auto& c : osc.curves) c.heights.fill(0.0f);
    return osc;
}

// A 100 by 100 plot at the origin: u and v map to x = 100 u, y = 50 (1 - v).
constexpr core::Rect PLOT{0, 0, 100, 100};

// Each bound is the running sum of the weights divided by their total, so {1, 3} gives 0, 1/4 and
// 1. A negative or NaN weight adds nothing: {2, -1, NaN, 1} has total 3 and three bounds at 2/3,
// which leaves two segments of zero width. When the total is 0 there is nothing to divide by, and
// the segments become equal.
TEST(CurveBounds, SplitThePeriodByWeight) {
    struct Case {
        const char* what;
        std::vector<float> weights;
        std::uint64_t points;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"unit weights", {1, 1, 1, 1}, 3, {0, 0.25f, 0.5f, 0.75f, 1}},
        {"uneven", {1, 3}, 1, {0, 0.25f, 1}},
        {"all zero: equal", {0, 0, 0}, 2, {0, 1.0f / 3, 2.0f / 3, 1}},
        {"all negative: equal", {-1, -2}, 1, {0, 0.5f, 1}},
        {"negative and NaN count 0", {2, -1, NaN, 1}, 3, {0, 2.0f / 3, 2.0f / 3, 2.0f / 3, 1}},
        {"no interior points", {5}, 0, {0, 1}},
        {"above six counts as six",
         {1, 1, 1, 1, 1, 1, 1},
         9,
         {0, 1.0f / 7, 2.0f / 7, 3.0f / 7, 4.0f / 7, 5.0f / 7, 6.0f / 7, 1}},
    };
    for (const auto& c : cases) {
        engine::Curve curve;
        // Each row lists a weight for every segment in use, which is points + 1 and at most seven,
        // so no default weight enters the sums.
        for (std::size_t k = 0; k < c.weights.size(); ++k) curve.weights[k] = c.weights[k];
        const auto got = editor::bounds(curve, c.points);
        // A fatal check, because the loop below indexes the expected values by the size of the
        // result.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << c.what << " " << i;
    }
}

// A handle is a pair of position and height. Start reads slot 0 and interior point k reads slot k,
// but End reads slot 7 whatever the point count, so changing the number of points does not change
// which height End has.
TEST(CurveHandles, RunFromStartToEnd) {
    engine::Curve curve;
    curve.heights = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, -0.8f};
    const auto none = editor::handles(curve, 0);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0], (std::pair{0.0f, 0.1f}));
    EXPECT_EQ(none[1], (std::pair{1.0f, -0.8f}));  // the End always uses the last slot

    const auto two = editor::handles(curve, 2);
    ASSERT_EQ(two.size(), 4u);
    EXPECT_FLOAT_EQ(two[1].first, 1.0f / 3);
    EXPECT_EQ(two[2].second, 0.3f);
    EXPECT_EQ(two[3], (std::pair{1.0f, -0.8f}));
}

TEST(CurveMorph, BlendsWeightsAndHeightsKeepsShapesOfA) {
    engine::Curve a, b;
    a.weights[0] = -2.0f;
    b.weights[0] = 1.0f;
    a.weights[1] = NaN;
    b.weights[1] = 2.0f;
    a.heights[3] = -1.0f;
    b.heights[3] = 1.0f;
    a.shapes[0] = engine::SegmentShape::Step;
    b.shapes[0] = engine::SegmentShape::Smooth;
    const auto m = editor::morphed(a, b, 0.25f);
    EXPECT_FLOAT_EQ(m.weights[0], 0.25f);  // the negative weight gives 0, not -1.5
    EXPECT_FLOAT_EQ(m.weights[1], 0.5f);
    EXPECT_FLOAT_EQ(m.weights[2], 1.0f);
    EXPECT_FLOAT_EQ(m.heights[3], -0.5f);
    EXPECT_EQ(m.shapes[0], engine::SegmentShape::Step);
}

// The view is a copy for drawing and hit testing in which slot 7 of the heights and of the height
// walks takes the value of slot 0. Both curves are changed alike, interior slots stay as they
// were, and an open oscillator comes back equal to its input.
TEST(ClosedView, EndFollowsStartOnlyWhenClosed) {
    auto osc = flat(2);
    for (std::size_t c = 0; c < 2; ++c) {
        osc.curves[c].heights[0] = 0.3f + static_cast<float>(c);
        osc.curves[c].heights[7] = -0.9f;
        osc.walks[c].y[0] = 0.1f;
        osc.walks[c].y[7] = 0.4f;
    }
    EXPECT_EQ(editor::closed_view(osc), osc);
    osc.closed = true;
    const auto view = editor::closed_view(osc);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(view.curves[c].heights[7], osc.curves[c].heights[0]);
        EXPECT_EQ(view.walks[c].y[7], 0.1f);
        EXPECT_EQ(view.curves[c].heights[1], osc.curves[c].heights[1]);
    }
}

// The inset is 14 at the left and right, 42 at the top and 12 at the bottom: 728 - 28 = 700 wide
// and 230 - 54 = 176 high.
TEST(CurvePlot, IsTheControlInset) {
    EXPECT_EQ(editor::plot_of({22, 100, 728, 230}), (core::Rect{36, 142, 700, 176}));
    EXPECT_EQ(editor::plot_of({0, 0, 100, 100}), (core::Rect{14, 42, 72, 46}));
}

TEST(CurveHalo, GrowsWithTheWalksFromAtLeastEight) {
    auto osc = flat(1);  // bounds 0, 0.5, 1
    auto& walk = osc.walk(engine::CurveSlot::B);
    // The second segment's walk of 0.9 must not show up at End. A segment walk belongs to the
    // interior point at the segment's right edge, and End is not one.
    walk.seg = {0.4f, 0.9f};
    walk.y[0] = 0.5f;
    walk.y[1] = 0.3f;
    walk.y[7] = 0.02f;
    struct Case {
        std::size_t handle;
        float half_w, half_h, seg, point;
    };
    const Case cases[] = {
        {0, 8, 25, 0, 0.5f},      // Start: no segment walk
        {1, 20, 15, 0.4f, 0.3f},  // 0.5 * 100 * 0.4, 0.5 * 100 * 0.3
        {2, 8, 8, 0, 0.02f},      // End: slot 7, and 1 unit is below the minimum
    };
    for (const auto& c : cases) {
        const auto h = editor::halo(PLOT, osc, true, c.handle);
        EXPECT_FLOAT_EQ(h.half_w, c.half_w) << c.handle;
        EXPECT_FLOAT_EQ(h.half_h, c.half_h) << c.handle;
        EXPECT_FLOAT_EQ(h.seg_walk, c.seg) << c.handle;
        EXPECT_FLOAT_EQ(h.point_walk, c.point) << c.handle;
    }
    // Curve A has no walks: the minimum halo; a NaN depth gives it too.
    const auto a = editor::halo(PLOT, osc, false, 1);
    EXPECT_EQ(a.half_w, 8.0f);
    EXPECT_EQ(a.half_h, 8.0f);
    walk.seg[0] = NaN;
    EXPECT_EQ(editor::halo(PLOT, osc, true, 1).half_w, 8.0f);

    // The scale is the width in pixels of the segment left of the handle, here 0.5 * 100. It is 0
    // for Start and End, which cannot move sideways.
    EXPECT_FLOAT_EQ(editor::x_scale(osc, true, 1, 100), 50.0f);
    EXPECT_EQ(editor::x_scale(osc, true, 0, 100), 0.0f);
    EXPECT_EQ(editor::x_scale(osc, true, 2, 100), 0.0f);
}

TEST(CurveHitTest, FindsHandlesHalosAndSegments) {
    // Handles: Start (0, 50), point 1 (50, 25), End (100, 75).
    auto osc = flat(1);
    osc.curves[0].heights[1] = 0.5f;
    osc.curves[0].heights[7] = -0.5f;
    struct Case {
        float x, y;
        std::optional<Target> expected;
    };
    // Within 5 in both axes the handle itself is taken. Beyond that, each offset is divided by the
    // halo's half size, and an axis whose share is over half takes part in the walk: at (55.5, 30)
    // the shares are 5.5 / 8 and 5 / 8, so both do. The last flag of a walk marks the diagonal
    // from lower left to upper right.
    const std::vector<Case> cases = {
        {50, 25, Target::point(1)},
        {55, 30, Target::point(1)},  // 5 in both axes still grabs
        {45, 20, Target::point(1)},
        {55.5f, 30, Target::walk(1, true, true, false)},   // past 5: the halo, both axes over half
        {50, 30.5f, Target::walk(1, false, true, false)},  // straight below: height walk
        {61, 25, Target::walk(1, true, false, false)},     // 11 = 8 + 3 slack: weight walk
        {44, 31, Target::walk(1, true, true, true)},       // left and below: opposed
        {56, 19, Target::walk(1, true, true, true)},       // right and above: opposed
        {44, 19, Target::walk(1, true, true, false)},
        {3, 57, Target::walk(0, false, true, false)},  // Start: height walk only
        {6, 50, Target::walk(0, false, true, false)},
        {95, 68, Target::walk(2, false, true, false)},  // End: height walk only
        {62, 25, Target::segment(1)},                   // beyond the halo
        {20, 90, Target::segment(0)},
        {49.9f, 99, Target::segment(0)},
        {99.9f, 0, Target::segment(1)},
        {-1, 0, std::nullopt},   // left of the plot
        {100, 0, std::nullopt},  // at the right edge
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor::target_at(PLOT, osc, false, c.x, c.y), c.expected) << c.x << ", " << c.y;
    // Curve B is flat: the same pointer finds other things.
    EXPECT_EQ(editor::target_at(PLOT, osc, true, 50, 50), Target::point(1));
}

TEST(CurveHitTest, TiesGoToTheLowerHandle) {
    // A zero-weight first segment puts point 1 on the Start handle at (0, 50).
    auto osc = flat(1);
    // The total weight is still 1, from the second segment, so the equal split for all-zero
    // weights does not apply and both handles lie at u = 0.
    osc.curves[0].weights[0] = 0.0f;
    EXPECT_EQ(editor::target_at(PLOT, osc, false, 2, 50), Target::point(0));
    EXPECT_EQ(editor::target_at(PLOT, osc, false, 0, 57), Target::walk(0, false, true, false));
}

TEST(CurveHitTest, TheSmallestScoreWinsAmongHalos) {
    // Points 2 and 3 at (50, 50) and (75, 50); the one whose segment walks
    // gives it a halo 35 wide wins over the plain one the pointer is nearer.
    auto osc = flat(3);
    osc.walks[0].seg[2] = 1.4f;  // 0.25 * 100 * 1.4
    // The score is the offset relative to the halo size, not the distance. Point 2 is 9 away with
    // a halo of 8, a score of 1.125 that only the slack admits, while point 3 is 16 away with a
    // halo of 35, a score of 0.46. A pointer level with the handle and to its left sets the last
    // flag.
    EXPECT_EQ(editor::target_at(PLOT, osc, false, 59, 50), Target::walk(3, true, false, true));
    osc.walks[0].seg[2] = 0.0f;
    osc.walks[0].seg[1] = 1.4f;
    EXPECT_EQ(editor::target_at(PLOT, osc, false, 66, 50), Target::walk(2, true, false, false));
}

TEST(CurveHitTest, WithoutInteriorPointsHalosAreVerticalOnly) {
    const auto osc = flat(0);  // Start (0, 50), End (100, 50), one segment
    // The pointer is off to the side only, yet the result is a height walk, since Start has no
    // segment walk to offer.
    EXPECT_EQ(editor::target_at(PLOT, osc, false, 9, 50), Target::walk(0, false, true, false));
    EXPECT_EQ(editor::target_at(PLOT, osc, false, 91, 42), Target::walk(1, false, true, false));
    EXPECT_EQ(editor::target_at(PLOT, osc, false, 97, 50), Target::point(1));
    EXPECT_EQ(editor::target_at(PLOT, osc, false, 50, 50), Target::segment(0));
}

TEST(CurveHitTest, PointsAboveSixCountAsSix) {
    auto osc = flat(9);
    EXPECT_EQ(editor::handles(osc.curves[0], osc.points).size(), 8u);
    // Here x = 100 is the right edge of the plot, where a segment is no longer found, but End can
    // still be grabbed because handles are tried first.
    EXPECT_EQ(editor::target_at(PLOT, osc, false, 100, 50), Target::point(7));
    EXPECT_EQ(editor::target_at(PLOT, osc, false, 99, 10), Target::segment(6));
}

TEST(CurveStatus, DescribesEachKindOfTarget) {
    auto osc = flat(3);
    auto& a = osc.curve(engine::CurveSlot::A);
    a.heights[1] = 0.5f;
    a.heights[2] = -0.5f;
    a.heights[3] = 0.14f;
    // A negative zero must print as +0.00, so the sign in the text cannot come straight from the
    // sign bit.
    a.heights[7] = -0.0f;
    a.shapes[2] = engine::SegmentShape::Cosine;
    a.weights[2] = 1.5f;
    auto& wa = osc.walk(engine::CurveSlot::A);
    wa.seg[1] = 0.25f;
    wa.y[2] = 0.125f;
    wa.y[0] = 0.3f;
    wa.y[7] = 0.2f;
    auto& b = osc.curve(engine::CurveSlot::B);
    b.shapes[0] = engine::SegmentShape::Smooth;
    b.weights[0] = 0.0f;

    struct Case {
        Target target;
        bool is_b;
        std::optional<std::uint8_t> selected;
        const char* expected;
    };
    // The weights 1, 1, 1.5 and 1 add up to 4.5, which puts the points at 1 / 4.5 = 0.222, 2 / 4.5
    // = 0.444 and 3.5 / 4.5 = 0.778. Segments are numbered from 1 in the text but from 0 in the
    // target and in the selection, so "segment 3" is target 2.
    const std::vector<Case> cases = {
        {Target::point(0), false, {}, "A start   x 0.000   y +0.00"},
        {Target::point(1), false, {}, "A point 1   x 0.222   y +0.50"},
        {Target::point(2), false, {}, "A point 2   x 0.444   y -0.50"},
        {Target::point(3), false, {}, "A point 3   x 0.778   y +0.14"},
        {Target::point(4), false, {}, "A end   x 1.000   y +0.00"},
        {Target::walk(2, true, true, false), false, {}, "A point 2 walks   weight 0.25   y 0.125"},
        {Target::walk(0, false, true, false), false, {}, "A start walk   y 0.300"},
        {Target::walk(4, false, true, true), false, {}, "A end walk   y 0.200"},
        {Target::segment(2), false, {}, "A segment 3   Cosine   weight 1.50   click to select"},
        {Target::segment(2), false, 2, "A segment 3   Cosine   weight 1.50   click for the next shape"},
        {Target::segment(0), true, 2, "B segment 1   Smooth   weight 0.00   click to select"},
        {Target::segment(1), true, {}, "B segment 2   Linear   weight 1.00   click to select"},
        {Target::point(2), true, {}, "B point 2   x 0.333   y +0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(editor::say(c.target, c.is_b, osc, c.selected), c.expected);
}

TEST(CurveStatus, ClosedEndReportsTheStart) {
    auto osc = flat(0);
    osc.closed = true;
    osc.curves[0].heights[0] = 0.25f;
    osc.curves[0].heights[7] = -1.0f;
    osc.walks[0].y[0] = 0.05f;
    osc.walks[0].y[7] = 0.5f;
    // The text is made from the closed view, not from the patch itself, which still holds -1 and
    // 0.5 in its End slots.
    const auto view = editor::closed_view(osc);
    EXPECT_EQ(editor::say(Target::point(1), false, view, {}), "A end   x 1.000   y +0.25");
    EXPECT_EQ(editor::say(Target::walk(1, false, true, false), false, view, {}), "A end walk   y 0.050");
}

}  // namespace

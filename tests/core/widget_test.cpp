/*
 * Pins down the arithmetic behind drawn controls on small rectangles whose results can be worked
 * out by hand. The fader cases go from a rectangle to a cap height, from a value to the cap's
 * rectangle, and from a y position back to a value. Rounded shapes are checked as a radius, then
 * as an outline, then as filled pixels, so a failure points to the stage that broke. NaN, infinity
 * and out-of-range inputs are mixed in because the helpers answer them differently: some clamp,
 * some pass NaN on, some give no path. The cases share no state.
 */
#include "core/widget.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/canvas.hpp"

namespace {

using namespace loomwright_core;

TEST(FaderGeometry, CapHeightIsTheSmallerRule) {
    EXPECT_FLOAT_EQ(FaderGeometry::for_rect({0, 0, 20, 100}).cap_height, 12);
    EXPECT_FLOAT_EQ(FaderGeometry::for_rect({0, 0, 100, 40}).cap_height, 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN width drops out of the choice, and the height alone still gives 10.
    EXPECT_FLOAT_EQ(FaderGeometry::for_rect({0, 0, nan, 40}).cap_height, 10);
}

TEST(FaderGeometry, CapFollowsTheValue) {
    const FaderGeometry g{{10, 20, 20, 100}, 12};
    EXPECT_EQ(g.cap(1), (Rect{10, 20, 20, 12}));
    // The cap's top moves over 100 - 12 = 88 units, so value 0 puts it at 20 + 88 = 108. Larger
    // values sit higher, at smaller y.
    EXPECT_EQ(g.cap(0), (Rect{10, 108, 20, 12}));
    EXPECT_EQ(g.cap(1.5f), g.cap(1));
    EXPECT_EQ(g.cap(-1), g.cap(0));
    // Clamping must not swallow NaN here: it reaches y, whereas value_at below turns a NaN
    // position into 0.
    EXPECT_TRUE(std::isnan(g.cap(std::numeric_limits<float>::quiet_NaN()).y));
}

TEST(FaderGeometry, ValueAtInvertsTheCapCentre) {
    const FaderGeometry g{{10, 20, 20, 100}, 12};
    EXPECT_FLOAT_EQ(g.value_at(26), 1);
    EXPECT_FLOAT_EQ(g.value_at(114), 0);
    // Positions refer to the cap's centre, half a cap (6) below its top: 26 is value 1, 114 is
    // value 0, and 70 gives (114 - 70) / 88 = 0.5.
    EXPECT_FLOAT_EQ(g.value_at(70), 0.5f);
    EXPECT_FLOAT_EQ(g.value_at(0), 1);
    EXPECT_FLOAT_EQ(g.value_at(500), 0);
    EXPECT_FLOAT_EQ(g.value_at(std::numeric_limits<float>::quiet_NaN()), 0);
    for (float v : {0.1f, 0.37f, 0.8f}) {
        const Rect cap = g.cap(v);
        EXPECT_NEAR(g.value_at(cap.y + cap.h / 2), v, 1e-6f);
    }
}

TEST(FaderGeometry, ShortFaderTravelsOneUnit) {
    // The height left beside the cap is 0.5 here and -7 in the next case; both are raised to 1.
    EXPECT_FLOAT_EQ((FaderGeometry{{0, 0, 20, 12.5f}, 12}).travel(), 1);
    EXPECT_FLOAT_EQ((FaderGeometry{{0, 0, 20, 5}, 12}).travel(), 1);
    EXPECT_FLOAT_EQ((FaderGeometry{{0, 0, 20, 100}, 12}).travel(), 88);
}

TEST(RoundedRect, CornerRadius) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The radius is held between 0 and half the shorter side, here 10 / 2 = 5. NaN ends at that
    // upper limit, 8 / 2 = 4 below.
    EXPECT_FLOAT_EQ(rounded_rect_radius({0, 0, 40, 10}, 100), 5);
    EXPECT_FLOAT_EQ(rounded_rect_radius({0, 0, 40, 10}, -3), 0);
    EXPECT_FLOAT_EQ(rounded_rect_radius({0, 0, 40, 10}, 2), 2);
    EXPECT_FLOAT_EQ(rounded_rect_radius({0, 0, 8, 30}, nan), 4);
    EXPECT_FLOAT_EQ(fill_rounded_radius({0, 0, 100, 100}), 4);
    EXPECT_FLOAT_EQ(fill_rounded_radius({0, 0, 10, 6}), 1.8f);
    EXPECT_FLOAT_EQ(fill_rounded_radius({0, 0, nan, 5}), 1.5f);
}

TEST(RoundedRect, OutlineOfLinesAndQuadraticCorners) {
    const std::optional<Path> p = rounded_rect({10, 20, 40, 10}, 100);  // radius 5
    ASSERT_TRUE(p);
    using V = PathVerb;
    const std::vector<V> verbs(p->verbs().begin(), p->verbs().end());
    EXPECT_EQ(verbs, (std::vector<V>{V::Move, V::Line, V::Quad, V::Line, V::Quad, V::Line, V::Quad, V::Line,
                                     V::Quad, V::Close}));
    const std::vector<Point> points(p->points().begin(), p->points().end());
    // The radius equals half the height, so the two vertical sides have no length. Their lines are
    // still emitted, which is why {50, 25} and {10, 25} appear twice.
    EXPECT_EQ(points, (std::vector<Point>{{15, 20},
                                          {45, 20},
                                          {50, 20},
                                          {50, 25},
                                          {50, 25},
                                          {50, 30},
                                          {45, 30},
                                          {15, 30},
                                          {10, 30},
                                          {10, 25},
                                          {10, 25},
                                          {10, 20},
                                          {15, 20}}));
    EXPECT_EQ(p->bounds(), (Rect{10, 20, 40, 10}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(rounded_rect({nan, 0, 10, 10}, 2));
    EXPECT_FALSE(rounded_rect({0, 0, std::numeric_limits<float>::infinity(), 10}, 2));
}

TEST(RoundedRect, FillRoundedCutsItsCorners) {
    Pixmap p = *Pixmap::create(24, 24);
    fill_rounded(p.as_mut(), Colour{1, 1, 1, 1}, {2, 2, 20, 20}, Transform::identity());  // radius 4
    EXPECT_EQ(p.pixel(12, 12), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(p.pixel(2, 12).a, 255);  // the straight edge is full
    EXPECT_EQ(p.pixel(2, 2).a, 0);     // the corner pixel is cut away
    // Through a transform: the same shape at twice the size.
    Pixmap q = *Pixmap::create(48, 48);
    fill_rounded(q.as_mut(), Colour{1, 1, 1, 1}, {2, 2, 20, 20}, Transform::scale(2, 2));
    EXPECT_EQ(q.pixel(24, 24).a, 255);
    EXPECT_EQ(q.pixel(4, 4).a, 0);
    // The scaled shape spans 4 to 44, so column 44 is the first one past its right edge.
    EXPECT_EQ(q.pixel(44, 24).a, 0);
    // No path, nothing drawn.
    Pixmap r = *Pixmap::create(8, 8);
    fill_rounded(r.as_mut(), Colour{1, 1, 1, 1}, {std::numeric_limits<float>::quiet_NaN(), 0, 4, 4},
                 Transform::identity());
    EXPECT_EQ(r.pixel(2, 2), Rgba8{});
}

TEST(Widget, DimmedPixelsWeighTheirShare) {
    // The weights are 0.4 and 0.6: 255 x 0.4 = 102 and 255 x 0.6 = 153. They add up to 1, so equal
    // inputs come back unchanged.
    EXPECT_EQ(dim_channel(255, 0), 102);
    EXPECT_EQ(dim_channel(0, 255), 153);
    EXPECT_EQ(dim_channel(200, 200), 200);
    EXPECT_EQ(dim_channel(0, 0), 0);
    // Every channel on its own.
    EXPECT_EQ(unpack(dim_pixel(pack({255, 0, 200, 255}), pack({0, 255, 200, 0}))),
              (Rgba8{102, 153, 200, 102}));
    struct Plain : Widget {
        void draw(PixmapMut&, const Rect&, const Transform&, const ControlState&) override {}
    } plain;
    EXPECT_FALSE(plain.draws_dimmed());
}

TEST(Paint, PixelScaleAndColours) {
    EXPECT_FLOAT_EQ(Transform::scale_translate(1.5f, -3, -4).pixel_scale(), 1.5f);
    // The scale is a length, sqrt(3 x 3 + 4 x 4) = 5; the translation in the case above adds
    // nothing to it.
    EXPECT_FLOAT_EQ((Transform{3, 0, 4, 1, 0, 0}).pixel_scale(), 5);
    // Scaling comes before the translation: 3 x 2 - 1 = 5 and 4 x 2 + 1 = 9. The other order would
    // give {4, 10}.
    EXPECT_EQ((Transform::scale_translate(2, -1, 1).apply({3, 4})), (Point{5, 9}));
    const Colour c = Colour::rgba8(255, 0, 51, 128);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.2f);
    EXPECT_EQ(c.a, 128.0f / 255.0f);
}

}  // namespace

#include "core/widget.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace loomwright_core;

TEST(FaderGeometry, CapHeightIsTheSmallerRule) {
    EXPECT_FLOAT_EQ(FaderGeometry::for_rect({0, 0, 20, 100}).cap_height, 12);
    EXPECT_FLOAT_EQ(FaderGeometry::for_rect({0, 0, 100, 40}).cap_height, 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(FaderGeometry::for_rect({0, 0, nan, 40}).cap_height, 10);
}

TEST(FaderGeometry, CapFollowsTheValue) {
    const FaderGeometry g{{10, 20, 20, 100}, 12};
    EXPECT_EQ(g.cap(1), (Rect{10, 20, 20, 12}));
    EXPECT_EQ(g.cap(0), (Rect{10, 108, 20, 12}));
    EXPECT_EQ(g.cap(1.5f), g.cap(1));
    EXPECT_EQ(g.cap(-1), g.cap(0));
    EXPECT_TRUE(std::isnan(g.cap(std::numeric_limits<float>::quiet_NaN()).y));
}

TEST(FaderGeometry, ValueAtInvertsTheCapCentre) {
    const FaderGeometry g{{10, 20, 20, 100}, 12};
    EXPECT_FLOAT_EQ(g.value_at(26), 1);
    EXPECT_FLOAT_EQ(g.value_at(114), 0);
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
    EXPECT_FLOAT_EQ((FaderGeometry{{0, 0, 20, 12.5f}, 12}).travel(), 1);
    EXPECT_FLOAT_EQ((FaderGeometry{{0, 0, 20, 5}, 12}).travel(), 1);
    EXPECT_FLOAT_EQ((FaderGeometry{{0, 0, 20, 100}, 12}).travel(), 88);
}

TEST(RoundedRect, CornerRadius) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(rounded_rect_radius({0, 0, 40, 10}, 100), 5);
    EXPECT_FLOAT_EQ(rounded_rect_radius({0, 0, 40, 10}, -3), 0);
    EXPECT_FLOAT_EQ(rounded_rect_radius({0, 0, 40, 10}, 2), 2);
    EXPECT_FLOAT_EQ(rounded_rect_radius({0, 0, 8, 30}, nan), 4);
    EXPECT_FLOAT_EQ(fill_rounded_radius({0, 0, 100, 100}), 4);
    EXPECT_FLOAT_EQ(fill_rounded_radius({0, 0, 10, 6}), 1.8f);
    EXPECT_FLOAT_EQ(fill_rounded_radius({0, 0, nan, 5}), 1.5f);
}

TEST(Widget, DimmedPixelsWeighTheirShare) {
    EXPECT_EQ(dim_channel(255, 0), 102);
    EXPECT_EQ(dim_channel(0, 255), 153);
    EXPECT_EQ(dim_channel(200, 200), 200);
    EXPECT_EQ(dim_channel(0, 0), 0);
    struct Plain : Widget {
        void draw(PixmapMut&, const Rect&, const Transform&, const ControlState&) override {}
    } plain;
    EXPECT_FALSE(plain.draws_dimmed());
}

TEST(Paint, PixelScaleAndColours) {
    EXPECT_FLOAT_EQ(Transform::scale_translate(1.5f, -3, -4).pixel_scale(), 1.5f);
    EXPECT_FLOAT_EQ((Transform{3, 0, 4, 1, 0, 0}).pixel_scale(), 5);
    EXPECT_EQ((Transform::scale_translate(2, -1, 1).apply({3, 4})), (Point{5, 9}));
    const Colour c = Colour::rgba8(255, 0, 51, 128);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.2f);
    EXPECT_EQ(c.a, 128.0f / 255.0f);
}

}  // namespace

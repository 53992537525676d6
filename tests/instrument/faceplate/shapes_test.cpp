#include "instrument/faceplate/shapes.hpp"

#include <gtest/gtest.h>

#include "core/pixmap.hpp"

namespace {

namespace core = loomwright_core;
namespace shapes = quorlander::shapes;

constexpr core::Rgba8 GLASS_PIXEL{14, 17, 19, 255};
constexpr core::Rgba8 WHITE_PIXEL{255, 255, 255, 255};

// 2 units wide from x = 5 to 15 at y = 5, at scale 2: pixels 10..29 of rows 8..11.
TEST(Shapes, LineCoversItsWidthBetweenItsEndsThroughTheTransform) {
    core::Pixmap p = *core::Pixmap::create(40, 20);
    p.fill(core::Colour::rgba8(14, 17, 19));
    shapes::line(p.as_mut(), core::Colour::rgba8(255, 255, 255), core::Transform::scale(2, 2), 2, {5, 5},
                 {15, 5});
    for (const std::uint32_t y : {8u, 11u}) {
        EXPECT_EQ(p.pixel(10, y), WHITE_PIXEL) << y;
        EXPECT_EQ(p.pixel(29, y), WHITE_PIXEL) << y;
    }
    EXPECT_EQ(p.pixel(20, 7), GLASS_PIXEL);
    EXPECT_EQ(p.pixel(20, 12), GLASS_PIXEL);
    EXPECT_EQ(p.pixel(9, 10), GLASS_PIXEL);  // butt caps: nothing beyond the ends
    EXPECT_EQ(p.pixel(30, 10), GLASS_PIXEL);
}

}  // namespace

#include "instrument/faceplate/palette.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

namespace core = loomwright_core;
namespace palette = quorlander::palette;
using Bytes = std::array<std::uint8_t, 3>;

// The trace styles and the curve editor's ghosts take their colours back as
// bytes: every byte must come back exactly, whatever the opacity.
TEST(Palette, BytesGiveBackWhatEveryColourWasMadeFrom) {
    for (int v = 0; v <= 255; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        const auto mirrored = static_cast<std::uint8_t>(255 - v);
        EXPECT_EQ(palette::bytes(palette::rgb(b, mirrored, b, 0.3f)), (Bytes{b, mirrored, b})) << v;
    }
    EXPECT_EQ(palette::bytes(palette::LIVE), (Bytes{111, 224, 196}));
}

TEST(Palette, OpacityIsItsOwnOrTheOneAskedFor) {
    EXPECT_EQ(palette::rgb(232, 220, 192), core::Colour::rgba8(232, 220, 192, 255));
    EXPECT_EQ(palette::rgb(10, 10, 12, 0.9f).a, 0.9f);
    const core::Colour faint = palette::with_alpha(palette::PLATE_EDGE, 0.25f);
    EXPECT_EQ(faint,
              (core::Colour{palette::PLATE_EDGE.r, palette::PLATE_EDGE.g, palette::PLATE_EDGE.b, 0.25f}));
}

}  // namespace

/*
 * Checks 32-bit pixel words, the pixmaps and views over them, clipped copying, and PNG decoding
 * and encoding against values worked out by hand. Expected pixels are premultiplied, with each
 * colour channel already scaled by alpha. Sizes that cannot be made give an empty optional, bad
 * PNG data gives a result with an error text, and pixels or regions out of bounds throw
 * common::Broken. Views share the words beneath them, so a test can write through one and read
 * through the other.
 */
#include "core/pixmap.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/paint.hpp"
#include "support/png_file.hpp"

namespace {

using namespace loomwright_core;

TEST(Pixmap, ChannelsByName) {
    const Rgba8 p{1, 2, 3, 4};
    EXPECT_EQ(unpack(pack(p)), p);
    // One pixel word per channel: nothing leaks into a neighbour.
    EXPECT_EQ(unpack(pack(Rgba8{255, 0, 0, 0})), (Rgba8{255, 0, 0, 0}));
    EXPECT_EQ(unpack(pack(Rgba8{0, 0, 0, 255})), (Rgba8{0, 0, 0, 255}));
    // The framebuffer word keeps red, green and blue and drops alpha.
    EXPECT_EQ(xrgb(pack(Rgba8{0x12, 0x34, 0x56, 0x78})), 0x00123456u);
}

TEST(Pixmap, CreateRefusesSizesItCannotDraw) {
    EXPECT_FALSE(Pixmap::create(0, 5));
    EXPECT_FALSE(Pixmap::create(5, 0));
    EXPECT_FALSE(Pixmap::create(MAX_PIXMAP_SIDE + 1, 1));
    const std::optional<Pixmap> p = Pixmap::create(3, 2);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width(), 3u);
    EXPECT_EQ(p->height(), 2u);
    EXPECT_EQ(p->pixel(2, 1), (Rgba8{0, 0, 0, 0}));
    // Each axis is checked by itself: in a packed 3 by 2 buffer, (3, 0) would otherwise land on
    // word 3, the first pixel of row 1.
    EXPECT_THROW((void)p->pixel(3, 0), common::Broken);
    EXPECT_THROW((void)p->pixel(0, 2), common::Broken);
}

TEST(Pixmap, FillStoresPremultipliedChannels) {
    Pixmap p = *Pixmap::create(4, 3);
    p.fill(Colour{1, 0, 0, 1});
    EXPECT_EQ(p.pixel(0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(p.pixel(3, 2), (Rgba8{255, 0, 0, 255}));

    struct Case {
        Colour colour;
        Rgba8 stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Alpha is multiplied in before rounding: 1 × 0.5 × 255 = 127.5 is stored as 128. The cases
    // share one pixmap, so the transparent fill has to replace the grey left by the case before
    // it.
    const Case cases[] = {
        {Colour::rgba8(0, 0, 255, 255), {0, 0, 255, 255}},
        {Colour{1, 1, 1, 0.5f}, {128, 128, 128, 128}},
        {Colour{1, 0.5f, 0, 0}, {0, 0, 0, 0}},       // the old pixels do not show through
        {Colour{nan, 1, 2, 1}, {0, 255, 255, 255}},  // NaN counts as 0, channels clamp
        {Colour{1, 1, 1, nan}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        p.fill(c.colour);
        EXPECT_EQ(p.pixel(1, 1), c.stored)
            << c.colour.r << " " << c.colour.g << " " << c.colour.b << " " << c.colour.a;
    }
}

TEST(Pixmap, ViewsOverBuffersAndRegions) {
    std::vector<std::uint32_t> words(12, 0);
    EXPECT_FALSE(PixmapMut::over(words, 4, 4));  // buffer too small
    EXPECT_FALSE(PixmapMut::over(words, 0, 3));
    const PixmapMut all = *PixmapMut::over(words, 4, 3);

    // The region keeps the parent's stride of 4 although it is 2 wide, because its next row starts
    // 4 words further on. A fill that stepped by width would colour pixels outside it.
    const PixmapMut inner = all.region(PixelRect{1, 1, 2, 2});
    EXPECT_EQ(inner.width, 2u);
    EXPECT_EQ(inner.stride, 4u);
    inner.fill(Colour{0, 1, 0, 1});
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            const bool in = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(all.pixel(x, y).g, in ? 255 : 0) << x << "," << y;
        }
    }
    inner.set_pixel(1, 1, Rgba8{9, 8, 7, 10});
    // Pixel (1, 1) of the region is (2, 2) of the buffer, word 2 × 4 + 2 = 10.
    EXPECT_EQ(unpack(words[2 * 4 + 2]), (Rgba8{9, 8, 7, 10}));
    EXPECT_THROW((void)all.region(PixelRect{3, 0, 2, 1}), common::Broken);
    EXPECT_THROW((void)all.region(PixelRect{-1, 0, 1, 1}), common::Broken);
    // Column 2 would still lie inside the parent, at its column 3, but the region's own width is
    // the limit.
    EXPECT_THROW(inner.set_pixel(2, 0, Rgba8{}), common::Broken);
}

TEST(Pixmap, CopyPixelsClipsToTheTarget) {
    Pixmap target = *Pixmap::create(4, 4);
    Pixmap source = *Pixmap::create(3, 3);
    source.fill(Colour{0, 0, 1, 1});
    source.as_mut().set_pixel(0, 0, Rgba8{255, 0, 0, 255});
    // Source pixel (x, y) goes to (x - 1, y + 2). Column 0, with the red corner, falls off the
    // left and row 2 off the bottom, which leaves a 2 by 2 blue block.
    copy_pixels(target.as_mut(), -1, 2, source.view());
    EXPECT_EQ(target.pixel(0, 2), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(target.pixel(1, 3), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(target.pixel(2, 2), (Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(target.pixel(0, 1), (Rgba8{0, 0, 0, 0}));
    copy_pixels(target.as_mut(), 4, 0, source.view());  // wholly outside: nothing
    copy_pixels(target.as_mut(), 3, 0, source.view());
    EXPECT_EQ(target.pixel(3, 0), (Rgba8{255, 0, 0, 255}));
}

TEST(Png, DecodesToPremultipliedChannels) {
    // Straight channels times alpha / 255, rounded to nearest.
    const std::vector<std::uint8_t> png = png_file::rgba(3, 1, [](std::uint32_t x, std::uint32_t) {
        const png_file::Straight pixels[] = {{10, 20, 30, 128}, {255, 0, 0, 255}, {200, 100, 50, 0}};
        return pixels[x];
    });
    const common::Result<Pixmap> decoded = decode_png(png);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width(), 3u);
    EXPECT_EQ(decoded->height(), 1u);
    EXPECT_EQ(decoded->pixel(0, 0), (Rgba8{5, 10, 15, 128}));
    EXPECT_EQ(decoded->pixel(1, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(decoded->pixel(2, 0), (Rgba8{0, 0, 0, 0}));
}

TEST(Png, BrokenFilesGiveTheDecodersText) {
    const std::vector<std::uint8_t> good = png_file::solid(8, 8, {1, 2, 3, 255});
    const std::vector<std::uint8_t> not_png{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    // The signature takes 8 bytes and the header chunk 25, so 40 bytes end inside the chunk that
    // follows. The header's checksum is bytes 29 to 32.
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 40);
    std::vector<std::uint8_t> corrupt = good;
    corrupt[30] ^= 0xff;  // the header chunk's checksum
    for (const std::vector<std::uint8_t>& bytes : {not_png, truncated, corrupt}) {
        const common::Result<Pixmap> decoded = decode_png(bytes);
        ASSERT_FALSE(decoded);
        EXPECT_FALSE(decoded.error().empty());
    }
    EXPECT_EQ(decode_png(not_png).error(), "not a PNG file");
    EXPECT_FALSE(decode_png({}));
}

TEST(Png, EncodesStraightAlphaThatDecodesBack) {
    Pixmap p = *Pixmap::create(2, 2);
    // The values survive the round trip through straight alpha: 5 × 255 / 128 is about 10, and 10
    // × 128 / 255 = 5.02 gives 5 again.
    p.as_mut().set_pixel(0, 0, Rgba8{5, 10, 15, 128});
    p.as_mut().set_pixel(1, 1, Rgba8{255, 255, 255, 255});
    const common::Result<std::vector<std::uint8_t>> png = encode_png(p.view());
    ASSERT_TRUE(png) << png.error();
    const common::Result<Pixmap> back = decode_png(*png);
    ASSERT_TRUE(back) << back.error();
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 2; ++x) EXPECT_EQ(back->pixel(x, y), p.pixel(x, y));
    }
}

}  // namespace

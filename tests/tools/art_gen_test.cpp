// The art generator: the images compiled into the program are exactly what it
// draws (so a second run over the same source gives the same bytes), and its
// encoder writes what the decoder reads back.
#include "art_gen.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "instrument/faceplate/art.hpp"

namespace {

namespace core = loomwright_core;
namespace art = quorlander::art;

// Every image of one scale drawn again and encoded, against the compiled-in file.
void draws_the_compiled_in_images(std::uint8_t scale) {
    std::optional<core::Pixmap> face;
    for (std::size_t i = 0; i < art::IMAGES.size(); ++i) {
        if (art::IMAGES[i].source.scale != scale) continue;
        SCOPED_TRACE(art::file_name(i));
        core::Pixmap pixels = art_gen::draw_image(i, face ? &*face : nullptr);
        const std::vector<std::uint8_t> png = art_gen::encode(pixels);
        const auto built = art::png(i);
        EXPECT_TRUE(std::equal(png.begin(), png.end(), built.begin(), built.end()));
        if (art::IMAGES[i].source.picture == art::FACEPLATE) face = std::move(pixels);
    }
}

// One case per scale, so that they run side by side.
TEST(ArtGen, DrawsTheCompiledInImagesByteForByteAt1x) { draws_the_compiled_in_images(0); }
TEST(ArtGen, DrawsTheCompiledInImagesByteForByteAt1_5x) { draws_the_compiled_in_images(1); }
TEST(ArtGen, DrawsTheCompiledInImagesByteForByteAt2x) { draws_the_compiled_in_images(2); }

TEST(ArtGenPng, RoundTripsEveryAlphaAndStaysRgbaWhenOpaque) {
    // Premultiplied pixels of every alpha with their largest channels, and an opaque image.
    core::Pixmap mixed = *core::Pixmap::create(256, 2);
    for (std::uint32_t a = 0; a < 256; ++a) {
        const auto v = static_cast<std::uint8_t>(a);
        mixed.as_mut().set_pixel(a, 0, {v, static_cast<std::uint8_t>(v / 2), 0, v});
        mixed.as_mut().set_pixel(a, 1, {static_cast<std::uint8_t>(a * 7 % 256), 9, 200, 255});
    }
    const std::vector<std::uint8_t> png = art_gen::encode(mixed);
    EXPECT_EQ(png[25], 6);  // colour type RGBA
    const auto back = core::decode_png(png);
    ASSERT_TRUE(back) << back.error();
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            EXPECT_EQ(back->pixel(x, y), mixed.pixel(x, y)) << x << ", " << y;

    core::Pixmap opaque = *core::Pixmap::create(3, 3);
    opaque.fill(core::Colour{0.2f, 0.4f, 0.6f, 1});
    EXPECT_EQ(art_gen::encode(opaque)[25], 6);
}

}  // namespace

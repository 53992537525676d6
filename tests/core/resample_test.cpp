#include "core/resample.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/canvas.hpp"
#include "core/path.hpp"

namespace {

using namespace loomwright_core;

// Premultiplied pixels of every kind: transparent, opaque, in between,
// the colour at its alpha.
Pixmap noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    Pixmap p = *Pixmap::create(w, h);
    std::mt19937 rng(seed);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t kind = rng() % 8;
            const auto a = static_cast<std::uint8_t>(kind == 0 ? 0 : kind < 4 ? 255 : rng() % 256);
            const auto channel = [&] { return static_cast<std::uint8_t>(kind == 7 ? a : rng() % (a + 1u)); };
            const std::uint8_t r = channel(), g = channel(), b = channel();
            p.as_mut().set_pixel(x, y, Rgba8{r, g, b, a});
        }
    }
    return p;
}

// What the rasteriser draws: the whole file brought to the size with the
// bicubic filter, the source operator.
Pixmap drawn(const Pixmap& file, FrameSize size) {
    Pixmap whole = *Pixmap::create(size.width, size.height);
    Paint paint = Paint::image(
        Pattern{file.view(),
                Transform::scale(static_cast<float>(size.width) / static_cast<float>(file.width()),
                                 static_cast<float>(size.height) / static_cast<float>(file.height())),
                FilterQuality::Bicubic});
    paint.blend = BlendMode::Source;
    fill_rect(whole.as_mut(), Rect{0, 0, static_cast<float>(size.width), static_cast<float>(size.height)},
              paint, Transform::identity());
    return whole;
}

std::int64_t differing(const Pixmap& a, PixmapRef b, const PixelRect& at) {
    std::int64_t n = 0;
    for (std::int32_t y = 0; y < at.h; ++y)
        for (std::int32_t x = 0; x < at.w; ++x)
            n += a.view().row(static_cast<std::uint32_t>(at.y + y))[at.x + x] !=
                 b.row(static_cast<std::uint32_t>(y))[x];
    return n;
}

struct Case {
    const char* what;
    std::uint32_t from_w, from_h, to_w, to_h;
};

// Every pixel, of the whole image and of parts of it asked for alone, is
// the one the rasteriser's draw of the whole image gives: shrinking and
// growing as the editor's scales do, past sixteen times smaller (a box
// filter) and far larger (the filter narrowed), one side kept, scales
// that keep the area (no filter: each pixel the nearest source pixel),
// images of a pixel or a row.
TEST(Resampler, EveryPartIsTheRasterisersDrawOfTheWholeImage) {
    const Case cases[] = {
        {"1.5 to 1.25", 168, 86, 140, 72},
        {"1 to 0.75", 112, 57, 84, 43},
        {"2 to 0.75", 224, 114, 84, 43},
        {"1 to 1.25", 112, 57, 140, 71},
        {"2 to 2.5", 224, 114, 280, 143},
        {"2 to 8", 22, 11, 88, 45},
        {"over sixteen smaller", 400, 170, 20, 9},
        {"three hundred larger", 2, 3, 600, 900},
        {"width kept", 50, 40, 50, 67},
        {"area kept", 100, 100, 101, 99},
        {"area kept, narrower", 100, 100, 99, 101},
        {"one pixel", 1, 1, 5, 3},
        {"one row", 7, 1, 3, 1},
        {"the faceplate's own", 1680, 855, 1400, 713},
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        const Pixmap file = noise(c.from_w, c.from_h, seed++);
        const FrameSize size{c.to_w, c.to_h};
        const Pixmap expected = drawn(file, size);
        Resampler resampler(file.view(), size);
        std::vector<PixelRect> parts{
            {0, 0, static_cast<std::int32_t>(c.to_w), static_cast<std::int32_t>(c.to_h)}};
        std::mt19937 rng(seed);
        for (int n = 0; n < 12; ++n) {
            const auto x = static_cast<std::int32_t>(rng() % c.to_w),
                       y = static_cast<std::int32_t>(rng() % c.to_h);
            const auto w = static_cast<std::int32_t>(1 + rng() % (c.to_w - static_cast<std::uint32_t>(x)));
            const auto h = static_cast<std::int32_t>(1 + rng() % (c.to_h - static_cast<std::uint32_t>(y)));
            parts.push_back(PixelRect{x, y, w, h});
        }
        // The corners alone, where the filter reaches past the file's edges.
        parts.push_back(PixelRect{0, 0, 1, 1});
        parts.push_back(
            PixelRect{static_cast<std::int32_t>(c.to_w) - 1, static_cast<std::int32_t>(c.to_h) - 1, 1, 1});
        for (const PixelRect& part : parts) {
            Pixmap into =
                *Pixmap::create(static_cast<std::uint32_t>(part.w), static_cast<std::uint32_t>(part.h));
            resampler.write(part, into.as_mut());
            EXPECT_EQ(differing(expected, into.view(), part), 0)
                << c.what << ", part " << part.x << " " << part.y << " " << part.w << " " << part.h;
        }
    }
}

TEST(Resampler, RefusesWhatDoesNotFit) {
    const Pixmap file = noise(4, 4, 7);
    EXPECT_THROW(Resampler(PixmapRef{}, FrameSize{2, 2}), common::Broken);
    EXPECT_THROW(Resampler(file.view(), FrameSize{0, 2}), common::Broken);
    Resampler r(file.view(), FrameSize{3, 3});
    Pixmap into = *Pixmap::create(2, 2);
    EXPECT_THROW(r.write(PixelRect{2, 2, 2, 2}, into.as_mut()), common::Broken);  // past the image
    EXPECT_THROW(r.write(PixelRect{0, 0, 1, 2}, into.as_mut()), common::Broken);  // another size
    EXPECT_NO_THROW(r.write(PixelRect{1, 1, 2, 2}, into.as_mut()));
}

}  // namespace

// resample against the rasteriser itself (draw_pixmap, bicubic, source
// blend, a pure scale): pixel for pixel, on both of its paths, over the
// filter's regimes (enlarging by up to 2 and beyond, shrinking, shrinking by
// more than 16, a scale that keeps the area of a pixel) and random sizes;
// and any part of a result equals that part of the whole.
#include "core/resample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/canvas.hpp"

namespace {

using namespace loomwright_core;

// Premultiplied pixels: every channel at most alpha, some fully opaque.
Pixmap noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Pixmap p = *Pixmap::create(w, h);
    for (std::uint32_t& word : p.words()) {
        const std::uint32_t a = rng() % 3 == 0 ? 255 : rng() & 0xff;
        word = pack(Rgba8{static_cast<std::uint8_t>(rng() % (a + 1)), static_cast<std::uint8_t>(rng() % (a + 1)),
                          static_cast<std::uint8_t>(rng() % (a + 1)), static_cast<std::uint8_t>(a)});
    }
    return p;
}

Pixmap by_rasteriser(const Pixmap& from, std::uint32_t w, std::uint32_t h) {
    Pixmap out = *Pixmap::create(w, h);
    draw_pixmap(out.as_mut(), 0, 0, from.view(), PixmapPaint{1.0f, BlendMode::Source, FilterQuality::Bicubic},
                Transform::scale(static_cast<float>(w) / static_cast<float>(from.width()),
                                 static_cast<float>(h) / static_cast<float>(from.height())));
    return out;
}

// The number of pixels that differ from the rasteriser's, on each path.
std::pair<std::size_t, std::size_t> differences(const Pixmap& from, std::uint32_t w, std::uint32_t h) {
    const Pixmap expected = by_rasteriser(from, w, h);
    const PixelRect whole{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    Pixmap fast = *Pixmap::create(w, h), portable = *Pixmap::create(w, h);
    resample(from.view(), w, h, whole, fast.as_mut());
    detail::resample_portable(from.view(), w, h, whole, portable.as_mut());
    std::pair<std::size_t, std::size_t> d{0, 0};
    for (std::size_t i = 0; i < expected.words().size(); ++i) {
        d.first += fast.words()[i] != expected.words()[i];
        d.second += portable.words()[i] != expected.words()[i];
    }
    return d;
}

TEST(Resample, EveryRegimeOfTheFilterGivesTheRasterisersPixels) {
    const struct {
        std::uint32_t w, h, to_w, to_h;
        const char* what;
    } cases[] = {
        {224, 114, 448, 228, "twice the size (host scale 2 at zoom 2 from the 2x art)"},
        {224, 114, 280, 143, "2.5 from 2"},
        {224, 114, 336, 171, "3 from 2"},
        {168, 86, 140, 72, "1.25 from 1.5"},
        {112, 57, 84, 43, "0.75 from 1"},
        {10, 9, 45, 41, "enlarged more than twice"},
        {400, 30, 20, 3, "shrunk by more than 16: a box"},
        {40, 10, 10, 40, "the area of a pixel kept: the nearest pixel"},
        {600, 60, 601, 60, "nearly the same size: the nearest pixel"},
        {50, 30, 50, 47, "one axis unchanged"},
        {1, 1, 5, 7, "one pixel"},
        {2, 2, 1, 4, "mixed"},
    };
    std::uint32_t seed = 1;
    for (const auto& c : cases) {
        const auto [fast, portable] = differences(noise(c.w, c.h, seed++), c.to_w, c.to_h);
        EXPECT_EQ(fast, 0u) << c.what;
        EXPECT_EQ(portable, 0u) << c.what;
    }
}

TEST(Resample, RandomSizesAndScalesGiveTheRasterisersPixels) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> log_scale(std::log(0.05), std::log(20.0));
    for (int n = 0; n < 300; ++n) {
        const std::uint32_t w = 1 + rng() % 60, h = 1 + rng() % 60;
        const double fx = std::exp(log_scale(rng)), fy = n % 3 == 0 ? fx : std::exp(log_scale(rng));
        const auto to_w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(w * fx)));
        const auto to_h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(h * fy)));
        const auto [fast, portable] = differences(noise(w, h, 100 + n), to_w, to_h);
        EXPECT_EQ(fast, 0u) << w << "x" << h << " to " << to_w << "x" << to_h;
        EXPECT_EQ(portable, 0u) << w << "x" << h << " to " << to_w << "x" << to_h;
    }
}

TEST(Resample, APartIsThatPartOfTheWhole) {
    const Pixmap from = noise(160, 90, 3);
    const struct {
        std::uint32_t w, h;
    } sizes[] = {{200, 113}, {120, 68}, {320, 180}, {161, 90}};
    std::mt19937 rng(11);
    for (const auto& s : sizes) {
        const Pixmap whole = by_rasteriser(from, s.w, s.h);
        for (int n = 0; n < 20; ++n) {
            const auto x = static_cast<std::int32_t>(rng() % s.w), y = static_cast<std::int32_t>(rng() % s.h);
            const PixelRect area{x, y, static_cast<std::int32_t>(1 + rng() % (s.w - x)),
                                 static_cast<std::int32_t>(1 + rng() % (s.h - y))};
            Pixmap part = *Pixmap::create(static_cast<std::uint32_t>(area.w), static_cast<std::uint32_t>(area.h));
            resample(from.view(), s.w, s.h, area, part.as_mut());
            std::size_t wrong = 0;
            for (std::uint32_t py = 0; py < part.height(); ++py)
                for (std::uint32_t px = 0; px < part.width(); ++px)
                    wrong += part.view().row(py)[px] != whole.view().row(py + y)[px + x];
            EXPECT_EQ(wrong, 0u) << s.w << "x" << s.h << " at " << x << ", " << y;
        }
    }
}

TEST(Resample, TheSameSizeIsACopyAndAnAreaOutsideIsBroken) {
    const Pixmap from = noise(8, 6, 5);
    Pixmap part = *Pixmap::create(3, 2);
    resample(from.view(), 8, 6, PixelRect{4, 3, 3, 2}, part.as_mut());
    EXPECT_EQ(part.pixel(0, 0), from.pixel(4, 3));
    EXPECT_EQ(part.pixel(2, 1), from.pixel(6, 4));
    EXPECT_THROW(resample(from.view(), 8, 6, PixelRect{6, 3, 3, 2}, part.as_mut()), common::Broken);
    EXPECT_THROW(resample(from.view(), 8, 6, PixelRect{0, 0, 2, 2}, part.as_mut()), common::Broken);
}

}  // namespace

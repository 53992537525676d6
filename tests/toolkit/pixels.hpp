#pragma once
// Pixel probes for the toolkit's drawing tests: a pixmap at a scale, filled
// with a known colour, and what a straight-alpha colour blended over an
// opaque pixel should give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/numeric.hpp"
#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"

namespace toolkit_test {

namespace core = loomwright_core;

// A colour no toolkit shape uses: whatever still holds it was not touched.
inline const core::Colour SENTINEL = core::Colour::rgba8(0x20, 0x60, 0x40);

struct Canvas {
    Canvas(float logical_w, float logical_h, float scale_)
        : pixmap(*core::Pixmap::create(common::round_to<std::uint32_t>(logical_w * scale_),
                                       common::round_to<std::uint32_t>(logical_h * scale_))),
          scale(scale_),
          transform(core::Transform::scale(scale_, scale_)) {
        pixmap.fill(SENTINEL);
    }

    core::PixmapMut mut() { return pixmap.as_mut(); }
    // The pixel under a logical point.
    core::Rgba8 at(float x, float y) const {
        return pixmap.pixel(common::saturating_cast<std::uint32_t>(x * scale),
                            common::saturating_cast<std::uint32_t>(y * scale));
    }
    core::Rgba8 px(std::int32_t x, std::int32_t y) const {
        return pixmap.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    }

    // The pixels outside `inside` that no longer hold the sentinel.
    int touched_outside(const core::PixelRect& inside) const {
        const core::Rgba8 s = as8(SENTINEL);
        int n = 0;
        for (std::uint32_t y = 0; y < pixmap.view().height; ++y) {
            for (std::uint32_t x = 0; x < pixmap.view().width; ++x) {
                const auto ix = static_cast<std::int32_t>(x), iy = static_cast<std::int32_t>(y);
                const bool in =
                    ix >= inside.x && ix < inside.x + inside.w && iy >= inside.y && iy < inside.y + inside.h;
                if (!in && !(pixmap.pixel(x, y) == s)) ++n;
            }
        }
        return n;
    }

    static core::Rgba8 as8(const core::Colour& c) {
        auto ch = [&](float v) { return static_cast<std::uint8_t>(common::round_to<int>(v * c.a * 255.0f)); };
        return core::Rgba8{ch(c.r), ch(c.g), ch(c.b),
                           static_cast<std::uint8_t>(common::round_to<int>(c.a * 255.0f))};
    }

    core::Pixmap pixmap;
    float scale;
    core::Transform transform;
};

// Straight-alpha `top` over the opaque pixel `under`.
inline core::Rgba8 over(const core::Colour& top, core::Rgba8 under) {
    auto ch = [&](float t, std::uint8_t u) {
        return static_cast<std::uint8_t>(common::round_to<int>(t * 255.0f * top.a + u * (1.0f - top.a)));
    };
    return core::Rgba8{ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), 255};
}
inline core::Rgba8 over(const core::Colour& top, const core::Colour& under) {
    return over(top, Canvas::as8(under));
}

inline std::string show(core::Rgba8 p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
           std::to_string(p.a) + ")";
}

// Every channel within `tolerance` (anti-aliasing and 8-bit rounding).
inline ::testing::AssertionResult near(core::Rgba8 got, core::Rgba8 want, int tolerance = 2) {
    const auto d = [](std::uint8_t a, std::uint8_t b) { return std::abs(int{a} - int{b}); };
    if (d(got.r, want.r) <= tolerance && d(got.g, want.g) <= tolerance && d(got.b, want.b) <= tolerance &&
        d(got.a, want.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel " << show(got) << ", expected " << show(want);
}

// Some channel differs from `base` by more than `by`: something was drawn there.
inline bool inked(core::Rgba8 p, core::Rgba8 base, int by = 24) {
    return std::abs(int{p.r} - int{base.r}) > by || std::abs(int{p.g} - int{base.g}) > by ||
           std::abs(int{p.b} - int{base.b}) > by;
}

}  // namespace toolkit_test

#pragma once
// Pixel probes for widget tests: a transparent sheet drawn at a pixel scale,
// the 8-bit form of an opaque colour, and comparisons with a tolerance for
// the rasteriser's rounding and anti-aliasing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <ostream>

#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "core/widget.hpp"

namespace loomwright_core {

inline std::ostream& operator<<(std::ostream& out, const Rgba8& p) {
    return out << "rgba(" << int{p.r} << ", " << int{p.g} << ", " << int{p.b} << ", " << int{p.a} << ")";
}

}  // namespace loomwright_core

namespace probe {

using namespace loomwright_core;

// The premultiplied pixel of a colour drawn at full coverage over nothing.
inline Rgba8 pixel_of(const Colour& c) {
    auto ch = [&c](float v) { return static_cast<std::uint8_t>(std::lround(v * c.a * 255.0f)); };
    return Rgba8{ch(c.r), ch(c.g), ch(c.b), static_cast<std::uint8_t>(std::lround(c.a * 255.0f))};
}

// Every channel within `tolerance` of the other's.
inline bool near(Rgba8 a, Rgba8 b, int tolerance = 1) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

inline bool near(Rgba8 a, const Colour& c, int tolerance = 1) { return near(a, pixel_of(c), tolerance); }

// A fresh drawing state at `value`.
inline ControlState at(float value) {
    ControlState s;
    s.value = value;
    return s;
}

// The point at `degrees` clockwise from straight up, `r` from (cx, cy).
inline Point polar(float cx, float cy, float r, float degrees) {
    const double t = degrees * std::numbers::pi / 180;
    return {static_cast<float>(cx + r * std::sin(t)), static_cast<float>(cy - r * std::cos(t))};
}

// A transparent pixmap of width × height logical units at `scale` pixels per unit.
struct Sheet {
    Pixmap pixels;
    Transform transform;

    Sheet(float width, float height, float scale = 1)
        : pixels(*Pixmap::create(static_cast<std::uint32_t>(std::lround(width * scale)),
                                 static_cast<std::uint32_t>(std::lround(height * scale)))),
          transform(Transform::scale(scale, scale)) {}

    Sheet& draw(Widget& widget, const Rect& rect, const ControlState& state = {}) {
        PixmapMut target = pixels.as_mut();
        widget.draw(target, rect, transform, state);
        return *this;
    }
    // The pixel under the logical point (x, y).
    Rgba8 at(float x, float y) const {
        const Point p = transform.apply({x, y});
        return pixels.pixel(static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y));
    }
    template <class Test>
    int count(Test&& test) const {
        int n = 0;
        for (std::uint32_t y = 0; y < pixels.height(); ++y) {
            for (std::uint32_t x = 0; x < pixels.width(); ++x) n += test(pixels.pixel(x, y)) ? 1 : 0;
        }
        return n;
    }
    bool untouched() const {
        return count([](Rgba8 p) { return p != Rgba8{}; }) == 0;
    }
    bool same_pixels(const Sheet& o) const {
        return std::equal(pixels.words().begin(), pixels.words().end(), o.pixels.words().begin(),
                          o.pixels.words().end());
    }
};

}  // namespace probe

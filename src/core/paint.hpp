#pragma once
// What widgets and overlays draw with: the pixmap views (core/pixmap.hpp),
// the affine transform from logical units to pixels, and colours with f32
// channels. The drawing operations are in core/canvas.hpp.
#include <cmath>
#include <cstdint>

#include "core/geom.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core {

// x' = sx·x + kx·y + tx, y' = ky·x + sy·y + ty.
struct Transform {
    float sx = 1;
    float ky = 0;
    float kx = 0;
    float sy = 1;
    float tx = 0;
    float ty = 0;

    static constexpr Transform identity() { return Transform{}; }
    static constexpr Transform translate(float tx, float ty) { return Transform{1, 0, 0, 1, tx, ty}; }
    static constexpr Transform scale(float sx, float sy) { return Transform{sx, 0, 0, sy, 0, 0}; }
    static constexpr Transform scale_translate(float s, float tx, float ty) {
        return Transform{s, 0, 0, s, tx, ty};
    }
    // A rotation by `degrees` about (cx, cy); positive angles turn clockwise
    // on screen (y grows downwards).
    static Transform rotate_about(float degrees, float cx, float cy);

    // a * b maps a point through b first and then through a, so
    // T * translate(x, y) * scale(s, s) scales first and ends in T's space.
    friend constexpr Transform operator*(const Transform& a, const Transform& b) {
        return Transform{a.sx * b.sx + a.kx * b.ky,        a.ky * b.sx + a.sy * b.ky,
                         a.sx * b.kx + a.kx * b.sy,        a.ky * b.kx + a.sy * b.sy,
                         a.sx * b.tx + a.kx * b.ty + a.tx, a.ky * b.tx + a.sy * b.ty + a.ty};
    }

    constexpr Point apply(Point p) const noexcept {
        return Point{sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty};
    }
    // Pixels per logical unit: the length of the transformed unit x vector.
    float pixel_scale() const noexcept { return std::sqrt(sx * sx + kx * kx); }

    friend constexpr bool operator==(const Transform&, const Transform&) = default;
};

// Not premultiplied; channels 0 to 1.
struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    // The f32 nearest to n / 255 for each channel.
    static constexpr Colour rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        return Colour{static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
                      static_cast<float>(b / 255.0), static_cast<float>(a / 255.0)};
    }
    friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

}  // namespace loomwright_core

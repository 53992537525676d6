#pragma once
// What widgets and overlays draw with: a mutable view of premultiplied RGBA
// pixels, the affine transform from logical units to those pixels, and
// colours with f32 channels.
#include <cmath>
#include <cstdint>

#include "core/geom.hpp"

namespace loomwright_core {

// A mutable view of premultiplied RGBA pixels, 4 bytes each, rows without gaps.
struct PixmapMut {
    std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const noexcept {
        return data + (std::size_t{y} * width + x) * 4;
    }
};

// x' = sx·x + kx·y + tx, y' = ky·x + sy·y + ty.
struct Transform {
    float sx = 1;
    float ky = 0;
    float kx = 0;
    float sy = 1;
    float tx = 0;
    float ty = 0;

    static constexpr Transform scale_translate(float s, float tx, float ty) {
        return Transform{s, 0, 0, s, tx, ty};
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
    static constexpr Colour rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                  std::uint8_t a = 255) {
        return Colour{static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
                      static_cast<float>(b / 255.0), static_cast<float>(a / 255.0)};
    }
    friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

}  // namespace loomwright_core

#pragma once
// Logical and pixel rectangles.
//
// Editor geometry lives in f32 logical units of the faceplate; pixels appear
// only when drawing, at the physical scale (zoom times the window's own
// scale). A logical rectangle becomes a pixel rectangle only through
// Rect::to_physical, so a control's damage, drawn area and hit area agree.
#include <cstdint>

namespace loomwright_core {

struct Point {
    float x = 0;
    float y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct PixelRect;

// A logical rectangle, half-open: the left and top edges are inside, the
// right and bottom edges outside.
struct Rect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    constexpr bool contains(float px, float py) const noexcept {
        return x <= px && px < x + w && y <= py && py < y + h;
    }
    constexpr bool contains(Point p) const noexcept { return contains(p.x, p.y); }

    // Every pixel that the rectangle touches at `scale` pixels per unit.
    PixelRect to_physical(float scale) const noexcept;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// A rectangle of whole pixels; every one made here has w >= 0 and h >= 0.
struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;

    constexpr bool empty() const noexcept { return w <= 0 || h <= 0; }
    // The intersection of the half-open extents is non-empty; touching edges do not meet.
    bool meets(const PixelRect& o) const noexcept;
    // The two meet and the intersection is all of `o`.
    bool contains(const PixelRect& o) const noexcept;
    // The part that both cover; (0, 0, 0, 0) when they do not meet.
    PixelRect intersection(const PixelRect& o) const noexcept;

    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The size of a frame in pixels.
struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend constexpr bool operator==(const FrameSize&, const FrameSize&) = default;
};

// A logical width and height at `scale` pixels per unit: each side
// multiplied in f32, rounded (halves away from zero, saturating) and at
// least 1. The editor's frame and every image drawn at a scale have this size.
FrameSize pixel_size(float width, float height, float scale) noexcept;

}  // namespace loomwright_core

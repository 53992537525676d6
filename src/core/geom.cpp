/*
 * Rounds logical rectangles and sizes to pixels and compares pixel rectangles. Rectangles round
 * outward edge by edge, while a frame size rounds each side to the nearest pixel, so the two can
 * differ for the same width. The comparisons work one axis at a time through a shared helper, and
 * meets is the gate that contains and intersection pass first.
 */
#include "core/geom.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace loomwright_core {

PixelRect Rect::to_physical(float scale) const noexcept {
    // Edges are rounded, not the width: x 1.5 and w 1 at scale 1 give edges 1 and 3, so a width of
    // 2.
    const float fx0 = std::floor(x * scale);
    const float fy0 = std::floor(y * scale);
    const float fx1 = std::ceil((x + w) * scale);
    const float fy1 = std::ceil((y + h) * scale);
    const auto x0 = common::saturating_cast<std::int32_t>(fx0);
    const auto y0 = common::saturating_cast<std::int32_t>(fy0);
    const auto x1 = common::saturating_cast<std::int32_t>(fx1);
    const auto y1 = common::saturating_cast<std::int32_t>(fy1);
    // Differences in 64 bits: saturated edges can lie the whole i32 range apart.
    const auto span = [](std::int32_t a, std::int32_t b) {
        const std::int64_t d = std::int64_t{b} - std::int64_t{a};
        // A negative width puts the right edge before the left one; the clamp turns that into 0.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, 0, INT32_MAX));
    };
    return PixelRect{x0, y0, span(x0, x1), span(y0, y1)};
}

FrameSize pixel_size(float width, float height, float scale) noexcept {
    const auto side = [scale](float logical) {
        return std::max(common::round_to<std::uint32_t>(logical * scale), std::uint32_t{1});
    };
    return FrameSize{side(width), side(height)};
}

namespace {

struct Span {
    std::int64_t lo, hi;
};

// The 64-bit sums cannot overflow for 32-bit inputs. Extents without a common pixel give lo >= hi.
Span overlap(std::int64_t a, std::int64_t aw, std::int64_t b, std::int64_t bw) {
    return Span{std::max(a, b), std::min(a + aw, b + bw)};
}

}  // namespace

bool PixelRect::meets(const PixelRect& o) const noexcept {
    const Span sx = overlap(x, w, o.x, o.w);
    const Span sy = overlap(y, h, o.y, o.h);
    return sx.lo < sx.hi && sy.lo < sy.hi;
}

bool PixelRect::contains(const PixelRect& o) const noexcept {
    // Without this test an empty rectangle would pass: x 5 and w 0 within 0 to 10 give the span 5
    // to 5, which equals its own edges.
    if (!meets(o)) return false;
    const Span sx = overlap(x, w, o.x, o.w);
    const Span sy = overlap(y, h, o.y, o.h);
    return sx.lo == o.x && sx.hi == std::int64_t{o.x} + o.w && sy.lo == o.y &&
           sy.hi == std::int64_t{o.y} + o.h;
}

PixelRect PixelRect::intersection(const PixelRect& o) const noexcept {
    if (!meets(o)) return PixelRect{};
    const Span sx = overlap(x, w, o.x, o.w);
    const Span sy = overlap(y, h, o.y, o.h);
    // Both spans lie inside this rectangle, so every number fits 32 bits.
    return PixelRect{static_cast<std::int32_t>(sx.lo), static_cast<std::int32_t>(sy.lo),
                     static_cast<std::int32_t>(sx.hi - sx.lo), static_cast<std::int32_t>(sy.hi - sy.lo)};
}

}  // namespace loomwright_core

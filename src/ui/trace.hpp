#pragma once
// A sampled curve drawn as an anti-aliased line of a given width, with an
// optional soft glow around it and an optional dash pattern on the line
// (the glow is never dashed). The renderer writes the pixels itself: per
// touched pixel one distance to the nearest segment, one square root and
// one look-up in a glow table made once per (glow, width, scale).
//
// The draw's loops run in the form chosen (common/form.hpp): the portable
// one takes four rows side by side (SSE2), the AVX2 one eight; both draw the
// same pixels, bit for bit.
//
// Used by the oscilloscope (ui/scope.hpp) and by the curve editor's live
// curve and spread curves. Editor thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/geom.hpp"
#include "core/pixmap.hpp"

namespace orvane_ui {

namespace core = loomwright_core;

// The soft light around a line: its core width and blur radius in logical
// units, the strength it is multiplied by and the most it may reach.
struct Glow {
    float width = 0;
    float blur = 0;
    float gain = 0;
    float ceiling = 0;
    friend bool operator==(const Glow&, const Glow&) = default;
};

// How a curve is drawn. Lengths are logical units; the renderer multiplies
// them by the scale it is given.
struct TraceStyle {
    std::optional<std::pair<float, float>> dash;  // on and off lengths
    std::optional<Glow> glow;
    float alpha = 1;  // opacity of the whole trace, 0..1
    float width = 1;  // line width
    std::array<std::uint8_t, 3> colour{};
};

// What a renderer keeps between draws for one (glow, width, scale).
struct Brush {
    std::optional<Glow> glow;
    float width = 0;
    float scale = 0;
    float core = 0;    // half the line's width, pixels
    float radius = 0;  // no pixel farther than this from the curve is touched, pixels
    // With a glow (all zero without one):
    std::int32_t blur = 0;       // R: the blur radius in whole pixels, at least 1
    float half_glow = 0;         // h: half the glow's core width, pixels
    std::size_t length = 0;      // L: entries of the unblurred profile
    std::size_t centre = 0;      // m = L / 2
    std::vector<float> profile;  // glow strength by distance from the centre, per 1/16 pixel
    std::vector<float> fade;     // the glow's fade at the curve's ends, per 1/16 pixel
    float fade_offset = 0;       // pixels
};

// Per column of a draw: the squared distance of each row to the nearest
// segment so far and, for dashes, where on which segment it lies.
struct Scratch {
    std::vector<float> best;
    std::vector<float> along;
    std::vector<std::int32_t> nearest;
};

// One segment of a draw's polyline, as the draw's loops take it.
struct TraceSegment {
    float x0, y0, dx, dy;
    float inv_len2;                // 1 / squared length, 0 for a point
    float x_lo, x_hi, y_lo, y_hi;  // the segment's extent widened by the radius
    float arc;                     // arc length at its start
    float len;
    std::int64_t row_lo, row_hi;  // the rows whose centres lie within y_lo..y_hi
};

class Trace {
public:
    // Draws the polyline through `points` (pixels, x increasing) into the
    // pixmap, inside `clip` (pixels) and the pixmap. Nothing is drawn for
    // fewer than two points, a point that is not finite, a clip outside the
    // pixmap, a scale that is not positive and finite or a style whose
    // lengths are not finite. The brush is made again when the glow, the
    // width or the scale differ from the last draw's.
    void draw(core::PixmapMut& pixmap, std::span<const core::Point> points, const TraceStyle& style,
              const core::PixelRect& clip, float scale);
    // As draw into a pixmap that starts at (0, 0) of the points' plane and
    // reaches past the clip, of which `pixmap` is the part from (ox, oy):
    // its pixels come out as they would there, bit for bit, and nothing
    // outside it is touched. A part of a picture drawn so equals the same
    // part of the picture drawn whole.
    void draw_part(core::PixmapMut& pixmap, std::int32_t ox, std::int32_t oy,
                   std::span<const core::Point> points, const TraceStyle& style, const core::PixelRect& clip,
                   float scale);

    // Makes the brush for a glow (or none), a line width and a scale.
    void make(const std::optional<Glow>& glow, float width, float scale);

    // The brush of the last draw or make; none before the first.
    const std::optional<Brush>& brush() const noexcept { return brush_; }

private:
    // The pass over the clip within extent x0..x1, y0..y1 (the plane's),
    // drawing the part within the window.
    void pass(core::PixmapMut& pixmap, std::int64_t ox, std::int64_t oy, std::span<const core::Point> points,
              const TraceStyle& style, const core::PixelRect& clip, float scale, std::int64_t width,
              std::int64_t height);

    std::optional<Brush> brush_;
    std::vector<float> table_;  // the brush's profile and one 0 past its end; empty without a glow
    std::vector<TraceSegment> segments_;
    Scratch scratch_;
    // Scratch of make: prefix sums and the blurred list.
    std::vector<double> sums_;
    std::vector<float> blurred_;
};

}  // namespace orvane_ui

#pragma once
// The curve editor's geometry, shared by its binding and its widget: where a
// curve's segments begin, where its handles sit in the plot, the curve
// between A and B, the size of a walk halo, what lies under the pointer and
// the status line that describes it.
//
// Everything here is stateless and works on an oscillator block the caller
// has built from the model's values and passed through closed_view.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/canvas.hpp"
#include "core/geom.hpp"
#include "engine/patch.hpp"
#include "instrument/ctx.hpp"

namespace quorlander::editor {

namespace core = loomwright_core;
namespace engine = quorlander_engine;

// A segment weight as the editor counts it: negative and NaN give 0.
float usable_weight(float w) noexcept;

// The number of interior points the editor shows: Points, at most 6.
std::size_t interior(std::uint64_t points) noexcept;

// The block as the editor shows and edits it: with Closed on, both curves'
// End height and End height walk follow the Start.
engine::OscPatch closed_view(const engine::OscPatch& osc);

// Both oscillator blocks of the model's 238 values, each through
// closed_view; another number of values is a broken invariant.
std::array<engine::OscPatch, 2> closed_blocks(std::span<const float> values);

// The plot inside the editor control's rect.
core::Rect plot_of(const core::Rect& control) noexcept;

// The start of each segment 0..n as a fraction of the period, then 1.
std::vector<float> bounds(const engine::Curve& curve, std::uint64_t points);

// The handles as (position, height): Start, the interior points, End.
std::vector<std::pair<float, float>> handles(const engine::Curve& curve, std::uint64_t points);

// The curve at morph position x between a and b (x is not clamped).
engine::Curve morphed(const engine::Curve& a, const engine::Curve& b, float x);

// factor times the width of the segment that ends at handle i (0 for the
// Start and End handles).
float x_scale(const engine::OscPatch& osc, bool is_b, std::size_t i, float factor);

struct Halo {
    float half_w = 8.0f;
    float half_h = 8.0f;
    float seg_walk = 0.0f;    // the walk of the segment that ends at the handle
    float point_walk = 0.0f;  // the handle's height walk
};

// The walk halo of handle i: at least 8 units each side of the handle.
Halo halo(const core::Rect& plot, const engine::OscPatch& osc, bool is_b, std::size_t i);

// What lies under the pointer at (x, y): a handle, a halo, a segment or nothing.
std::optional<Target> target_at(const core::Rect& plot, const engine::OscPatch& osc, bool is_b, float x,
                                float y);

// The status line of a target on the edited curve.
std::string say(const Target& target, bool is_b, const engine::OscPatch& osc,
                std::optional<std::uint8_t> selected);

// Strokes the open path through the samples across the plot: sample i at
// x = plot.x + i / max(divisor, 1) * plot.w and at its value (clamped to
// -1.2..1.2; one that is not finite counts as 0), `width` logical units
// wide, butt caps, miter joins, anti-aliased. Fewer than two samples draw
// nothing.
void polyline(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform,
              const core::Rect& plot, std::span<const float> samples, std::size_t divisor, float width);

}  // namespace quorlander::editor

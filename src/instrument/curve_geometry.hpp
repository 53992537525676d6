#pragma once
// The curve editor's geometry, shared by its binding and its widget: where a
// curve's segments begin, where its handles sit in the plot, the curve
// between A and B, the size of a walk halo, what lies under the pointer and
// the status line that describes it.
//
// Everything here is stateless and works on an oscillator block the caller
// has built from the model's values and passed through closed_view.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/geom.hpp"
#include "engine/patch.hpp"
#include "instrument/ctx.hpp"

namespace quorlander::editor {

namespace core = loomwright_core;
namespace engine = quorlander_engine;

// The number of interior points the editor shows: Points, at most 6.
std::size_t interior(std::uint64_t points) noexcept;

// The block as the editor shows and edits it: with Closed on, both curves'
// End height and End height walk follow the Start.
engine::OscPatch closed_view(const engine::OscPatch& osc);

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
std::optional<Target> target_at(const core::Rect& plot, const engine::OscPatch& osc, bool is_b, float x, float y);

// The status line of a target on the edited curve.
std::string say(const Target& target, bool is_b, const engine::OscPatch& osc, std::optional<std::uint8_t> selected);

}  // namespace quorlander::editor

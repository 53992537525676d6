/*
 * Turns an oscillator block into plot geometry and resolves a pointer position back into a handle,
 * halo or segment. Weights become segment boundaries, boundaries and heights become handles, and
 * the hit test, the walk halos and the status text all start from the same interior count, so they
 * agree on n interior points, n + 1 segments and n + 2 handles. Handles are numbered 0 for the
 * Start, 1 to n, then n + 1 for the End. Blocks go through closed_view first, because no later
 * step looks at the closed flag.
 */
#include "instrument/curve/curve_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/numeric.hpp"
#include "instrument/params.hpp"

namespace quorlander::editor {

namespace {

// The End keeps this slot whatever the point count. With two points it is handle 3, but its height
// and walk are still read from index 7.
constexpr std::size_t END_SLOT = 7;
constexpr float POINT_REACH = 5.0f;  // square distance that grabs a handle
constexpr float HALO_SLACK = 3.0f;
// Also keeps the halo sizes, which target_at divides by, above zero.
constexpr float HALO_MIN = 8.0f;

constexpr float UNBOUNDED = std::numeric_limits<float>::infinity();

const engine::Curve& edited(const engine::OscPatch& osc, bool is_b) {
    return osc.curve(is_b ? engine::CurveSlot::B : engine::CurveSlot::A);
}

const engine::WalkDepths& edited_walk(const engine::OscPatch& osc, bool is_b) {
    return osc.walk(is_b ? engine::CurveSlot::B : engine::CurveSlot::A);
}

// The height and walk slot of handle i.
std::size_t slot_of(std::size_t i, std::size_t n) noexcept { return i <= n ? i : END_SLOT; }

// The segment width that ends at handle i: 0 for the Start and End handles.
float width_before(const std::vector<float>& b, std::size_t i, std::size_t n) noexcept {
    return i >= 1 && i <= n ? b[i] - b[i - 1] : 0.0f;
}

// max(8, v), with NaN giving 8.
float at_least_min(float v) noexcept { return common::clamp_nan_lo(v, HALO_MIN, UNBOUNDED); }

// snprintf returns the length the full text needs, which can exceed the buffer, so the length is
// capped at 159 and a long text is cut.
std::string printf_text(const char* pattern, auto... args) {
    char buf[160];
    const int len = std::snprintf(buf, sizeof buf, pattern, args...);
    if (len < 0) throw common::Broken("a status text did not format");
    return std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(len), sizeof buf - 1));
}

std::string handle_name(std::size_t i, std::size_t n) {
    if (i == 0) return "start";
    if (i > n) return "end";
    return "point " + std::to_string(i);
}

}  // namespace

// With no negative terms the running sum in bounds cannot fall, which keeps the boundaries in
// order.
float usable_weight(float w) noexcept { return common::clamp_nan_lo(w, 0.0f, UNBOUNDED); }

std::size_t interior(std::uint64_t points) noexcept {
    return static_cast<std::size_t>(std::min<std::uint64_t>(points, 6));
}

// Works on a copy, so the caller's block keeps its own End values. Curve and walk are paired by
// the same index.
engine::OscPatch closed_view(const engine::OscPatch& osc) {
    engine::OscPatch out = osc;
    if (!osc.closed) return out;
    for (std::size_t c = 0; c < out.curves.size(); ++c) {
        out.curves[c].heights[END_SLOT] = out.curves[c].heights[0];
        out.walks[c].y[END_SLOT] = out.walks[c].y[0];
    }
    return out;
}

std::array<engine::OscPatch, 2> closed_blocks(std::span<const float> values) {
    // The fixed-extent span below requires exactly this many values, so the check has to come
    // first.
    if (values.size() != engine::PARAM_COUNT)
        throw common::Broken("the model does not hold the instrument's values");
    const auto patch =
        engine::Patch::from_values(std::span<const float, engine::PARAM_COUNT>(values.data(), values.size()));
    return {closed_view(patch.osc[0]), closed_view(patch.osc[1])};
}

// The 54 units taken off the height are 42 above the plot and 12 below it.
core::Rect plot_of(const core::Rect& control) noexcept {
    return {control.x + 14.0f, control.y + 42.0f, control.w - 28.0f, control.h - 54.0f};
}

std::vector<float> bounds(const engine::Curve& curve, std::uint64_t points) {
    const std::size_t n = interior(points);
    float sum = 0.0f;
    for (std::size_t k = 0; k <= n; ++k) sum += usable_weight(curve.weights[k]);
    std::vector<float> out;
    out.reserve(n + 2);
    float run = 0.0f;
    for (std::size_t i = 0; i <= n; ++i) {
        // Pushed before the weight is added, so entry i is where segment i starts. Weights 1, 2, 1
        // give 0, 0.25, 0.75; if all are 0, the segments share the width equally.
        out.push_back(sum > 0.0f ? run / sum : static_cast<float>(i) / static_cast<float>(n + 1));
        run += usable_weight(curve.weights[i]);
    }
    // Written as exactly 1, so rounding in the running sum cannot move the End.
    out.push_back(1.0f);
    return out;
}

std::vector<std::pair<float, float>> handles(const engine::Curve& curve, std::uint64_t points) {
    const std::size_t n = interior(points);
    const auto b = bounds(curve, points);
    std::vector<std::pair<float, float>> out;
    out.reserve(n + 2);
    for (std::size_t i = 0; i <= n; ++i) out.emplace_back(b[i], curve.heights[i]);
    out.emplace_back(1.0f, curve.heights[END_SLOT]);
    return out;
}

engine::Curve morphed(const engine::Curve& a, const engine::Curve& b, float x) {
    // Starting from a copy of a means that whatever is not blended below, such as the segment
    // shapes, stays a's.
    engine::Curve out = a;
    for (std::size_t k = 0; k < out.weights.size(); ++k)
        out.weights[k] = usable_weight(a.weights[k]) * (1.0f - x) + usable_weight(b.weights[k]) * x;
    for (std::size_t k = 0; k < out.heights.size(); ++k)
        out.heights[k] = a.heights[k] * (1.0f - x) + b.heights[k] * x;
    return out;
}

float x_scale(const engine::OscPatch& osc, bool is_b, std::size_t i, float factor) {
    const std::size_t n = interior(osc.points);
    // Besides giving the fixed handles 0, this keeps b[i - 1] in range.
    if (i < 1 || i > n) return 0.0f;
    const auto b = bounds(edited(osc, is_b), osc.points);
    return factor * (b[i] - b[i - 1]);
}

Halo halo(const core::Rect& plot, const engine::OscPatch& osc, bool is_b, std::size_t i) {
    const std::size_t n = interior(osc.points);
    const auto& walk = edited_walk(osc, is_b);
    const auto b = bounds(edited(osc, is_b), osc.points);
    Halo h;
    // Segment i - 1 ends at handle i, hence the shifted index.
    h.seg_walk = i >= 1 && i <= n ? walk.seg[i - 1] : 0.0f;
    h.point_walk = walk.y[slot_of(i, n)];
    h.half_w = at_least_min(width_before(b, i, n) * plot.w * h.seg_walk);
    // Heights from -1 to 1 span the plot, so one unit of height is half of it. A walk of 0.1 in a
    // plot 146 high gives 7.3, which is raised to 8.
    h.half_h = at_least_min(0.5f * plot.h * h.point_walk);
    return h;
}

// Tries handles, then halos, then segments. The order matters: each handle lies inside its own
// halo, and the halos lie over the segments.
std::optional<Target> target_at(const core::Rect& plot, const engine::OscPatch& osc, bool is_b, float x,
                                float y) {
    const std::size_t n = interior(osc.points);
    const auto hs = handles(edited(osc, is_b), osc.points);
    std::vector<core::Point> at;
    at.reserve(hs.size());
    for (const auto& [u, v] : hs) at.push_back({plot.x + u * plot.w, plot.y + (1.0f - v) * 0.5f * plot.h});

    // The nearest handle, by the larger of the two offsets.
    std::optional<std::size_t> nearest;
    float best = 0.0f;
    for (std::size_t i = 0; i < at.size(); ++i) {
        const float d = std::max(std::fabs(x - at[i].x), std::fabs(y - at[i].y));
        // The strict comparison leaves the lower index in front when handles coincide.
        if (!nearest || d < best) {
            nearest = i;
            best = d;
        }
    }
    if (nearest && best <= POINT_REACH) return Target::point(static_cast<std::uint8_t>(*nearest));

    // The halo whose edge the pointer lies closest inside.
    std::optional<Target> walk;
    float score = 0.0f;
    for (std::size_t i = 0; i < at.size(); ++i) {
        const Halo h = halo(plot, osc, is_b, i);
        const float dx = x - at[i].x;
        const float dy = y - at[i].y;
        // Negated so that a NaN offset skips the halo.
        if (!(std::fabs(dx) <= h.half_w + HALO_SLACK && std::fabs(dy) <= h.half_h + HALO_SLACK)) continue;
        const float j = std::fabs(dx) / h.half_w;
        const float k = std::fabs(dy) / h.half_h;
        // The Start and End move only vertically. An interior handle takes the axis with the
        // larger ratio, or both when each passes half: in an 8 by 8 halo, offsets 6 and 2 give
        // horizontal, 6 and 5 give both.
        bool horizontal = false;
        bool vertical = true;
        if (i >= 1 && i <= n) {
            horizontal = j >= k;
            vertical = !horizontal;
            if (j > 0.5f && k > 0.5f) horizontal = vertical = true;
        }
        // Overlapping halos compete by distance relative to their own size: 20 units into a half
        // width of 80 (0.25) beats 4 into one of 8 (0.5). The slack lets this ratio exceed 1.
        const float s = std::max(j, k);
        if (!walk || s < score) {
            walk = Target::walk(static_cast<std::uint8_t>(i), horizontal, vertical,
                                (dy >= 0.0f) != (dx >= 0.0f));
            score = s;
        }
    }
    if (walk) return walk;

    const float e = (x - plot.x) / plot.w;
    // Only x is tested, so a pointer above or below the plot still finds the segment of its
    // column. NaN gives nothing.
    if (!(e >= 0.0f && e < 1.0f)) return std::nullopt;
    const auto b = bounds(edited(osc, is_b), osc.points);
    std::size_t k = 0;
    // The last start at or before e wins, so a segment of zero width gives way to its successor:
    // with starts 0, 0.25, 0.25, e = 0.25 picks segment 2.
    for (std::size_t s = 0; s <= n; ++s)
        if (b[s] <= e) k = s;
    return Target::segment(static_cast<std::uint8_t>(k));
}

std::string say(const Target& target, bool is_b, const engine::OscPatch& osc,
                std::optional<std::uint8_t> selected) {
    const std::size_t n = interior(osc.points);
    const char* name = is_b ? "B" : "A";
    const auto& curve = edited(osc, is_b);
    const auto& walk = edited_walk(osc, is_b);
    const std::size_t i = target.index;
    switch (target.kind) {
        case Target::Kind::Point: {
            const float u = i <= n ? bounds(curve, osc.points)[i] : 1.0f;
            // Adding 0 turns a negative zero into +0.00.
            const double v = static_cast<double>(curve.heights[slot_of(i, n)]) + 0.0;
            return printf_text("%s %s   x %.3f   y %+.2f", name, handle_name(i, n).c_str(),
                               static_cast<double>(u), v);
        }
        case Target::Kind::Walk:
            if (i >= 1 && i <= n)
                return printf_text("%s %s walks   weight %.2f   y %.3f", name, handle_name(i, n).c_str(),
                                   static_cast<double>(walk.seg[i - 1]), static_cast<double>(walk.y[i]));
            return printf_text("%s %s walk   y %.3f", name, handle_name(i, n).c_str(),
                               static_cast<double>(walk.y[slot_of(i, n)]));
        case Target::Kind::Segment: {
            const std::size_t k = std::min<std::size_t>(i, curve.shapes.size() - 1);
            const auto code = static_cast<std::size_t>(curve.shapes[k]);
            const auto& shapes = param_table::SEGMENT_SHAPES;
            // A shape code past the table shows the last name instead of reading outside it.
            const std::string_view shape = shapes[std::min(code, shapes.size() - 1)];
            // The precision bounds the name because a string_view need not end in a null. An empty
            // selection never equals the index, so the text then reads "to select".
            return printf_text("%s segment %zu   %.*s   weight %.2f   click %s", name, k + 1,
                               static_cast<int>(shape.size()), shape.data(),
                               static_cast<double>(curve.weights[k]),
                               selected == target.index ? "for the next shape" : "to select");
        }
    }
    throw common::Broken("a curve editor target of no known kind");
}

void polyline(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform,
              const core::Rect& plot, std::span<const float> samples, std::size_t divisor, float width) {
    if (samples.size() < 2) return;
    // The divisor is separate from the sample count: 257 samples with divisor 256 put the last one
    // exactly on the right edge.
    const float n = static_cast<float>(std::max<std::size_t>(divisor, 1));
    core::PathBuilder b;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Finiteness is tested first because clamp would let NaN through. Infinity therefore lands
        // on the centre line, not at 1.2, and values beyond 1 run slightly outside the plot.
        const float v = std::clamp(std::isfinite(samples[i]) ? samples[i] : 0.0f, -1.2f, 1.2f);
        const float x = plot.x + static_cast<float>(i) / n * plot.w;
        const float y = plot.y + (1 - v) * 0.5f * plot.h;
        if (i == 0)
            b.move_to(x, y);
        else
            b.line_to(x, y);
    }
    const auto path = b.finish();
    if (!path) return;
    core::Stroke stroke;
    stroke.width = width;
    core::stroke_path(pixmap, *path, core::Paint::solid(colour), stroke, transform);
}

}  // namespace quorlander::editor

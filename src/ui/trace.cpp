#include "ui/trace.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/form.hpp"
#include "common/numeric.hpp"
#include "ui/trace_forms.hpp"

namespace orvane_ui {

namespace {

// A profile longer than this belongs to a glow no display asks for.
constexpr std::size_t MAX_TABLE = std::size_t{1} << 20;

bool finite(float v) noexcept { return std::isfinite(v); }

bool finite_glow(const std::optional<Glow>& g) noexcept {
    return !g || (finite(g->width) && finite(g->blur) && finite(g->gain) && finite(g->ceiling));
}

// A moving average over 2u + 1 entries centred on each, entries beyond the
// list counting as 0, applied three times.
void blur3(std::vector<float>& v, std::size_t u, std::vector<double>& sums, std::vector<float>& out) {
    const std::size_t n = v.size();
    const double window = static_cast<double>(2 * u + 1);
    sums.assign(n + 1, 0.0);
    out.resize(n);
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + static_cast<double>(v[i]);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t lo = i > u ? i - u : 0;
            const std::size_t hi = std::min(n, i + u + 1);
            out[i] = static_cast<float>((sums[hi] - sums[lo]) / window);
        }
        v.swap(out);
    }
}

// The pass in the portable form, four rows at a time.
template <bool Dashed>
void columns4(core::PixmapMut& pixmap, const Brush& b, std::span<const TraceSegment> segments,
              const Pass& pass, std::span<const float> table, Scratch& scratch) {
    columns<4, Dashed>(pixmap, b, segments, pass, table, scratch);
}

}  // namespace

void Trace::make(const std::optional<Glow>& glow, float width, float scale) {
    Brush b;
    b.glow = glow;
    b.width = width;
    b.scale = scale;
    b.core = width * scale * 0.5f;
    if (!glow) {
        b.radius = b.core + 1;
        table_.clear();
        brush_ = std::move(b);
        return;
    }
    b.blur = std::max(common::round_to<std::int32_t>(glow->blur * scale), 1);
    b.half_glow = glow->width * scale * 0.5f;
    const auto r = static_cast<float>(b.blur);
    const auto u = static_cast<std::size_t>(b.blur) * static_cast<std::size_t>(STEPS);
    b.length = 1 + common::saturating_cast<std::size_t>((3 * r + b.half_glow + 2) * 2 * STEPS);
    if (b.length > MAX_TABLE) throw common::Broken("a trace glow too wide to draw");
    b.centre = b.length / 2;

    // The glow: a box as wide as its core with soft edges, blurred.
    std::vector<float> p(b.length);
    for (std::size_t i = 0; i < b.length; ++i) {
        const float off = std::fabs(static_cast<float>(i) - static_cast<float>(b.centre)) / STEPS;
        p[i] = clamp01(b.half_glow + 0.5f - off);
    }
    blur3(p, u, sums_, blurred_);

    // The fade at the ends: a step from 0 to 1 at 3u, blurred, kept up to 6u.
    std::vector<float> f(9 * u + 1, 1.0f);
    std::fill(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(3 * u), 0.0f);
    blur3(f, u, sums_, blurred_);
    f.resize(6 * u + 1);
    b.fade = std::move(f);
    b.fade_offset = static_cast<float>(3 * u) / STEPS;

    b.profile.reserve(b.length - b.centre);
    for (std::size_t k = b.centre; k < b.length; ++k)
        b.profile.push_back(std::min(p[k] * glow->gain, glow->ceiling));
    while (!b.profile.empty() && b.profile.back() * 255 < 0.5f) b.profile.pop_back();
    const float reach = b.profile.empty() ? 0.0f : static_cast<float>(b.profile.size() - 1) / STEPS;
    b.radius = std::max(b.core + 1, reach);
    // The profile as the draw looks it up: one 0 past its end stands for
    // every distance beyond it.
    table_.assign(b.profile.begin(), b.profile.end());
    table_.push_back(0.0f);
    brush_ = std::move(b);
}

void Trace::draw(core::PixmapMut& pixmap, std::span<const core::Point> points, const TraceStyle& style,
                 const core::PixelRect& clip, float scale) {
    pass(pixmap, 0, 0, points, style, clip, scale, pixmap.width, pixmap.height);
}

void Trace::draw_part(core::PixmapMut& pixmap, std::int32_t ox, std::int32_t oy,
                      std::span<const core::Point> points, const TraceStyle& style,
                      const core::PixelRect& clip, float scale) {
    // The whole picture's pixmap reaches past the clip on the right and below.
    const std::int64_t far = std::numeric_limits<std::int32_t>::max();
    pass(pixmap, ox, oy, points, style, clip, scale, far, far);
}

void Trace::pass(core::PixmapMut& pixmap, std::int64_t ox, std::int64_t oy,
                 std::span<const core::Point> points, const TraceStyle& style, const core::PixelRect& clip,
                 float scale, std::int64_t width, std::int64_t height) {
    if (!(finite(scale) && scale > 0) || !finite(style.width) || !finite(style.alpha) ||
        !finite_glow(style.glow))
        return;
    if (style.dash && !(finite(style.dash->first) && finite(style.dash->second))) return;
    if (!brush_ || !(brush_->glow == style.glow && brush_->width == style.width && brush_->scale == scale))
        make(style.glow, style.width, scale);
    const Brush& b = *brush_;

    const std::int64_t cx0 = std::max<std::int64_t>(clip.x, 0);
    const std::int64_t cy0 = std::max<std::int64_t>(clip.y, 0);
    const std::int64_t cx1 = std::min<std::int64_t>(std::int64_t{clip.x} + clip.w, width);
    const std::int64_t cy1 = std::min<std::int64_t>(std::int64_t{clip.y} + clip.h, height);
    if (cx0 >= cx1 || cy0 >= cy1 || points.size() < 2) return;
    // The window: the clip's part on the pixmap.
    const std::int64_t wx0 = std::max(cx0, ox), wy0 = std::max(cy0, oy);
    const std::int64_t wx1 = std::min(cx1, ox + pixmap.width), wy1 = std::min(cy1, oy + pixmap.height);
    if (wx0 >= wx1 || wy0 >= wy1) return;

    const float r = b.radius;
    for (const core::Point& p : points)
        if (!(finite(p.x) && finite(p.y))) return;
    // The segments that cannot reach a column of the window, before the
    // first that can and after the last, are left out: the pass would step
    // over them in every column. (Only their lengths count, for the dash.)
    const float period = style.dash ? (style.dash->first + style.dash->second) * scale : 0.0f;
    const bool dashed = style.dash && period > 0;
    // The centres of the window's first and last columns, as the pass takes them.
    const float left = static_cast<float>(wx0) + 0.5f;
    const float right = static_cast<float>(wx1 - 1) + 0.5f;
    std::size_t begin = 0;
    std::size_t end = points.size() - 1;
    float arc = 0;
    for (; begin < end; ++begin) {
        const core::Point p = points[begin];
        const core::Point q = points[begin + 1];
        if (!(std::max(p.x, q.x) + r < left)) break;
        if (dashed) {
            const float dx = q.x - p.x;
            const float dy = q.y - p.y;
            arc += std::sqrt(dx * dx + dy * dy);
        }
    }
    while (end > begin && std::min(points[end - 1].x, points[end].x) - r > right) --end;
    segments_.clear();
    for (std::size_t k = begin; k < end; ++k) {
        const core::Point p = points[k];
        const core::Point q = points[k + 1];
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        const float len2 = dx * dx + dy * dy;
        const float len = std::sqrt(len2);
        const float y_lo = std::min(p.y, q.y) - r;
        const float y_hi = std::max(p.y, q.y) + r;
        segments_.push_back(TraceSegment{p.x, p.y, dx, dy, len2 > 0 ? 1 / len2 : 0.0f, std::min(p.x, q.x) - r,
                                         std::max(p.x, q.x) + r, y_lo, y_hi, arc, len, rows_from(y_lo),
                                         rows_to(y_hi)});
        arc += len;
    }

    const Channels target{static_cast<float>(style.colour[0]), static_cast<float>(style.colour[1]),
                          static_cast<float>(style.colour[2]), 255.0f};

    const Pass run{cx0,
                   cy0,
                   cx1,
                   cy1,
                   wx0,
                   wy0,
                   wx1,
                   wy1,
                   ox,
                   oy,
                   points.front().x,
                   points.back().x,
                   clamp01(style.alpha),
                   target,
                   style.dash ? style.dash->first * scale : 0.0f,
                   period};
    if (common::avx2_form())
        trace_forms::columns_avx2(pixmap, b, segments_, run, table_, scratch_, dashed);
    else if (dashed)
        columns4<true>(pixmap, b, segments_, run, table_, scratch_);
    else
        columns4<false>(pixmap, b, segments_, run, table_, scratch_);
}

}  // namespace orvane_ui

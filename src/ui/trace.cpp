#include "ui/trace.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/numeric.hpp"

namespace orvane_ui {

namespace {

// Entries per pixel in the glow and fade tables.
constexpr float STEPS = 16;
// Rows measured together: one vector register.
constexpr std::size_t LANES = 4;
// A profile longer than this belongs to a glow no display asks for.
constexpr std::size_t MAX_TABLE = std::size_t{1} << 20;

bool finite(float v) noexcept { return std::isfinite(v); }

bool finite_glow(const std::optional<Glow>& g) noexcept {
    return !g || (finite(g->width) && finite(g->blur) && finite(g->gain) && finite(g->ceiling));
}

float clamp01(float v) noexcept { return common::clamp_nan_lo(v, 0.0f, 1.0f); }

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

// Rows side by side (GCC and Clang vector extensions: each lane computes
// exactly what the scalar expression would).
using Lanes = float __attribute__((vector_size(4 * LANES)));
using Indices = std::int32_t __attribute__((vector_size(4 * LANES)));
using Mask = Indices;
constexpr Lanes ROW_STEPS{0, 1, 2, 3};
constexpr Lanes ZERO{};
constexpr Lanes ONE = ZERO + 1.0f;
constexpr Lanes INFINITE = ZERO + std::numeric_limits<float>::infinity();

// The target colour's four channels, in the order r, g, b, a.
using Channels = std::array<float, 4>;

// One channel of four pixels towards its target: first by the glow's share
// `wash`, then by the line's share `line`, rounded to a byte, halves up.
// For premultiplied pixels (alpha going towards 255) this is source-over of
// the opaque target at those coverages.
[[gnu::always_inline]] inline Indices channel(Indices bytes, float target, const Lanes& wash, const Lanes& line) noexcept {
    const Lanes p = __builtin_convertvector(bytes, Lanes);
    const Lanes p1 = p + (target - p) * wash;
    Lanes p2 = p1 + (target - p1) * line;
    p2 = p2 < ZERO ? ZERO : p2;
    p2 = p2 > ZERO + 255.0f ? ZERO + 255.0f : p2;
    // Within 0..255 truncation and a half-up step are the rounding of round_to.
    const Indices whole = __builtin_convertvector(p2, Indices);
    return whole - ((p2 - __builtin_convertvector(whole, Lanes)) >= 0.5f);
}

// The pixels of up to four rows towards the target, channel by channel.
[[gnu::always_inline]] inline void blend4(std::array<core::Rgba8, LANES>& px, const Channels& target, const Lanes& wash,
                   const Lanes& line) noexcept {
    Indices r{}, g{}, b{}, a{};
    for (std::size_t k = 0; k < LANES; ++k) {
        r[k] = px[k].r;
        g[k] = px[k].g;
        b[k] = px[k].b;
        a[k] = px[k].a;
    }
    r = channel(r, target[0], wash, line);
    g = channel(g, target[1], wash, line);
    b = channel(b, target[2], wash, line);
    a = channel(a, target[3], wash, line);
    for (std::size_t k = 0; k < LANES; ++k)
        px[k] = core::Rgba8{static_cast<std::uint8_t>(r[k]), static_cast<std::uint8_t>(g[k]),
                            static_cast<std::uint8_t>(b[k]), static_cast<std::uint8_t>(a[k])};
}

// What one draw's pass over the columns needs besides the brush.
struct Pass {
    std::int64_t x0, y0, x1, y1;  // the clip, inside the pixmap
    float x_first, x_last;        // the curve's ends
    float alpha;
    Channels target;
    float on, period;  // the dash, in pixels
};

// Every column within reach of the curve: per column the segments within
// the radius, the rows they can reach, four rows at a time the nearest
// segment of each, then each pixel within reach blended.
template <bool Dashed, class Segments, class Fade>
void columns(core::PixmapMut& pixmap, const Brush& b, const Segments& segments, const Pass& pass, const Fade& fade) {
    const float r2 = b.radius * b.radius;
    std::size_t first = 0;
    std::size_t last = 0;
    const std::size_t count = segments.size();
    for (std::int64_t x = pass.x0; x < pass.x1; ++x) {
        const float xc = static_cast<float>(x) + 0.5f;
        while (first < count && segments[first].x_hi < xc) ++first;
        if (last < first) last = first;
        while (last < count && segments[last].x_lo <= xc) ++last;
        if (first >= last) continue;

        const float z = fade(xc - pass.x_first) * fade(pass.x_last - xc);
        const float e = clamp01(xc - pass.x_first + 0.5f) * clamp01(pass.x_last - xc + 0.5f);
        float lo = std::numeric_limits<float>::infinity();
        float hi = -std::numeric_limits<float>::infinity();
        for (std::size_t s = first; s < last; ++s) {
            lo = std::min(lo, segments[s].y_lo);
            hi = std::max(hi, segments[s].y_hi);
        }
        const std::int64_t row0 = std::max(pass.y0, common::saturating_cast<std::int64_t>(std::floor(lo)));
        const std::int64_t row1 = std::min(pass.y1, common::saturating_cast<std::int64_t>(std::ceil(hi)));
        std::uint32_t* column = pixmap.data + x;
        for (std::int64_t y0 = row0; y0 < row1; y0 += static_cast<std::int64_t>(LANES)) {
            const auto rows = static_cast<std::size_t>(std::min<std::int64_t>(LANES, row1 - y0));
            const float top = static_cast<float>(y0) + 0.5f;
            const float bottom = top + static_cast<float>(rows - 1);
            const Lanes yc = top + ROW_STEPS;
            Lanes best = INFINITE;
            [[maybe_unused]] Lanes along = ZERO;
            [[maybe_unused]] Indices nearest = {};
            for (std::size_t s = first; s < last; ++s) {
                const auto& g = segments[s];
                if (g.y_hi < top || g.y_lo > bottom) continue;
                const float px = xc - g.x0;
                const Lanes py = yc - g.y0;
                Lanes t = (px * g.dx + py * g.dy) * g.inv_len2;
                t = t < ZERO ? ZERO : t;
                t = t > ONE ? ONE : t;
                const Lanes ex = px - t * g.dx;
                const Lanes ey = py - t * g.dy;
                const Lanes d2 = ex * ex + ey * ey;
                if constexpr (Dashed) {
                    const Mask closer = d2 < best;
                    along = closer ? t : along;
                    nearest = closer ? Indices{} + static_cast<std::int32_t>(s) : nearest;
                }
                best = d2 < best ? d2 : best;
            }
            const Mask inside = best < r2;
            bool any = false;
            for (std::size_t k = 0; k < rows; ++k) any = any || inside[k] != 0;
            if (!any) continue;
            Lanes d = ZERO, glow = ZERO;
            for (std::size_t k = 0; k < LANES; ++k) {
                if (!inside[k]) continue;
                d[k] = std::sqrt(best[k]);
                const auto index = common::saturating_cast<std::size_t>(d[k] * STEPS);
                glow[k] = index < b.profile.size() ? b.profile[index] : 0.0f;
            }
            Lanes line = (b.core + 0.5f) - d;
            line = line < ZERO ? ZERO : line;
            line = line > ONE ? ONE : line;
            line = line * e * pass.alpha;
            if constexpr (Dashed) {
                for (std::size_t k = 0; k < rows; ++k) {
                    if (!inside[k]) continue;
                    const auto& g = segments[static_cast<std::size_t>(nearest[k])];
                    const float a = g.arc + along[k] * g.len;
                    float phi = std::fmod(a, pass.period);
                    if (phi < 0) phi += pass.period;
                    const float signed_distance = phi < pass.on ? std::min(pass.on - phi, phi)
                                                                : -std::min(pass.period - phi, phi - pass.on);
                    line[k] *= clamp01(signed_distance + 0.5f);
                }
            }
            const Lanes wash = glow * z * pass.alpha;
            std::uint32_t* at = column + static_cast<std::size_t>(y0) * pixmap.stride;
            std::array<core::Rgba8, LANES> px{};
            for (std::size_t k = 0; k < rows; ++k) px[k] = core::unpack(at[k * pixmap.stride]);
            blend4(px, pass.target, wash, line);
            for (std::size_t k = 0; k < rows; ++k)
                if (inside[k]) at[k * pixmap.stride] = core::pack(px[k]);
        }
    }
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
    for (std::size_t k = b.centre; k < b.length; ++k) b.profile.push_back(std::min(p[k] * glow->gain, glow->ceiling));
    while (!b.profile.empty() && b.profile.back() * 255 < 0.5f) b.profile.pop_back();
    const float reach = b.profile.empty() ? 0.0f : static_cast<float>(b.profile.size() - 1) / STEPS;
    b.radius = std::max(b.core + 1, reach);
    brush_ = std::move(b);
}

float Trace::fade_at(float t) const noexcept {
    const std::vector<float>& fade = brush_->fade;
    if (fade.empty()) return 1;
    const float at = (t + brush_->fade_offset) * STEPS;
    if (!(at >= 0)) return fade.front();
    const auto i = common::saturating_cast<std::size_t>(at);
    return i < fade.size() ? fade[i] : 1.0f;
}

void Trace::draw(core::PixmapMut& pixmap, std::span<const core::Point> points, const TraceStyle& style,
                 const core::PixelRect& clip, float scale) {
    if (!(finite(scale) && scale > 0) || !finite(style.width) || !finite(style.alpha) || !finite_glow(style.glow))
        return;
    if (style.dash && !(finite(style.dash->first) && finite(style.dash->second))) return;
    if (!brush_ || !(brush_->glow == style.glow && brush_->width == style.width && brush_->scale == scale))
        make(style.glow, style.width, scale);
    const Brush& b = *brush_;

    const std::int64_t cx0 = std::max<std::int64_t>(clip.x, 0);
    const std::int64_t cy0 = std::max<std::int64_t>(clip.y, 0);
    const std::int64_t cx1 = std::min<std::int64_t>(std::int64_t{clip.x} + clip.w, pixmap.width);
    const std::int64_t cy1 = std::min<std::int64_t>(std::int64_t{clip.y} + clip.h, pixmap.height);
    if (cx0 >= cx1 || cy0 >= cy1 || points.size() < 2) return;

    const float r = b.radius;
    segments_.clear();
    float arc = 0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const core::Point p = points[k];
        const core::Point q = points[k + 1];
        if (!(finite(p.x) && finite(p.y) && finite(q.x) && finite(q.y))) return;
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        const float len2 = dx * dx + dy * dy;
        const float len = std::sqrt(len2);
        segments_.push_back(Segment{p.x, p.y, dx, dy, len2 > 0 ? 1 / len2 : 0.0f, std::min(p.x, q.x) - r,
                                    std::max(p.x, q.x) + r, std::min(p.y, q.y) - r, std::max(p.y, q.y) + r, arc,
                                    len});
        arc += len;
    }

    const Channels target{static_cast<float>(style.colour[0]), static_cast<float>(style.colour[1]),
                          static_cast<float>(style.colour[2]), 255.0f};

    const Pass pass{cx0, cy0, cx1, cy1, points.front().x, points.back().x, clamp01(style.alpha), target,
                    style.dash ? style.dash->first * scale : 0.0f,
                    style.dash ? (style.dash->first + style.dash->second) * scale : 0.0f};
    if (style.dash && pass.period > 0)
        columns<true>(pixmap, b, segments_, pass, [this](float t) { return fade_at(t); });
    else
        columns<false>(pixmap, b, segments_, pass, [this](float t) { return fade_at(t); });
}

}  // namespace orvane_ui

#include "ui/trace.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numeric.hpp"

namespace orvane_ui {

namespace {

// Entries per pixel in the glow and fade tables.
constexpr float STEPS = 16;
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

std::uint8_t to_byte(float v) noexcept { return static_cast<std::uint8_t>(std::clamp(common::round_to<int>(v), 0, 255)); }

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

    const float x_first = points.front().x;
    const float x_last = points.back().x;
    const float alpha = clamp01(style.alpha);
    const float r2 = r * r;
    const float on = style.dash ? style.dash->first * scale : 0;
    const float period = style.dash ? on + style.dash->second * scale : 0;
    const bool dashed = style.dash && period > 0;
    const float colour[3] = {static_cast<float>(style.colour[0]), static_cast<float>(style.colour[1]),
                             static_cast<float>(style.colour[2])};

    // Segments come in order of x; the ones within reach of a column are a
    // run [first, last) that moves right with the column.
    std::size_t first = 0;
    std::size_t last = 0;
    const std::size_t count = segments_.size();
    for (std::int64_t x = cx0; x < cx1; ++x) {
        const float xc = static_cast<float>(x) + 0.5f;
        while (first < count && segments_[first].x_hi < xc) ++first;
        if (last < first) last = first;
        while (last < count && segments_[last].x_lo <= xc) ++last;
        if (first >= last) continue;

        const float z = fade_at(xc - x_first) * fade_at(x_last - xc);
        const float e = clamp01(xc - x_first + 0.5f) * clamp01(x_last - xc + 0.5f);
        float lo = std::numeric_limits<float>::infinity();
        float hi = -std::numeric_limits<float>::infinity();
        for (std::size_t s = first; s < last; ++s) {
            lo = std::min(lo, segments_[s].y_lo);
            hi = std::max(hi, segments_[s].y_hi);
        }
        const std::int64_t row0 = std::max(cy0, common::saturating_cast<std::int64_t>(std::floor(lo)));
        const std::int64_t row1 = std::min(cy1, common::saturating_cast<std::int64_t>(std::ceil(hi)));
        std::uint32_t* column = pixmap.data + x;
        for (std::int64_t y = row0; y < row1; ++y) {
            const float yc = static_cast<float>(y) + 0.5f;
            float best = std::numeric_limits<float>::infinity();
            std::size_t nearest = first;
            float along = 0;
            for (std::size_t s = first; s < last; ++s) {
                const Segment& g = segments_[s];
                if (yc < g.y_lo || yc > g.y_hi) continue;
                const float px = xc - g.x0;
                const float py = yc - g.y0;
                const float t = std::clamp((px * g.dx + py * g.dy) * g.inv_len2, 0.0f, 1.0f);
                const float ex = px - t * g.dx;
                const float ey = py - t * g.dy;
                const float d2 = ex * ex + ey * ey;
                if (d2 < best) {
                    best = d2;
                    nearest = s;
                    along = t;
                }
            }
            if (!(best < r2)) continue;
            const float d = std::sqrt(best);
            const auto index = common::saturating_cast<std::size_t>(d * STEPS);
            const float glow = index < b.profile.size() ? b.profile[index] : 0.0f;
            float line = clamp01(b.core + 0.5f - d) * e * alpha;
            if (dashed) {
                const float a = segments_[nearest].arc + along * segments_[nearest].len;
                float phi = std::fmod(a, period);
                if (phi < 0) phi += period;
                const float signed_distance = phi < on ? std::min(on - phi, phi) : -std::min(period - phi, phi - on);
                line *= clamp01(signed_distance + 0.5f);
            }
            const float wash = glow * z * alpha;
            std::uint32_t& word = column[static_cast<std::size_t>(y) * pixmap.stride];
            const core::Rgba8 px = core::unpack(word);
            const auto blend = [&](std::uint8_t value, float target) {
                const float p1 = static_cast<float>(value) + (target - static_cast<float>(value)) * wash;
                return to_byte(p1 + (target - p1) * line);
            };
            word = core::pack(core::Rgba8{blend(px.r, colour[0]), blend(px.g, colour[1]), blend(px.b, colour[2]),
                                          blend(px.a, 255.0f)});
        }
    }
}

}  // namespace orvane_ui

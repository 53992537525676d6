// Vectors of eight floats pass through the helpers of this file (and of
// core/pixmap.hpp) by value; they are all inlined into the AVX2 form that
// uses them, so the calling convention GCC warns about never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "ui/trace.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <immintrin.h>

#include "common/form.hpp"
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

// Rows side by side (GCC and Clang vector extensions: each lane computes
// exactly what the scalar expression would, so four lanes and eight give
// the same pixels).
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using U4 = std::uint32_t __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using U8 = std::uint32_t __attribute__((vector_size(32)));
template <int N>
struct Vec;
template <>
struct Vec<4> {
    using F = F4;
    using I = I4;
    using U = U4;
};
template <>
struct Vec<8> {
    using F = F8;
    using I = I8;
    using U = U8;
};

// The rows of a vector from its first: 0, 1, 2, ...
template <class F>
constexpr F ROW_STEPS{};
template <>
constexpr F4 ROW_STEPS<F4>{0, 1, 2, 3};
template <>
constexpr F8 ROW_STEPS<F8>{0, 1, 2, 3, 4, 5, 6, 7};

// The square root of every lane, as each lane's own would be, and the
// lanes whose mask is set, one bit each.
[[gnu::always_inline]] inline F4 roots(F4 v) noexcept { return _mm_sqrt_ps(v); }
[[gnu::always_inline]] inline unsigned bits(I4 m) noexcept {
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
}
[[gnu::target("avx2")]] inline F8 roots(F8 v) noexcept { return _mm256_sqrt_ps(v); }
[[gnu::target("avx2")]] inline unsigned bits(I8 m) noexcept {
    return static_cast<unsigned>(_mm256_movemask_ps(reinterpret_cast<__m256>(m)));
}

template <class V>
[[gnu::always_inline]] inline void load(V& v, const void* from) noexcept {
    __builtin_memcpy(&v, from, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void store(void* to, const V& v) noexcept {
    __builtin_memcpy(to, &v, sizeof v);
}

// The table's entry for each index, the last entry for every index past it.
[[gnu::always_inline]] inline void look_up(F4& out, const U4& index, const float* table,
                                           std::uint32_t last) noexcept {
    for (std::size_t k = 0; k < 4; ++k) out[k] = table[std::min(index[k], last)];
}
[[gnu::target("avx2")]] inline void look_up(F8& out, const U8& index, const float* table,
                                            std::uint32_t last) noexcept {
    const __m256i at =
        _mm256_min_epu32(reinterpret_cast<__m256i>(index), _mm256_set1_epi32(static_cast<int>(last)));
    out = reinterpret_cast<F8>(_mm256_i32gather_ps(table, at, 4));
}

// The first `rows` pixels of a column from `at` down, one a lane (the
// other lanes 0).
[[gnu::always_inline]] inline void gather(U4& out, const std::uint32_t* at, std::size_t stride,
                                          std::size_t rows) noexcept {
    out = U4{};
    for (std::size_t k = 0; k < rows; ++k) out[k] = at[k * stride];
}
[[gnu::target("avx2")]] inline void gather(U8& out, const std::uint32_t* at, std::size_t stride,
                                           std::size_t rows) noexcept {
    const auto step = static_cast<int>(stride);
    const __m256i offsets =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
    const __m256i wanted = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(rows)),
                                              _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    out = reinterpret_cast<U8>(_mm256_mask_i32gather_epi32(
        _mm256_setzero_si256(), reinterpret_cast<const int*>(at), offsets, wanted, 4));
}

// The target colour's four channels, in the order r, g, b, a.
using Channels = std::array<float, 4>;

// One channel of N pixels towards its target: first by the glow's share
// `wash`, then by the line's share `line`, rounded to a byte, halves up.
// For premultiplied pixels (alpha going towards 255) this is source-over of
// the opaque target at those coverages.
template <class F, class I>
[[gnu::always_inline]] inline void channel(I& bytes, float target, const F& wash, const F& line) noexcept {
    constexpr F ZERO{};
    const F p = __builtin_convertvector(bytes, F);
    const F p1 = p + (target - p) * wash;
    F p2 = p1 + (target - p1) * line;
    p2 = p2 < ZERO ? ZERO : p2;
    p2 = p2 > ZERO + 255.0f ? ZERO + 255.0f : p2;
    // Within 0..255 truncation and a half-up step are the rounding of round_to.
    const I whole = __builtin_convertvector(p2, I);
    bytes = whole - ((p2 - __builtin_convertvector(whole, F)) >= 0.5f);
}

// N pixels (one word a lane) towards the target, channel by channel. An
// opaque pixel stays opaque: its alpha moves by (255 - 255) times the
// coverages, which is nothing.
template <class F, class I, class U>
[[gnu::always_inline]] inline void blend(U& px, bool opaque, const Channels& target, const F& wash,
                                         const F& line) noexcept {
    I r = reinterpret_cast<I>(core::red_of(px));
    I g = reinterpret_cast<I>(core::green_of(px));
    I b = reinterpret_cast<I>(core::blue_of(px));
    I a = reinterpret_cast<I>(core::alpha_of(px));
    channel(r, target[0], wash, line);
    channel(g, target[1], wash, line);
    channel(b, target[2], wash, line);
    if (opaque)
        a = I{} + 255;
    else
        channel(a, target[3], wash, line);
    px = core::pack_channels(reinterpret_cast<U>(r), reinterpret_cast<U>(g), reinterpret_cast<U>(b),
                             reinterpret_cast<U>(a));
}

// What one draw's pass over the columns needs besides the brush.
struct Pass {
    std::int64_t x0, y0, x1, y1;  // the clip, inside the pixmap
    float x_first, x_last;        // the curve's ends
    float alpha;
    Channels target;
    float on, period;  // the dash, in pixels
};

// The groups of four rows from row0 (the last one cut at row1) that hold a
// row of a segment's extent: [first, end). A group meets the extent lo..hi
// when its top row's centre is at most hi and its bottom row's at least
// lo, that is when it holds a row from `rows_from(lo)` to `rows_to(hi)`.
struct Groups {
    std::size_t first, end;
};
// Rows are kept within ±2^40, far beyond any pixmap, so that the sums
// below cannot overflow.
constexpr std::int64_t FAR_ROW = std::int64_t{1} << 40;
inline std::int64_t rows_from(float lo) noexcept {
    const auto row = common::saturating_cast<std::int64_t>(std::ceil(static_cast<double>(lo) - 0.5));
    return std::clamp(row, -FAR_ROW, FAR_ROW);
}
inline std::int64_t rows_to(float hi) noexcept {
    const auto row = common::saturating_cast<std::int64_t>(std::floor(static_cast<double>(hi) - 0.5));
    return std::clamp(row, -FAR_ROW, FAR_ROW);
}
inline Groups meeting(std::int64_t from, std::int64_t to, std::int64_t row0, std::int64_t row1,
                      std::size_t count) noexcept {
    // Relative to row0: the first group whose bottom row (3 below its top,
    // the last one cut at row1) is at or below `from`, that is the group of
    // row `from` (>> is floor division by 4 here), and one past the last
    // whose top is at or above `to`.
    const auto n = static_cast<std::int64_t>(count);
    from -= row0;
    std::int64_t first = std::clamp(from >> 2, std::int64_t{0}, n);
    if (first + 1 == n && row1 - row0 <= from) first = n;
    const std::int64_t end = std::clamp(((to - row0) >> 2) + 1, first, n);
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(end)};
}

// One segment's fields as the measuring loop takes them (in registers: the
// loop stores through float pointers, which could otherwise alias them).
struct Measured {
    float y0, dx, dy, inv_len2;
    float px, pxdx;  // the column's centre less x0, and that times dx
};

// The nearest of one segment so far, for the rows whose centres less the
// segment's y0 are `py`: the squared distances in `best` and, with a dash,
// where on which segment.
template <bool Dashed, class F, class I>
[[gnu::always_inline]] inline void nearer(float* best, float* along, std::int32_t* nearest, const F& py,
                                          const Measured& g, std::int32_t s) noexcept {
    constexpr F ZERO{};
    constexpr F ONE = ZERO + 1.0f;
    F so_far;
    load(so_far, best);
    F t = (g.pxdx + py * g.dy) * g.inv_len2;
    t = t < ZERO ? ZERO : t;
    t = t > ONE ? ONE : t;
    const F ex = g.px - t * g.dx;
    const F ey = py - t * g.dy;
    const F d2 = ex * ex + ey * ey;
    if constexpr (Dashed) {
        const I closer = d2 < so_far;
        F was_along;
        I was_nearest;
        load(was_along, along);
        load(was_nearest, nearest);
        store(along, closer ? t : was_along);
        store(nearest, closer ? I{} + s : was_nearest);
    }
    so_far = d2 < so_far ? d2 : so_far;
    store(best, so_far);
}

// How near a segment whose x grows (dx >= 0) can come to the column's
// rows, squared, as its measure gives it: it lies at least px away to the
// right of the column (px < 0), at least px - dx to its left. The measured
// ex is at least that difference as a float (rounding keeps the order of
// sums and products), and the measured squared distance at least its
// square: where every row already has that or less, the segment changes
// nothing there. 0 for a segment across the column or going back.
inline float across(const Measured& g) noexcept {
    if (!(g.dx >= 0)) return 0;
    if (g.px < 0) return g.px * g.px;
    const float q = g.px - g.dx;
    return q > 0 ? q * q : 0.0f;
}

// The segment's rows in the groups [first, end); without a dash a group is
// left out where every row already lies as near as the segment can come
// (`reach`, squared). `rows` holds the centres of the column's first rows
// (row0 + 0.5, row0 + 1.5, ...); a row's centre is exact in a float however
// it is summed, so group k's are rows + 4k.
template <bool Dashed, class F, class I>
[[gnu::always_inline]] inline void measure_group(float* best, float* along, std::int32_t* nearest, const F& yc,
                                                 const Measured& g, float reach, std::int32_t s) noexcept {
    if constexpr (!Dashed) {
        F so_far;
        load(so_far, best);
        if (bits(so_far > reach) == 0) return;
    }
    nearer<Dashed, F, I>(best, along, nearest, yc - g.y0, g, s);
}

template <int N, bool Dashed>
[[gnu::always_inline]] inline void measure(float* best, float* along, std::int32_t* nearest,
                                           const typename Vec<N>::F& rows, const F4& rows4, const Groups& in,
                                           const Measured& g, float reach, std::int32_t s) noexcept {
    using F = typename Vec<N>::F;
    using I = typename Vec<N>::I;
    std::size_t k = in.first;
    if constexpr (N == 8) {
        for (; k + 2 <= in.end; k += 2)
            measure_group<Dashed, F, I>(best + 4 * k, along + 4 * k, nearest + 4 * k,
                                        rows + static_cast<float>(4 * k), g, reach, s);
    }
    for (; k < in.end; ++k)
        measure_group<Dashed, F4, I4>(best + 4 * k, along + 4 * k, nearest + 4 * k,
                                      rows4 + static_cast<float>(4 * k), g, reach, s);
}

// Every column within reach of the curve: per column the segments within
// the radius and the rows they can reach, in groups of four rows from the
// first; then, segment by segment, the squared distance of every row of
// the groups its extent meets, kept where it is the nearest so far; then
// each pixel within reach blended. Each row is measured against the
// segments whose extent meets its group, and its pixel comes out the same
// whichever of them are measured first; N rows are taken at a time (4, or
// 8 in the AVX2 form) and each lane computes what it would alone.
template <int N, bool Dashed, class Segments, class Fade>
inline void columns(core::PixmapMut& pixmap, const Brush& b, const Segments& segments, const Pass& pass,
                    const Fade& fade, std::span<const float> table, Scratch& scratch) {
    using F = typename Vec<N>::F;
    using I = typename Vec<N>::I;
    using U = typename Vec<N>::U;
    constexpr F ZERO{};
    constexpr F ONE = ZERO + 1.0f;
    const float r2 = b.radius * b.radius;
    const auto glow_end = static_cast<std::uint32_t>(table.empty() ? 0 : table.size() - 1);
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t own = 0;  // the segment under the column's centre
    const std::size_t count = segments.size();
    for (std::int64_t x = pass.x0; x < pass.x1; ++x) {
        const float xc = static_cast<float>(x) + 0.5f;
        while (first < count && segments[first].x_hi < xc) ++first;
        if (last < first) last = first;
        while (last < count && segments[last].x_lo <= xc) ++last;
        if (first >= last) continue;

        float lo = std::numeric_limits<float>::infinity();
        float hi = -std::numeric_limits<float>::infinity();
        for (std::size_t s = first; s < last; ++s) {
            lo = std::min(lo, segments[s].y_lo);
            hi = std::max(hi, segments[s].y_hi);
        }
        const std::int64_t row0 = std::max(pass.y0, common::saturating_cast<std::int64_t>(std::floor(lo)));
        const std::int64_t row1 = std::min(pass.y1, common::saturating_cast<std::int64_t>(std::ceil(hi)));
        if (row0 >= row1) continue;
        const auto height = static_cast<std::size_t>(row1 - row0);
        const std::size_t groups = (height + 3) / 4;
        // Room for whole vectors past the last group.
        const std::size_t room = groups * 4 + 8;
        if (scratch.best.size() < room) {
            scratch.best.resize(room);
            scratch.along.resize(room);
            scratch.nearest.resize(room);
        }
        float* best = scratch.best.data();
        float* along = scratch.along.data();
        std::int32_t* nearest = scratch.nearest.data();
        std::fill_n(best, room, std::numeric_limits<float>::infinity());
        if constexpr (Dashed) {
            std::fill_n(along, room, 0.0f);
            std::fill_n(nearest, room, 0);
        }

        // Without a dash the segments are taken from the one under the
        // column's centre outwards, right and then left, so that the
        // nearest rows are found first and farther segments are left out
        // where they cannot come nearer. With a dash every segment is
        // measured in order: of equal distances the first one's place
        // counts.
        const float top = static_cast<float>(row0) + 0.5f;
        const F rows = top + ROW_STEPS<F>;
        const F4 rows4 = top + ROW_STEPS<F4>;
        const auto take = [&](std::size_t s) {
            const auto& seg = segments[s];
            const float px = xc - seg.x0;
            const Measured g{seg.y0, seg.dx, seg.dy, seg.inv_len2, px, px * seg.dx};
            // -1: below every distance, no group is left out.
            const float reach = Dashed ? -1.0f : across(g);
            measure<N, Dashed>(best, along, nearest, rows, rows4, meeting(seg.row_lo, seg.row_hi, row0, row1, groups),
                               g, reach, static_cast<std::int32_t>(s));
        };
        if constexpr (Dashed) {
            for (std::size_t s = first; s < last; ++s) take(s);
        } else {
            own = std::clamp(own, first, last - 1);
            while (own + 1 < last && segments[own].x0 + segments[own].dx < xc) ++own;
            for (std::size_t s = own; s < last; ++s) take(s);
            for (std::size_t s = own; s-- > first;) take(s);
        }

        const float z = fade(xc - pass.x_first) * fade(pass.x_last - xc);
        const float e = clamp01(xc - pass.x_first + 0.5f) * clamp01(pass.x_last - xc + 0.5f);
        std::uint32_t* column = pixmap.data + x;
        for (std::size_t i = 0; i < height; i += N) {
            const std::size_t rows = std::min<std::size_t>(N, height - i);
            F so_far;
            load(so_far, best + i);
            const unsigned inside = bits(so_far < r2) & ((1u << rows) - 1);
            if (inside == 0) continue;
            const F d = roots(so_far);
            F glow = ZERO;
            if (glow_end != 0) {
                // Truncation as saturating_cast's for the distances within
                // reach; one beyond 2^31 becomes 2^31 here, off the table as
                // it was there. The table ends in a 0 for every index past it.
                look_up(glow, reinterpret_cast<U>(__builtin_convertvector(d * STEPS, I)), table.data(),
                        glow_end);
            }
            F line = (b.core + 0.5f) - d;
            line = line < ZERO ? ZERO : line;
            line = line > ONE ? ONE : line;
            line = line * e * pass.alpha;
            if constexpr (Dashed) {
                for (std::size_t k = 0; k < rows; ++k) {
                    if (!(inside >> k & 1u)) continue;
                    const auto& g = segments[static_cast<std::size_t>(nearest[i + k])];
                    const float a = g.arc + along[i + k] * g.len;
                    float phi = std::fmod(a, pass.period);
                    if (phi < 0) phi += pass.period;
                    const float signed_distance = phi < pass.on ? std::min(pass.on - phi, phi)
                                                                : -std::min(pass.period - phi, phi - pass.on);
                    line[k] *= clamp01(signed_distance + 0.5f);
                }
            }
            const F wash = glow * z * pass.alpha;
            std::uint32_t* at =
                column + static_cast<std::size_t>(row0 + static_cast<std::int64_t>(i)) * pixmap.stride;
            U px;
            gather(px, at, pixmap.stride, rows);
            const bool opaque = (bits(core::alpha_of(px) != 255u) & ((1u << rows) - 1)) == 0;
            U out = px;
            blend<F, I, U>(out, opaque, pass.target, wash, line);
            // Rows beyond reach keep their pixel.
            out = so_far < r2 ? out : px;
            for (std::size_t k = 0; k < rows; ++k) at[k * pixmap.stride] = out[k];
        }
    }
}

template <bool Dashed, class Segments, class Fade>
void columns4(core::PixmapMut& pixmap, const Brush& b, const Segments& segments, const Pass& pass,
              const Fade& fade, std::span<const float> table, Scratch& scratch) {
    columns<4, Dashed>(pixmap, b, segments, pass, fade, table, scratch);
}

template <bool Dashed, class Segments, class Fade>
[[gnu::flatten, gnu::target("avx2")]] void columns8(core::PixmapMut& pixmap, const Brush& b,
                                                    const Segments& segments, const Pass& pass,
                                                    const Fade& fade, std::span<const float> table,
                                                    Scratch& scratch) {
    columns<8, Dashed>(pixmap, b, segments, pass, fade, table, scratch);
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
    if (!(finite(scale) && scale > 0) || !finite(style.width) || !finite(style.alpha) ||
        !finite_glow(style.glow))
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
        const float y_lo = std::min(p.y, q.y) - r;
        const float y_hi = std::max(p.y, q.y) + r;
        segments_.push_back(Segment{p.x, p.y, dx, dy, len2 > 0 ? 1 / len2 : 0.0f, std::min(p.x, q.x) - r,
                                    std::max(p.x, q.x) + r, y_lo, y_hi, arc, len, rows_from(y_lo), rows_to(y_hi)});
        arc += len;
    }

    const Channels target{static_cast<float>(style.colour[0]), static_cast<float>(style.colour[1]),
                          static_cast<float>(style.colour[2]), 255.0f};

    const Pass pass{cx0,
                    cy0,
                    cx1,
                    cy1,
                    points.front().x,
                    points.back().x,
                    clamp01(style.alpha),
                    target,
                    style.dash ? style.dash->first * scale : 0.0f,
                    style.dash ? (style.dash->first + style.dash->second) * scale : 0.0f};
    const auto fade = [this](float t) { return fade_at(t); };
    const bool dashed = style.dash && pass.period > 0;
    if (common::avx2_form()) {
        if (dashed)
            columns8<true>(pixmap, b, segments_, pass, fade, table_, scratch_);
        else
            columns8<false>(pixmap, b, segments_, pass, fade, table_, scratch_);
    } else {
        if (dashed)
            columns4<true>(pixmap, b, segments_, pass, fade, table_, scratch_);
        else
            columns4<false>(pixmap, b, segments_, pass, fade, table_, scratch_);
    }
}

}  // namespace orvane_ui

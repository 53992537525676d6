#pragma once
// What the two forms of the trace's pass over the columns share (see
// trace.hpp): the portable form in trace.cpp, compiled for the baseline of
// x86-64, and the AVX2 form in trace_avx2.cpp, compiled for AVX2 as a whole
// (see CMakeLists.txt). Only these two files include this header.
//
// The pass is written once, for N rows side by side (columns<N, Dashed>):
// four in the portable form, eight in the AVX2 one. Its helpers are in an
// anonymous namespace, so each file compiles copies of its own: an inline
// function that the AVX2 file emitted under a name shared with the portable
// one would be AVX2 code the linker may take for the whole program (see
// common/form.hpp).
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "common/numeric.hpp"
#include "core/pixmap.hpp"
#include "ui/trace.hpp"

namespace orvane_ui {

namespace trace_forms {

// The target colour's four channels, in the order r, g, b, a.
using Channels = std::array<float, 4>;

// What one draw's pass over the columns needs besides the brush.
struct Pass {
    std::int64_t x0, y0, x1, y1;  // the clip, in the plane of the points
    // The part of the clip drawn, and where the pixmap's pixel (0, 0) lies
    // in the plane of the points: pixels outside it are left out, those
    // inside come out as they would from a draw of the whole clip.
    std::int64_t wx0, wy0, wx1, wy1;
    std::int64_t ox, oy;
    float x_first, x_last;  // the curve's ends
    float alpha;
    Channels target;
    float on, period;  // the dash, in pixels
};

// The pass in the AVX2 form, eight rows at a time (trace_avx2.cpp); called
// only in that form (common/form.hpp).
void columns_avx2(core::PixmapMut& pixmap, const Brush& b, std::span<const TraceSegment> segments,
                  const Pass& pass, std::span<const float> table, Scratch& scratch, bool dashed);

}  // namespace trace_forms

namespace {

using trace_forms::Channels;
using trace_forms::Pass;

// Entries per pixel in the glow and fade tables.
constexpr float STEPS = 16;

inline float clamp01(float v) noexcept { return common::clamp_nan_lo(v, 0.0f, 1.0f); }

// The glow's fade `t` pixels in from an end of the curve (1 without a glow).
inline float fade_at(const Brush& b, float t) noexcept {
    const std::vector<float>& fade = b.fade;
    if (fade.empty()) return 1;
    const float at = (t + b.fade_offset) * STEPS;
    if (!(at >= 0)) return fade.front();
    const auto i = common::saturating_cast<std::size_t>(at);
    return i < fade.size() ? fade[i] : 1.0f;
}

// Rows side by side (GCC and Clang vector extensions: each lane computes
// exactly what the scalar expression would, so four lanes and eight give
// the same pixels). Vec<N> holds the types of N rows and the operations on
// them that take more than the vector operators: four here (SSE2), eight in
// trace_avx2.cpp.
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using U4 = std::uint32_t __attribute__((vector_size(16)));
template <int N>
struct Vec;
template <>
struct Vec<4> {
    using F = F4;
    using I = I4;
    using U = U4;
    // The rows of a vector from its first: 0, 1, 2, ...
    static constexpr F ROW_STEPS{0, 1, 2, 3};

    // The value in every lane.
    [[gnu::always_inline]] static F splat(float v) noexcept { return _mm_set1_ps(v); }
    // The square root of every lane, as each lane's own would be, and the
    // lanes whose mask is set, one bit each.
    [[gnu::always_inline]] static F roots(F v) noexcept { return _mm_sqrt_ps(v); }
    [[gnu::always_inline]] static unsigned bits(I m) noexcept {
        return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
    }
    // The table's entry for each index, the last entry for every index past it.
    [[gnu::always_inline]] static void look_up(F& out, const U& index, const float* table,
                                               std::uint32_t last) noexcept {
        for (std::size_t k = 0; k < 4; ++k) out[k] = table[std::min(index[k], last)];
    }
    // The first `rows` pixels of a column from `at` down, one a lane (the
    // other lanes 0).
    [[gnu::always_inline]] static void gather(U& out, const std::uint32_t* at, std::size_t stride,
                                              std::size_t rows) noexcept {
        out = U{};
        for (std::size_t k = 0; k < rows; ++k) out[k] = at[k * stride];
    }
};

template <class V>
[[gnu::always_inline]] inline void load(V& v, const void* from) noexcept {
    __builtin_memcpy(&v, from, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void store(void* to, const V& v) noexcept {
    __builtin_memcpy(to, &v, sizeof v);
}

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
// The groups of a column's measured groups [group0, group1) that meet the
// rows from..to, of the column's `height` rows from row0 (none when from
// lies below the column's last row: only the last group can be cut short).
inline Groups meeting(std::int64_t from, std::int64_t to, std::int64_t row0, std::int64_t height,
                      std::size_t group0, std::size_t group1) noexcept {
    // Relative to row0: the group of row `from` (>> is floor division by 4
    // here), and one past the group of row `to`.
    from -= row0;
    if (from >= height) return {0, 0};
    const std::int64_t first = std::max(from >> 2, static_cast<std::int64_t>(group0));
    const std::int64_t end = std::min(((to - row0) >> 2) + 1, static_cast<std::int64_t>(group1));
    if (first >= end) return {0, 0};
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(end)};
}

// One segment's fields as the measuring loop takes them (in registers: the
// loop stores through float pointers, which could otherwise alias them).
struct Measured {
    float y0, dx, dy, inv_len2;
    float px, pxdx;  // the column's centre less x0, and that times dx
};

// A segment's fields in every lane, made once per segment and column so
// that its groups share them.
template <int N>
struct Spread {
    using F = typename Vec<N>::F;
    F y0, dx, dy, inv_len2, px, pxdx;
    explicit Spread(const Measured& g) noexcept
        : y0{Vec<N>::splat(g.y0)},
          dx{Vec<N>::splat(g.dx)},
          dy{Vec<N>::splat(g.dy)},
          inv_len2{Vec<N>::splat(g.inv_len2)},
          px{Vec<N>::splat(g.px)},
          pxdx{Vec<N>::splat(g.pxdx)} {}
};

// The nearest of one segment so far, for the rows whose centres less the
// segment's y0 are `py`: the squared distances in `best` and, with a dash,
// where on which segment.
template <int N, bool Dashed, bool Masked>
[[gnu::always_inline]] inline void nearer(float* best, float* along, std::int32_t* nearest,
                                          const typename Vec<N>::F& py, const Spread<N>& g, std::int32_t s,
                                          const typename Vec<N>::I& live) noexcept {
    using F = typename Vec<N>::F;
    using I = typename Vec<N>::I;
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
    // With a mask, the lanes outside it keep what they hold.
    I closer = d2 < so_far;
    if constexpr (Masked) closer &= live;
    if constexpr (Dashed) {
        F was_along;
        I was_nearest;
        load(was_along, along);
        load(was_nearest, nearest);
        store(along, closer ? t : was_along);
        store(nearest, closer ? I{} + s : was_nearest);
    }
    if constexpr (Masked)
        so_far = closer ? d2 : so_far;
    else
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
// (row0 + 0.5, row0 + 1.5, ...) and group k's are rows + 4k: the centre of
// a row below 2^23 is exact in a float however it is summed (farther rows
// round, alike in both forms and in a part drawn apart). With a mask
// (`live`) only its lanes are measured: the last group of an odd count in
// the AVX2 form, taken in its eight lanes.
template <int N, bool Dashed, bool Masked>
[[gnu::always_inline]] inline void measure_group(float* best, float* along, std::int32_t* nearest,
                                                 const typename Vec<N>::F& yc, const Spread<N>& g,
                                                 float reach, std::int32_t s,
                                                 const typename Vec<N>::I& live) noexcept {
    using F = typename Vec<N>::F;
    using I = typename Vec<N>::I;
    if constexpr (!Dashed) {
        F so_far;
        load(so_far, best);
        I over = so_far > reach;
        if constexpr (Masked) over &= live;
        if (Vec<N>::bits(over) == 0) return;
    }
    nearer<N, Dashed, Masked>(best, along, nearest, yc - g.y0, g, s, live);
}

template <int N, bool Dashed>
[[gnu::always_inline]] inline void measure(float* best, float* along, std::int32_t* nearest,
                                           const typename Vec<N>::F& rows, const Groups& in,
                                           const Measured& g, float reach, std::int32_t s) noexcept {
    using I = typename Vec<N>::I;
    const Spread<N> lanes(g);
    std::size_t k = in.first;
    constexpr std::size_t STEP = N / 4;
    // Group k's first row, as a float: converted from a signed integer (the
    // same value as from the unsigned one, without its test of the top bit).
    const auto row_of = [](std::size_t k) { return static_cast<float>(static_cast<std::int64_t>(4 * k)); };
    for (; k + STEP <= in.end; k += STEP)
        measure_group<N, Dashed, false>(best + 4 * k, along + 4 * k, nearest + 4 * k, rows + row_of(k), lanes,
                                        reach, s, I{});
    if constexpr (N == 8) {
        // The lanes of the first four rows: group k's as rows + 4k gives them.
        constexpr I LOW{-1, -1, -1, -1, 0, 0, 0, 0};
        if (k < in.end)
            measure_group<8, Dashed, true>(best + 4 * k, along + 4 * k, nearest + 4 * k, rows + row_of(k),
                                           lanes, reach, s, LOW);
    }
}

// Every column within reach of the curve: per column the segments within
// the radius and the rows they can reach, in groups of four rows from the
// first; then, segment by segment, the squared distance of every row of
// the groups its extent meets, kept where it is the nearest so far; then
// each pixel within reach blended. Each row is measured against the
// segments whose extent meets its group, and its pixel comes out the same
// whichever of them are measured first; N rows are taken at a time (4, or
// 8 in the AVX2 form) and each lane computes what it would alone.
template <int N, bool Dashed>
inline void columns(core::PixmapMut& pixmap, const Brush& b, std::span<const TraceSegment> segments,
                    const Pass& pass, std::span<const float> table, Scratch& scratch) {
    using V = Vec<N>;
    using F = typename V::F;
    using I = typename V::I;
    using U = typename V::U;
    constexpr F ZERO{};
    constexpr F ONE = ZERO + 1.0f;
    const float r2 = b.radius * b.radius;
    const auto glow_end = static_cast<std::uint32_t>(table.empty() ? 0 : table.size() - 1);
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t own = 0;  // the segment under the column's centre
    const std::size_t count = segments.size();
    // Held apart from the pixmap: its words are written through pointers of
    // the stride's type.
    std::uint32_t* const pixels = pixmap.data;
    const std::size_t stride = pixmap.stride;
    for (std::int64_t x = pass.wx0; x < pass.wx1; ++x) {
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
        // The rows drawn, from row0, and the groups that hold them: the
        // groups stay those of the whole clip, so that each row is measured
        // against the same segments as there.
        const std::int64_t drawn0 = std::max(row0, pass.wy0);
        const std::int64_t drawn1 = std::min(row1, pass.wy1);
        if (drawn0 >= drawn1) continue;
        const auto from = static_cast<std::size_t>(drawn0 - row0);
        const auto to = static_cast<std::size_t>(drawn1 - row0);
        const std::size_t group0 = from / 4;
        const std::size_t group1 = (to + 3) / 4;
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
        const std::size_t used0 = group0 * 4;
        const std::size_t used = std::min(room, group1 * 4 + 8) - used0;
        std::fill_n(best + used0, used, std::numeric_limits<float>::infinity());
        if constexpr (Dashed) {
            std::fill_n(along + used0, used, 0.0f);
            std::fill_n(nearest + used0, used, 0);
        }

        // Without a dash the segments are taken from the one under the
        // column's centre outwards, right and then left, so that the
        // nearest rows are found first and farther segments are left out
        // where they cannot come nearer. With a dash every segment is
        // measured in order: of equal distances the first one's place
        // counts.
        const float top = static_cast<float>(row0) + 0.5f;
        const F rows = top + V::ROW_STEPS;
        const auto take = [&](std::size_t s) {
            const auto& seg = segments[s];
            const float px = xc - seg.x0;
            const Measured g{seg.y0, seg.dx, seg.dy, seg.inv_len2, px, px * seg.dx};
            // -1: below every distance, no group is left out.
            const float reach = Dashed ? -1.0f : across(g);
            const Groups in = meeting(seg.row_lo, seg.row_hi, row0, row1 - row0, group0, group1);
            if (in.first >= in.end) return;
            measure<N, Dashed>(best, along, nearest, rows, in, g, reach, static_cast<std::int32_t>(s));
        };
        if constexpr (Dashed) {
            for (std::size_t s = first; s < last; ++s) take(s);
        } else {
            own = std::clamp(own, first, last - 1);
            while (own + 1 < last && segments[own].x0 + segments[own].dx < xc) ++own;
            for (std::size_t s = own; s < last; ++s) take(s);
            for (std::size_t s = own; s-- > first;) take(s);
        }

        const float z = fade_at(b, xc - pass.x_first) * fade_at(b, pass.x_last - xc);
        const float e = clamp01(xc - pass.x_first + 0.5f) * clamp01(pass.x_last - xc + 0.5f);
        std::uint32_t* column = pixels + (x - pass.ox);
        for (std::size_t i = from; i < to; i += N) {
            const std::size_t rows = std::min<std::size_t>(N, to - i);
            F so_far;
            load(so_far, best + i);
            const unsigned inside = V::bits(so_far < r2) & ((1u << rows) - 1);
            if (inside == 0) continue;
            const F d = V::roots(so_far);
            F glow = ZERO;
            if (glow_end != 0) {
                // Truncation as saturating_cast's for the distances within
                // reach; one beyond 2^31 becomes 2^31 here, off the table as
                // it was there. The table ends in a 0 for every index past it.
                V::look_up(glow, reinterpret_cast<U>(__builtin_convertvector(d * STEPS, I)), table.data(),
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
                column + static_cast<std::size_t>(row0 + static_cast<std::int64_t>(i) - pass.oy) * stride;
            U px;
            V::gather(px, at, stride, rows);
            const bool opaque = (V::bits(core::alpha_of(px) != 255u) & ((1u << rows) - 1)) == 0;
            U out = px;
            blend<F, I, U>(out, opaque, pass.target, wash, line);
            // Rows beyond reach keep their pixel.
            out = so_far < r2 ? out : px;
            if (rows == N) {
                for (std::size_t k = 0; k < N; ++k) at[k * stride] = out[k];
            } else {
                for (std::size_t k = 0; k < rows; ++k) at[k * stride] = out[k];
            }
        }
    }
}

}  // namespace

}  // namespace orvane_ui

#include "engine/curve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include <immintrin.h>

#include "common/form.hpp"
#include "common/numeric.hpp"

namespace quorlander_engine {
namespace {

constexpr double PERIOD = 4294967296.0;  // 2^32
constexpr double INV_PERIOD = 1.0 / PERIOD;

// Row r of the shape table for a shape code; an unknown code counts as Linear.
float shape_coefficient(std::size_t row, SegmentShape s) {
    auto code = static_cast<std::size_t>(s);
    if (code >= SHAPE_COUNT) code = static_cast<std::size_t>(SegmentShape::Linear);
    return SHAPE_COEFFICIENTS[row][code];
}

// Segments narrower than a sample step (or 1/10000 of the period) are
// flattened to their mean so they cannot alias.
inline float min_width(std::uint32_t increment) {
    const double narrow = static_cast<double>(increment) * INV_PERIOD;
    return static_cast<float>(narrow > 0.0001 ? narrow : 0.0001);
}

inline __m128 pick(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// The helpers below and lanes, which compute4 and eight_lanes share, serve
// vectors of four floats (__m128) and of eight (__m256) alike. They use only
// the compiler's vector operators and generic builtins, and no intrinsics
// beyond SSE2, so they need no target of their own: always inlined, they are
// compiled as the function they are inlined into (SSE2 in compute4, AVX2 in
// eight_lanes), and nothing of the AVX2 form reaches the portable one. They
// take and give 256-bit vectors by reference only: by value, across a
// function compiled without AVX, they would change the calling convention.

// The comparisons of vectors V: whole numbers of the same width, all bits
// set where true.
template <typename V>
using Mask = decltype(V{} < V{});

// Elements 0..3 and 4..7 of v (for four floats, v itself): its first and
// second 16 bytes, which the compiler takes from the register (the upper
// half of eight by a 128-bit extract).
template <typename V>
__attribute__((always_inline)) inline __m128 low4(const V& v) {
    __m128 r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
template <typename V>
__attribute__((always_inline)) inline __m128 high4(const V& v) {
    static_assert(sizeof(V) == 2 * sizeof(__m128));
    __m128 r;
    std::memcpy(&r, reinterpret_cast<const char*>(&v) + sizeof r, sizeof r);
    return r;
}

// Whether every element of m is set.
template <typename M>
__attribute__((always_inline)) inline bool all_set(const M& m) {
    if constexpr (sizeof(M) == sizeof(__m128)) {
        return _mm_movemask_ps(low4(m)) == 0xF;
    } else {
        return _mm_movemask_ps(_mm_and_ps(low4(m), high4(m))) == 0xF;
    }
}

// All bits set where v is finite.
template <typename V>
__attribute__((always_inline)) inline void finite(const V& v, Mask<V>& out) {
    const V magnitude = reinterpret_cast<V>(reinterpret_cast<Mask<V>>(v) & 0x7FFFFFFF);
    out = magnitude < std::numeric_limits<float>::infinity();
}

// saturating_cast<std::uint32_t>(double(a) * 2^32) of each element, from the
// product in floats: it is exact there as in doubles. Conversions are
// signed, so the upper half of the range goes down by 2^31 and back. The
// result is the bits of the phases.
template <typename V>
__attribute__((always_inline)) inline void start_phases(const V& a, V& out) {
    using M = Mask<V>;
    const V x = a * 4294967296.0f, two31 = V{} + 2147483648.0f;
    const M upper = x >= two31;
    // Truncating conversions (cvttps2dq); out of their range only where
    // over or positive below decide the result instead.
    const M low = __builtin_convertvector(x - (upper ? two31 : V{}), M);
    const M r = low ^ (upper & INT32_MIN);
    const M over = x >= 4294967296.0f;  // to the maximum
    const M positive = x > 0.0f;        // NaN and <= 0 to 0
    out = reinterpret_cast<V>((r | over) & positive);
}

// _mm_shuffle_ps(a, b, _MM_SHUFFLE(b1, b0, a1, a0)) in each group of four
// elements.
template <int a0, int a1, int b0, int b1, typename V>
__attribute__((always_inline)) inline void shuffle4(const V& a, const V& b, V& out) {
    if constexpr (sizeof(V) == sizeof(__m128)) {
        out = __builtin_shufflevector(a, b, a0, a1, 4 + b0, 4 + b1);
    } else {
        out = __builtin_shufflevector(a, b, a0, a1, 8 + b0, 8 + b1, 4 + a0, 4 + a1, 12 + b0, 12 + b1);
    }
}

// Rows r0..r3 become the columns, by shuffles alone, in each group of four
// elements: for eight, the low halves hold the columns of the first four
// elements, the high halves those of the others.
template <typename V>
__attribute__((always_inline)) inline void transpose(V& r0, V& r1, V& r2, V& r3) {
    V t0, t1, t2, t3;
    shuffle4<0, 1, 0, 1>(r0, r1, t0);
    shuffle4<0, 1, 0, 1>(r2, r3, t1);
    shuffle4<2, 3, 2, 3>(r0, r1, t2);
    shuffle4<2, 3, 2, 3>(r2, r3, t3);
    shuffle4<0, 2, 0, 2>(t0, t1, r0);
    shuffle4<1, 3, 1, 3>(t0, t1, r1);
    shuffle4<0, 2, 0, 2>(t2, t3, r2);
    shuffle4<1, 3, 1, 3>(t2, t3, r3);
}

// Rows r[0..7] of eight elements become the columns: r[j] then holds
// element j of every row, in row order. By shuffles alone.
template <typename V>
__attribute__((always_inline)) inline void transpose8(V (&r)[8]) {
    static_assert(sizeof(V) == 8 * sizeof(float));
    V t[8], u[8];
    for (std::size_t i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (std::size_t i = 0; i < 8; i += 4) {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        r[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Slots 0..6 of the pair of vectors (lo, hi) to out[0..6]: the upper
// store overlaps slot 3 with the same value.
__attribute__((always_inline)) inline void store7(float* out, __m128 lo, __m128 hi) {
    _mm_storeu_ps(out, lo);
    const __m128 t = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 3, 3));  // lo3 lo3 hi0 hi1
    _mm_storeu_ps(out + 3, _mm_shuffle_ps(t, hi, _MM_SHUFFLE(2, 1, 2, 0)));
}

// The same for integer slots, bit for bit.
__attribute__((always_inline)) inline void store7(std::uint32_t* out, __m128 lo, __m128 hi) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_castps_si128(lo));
    const __m128 t = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 3, 3));
    const __m128 upper = _mm_shuffle_ps(t, hi, _MM_SHUFFLE(2, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3), _mm_castps_si128(upper));
}

// compute4 and its AVX2 form for eight lanes: one lane per element of V
// (__m128 or __m256), the clamped morph positions x and minimum widths minv
// given; out[j] points to element j's LaneParams. Element for element the
// operations are those of compute, segment by segment.
template <typename V>
__attribute__((always_inline)) inline void lanes(const CurvePair& c, const V& x, const V& minv, LaneParams* const* out) {
    using M = Mask<V>;
    constexpr std::size_t N = sizeof(V) / sizeof(float);
    const auto m = static_cast<std::size_t>(c.points);
    const std::size_t count = m + 1;
    const V zero{}, f = 1.0f - x;

    // A slot blended is qb * x + qa * f, of its values qa in curve A and qb
    // in curve B.

    // Relative widths.
    V w[7];
    V total = zero;
    for (std::size_t k = 0; k < count; ++k) {
        const V wk = c.weights_b[k] * x + c.weights_a[k] * f;
        w[k] = wk > zero ? wk : zero;
        total = total + w[k];
    }
    {
        const V inv = 1.0f / total;
        M finite_total, by_inv;
        finite(total, finite_total);
        finite(inv, by_inv);
        const M shared = (total > zero) & finite_total;
        const float equal = 1.0f / static_cast<float>(count);
        // The divisions only where some reciprocal is not finite.
        if (all_set(by_inv)) {
            for (std::size_t k = 0; k < count; ++k) w[k] = shared ? w[k] * inv : equal;
        } else {
            for (std::size_t k = 0; k < count; ++k) w[k] = shared ? (by_inv ? w[k] * inv : w[k] / total) : equal;
        }
    }

    // Per segment: coefficients (rows of lanes, transposed to a row per
    // lane), mean, and value, slope and curvature at its start and end.
    V head_v[7], head_s[7], head_c[7], tail_v[7], tail_s[7], tail_c[7];
    V starts[8];  // segment starts of each lane as phases (their bits)
    V acc = zero, sum_mean = zero;
    V y1 = c.heights_b[0] * x + c.heights_a[0] * f;
    for (std::size_t k = 0; k < count; ++k) {
        const V y = y1;
        // A segment ends at the next point's height, the last one at End.
        const std::size_t next = k == m ? 7 : k + 1;
        y1 = c.heights_b[next] * x + c.heights_a[next] * f;
        const V d = y1 - y, wk = w[k];
        const V e1 = c.shape_b[0][k] * x + c.shape_a[0][k] * f;
        const V e2 = c.shape_b[1][k] * x + c.shape_a[1][k] * f;
        const V e3 = c.shape_b[2][k] * x + c.shape_a[2][k] * f;
        const V mk = ((e3 * 0.25f + e2 / 3.0f) + e1 * 0.5f) * d + y;
        const V a1 = d * e1, a2 = d * e2, a3 = d * e3;
        const V i = 1.0f / wk;
        const V i2 = i * i;
        const M wide = wk >= minv;
        V q0 = wide ? y : mk, q1 = wide ? a1 : zero, q2 = wide ? a2 : zero, q3 = wide ? a3 : zero;
        head_v[k] = q0;
        transpose(q0, q1, q2, q3);
        const V q[4] = {q0, q1, q2, q3};
        for (std::size_t j = 0; j < 4; ++j) {
            _mm_storeu_ps(out[j]->coefficients[k].data(), low4(q[j]));
            if constexpr (N == 8) _mm_storeu_ps(out[4 + j]->coefficients[k].data(), high4(q[j]));
        }
        sum_mean = sum_mean + mk * wk;
        head_s[k] = wide ? a1 * i : zero;
        head_c[k] = wide ? 2.0f * a2 * i2 : zero;
        tail_v[k] = wide ? ((e1 + e2) + e3) * d + y : mk;
        tail_s[k] = wide ? ((3.0f * a3 + 2.0f * a2) + a1) * i : zero;
        tail_c[k] = wide ? (6.0f * a3 + 2.0f * a2) * i2 : zero;
        if (k == 0) {
            starts[k] = zero;
        } else {
            start_phases(acc, starts[k]);
        }
        acc = acc + wk;
    }

    for (std::size_t k = count; k < 8; ++k) starts[k] = reinterpret_cast<V>(~M{});  // UNUSED_START

    // Jumps: each segment's head less the tail of the one before it (for the
    // first, the last used one); 0 for the unused segments.
    V jv[8], js[8], jc[8];
    for (std::size_t k = 0; k < 8; ++k) {
        if (k < count) {
            const std::size_t prev = k == 0 ? m : k - 1;
            jv[k] = head_v[k] - tail_v[prev];
            js[k] = head_s[k] - tail_s[prev];
            jc[k] = head_c[k] - tail_c[prev];
        } else {
            jv[k] = js[k] = jc[k] = zero;
        }
    }
    // Transposed in fours: element j of rows[4h .. 4h + 3] to lane j's slots
    // 4h .. 4h + 3 (for eight, element 4 + j to lane 4 + j's).
    const auto store_rows = [&](V (&rows)[8], auto field) __attribute__((always_inline)) {
        transpose(rows[0], rows[1], rows[2], rows[3]);
        transpose(rows[4], rows[5], rows[6], rows[7]);
        for (std::size_t j = 0; j < 4; ++j) {
            store7((out[j]->*field).data(), low4(rows[j]), low4(rows[4 + j]));
            if constexpr (N == 8) store7((out[4 + j]->*field).data(), high4(rows[j]), high4(rows[4 + j]));
        }
    };
    if constexpr (N == 8) {
        // The starts and the three jumps lie side by side in LaneParams,
        // 28 slots in a row: lane j's row of them is element j of the 28
        // vectors, written in three blocks of eight slots and one of four.
        static_assert(offsetof(LaneParams, value_jump) == offsetof(LaneParams, start) + 7 * sizeof(float) &&
                      offsetof(LaneParams, slope_jump) == offsetof(LaneParams, value_jump) + 7 * sizeof(float) &&
                      offsetof(LaneParams, curvature_jump) == offsetof(LaneParams, slope_jump) + 7 * sizeof(float));
        V b0[8] = {starts[0], starts[1], starts[2], starts[3], starts[4], starts[5], starts[6], jv[0]};
        V b1[8] = {jv[1], jv[2], jv[3], jv[4], jv[5], jv[6], js[0], js[1]};
        V b2[8] = {js[2], js[3], js[4], js[5], js[6], jc[0], jc[1], jc[2]};
        V b3[4] = {jc[3], jc[4], jc[5], jc[6]};
        transpose8(b0);
        transpose8(b1);
        transpose8(b2);
        transpose(b3[0], b3[1], b3[2], b3[3]);
        // Unaligned stores of whole vectors.
        typedef float Whole __attribute__((vector_size(sizeof(V)), aligned(4), may_alias));
        typedef float Half __attribute__((vector_size(sizeof(V) / 2), aligned(4), may_alias));
        const auto at = [&](std::size_t j, std::size_t slot) __attribute__((always_inline)) {
            return reinterpret_cast<char*>(out[j]) + offsetof(LaneParams, start) + slot * sizeof(float);
        };
        for (std::size_t j = 0; j < 8; ++j) {
            *reinterpret_cast<Whole*>(at(j, 0)) = reinterpret_cast<const Whole&>(b0[j]);
            *reinterpret_cast<Whole*>(at(j, 8)) = reinterpret_cast<const Whole&>(b1[j]);
            *reinterpret_cast<Whole*>(at(j, 16)) = reinterpret_cast<const Whole&>(b2[j]);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            const __m128 lo = low4(b3[j]), hi = high4(b3[j]);
            *reinterpret_cast<Half*>(at(j, 24)) = reinterpret_cast<const Half&>(lo);
            *reinterpret_cast<Half*>(at(4 + j, 24)) = reinterpret_cast<const Half&>(hi);
        }
    } else {
        store_rows(jv, &LaneParams::value_jump);
        store_rows(js, &LaneParams::slope_jump);
        store_rows(jc, &LaneParams::curvature_jump);
        store_rows(starts, &LaneParams::start);
    }

    for (std::size_t j = 0; j < N; ++j) {
        LaneParams& p = *out[j];
        p.n = count;
        p.mean = sum_mean[j];
        for (std::size_t k = count; k < 7; ++k) p.coefficients[k] = {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

}  // namespace

CurvePair::CurvePair(const Curve& a, const Curve& b, std::uint64_t p) : points(p < 6 ? p : 6) {
    const auto count = static_cast<std::size_t>(points) + 1;
    // The shape codes taken first: stores of the rows could otherwise
    // overwrite them, as far as the compiler knows.
    const std::array<SegmentShape, 7> sa = a.shapes, sb = b.shapes;
    for (std::size_t k = 0; k < 7; ++k) {
        weights_a[k] = k < count ? a.weights[k] : 0.0f;
        weights_b[k] = k < count ? b.weights[k] : 0.0f;
        for (std::size_t row = 0; row < 3; ++row) {
            shape_a[row][k] = shape_coefficient(row, sa[k]);
            shape_b[row][k] = shape_coefficient(row, sb[k]);
        }
    }
    heights_a = a.heights;
    heights_b = b.heights;
}

void LaneParams::compute(const Curve& ca, const Curve& cb, std::uint64_t points, std::uint32_t increment,
                         float x) {
    compute(CurvePair(ca, cb, points), increment, x);
}

void LaneParams::compute(const CurvePair& c, std::uint32_t increment, float x) {
    alignas(16) std::array<float, 8> widths;
    compute_at(c, min_width(increment), x, widths);
}

void LaneParams::compute_at(const CurvePair& c, float minw, float x, std::array<float, 8>& widths) {
    const auto m = static_cast<std::size_t>(c.points);
    const std::size_t count = m + 1;
    n = count;

    x = common::clamp_nan_lo(x, 0.0f, 1.0f);
    const float f = 1.0f - x;

    // Every segment's arithmetic, four segments side by side (the eighth
    // slot is unused); element for element the operations are those of one
    // segment at a time. Vectors are built from registers and loads, never
    // from single elements just stored, which would stall their loads.
    const __m128 xv = _mm_set1_ps(x), fv = _mm_set1_ps(f), zero = _mm_setzero_ps();
    const auto blend4 = [&](__m128 qa, __m128 qb) { return _mm_add_ps(_mm_mul_ps(qb, xv), _mm_mul_ps(qa, fv)); };
    // Slots 4h .. 4h + 3 of a pair of rows, blended.
    const auto pair4 = [&](const std::array<float, 8>& qa, const std::array<float, 8>& qb, int h) {
        const auto at = static_cast<std::size_t>(4 * h);
        return blend4(_mm_load_ps(&qa[at]), _mm_load_ps(&qb[at]));
    };

    // Relative widths. A negative or NaN blended weight counts as 0 (so do
    // the unused ones); when nothing is left (or the sum is not finite) the
    // segments share the period equally.
    __m128 wv[2];
    alignas(16) std::array<float, 8> w;
    for (int h = 0; h < 2; ++h) {
        const __m128 wk = pair4(c.weights_a, c.weights_b, h);
        wv[h] = _mm_and_ps(_mm_cmpgt_ps(wk, zero), wk);
        _mm_store_ps(&w[4 * static_cast<std::size_t>(h)], wv[h]);
    }
    float total = 0.0f;
    for (std::size_t k = 0; k < count; ++k) total += w[k];
    if (total > 0.0f && std::isfinite(total)) {
        // A subnormal total has no finite reciprocal: divide instead, or the
        // zero widths would become NaN (0 x inf) and take the mean with them.
        const float inv = 1.0f / total;
        for (int h = 0; h < 2; ++h)
            wv[h] = std::isfinite(inv) ? _mm_mul_ps(wv[h], _mm_set1_ps(inv)) : _mm_div_ps(wv[h], _mm_set1_ps(total));
    } else {
        for (std::size_t k = 0; k < 8; ++k) w[k] = k < count ? 1.0f / static_cast<float>(count) : 0.0f;
        wv[0] = _mm_load_ps(&w[0]);
        wv[1] = _mm_load_ps(&w[4]);
    }
    _mm_store_ps(&w[0], wv[0]);
    _mm_store_ps(&w[4], wv[1]);
    _mm_storeu_ps(&widths[0], wv[0]);
    _mm_storeu_ps(&widths[4], wv[1]);

    __m128 y0[2], y1[2], c1[2], c2[2], c3[2];
    for (int h = 0; h < 2; ++h) y0[h] = pair4(c.heights_a, c.heights_b, h);
    // A segment ends at the next point's height, the last one at End.
    y1[0] = _mm_shuffle_ps(_mm_move_ss(y0[0], y0[1]), _mm_move_ss(y0[0], y0[1]), _MM_SHUFFLE(0, 3, 2, 1));
    y1[1] = _mm_shuffle_ps(y0[1], y0[1], _MM_SHUFFLE(3, 3, 2, 1));
    {
        const __m128 end = _mm_shuffle_ps(y0[1], y0[1], _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i last = _mm_set1_epi32(static_cast<int>(m));
        for (int h = 0; h < 2; ++h) {
            const __m128 is_last =
                _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_setr_epi32(4 * h, 4 * h + 1, 4 * h + 2, 4 * h + 3), last));
            y1[h] = _mm_or_ps(_mm_and_ps(is_last, end), _mm_andnot_ps(is_last, y1[h]));
        }
    }
    for (int h = 0; h < 2; ++h) {
        c1[h] = pair4(c.shape_a[0], c.shape_b[0], h);
        c2[h] = pair4(c.shape_a[1], c.shape_b[1], h);
        c3[h] = pair4(c.shape_a[2], c.shape_b[2], h);
    }

    // Per segment: coefficients, mean, and value, slope and curvature at its
    // start (head) and end (tail). A segment narrower than minw is flat at its
    // mean.
    alignas(16) std::array<std::array<float, 4>, 8> rows;  // coefficients of segment k
    alignas(16) std::array<float, 8> weighted_mean, tail_v, tail_s, tail_c;
    __m128 head_v[2], head_s[2], head_c[2];
    const __m128 minv = _mm_set1_ps(minw);
    const auto times = [](float k, __m128 v) { return _mm_mul_ps(_mm_set1_ps(k), v); };
    for (int h = 0; h < 2; ++h) {
        const __m128 y = y0[h], d = _mm_sub_ps(y1[h], y0[h]), e1 = c1[h], e2 = c2[h], e3 = c3[h], wk = wv[h];
        const __m128 mk = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(e3, _mm_set1_ps(0.25f)), _mm_div_ps(e2, _mm_set1_ps(3.0f))),
                                  _mm_mul_ps(e1, _mm_set1_ps(0.5f))),
                       d),
            y);
        const __m128 a1 = _mm_mul_ps(d, e1), a2 = _mm_mul_ps(d, e2), a3 = _mm_mul_ps(d, e3);
        const __m128 i = _mm_div_ps(_mm_set1_ps(1.0f), wk);
        const __m128 i2 = _mm_mul_ps(i, i);
        const __m128 wide = _mm_cmpge_ps(wk, minv);
        __m128 q0 = pick(wide, y, mk), q1 = pick(wide, a1, zero), q2 = pick(wide, a2, zero),
               q3 = pick(wide, a3, zero);
        transpose(q0, q1, q2, q3);
        _mm_store_ps(rows[4 * h].data(), q0);
        _mm_store_ps(rows[4 * h + 1].data(), q1);
        _mm_store_ps(rows[4 * h + 2].data(), q2);
        _mm_store_ps(rows[4 * h + 3].data(), q3);
        _mm_store_ps(&weighted_mean[4 * h], _mm_mul_ps(mk, wk));
        head_v[h] = pick(wide, y, mk);
        head_s[h] = pick(wide, _mm_mul_ps(a1, i), zero);
        head_c[h] = pick(wide, _mm_mul_ps(times(2.0f, a2), i2), zero);
        _mm_store_ps(&tail_v[4 * h], pick(wide, _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_add_ps(e1, e2), e3), d), y), mk));
        _mm_store_ps(&tail_s[4 * h],
                     pick(wide, _mm_mul_ps(_mm_add_ps(_mm_add_ps(times(3.0f, a3), times(2.0f, a2)), a1), i), zero));
        _mm_store_ps(&tail_c[4 * h], pick(wide, _mm_mul_ps(_mm_add_ps(times(6.0f, a3), times(2.0f, a2)), i2), zero));
    }

    // Segment starts: the widths before each, summed in order.
    alignas(16) std::array<float, 8> acc{};
    float sum_mean = 0.0f;
    for (std::size_t k = 0; k < 7; ++k) {
        const bool used = k < count;
        _mm_storeu_ps(coefficients[k].data(), used ? _mm_load_ps(rows[k].data()) : zero);
        if (used) {
            if (k + 1 < 8) acc[k + 1] = acc[k] + w[k];
            sum_mean += weighted_mean[k];
        }
    }
    mean = sum_mean;
    {
        __m128 s[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i k = _mm_setr_epi32(4 * h, 4 * h + 1, 4 * h + 2, 4 * h + 3);
            __m128 at;
            start_phases(_mm_load_ps(&acc[4 * static_cast<std::size_t>(h)]), at);
            const __m128i used = _mm_cmplt_epi32(k, _mm_set1_epi32(static_cast<int>(count)));
            // UNUSED_START (all ones) past the used ones.
            s[h] = _mm_castsi128_ps(
                _mm_or_si128(_mm_and_si128(used, _mm_castps_si128(at)), _mm_andnot_si128(used, _mm_set1_epi32(-1))));
        }
        store7(start.data(), s[0], s[1]);
    }

    // Jumps: each segment's head less the tail of the one before it (for the
    // first, the last used one); 0 for the unused segments.
    const auto before = [&](const std::array<float, 8>& t, int h) {
        return h == 0 ? _mm_setr_ps(t[m], t[0], t[1], t[2]) : _mm_loadu_ps(&t[3]);
    };
    __m128 jv[2], js[2], jc[2];
    for (int h = 0; h < 2; ++h) {
        const __m128 used = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_setr_epi32(4 * h, 4 * h + 1, 4 * h + 2, 4 * h + 3),
                                                             _mm_set1_epi32(static_cast<int>(count))));
        jv[h] = _mm_and_ps(used, _mm_sub_ps(head_v[h], before(tail_v, h)));
        js[h] = _mm_and_ps(used, _mm_sub_ps(head_s[h], before(tail_s, h)));
        jc[h] = _mm_and_ps(used, _mm_sub_ps(head_c[h], before(tail_c, h)));
    }
    store7(value_jump.data(), jv[0], jv[1]);
    store7(slope_jump.data(), js[0], js[1]);
    store7(curvature_jump.data(), jc[0], jc[1]);
}

namespace {

template <std::size_t N>
std::array<LaneParams*, N> each(std::span<LaneParams, N> out) {
    std::array<LaneParams*, N> at;
    for (std::size_t j = 0; j < N; ++j) at[j] = &out[j];
    return at;
}

}  // namespace

void LaneParams::compute4(const CurvePair& c, std::span<const std::uint32_t, 4> increments,
                          std::span<const float, 4> morph, std::span<LaneParams, 4> out) {
    compute4(c, increments, morph, each(out));
}

void LaneParams::compute4(const CurvePair& c, std::span<const std::uint32_t, 4> increments,
                          std::span<const float, 4> morph, const std::array<LaneParams*, 4>& out) {
    alignas(16) std::array<float, 4> xs, minws;
    for (std::size_t j = 0; j < 4; ++j) {
        xs[j] = common::clamp_nan_lo(morph[j], 0.0f, 1.0f);
        minws[j] = min_width(increments[j]);
    }
    const __m128 x = _mm_load_ps(xs.data()), minv = _mm_load_ps(minws.data());
    lanes(c, x, minv, out.data());
}

namespace {

// Blends of slots 0..7 of a pair of rows, q_b * x + q_a * f.
__attribute__((target("avx2"), always_inline)) inline __m256 blend8(const std::array<float, 8>& qa,
                                                                    const std::array<float, 8>& qb, __m256 x,
                                                                    __m256 f) {
    return _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(qb.data()), x), _mm256_mul_ps(_mm256_loadu_ps(qa.data()), f));
}

// LaneParams::compute_at in the AVX2 form: the eight segment slots side by
// side in one 256-bit register, element for element the operations of the
// portable form's two halves and its sums in the same order, so the same
// bits. The relative widths are returned.
__attribute__((target("avx2"), always_inline)) inline __m256 one_lane_avx2(LaneParams& p, const CurvePair& c,
                                                                           float minw, float given) {
    const auto m = static_cast<std::size_t>(c.points);
    const std::size_t count = m + 1;
    p.n = count;
    const float x = common::clamp_nan_lo(given, 0.0f, 1.0f);
    const __m256 xv = _mm256_set1_ps(x), fv = _mm256_set1_ps(1.0f - x), zero = _mm256_setzero_ps();
    const __m256i slot = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 used = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), slot));

    // Relative widths, as in the portable form.
    const __m256 blended = blend8(c.weights_a, c.weights_b, xv, fv);
    __m256 wk = _mm256_and_ps(_mm256_cmp_ps(blended, zero, _CMP_GT_OS), blended);
    alignas(32) std::array<float, 8> w;
    _mm256_store_ps(w.data(), wk);
    float total = 0.0f;
    for (std::size_t k = 0; k < count; ++k) total += w[k];
    if (total > 0.0f && std::isfinite(total)) {
        const float inv = 1.0f / total;
        wk = std::isfinite(inv) ? _mm256_mul_ps(wk, _mm256_set1_ps(inv)) : _mm256_div_ps(wk, _mm256_set1_ps(total));
    } else {
        wk = _mm256_and_ps(used, _mm256_set1_ps(1.0f / static_cast<float>(count)));
    }
    _mm256_store_ps(w.data(), wk);

    // A segment ends at the next point's height, the last one at End.
    const __m256 y = blend8(c.heights_a, c.heights_b, xv, fv);
    const __m256 is_last = _mm256_castsi256_ps(_mm256_cmpeq_epi32(slot, _mm256_set1_epi32(static_cast<int>(m))));
    const __m256 y1 = _mm256_blendv_ps(_mm256_permutevar8x32_ps(y, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7)),
                                       _mm256_permutevar8x32_ps(y, _mm256_set1_epi32(7)), is_last);
    const __m256 e1 = blend8(c.shape_a[0], c.shape_b[0], xv, fv);
    const __m256 e2 = blend8(c.shape_a[1], c.shape_b[1], xv, fv);
    const __m256 e3 = blend8(c.shape_a[2], c.shape_b[2], xv, fv);
    const __m256 d = _mm256_sub_ps(y1, y);
    const __m256 mk = _mm256_add_ps(
        _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(e3, _mm256_set1_ps(0.25f)),
                                                  _mm256_div_ps(e2, _mm256_set1_ps(3.0f))),
                                    _mm256_mul_ps(e1, _mm256_set1_ps(0.5f))),
                      d),
        y);
    const __m256 a1 = _mm256_mul_ps(d, e1), a2 = _mm256_mul_ps(d, e2), a3 = _mm256_mul_ps(d, e3);
    const __m256 i = _mm256_div_ps(_mm256_set1_ps(1.0f), wk);
    const __m256 i2 = _mm256_mul_ps(i, i);
    const __m256 wide = _mm256_cmp_ps(wk, _mm256_set1_ps(minw), _CMP_GE_OS);
    const __m256 twice_a2 = _mm256_mul_ps(_mm256_set1_ps(2.0f), a2);
    const __m256 head_v = _mm256_blendv_ps(mk, y, wide);
    const __m256 head_s = _mm256_and_ps(wide, _mm256_mul_ps(a1, i));
    const __m256 head_c = _mm256_and_ps(wide, _mm256_mul_ps(twice_a2, i2));
    const __m256 tail_v =
        _mm256_blendv_ps(mk, _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(e1, e2), e3), d), y), wide);
    const __m256 tail_s = _mm256_and_ps(
        wide, _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(3.0f), a3), twice_a2), a1), i));
    const __m256 tail_c = _mm256_and_ps(
        wide, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(6.0f), a3), twice_a2), i2));

    // Coefficients, a row per segment (0 for the unused ones).
    __m256 q0 = _mm256_and_ps(used, head_v), q1 = _mm256_and_ps(used, _mm256_and_ps(wide, a1));
    __m256 q2 = _mm256_and_ps(used, _mm256_and_ps(wide, a2)), q3 = _mm256_and_ps(used, _mm256_and_ps(wide, a3));
    transpose(q0, q1, q2, q3);
    const __m256 q[4] = {q0, q1, q2, q3};
    for (std::size_t k = 0; k < 4; ++k) _mm_storeu_ps(p.coefficients[k].data(), low4(q[k]));
    for (std::size_t k = 4; k < 7; ++k) _mm_storeu_ps(p.coefficients[k].data(), high4(q[k - 4]));

    // The mean and the segment starts: sums in order.
    alignas(32) std::array<float, 8> weighted_mean, acc{};
    _mm256_store_ps(weighted_mean.data(), _mm256_mul_ps(mk, wk));
    float sum_mean = 0.0f;
    for (std::size_t k = 0; k < count; ++k) {
        acc[k + 1] = acc[k] + w[k];
        sum_mean += weighted_mean[k];
    }
    p.mean = sum_mean;
    __m256 at;
    start_phases(_mm256_load_ps(acc.data()), at);
    at = _mm256_or_ps(_mm256_and_ps(used, at), _mm256_andnot_ps(used, _mm256_castsi256_ps(_mm256_set1_epi32(-1))));
    store7(p.start.data(), low4(at), high4(at));

    // Jumps: each segment's head less the tail of the one before it (for the
    // first, the last used one); 0 for the unused segments.
    const __m256i before = _mm256_setr_epi32(static_cast<int>(m), 0, 1, 2, 3, 4, 5, 6);
    const __m256 jv = _mm256_and_ps(used, _mm256_sub_ps(head_v, _mm256_permutevar8x32_ps(tail_v, before)));
    const __m256 js = _mm256_and_ps(used, _mm256_sub_ps(head_s, _mm256_permutevar8x32_ps(tail_s, before)));
    const __m256 jc = _mm256_and_ps(used, _mm256_sub_ps(head_c, _mm256_permutevar8x32_ps(tail_c, before)));
    store7(p.value_jump.data(), low4(jv), high4(jv));
    store7(p.slope_jump.data(), low4(js), high4(js));
    store7(p.curvature_jump.data(), low4(jc), high4(jc));
    return wk;
}

// *to[1..7] = from, the bytes loaded once.
__attribute__((target("avx2"), always_inline)) inline void copy_to_lanes_avx2(const LaneParams& from,
                                                                              const std::array<LaneParams*, 8>& to) {
    static_assert(sizeof(LaneParams) == 7 * 32 + 16 && std::is_trivially_copyable_v<LaneParams>);
    const auto* src = reinterpret_cast<const char*>(&from);
    __m256i v[7];
    for (std::size_t r = 0; r < 7; ++r) v[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * r));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 224));
    for (std::size_t j = 1; j < 8; ++j) {
        auto* dst = reinterpret_cast<char*>(to[j]);
        for (std::size_t r = 0; r < 7; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32 * r), v[r]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 224), tail);
    }
}

// Eight lanes with the same morph position x (the same bits) have the same
// parameters but where a segment is narrower than one lane's minimum width
// and not another's: unless one is, lane 0's are computed alone and copied
// to the others, and true is returned. Otherwise false: lane 0's may have
// been written, and all eight are to be computed.
bool one_for_all(const CurvePair& c, std::span<const std::uint32_t, 8> increments, float x,
                 const std::array<LaneParams*, 8>& out) {
    std::uint32_t lo = increments[0], hi = increments[0];
    for (std::size_t j = 1; j < 8; ++j) {
        lo = std::min(lo, increments[j]);
        hi = std::max(hi, increments[j]);
    }
    // min_width rises with the increment: every lane's lies in [narrow, broad].
    const float narrow = min_width(lo), broad = min_width(hi);
    alignas(16) std::array<float, 8> widths;
    LaneParams& first = *out[0];
    first.compute_at(c, min_width(increments[0]), x, widths);
    const auto count = static_cast<std::size_t>(first.n);
    for (std::size_t k = 0; k < count; ++k)
        if (widths[k] >= narrow && widths[k] < broad) return false;
    for (std::size_t j = 1; j < 8; ++j) *out[j] = first;
    return true;
}

// min_width of each increment: exact in doubles (the unsigned values
// shifted into the signed range and back), rounded to floats as there.
__attribute__((target("avx2"), always_inline)) inline __m128 min_widths4(__m128i increments) {
    const __m256d shifted = _mm256_cvtepi32_pd(_mm_xor_si128(increments, _mm_set1_epi32(INT32_MIN)));
    const __m256d narrow = _mm256_mul_pd(_mm256_add_pd(shifted, _mm256_set1_pd(2147483648.0)),
                                         _mm256_set1_pd(INV_PERIOD));
    const __m256d floor = _mm256_set1_pd(0.0001);
    return _mm256_cvtpd_ps(_mm256_blendv_pd(floor, narrow, _mm256_cmp_pd(narrow, floor, _CMP_GT_OQ)));
}

// one_for_all in the AVX2 form.
__attribute__((target("avx2"))) bool one_for_all_avx2(const CurvePair& c, std::span<const std::uint32_t, 8> increments,
                                                      float x, const std::array<LaneParams*, 8>& out) {
    const __m256i incs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(increments.data()));
    // The least and the greatest increment in every slot.
    __m256i lo = _mm256_min_epu32(incs, _mm256_permute2x128_si256(incs, incs, 1));
    __m256i hi = _mm256_max_epu32(incs, _mm256_permute2x128_si256(incs, incs, 1));
    lo = _mm256_min_epu32(lo, _mm256_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
    hi = _mm256_max_epu32(hi, _mm256_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
    lo = _mm256_min_epu32(lo, _mm256_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = _mm256_max_epu32(hi, _mm256_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
    // Minimum widths of lane 0, of the least and of the greatest increment.
    const __m128i three = _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(_mm256_castsi256_si128(incs), _mm256_castsi256_si128(lo)), _mm256_castsi256_si128(hi));
    const __m128 widths = min_widths4(three);
    const __m256 narrow = _mm256_broadcastss_ps(_mm_shuffle_ps(widths, widths, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m256 broad = _mm256_broadcastss_ps(_mm_shuffle_ps(widths, widths, _MM_SHUFFLE(2, 2, 2, 2)));
    LaneParams& first = *out[0];
    const __m256 w = one_lane_avx2(first, c, _mm_cvtss_f32(widths), x);
    const __m256i slot = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 used = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(first.n)), slot));
    const __m256 between = _mm256_and_ps(_mm256_cmp_ps(w, narrow, _CMP_GE_OQ), _mm256_cmp_ps(w, broad, _CMP_LT_OQ));
    if (_mm256_movemask_ps(_mm256_and_ps(used, between)) != 0) return false;
    copy_to_lanes_avx2(first, out);
    return true;
}


// compute4 for eight lanes, one per element of 256-bit registers.
__attribute__((target("avx2"))) void eight_lanes(const CurvePair& c, std::span<const std::uint32_t, 8> increments,
                                                 std::span<const float, 8> morph, const std::array<LaneParams*, 8>& out) {
    const __m256 given = _mm256_loadu_ps(morph.data());
    // clamp_nan_lo(x, 0, 1): above 1 to 1, below 0 to 0 (-0 stays), NaN to 0.
    const __m256 x = _mm256_and_ps(_mm256_max_ps(_mm256_setzero_ps(), _mm256_min_ps(_mm256_set1_ps(1.0f), given)),
                                   _mm256_cmp_ps(given, given, _CMP_ORD_Q));
    const __m256i incs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(increments.data()));
    const __m256 minv = _mm256_insertf128_ps(_mm256_castps128_ps256(min_widths4(_mm256_castsi256_si128(incs))),
                                             min_widths4(_mm256_extracti128_si256(incs, 1)), 1);
    lanes(c, x, minv, out.data());
}

}  // namespace

void LaneParams::compute8(const CurvePair& c, std::span<const std::uint32_t, 8> increments,
                          std::span<const float, 8> x, std::span<LaneParams, 8> out) {
    compute8(c, increments, x, each(out));
}

bool LaneParams::compute8(const CurvePair& c, std::span<const std::uint32_t, 8> increments,
                          std::span<const float, 8> x, const std::array<LaneParams*, 8>& out) {
    // Whether the eight morph positions have the same bits.
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x.data()));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x.data() + 4));
    const __m128i first = _mm_shuffle_epi32(lo, 0);
    const bool same = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(lo, first), _mm_cmpeq_epi32(hi, first))) == 0xFFFF;
    const bool avx2 = common::avx2_form();
    if (same && (avx2 ? one_for_all_avx2(c, increments, x[0], out) : one_for_all(c, increments, x[0], out)))
        return true;
    if (avx2) {
        eight_lanes(c, increments, x, out);
    } else {
        compute4(c, increments.first<4>(), x.first<4>(), {out[0], out[1], out[2], out[3]});
        compute4(c, increments.last<4>(), x.last<4>(), {out[4], out[5], out[6], out[7]});
    }
    return false;
}

float LaneParams::eval(std::uint32_t phase) const {
    const std::size_t used = n < 7 ? static_cast<std::size_t>(n) : 7;
    std::size_t k = used > 0 ? used - 1 : 0;
    for (std::size_t j = 0; j + 1 < used; ++j) {
        if (phase < start[j + 1]) {
            k = j;
            break;
        }
    }
    const std::uint64_t begin = start[k];
    const std::uint64_t end = k + 1 < used ? start[k + 1] : static_cast<std::uint64_t>(PERIOD);
    const double span = end == begin ? 1.0 : static_cast<double>(end - begin);
    const auto u = static_cast<float>(static_cast<double>(phase - begin) / span);
    const auto& a = coefficients[k];
    return ((a[3] * u + a[2]) * u + a[1]) * u + a[0];
}

}  // namespace quorlander_engine

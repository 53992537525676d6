#pragma once
// What the two forms of LaneParams::compute4 and compute8 share (see
// curve.hpp): the portable form in curve.cpp and the AVX2 form in
// curve_avx2.cpp, compiled for AVX2 as a whole (see CMakeLists.txt). Only
// these two files include this header.
//
// The helpers below and lanes serve vectors of four floats (__m128, in
// curve.cpp) and of eight (__m256, in curve_avx2.cpp) alike, with the
// compiler's vector operators, generic builtins and no intrinsics beyond
// SSE2. They are in an anonymous namespace, so each file compiles copies of
// its own: an inline function that the AVX2 file emitted under a name shared
// with the portable one would be AVX2 code the linker may take for the whole
// program (see common/form.hpp). They take and give vectors by reference.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "engine/curve.hpp"

namespace quorlander_engine {

namespace curve_forms {

// The AVX2 form (curve_avx2.cpp), called only in that form (common/form.hpp):
// one_for_all and the eight lanes side by side of compute8.
bool one_for_all_avx2(const CurvePair& c, std::span<const std::uint32_t, 8> increments, float x,
                      const std::array<LaneParams*, 8>& out);
void eight_lanes_avx2(const CurvePair& c, std::span<const std::uint32_t, 8> increments,
                      std::span<const float, 8> morph, const std::array<LaneParams*, 8>& out);

}  // namespace curve_forms

namespace {

constexpr double PERIOD = 4294967296.0;  // 2^32
constexpr double INV_PERIOD = 1.0 / PERIOD;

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
__attribute__((always_inline)) inline void lanes(const CurvePair& c, const V& x, const V& minv,
                                                 LaneParams* const* out) {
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
            for (std::size_t k = 0; k < count; ++k)
                w[k] = shared ? (by_inv ? w[k] * inv : w[k] / total) : equal;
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
    const auto store_rows = [&](V(&rows)[8], auto field) __attribute__((always_inline)) {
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
        static_assert(
            offsetof(LaneParams, value_jump) == offsetof(LaneParams, start) + 7 * sizeof(float) &&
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

}  // namespace quorlander_engine

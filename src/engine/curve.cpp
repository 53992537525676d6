#include "engine/curve.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <immintrin.h>

#include "common/cpu.hpp"
#include "common/numeric.hpp"
#include "engine/osc.hpp"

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

// saturating_cast<std::uint32_t>(double(a) * 2^32) of each element, from the
// product in floats: it is exact there as in doubles. Conversions are
// signed, so the upper half of the range goes down by 2^31 and back.
inline __m128i start_phases(__m128 a) {
    const __m128 x = _mm_mul_ps(a, _mm_set1_ps(4294967296.0f)), two31 = _mm_set1_ps(2147483648.0f);
    const __m128 upper = _mm_cmpge_ps(x, two31);
    const __m128i low = _mm_cvttps_epi32(_mm_sub_ps(x, _mm_and_ps(upper, two31)));
    const __m128i r = _mm_xor_si128(low, _mm_and_si128(_mm_castps_si128(upper), _mm_set1_epi32(INT32_MIN)));
    const __m128 over = _mm_cmpge_ps(x, _mm_set1_ps(4294967296.0f));  // to the maximum
    const __m128 positive = _mm_cmpgt_ps(x, _mm_setzero_ps());         // NaN and <= 0 to 0
    return _mm_and_si128(_mm_or_si128(r, _mm_castps_si128(over)), _mm_castps_si128(positive));
}

// Rows r0..r3 become the columns, by shuffles alone.
inline void transpose(__m128& r0, __m128& r1, __m128& r2, __m128& r3) {
    const __m128 t0 = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 t1 = _mm_shuffle_ps(r2, r3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 t2 = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 3, 2));
    const __m128 t3 = _mm_shuffle_ps(r2, r3, _MM_SHUFFLE(3, 2, 3, 2));
    r0 = _mm_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0));
    r1 = _mm_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1));
    r2 = _mm_shuffle_ps(t2, t3, _MM_SHUFFLE(2, 0, 2, 0));
    r3 = _mm_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 1, 3, 1));
}

// All bits set where v is finite.
inline __m128 finite(__m128 v) {
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return _mm_cmplt_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::infinity()));
}

// Slots 0..6 of the pair of vectors (lo, hi) to out[0..6]: the upper
// store overlaps slot 3 with the same value.
inline void store7(float* out, __m128 lo, __m128 hi) {
    _mm_storeu_ps(out, lo);
    const __m128 t = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 3, 3));  // lo3 lo3 hi0 hi1
    _mm_storeu_ps(out + 3, _mm_shuffle_ps(t, hi, _MM_SHUFFLE(2, 1, 2, 0)));
}

// The same for integer slots, bit for bit.
inline void store7(std::uint32_t* out, __m128 lo, __m128 hi) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_castps_si128(lo));
    const __m128 t = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 3, 3));
    const __m128 upper = _mm_shuffle_ps(t, hi, _MM_SHUFFLE(2, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3), _mm_castps_si128(upper));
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

    const float minw = min_width(increment);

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
            const __m128i at = start_phases(_mm_load_ps(&acc[4 * static_cast<std::size_t>(h)]));
            const __m128i used = _mm_cmplt_epi32(k, _mm_set1_epi32(static_cast<int>(count)));
            // UNUSED_START (all ones) past the used ones.
            s[h] = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(used, at), _mm_andnot_si128(used, _mm_set1_epi32(-1))));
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

void LaneParams::compute4(const CurvePair& c, std::span<const std::uint32_t, 4> increments,
                          std::span<const float, 4> morph, std::span<LaneParams, 4> out) {
    const auto m = static_cast<std::size_t>(c.points);
    const std::size_t count = m + 1;

    // One lane per element; the operations are those of compute, segment by
    // segment.
    alignas(16) std::array<float, 4> xs, minws;
    for (std::size_t j = 0; j < 4; ++j) {
        xs[j] = common::clamp_nan_lo(morph[j], 0.0f, 1.0f);
        minws[j] = min_width(increments[j]);
    }
    const __m128 x = _mm_load_ps(xs.data()), f = _mm_sub_ps(_mm_set1_ps(1.0f), x), zero = _mm_setzero_ps();
    const __m128 minv = _mm_load_ps(minws.data());
    const auto blend = [&](float qa, float qb) {
        return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(qb), x), _mm_mul_ps(_mm_set1_ps(qa), f));
    };
    const auto times = [](float k, __m128 v) { return _mm_mul_ps(_mm_set1_ps(k), v); };

    // Relative widths.
    __m128 w[7];
    __m128 total = zero;
    for (std::size_t k = 0; k < count; ++k) {
        const __m128 wk = blend(c.weights_a[k], c.weights_b[k]);
        w[k] = _mm_and_ps(_mm_cmpgt_ps(wk, zero), wk);
        total = _mm_add_ps(total, w[k]);
    }
    {
        const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), total);
        const __m128 shared = _mm_and_ps(_mm_cmpgt_ps(total, zero), finite(total));
        const __m128 by_inv = finite(inv);
        const __m128 equal = _mm_set1_ps(1.0f / static_cast<float>(count));
        // The divisions only where some reciprocal is not finite.
        if (_mm_movemask_ps(by_inv) == 0xF) {
            for (std::size_t k = 0; k < count; ++k) w[k] = pick(shared, _mm_mul_ps(w[k], inv), equal);
        } else {
            for (std::size_t k = 0; k < count; ++k)
                w[k] = pick(shared, pick(by_inv, _mm_mul_ps(w[k], inv), _mm_div_ps(w[k], total)), equal);
        }
    }

    // Per segment: coefficients (rows of lanes, transposed to a row per
    // lane), mean, and value, slope and curvature at its start and end.
    __m128 head_v[7], head_s[7], head_c[7], tail_v[7], tail_s[7], tail_c[7];
    __m128 starts[8];  // segment starts of each lane as phases (their bits)
    __m128 acc = zero, sum_mean = zero;
    __m128 y1 = blend(c.heights_a[0], c.heights_b[0]);
    for (std::size_t k = 0; k < count; ++k) {
        const __m128 y = y1;
        // A segment ends at the next point's height, the last one at End.
        const std::size_t next = k == m ? 7 : k + 1;
        y1 = blend(c.heights_a[next], c.heights_b[next]);
        const __m128 d = _mm_sub_ps(y1, y), wk = w[k];
        const __m128 e1 = blend(c.shape_a[0][k], c.shape_b[0][k]);
        const __m128 e2 = blend(c.shape_a[1][k], c.shape_b[1][k]);
        const __m128 e3 = blend(c.shape_a[2][k], c.shape_b[2][k]);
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
        head_v[k] = q0;
        transpose(q0, q1, q2, q3);
        _mm_storeu_ps(out[0].coefficients[k].data(), q0);
        _mm_storeu_ps(out[1].coefficients[k].data(), q1);
        _mm_storeu_ps(out[2].coefficients[k].data(), q2);
        _mm_storeu_ps(out[3].coefficients[k].data(), q3);
        sum_mean = _mm_add_ps(sum_mean, _mm_mul_ps(mk, wk));
        head_s[k] = pick(wide, _mm_mul_ps(a1, i), zero);
        head_c[k] = pick(wide, _mm_mul_ps(times(2.0f, a2), i2), zero);
        tail_v[k] = pick(wide, _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_add_ps(e1, e2), e3), d), y), mk);
        tail_s[k] = pick(wide, _mm_mul_ps(_mm_add_ps(_mm_add_ps(times(3.0f, a3), times(2.0f, a2)), a1), i), zero);
        tail_c[k] = pick(wide, _mm_mul_ps(_mm_add_ps(times(6.0f, a3), times(2.0f, a2)), i2), zero);
        starts[k] = k == 0 ? zero : _mm_castsi128_ps(start_phases(acc));
        acc = _mm_add_ps(acc, wk);
    }

    for (std::size_t k = count; k < 8; ++k) starts[k] = _mm_castsi128_ps(_mm_set1_epi32(-1));  // UNUSED_START

    // Jumps: each segment's head less the tail of the one before it (for the
    // first, the last used one); 0 for the unused segments.
    __m128 jv[8], js[8], jc[8];
    for (std::size_t k = 0; k < 8; ++k) {
        if (k < count) {
            const std::size_t prev = k == 0 ? m : k - 1;
            jv[k] = _mm_sub_ps(head_v[k], tail_v[prev]);
            js[k] = _mm_sub_ps(head_s[k], tail_s[prev]);
            jc[k] = _mm_sub_ps(head_c[k], tail_c[prev]);
        } else {
            jv[k] = js[k] = jc[k] = zero;
        }
    }
    // Transposed in fours: element j of rows[4h .. 4h + 3] to lane j's slots 4h .. 4h + 3.
    const auto store_rows = [&](__m128 (&rows)[8], auto field) {
        transpose(rows[0], rows[1], rows[2], rows[3]);
        transpose(rows[4], rows[5], rows[6], rows[7]);
        for (std::size_t j = 0; j < 4; ++j) store7((out[j].*field).data(), rows[j], rows[4 + j]);
    };
    store_rows(jv, &LaneParams::value_jump);
    store_rows(js, &LaneParams::slope_jump);
    store_rows(jc, &LaneParams::curvature_jump);
    store_rows(starts, &LaneParams::start);

    alignas(16) std::array<float, 4> means;
    _mm_store_ps(means.data(), sum_mean);
    for (std::size_t j = 0; j < 4; ++j) {
        LaneParams& p = out[j];
        p.n = count;
        p.mean = means[j];
        for (std::size_t k = count; k < 7; ++k) p.coefficients[k] = {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

namespace {

// The AVX2 form of compute4's helpers, eight elements at a time.

__attribute__((target("avx2"), always_inline)) inline __m256 pick8(__m256 mask, __m256 yes, __m256 no) {
    return _mm256_or_ps(_mm256_and_ps(mask, yes), _mm256_andnot_ps(mask, no));
}

__attribute__((target("avx2"), always_inline)) inline __m256 start_phases8(__m256 a) {
    const __m256 x = _mm256_mul_ps(a, _mm256_set1_ps(4294967296.0f)), two31 = _mm256_set1_ps(2147483648.0f);
    const __m256 upper = _mm256_cmp_ps(x, two31, _CMP_GE_OQ);
    const __m256i low = _mm256_cvttps_epi32(_mm256_sub_ps(x, _mm256_and_ps(upper, two31)));
    const __m256i r =
        _mm256_xor_si256(low, _mm256_and_si256(_mm256_castps_si256(upper), _mm256_set1_epi32(INT32_MIN)));
    const __m256 over = _mm256_cmp_ps(x, _mm256_set1_ps(4294967296.0f), _CMP_GE_OQ);
    const __m256 positive = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ);
    return _mm256_and_ps(_mm256_or_ps(_mm256_castsi256_ps(r), over), positive);
}

__attribute__((target("avx2"), always_inline)) inline __m256 times(float k, __m256 v) {
    return _mm256_mul_ps(_mm256_set1_ps(k), v);
}

__attribute__((target("avx2"), always_inline)) inline __m256 finite8(__m256 v) {
    const __m256 magnitude = _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    return _mm256_cmp_ps(magnitude, _mm256_set1_ps(std::numeric_limits<float>::infinity()), _CMP_LT_OQ);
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

// Rows r0..r3 become the columns within each half: the low halves hold
// the columns of the first four elements, the high halves those of the others.
__attribute__((target("avx2"), always_inline)) inline void transpose_halves(__m256& r0, __m256& r1, __m256& r2,
                                                                            __m256& r3) {
    const __m256 t0 = _mm256_shuffle_ps(r0, r1, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 t1 = _mm256_shuffle_ps(r2, r3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 t2 = _mm256_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 t3 = _mm256_shuffle_ps(r2, r3, _MM_SHUFFLE(3, 2, 3, 2));
    r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0));
    r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1));
    r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(2, 0, 2, 0));
    r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 1, 3, 1));
}

// Slots 3..6 of v.
__attribute__((target("avx2"), always_inline)) inline __m128 slots3to6(__m256 v) {
    return _mm256_castps256_ps128(_mm256_permutevar8x32_ps(v, _mm256_setr_epi32(3, 4, 5, 6, 7, 7, 7, 7)));
}

// Slots 0..6 of v to out[0..6]: the upper store overlaps slot 3 with the
// same value.
__attribute__((target("avx2"), always_inline)) inline void store7(float* out, __m256 v) {
    _mm_storeu_ps(out, _mm256_castps256_ps128(v));
    _mm_storeu_ps(out + 3, slots3to6(v));
}

// The same for integer slots, bit for bit.
__attribute__((target("avx2"), always_inline)) inline void store7(std::uint32_t* out, __m256 v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(_mm256_castps_si256(v)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3), _mm_castps_si128(slots3to6(v)));
}

// compute4 for eight lanes, one per element of 256-bit registers; the
// operations are the same, element for element.
__attribute__((target("avx2"))) void eight_lanes(const CurvePair& c, std::span<const std::uint32_t, 8> increments,
                                                 std::span<const float, 8> morph, std::span<LaneParams, 8> out) {
    const auto m = static_cast<std::size_t>(c.points);
    const std::size_t count = m + 1;

    // clamp_nan_lo(x, 0, 1): above 1 to 1, below 0 to 0 (-0 stays), NaN to 0.
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 given = _mm256_loadu_ps(morph.data());
    const __m256 x = _mm256_and_ps(_mm256_max_ps(zero, _mm256_min_ps(one, given)),
                                   _mm256_cmp_ps(given, given, _CMP_ORD_Q));
    const __m256 f = _mm256_sub_ps(one, x);
    const __m256i incs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(increments.data()));
    const __m256 minv = _mm256_insertf128_ps(_mm256_castps128_ps256(min_widths4(_mm256_castsi256_si128(incs))),
                                             min_widths4(_mm256_extracti128_si256(incs, 1)), 1);
    const auto blend = [&](float qa, float qb) __attribute__((always_inline, target("avx2"))) {
        return _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(qb), x), _mm256_mul_ps(_mm256_set1_ps(qa), f));
    };

    // Relative widths.
    __m256 w[7];
    __m256 total = zero;
    for (std::size_t k = 0; k < count; ++k) {
        const __m256 wk = blend(c.weights_a[k], c.weights_b[k]);
        w[k] = _mm256_and_ps(_mm256_cmp_ps(wk, zero, _CMP_GT_OQ), wk);
        total = _mm256_add_ps(total, w[k]);
    }
    {
        const __m256 inv = _mm256_div_ps(one, total);
        const __m256 shared = _mm256_and_ps(_mm256_cmp_ps(total, zero, _CMP_GT_OQ), finite8(total));
        const __m256 by_inv = finite8(inv);
        const __m256 equal = _mm256_set1_ps(1.0f / static_cast<float>(count));
        // The divisions only where some reciprocal is not finite.
        if (_mm256_movemask_ps(by_inv) == 0xFF) {
            for (std::size_t k = 0; k < count; ++k) w[k] = pick8(shared, _mm256_mul_ps(w[k], inv), equal);
        } else {
            for (std::size_t k = 0; k < count; ++k)
                w[k] = pick8(shared, pick8(by_inv, _mm256_mul_ps(w[k], inv), _mm256_div_ps(w[k], total)), equal);
        }
    }

    // Per segment: coefficients (rows of lanes, transposed to a row per
    // lane), mean, and value, slope and curvature at its start and end.
    __m256 head_v[7], head_s[7], head_c[7], tail_v[7], tail_s[7], tail_c[7];
    __m256 starts[8];  // segment starts of each lane as phases (their bits)
    __m256 acc = zero, sum_mean = zero;
    __m256 y1 = blend(c.heights_a[0], c.heights_b[0]);
    for (std::size_t k = 0; k < count; ++k) {
        const __m256 y = y1;
        // A segment ends at the next point's height, the last one at End.
        const std::size_t next = k == m ? 7 : k + 1;
        y1 = blend(c.heights_a[next], c.heights_b[next]);
        const __m256 d = _mm256_sub_ps(y1, y), wk = w[k];
        const __m256 e1 = blend(c.shape_a[0][k], c.shape_b[0][k]);
        const __m256 e2 = blend(c.shape_a[1][k], c.shape_b[1][k]);
        const __m256 e3 = blend(c.shape_a[2][k], c.shape_b[2][k]);
        const __m256 mk = _mm256_add_ps(
            _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(e3, _mm256_set1_ps(0.25f)),
                                                      _mm256_div_ps(e2, _mm256_set1_ps(3.0f))),
                                        _mm256_mul_ps(e1, _mm256_set1_ps(0.5f))),
                          d),
            y);
        const __m256 a1 = _mm256_mul_ps(d, e1), a2 = _mm256_mul_ps(d, e2), a3 = _mm256_mul_ps(d, e3);
        const __m256 i = _mm256_div_ps(one, wk);
        const __m256 i2 = _mm256_mul_ps(i, i);
        const __m256 wide = _mm256_cmp_ps(wk, minv, _CMP_GE_OQ);
        __m256 q0 = pick8(wide, y, mk), q1 = pick8(wide, a1, zero), q2 = pick8(wide, a2, zero),
               q3 = pick8(wide, a3, zero);
        head_v[k] = q0;
        transpose_halves(q0, q1, q2, q3);
        const __m256 q[4] = {q0, q1, q2, q3};
        for (std::size_t j = 0; j < 4; ++j) {
            _mm_storeu_ps(out[j].coefficients[k].data(), _mm256_castps256_ps128(q[j]));
            _mm_storeu_ps(out[4 + j].coefficients[k].data(), _mm256_extractf128_ps(q[j], 1));
        }
        sum_mean = _mm256_add_ps(sum_mean, _mm256_mul_ps(mk, wk));
        head_s[k] = pick8(wide, _mm256_mul_ps(a1, i), zero);
        head_c[k] = pick8(wide, _mm256_mul_ps(times(2.0f, a2), i2), zero);
        tail_v[k] = pick8(wide, _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(e1, e2), e3), d), y), mk);
        tail_s[k] = pick8(
            wide, _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(times(3.0f, a3), times(2.0f, a2)), a1), i), zero);
        tail_c[k] = pick8(wide, _mm256_mul_ps(_mm256_add_ps(times(6.0f, a3), times(2.0f, a2)), i2), zero);
        starts[k] = k == 0 ? zero : start_phases8(acc);
        acc = _mm256_add_ps(acc, wk);
    }

    for (std::size_t k = count; k < 8; ++k) starts[k] = _mm256_castsi256_ps(_mm256_set1_epi32(-1));  // UNUSED_START

    // Jumps: each segment's head less the tail of the one before it (for the
    // first, the last used one); 0 for the unused segments.
    __m256 jv[8], js[8], jc[8];
    for (std::size_t k = 0; k < 8; ++k) {
        if (k < count) {
            const std::size_t prev = k == 0 ? m : k - 1;
            jv[k] = _mm256_sub_ps(head_v[k], tail_v[prev]);
            js[k] = _mm256_sub_ps(head_s[k], tail_s[prev]);
            jc[k] = _mm256_sub_ps(head_c[k], tail_c[prev]);
        } else {
            jv[k] = js[k] = jc[k] = zero;
        }
    }
    // Transposed: element j of rows[k] to lane j's slot k.
    const auto store_rows = [&](__m256 (&rows)[8], auto field) __attribute__((always_inline, target("avx2"))) {
        transpose_halves(rows[0], rows[1], rows[2], rows[3]);
        transpose_halves(rows[4], rows[5], rows[6], rows[7]);
        for (std::size_t j = 0; j < 4; ++j) {
            // Lane j from the low halves, lane 4 + j from the high ones.
            store7((out[j].*field).data(), _mm256_permute2f128_ps(rows[j], rows[4 + j], 0x20));
            store7((out[4 + j].*field).data(), _mm256_permute2f128_ps(rows[j], rows[4 + j], 0x31));
        }
    };
    store_rows(jv, &LaneParams::value_jump);
    store_rows(js, &LaneParams::slope_jump);
    store_rows(jc, &LaneParams::curvature_jump);
    store_rows(starts, &LaneParams::start);

    alignas(32) std::array<float, 8> means;
    _mm256_store_ps(means.data(), sum_mean);
    for (std::size_t j = 0; j < 8; ++j) {
        LaneParams& p = out[j];
        p.n = count;
        p.mean = means[j];
        for (std::size_t k = count; k < 7; ++k) p.coefficients[k] = {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

}  // namespace

void LaneParams::compute8(const CurvePair& c, std::span<const std::uint32_t, 8> increments,
                          std::span<const float, 8> x, std::span<LaneParams, 8> out) {
    if (common::HAS_AVX2 && osc::form() == osc::Form::Avx2) {
        eight_lanes(c, increments, x, out);
    } else {
        compute4(c, increments.first<4>(), x.first<4>(), out.first<4>());
        compute4(c, increments.last<4>(), x.last<4>(), out.last<4>());
    }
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

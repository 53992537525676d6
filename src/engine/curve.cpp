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
#include "engine/curve_forms.hpp"

namespace quorlander_engine {
namespace {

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
    const auto blend4 = [&](__m128 qa, __m128 qb) {
        return _mm_add_ps(_mm_mul_ps(qb, xv), _mm_mul_ps(qa, fv));
    };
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
            wv[h] = std::isfinite(inv) ? _mm_mul_ps(wv[h], _mm_set1_ps(inv))
                                       : _mm_div_ps(wv[h], _mm_set1_ps(total));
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
            const __m128 is_last = _mm_castsi128_ps(
                _mm_cmpeq_epi32(_mm_setr_epi32(4 * h, 4 * h + 1, 4 * h + 2, 4 * h + 3), last));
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
        const __m128 mk = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(e3, _mm_set1_ps(0.25f)),
                                                                      _mm_div_ps(e2, _mm_set1_ps(3.0f))),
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
        _mm_store_ps(&tail_v[4 * h],
                     pick(wide, _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_add_ps(e1, e2), e3), d), y), mk));
        _mm_store_ps(
            &tail_s[4 * h],
            pick(wide, _mm_mul_ps(_mm_add_ps(_mm_add_ps(times(3.0f, a3), times(2.0f, a2)), a1), i), zero));
        _mm_store_ps(&tail_c[4 * h],
                     pick(wide, _mm_mul_ps(_mm_add_ps(times(6.0f, a3), times(2.0f, a2)), i2), zero));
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
            s[h] = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(used, _mm_castps_si128(at)),
                                                 _mm_andnot_si128(used, _mm_set1_epi32(-1))));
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
        const __m128 used = _mm_castsi128_ps(_mm_cmplt_epi32(
            _mm_setr_epi32(4 * h, 4 * h + 1, 4 * h + 2, 4 * h + 3), _mm_set1_epi32(static_cast<int>(count))));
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
    const bool same =
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(lo, first), _mm_cmpeq_epi32(hi, first))) == 0xFFFF;
    const bool avx2 = common::avx2_form();
    if (same && (avx2 ? curve_forms::one_for_all_avx2(c, increments, x[0], out)
                      : one_for_all(c, increments, x[0], out)))
        return true;
    if (avx2) {
        curve_forms::eight_lanes_avx2(c, increments, x, out);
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

// LaneParams::compute8 in the AVX2 form (see curve_forms.hpp), compiled for
// AVX2 as a whole (see CMakeLists.txt); curve.cpp calls it only in that form.
#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <type_traits>

#include "common/numeric.hpp"
#include "engine/curve_forms.hpp"

namespace quorlander_engine {

namespace {

// Blends of slots 0..7 of a pair of rows, q_b * x + q_a * f.
__attribute__((always_inline)) inline __m256 blend8(const std::array<float, 8>& qa,
                                                    const std::array<float, 8>& qb, __m256 x, __m256 f) {
    return _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(qb.data()), x),
                         _mm256_mul_ps(_mm256_loadu_ps(qa.data()), f));
}

// LaneParams::compute_at in the AVX2 form: the eight segment slots side by
// side in one 256-bit register, element for element the operations of the
// portable form's two halves and its sums in the same order, so the same
// bits. The relative widths are returned.
__attribute__((always_inline)) inline __m256 one_lane_avx2(LaneParams& p, const CurvePair& c, float minw,
                                                           float given) {
    const auto m = static_cast<std::size_t>(c.points);
    const std::size_t count = m + 1;
    p.n = count;
    const float x = common::clamp_nan_lo(given, 0.0f, 1.0f);
    const __m256 xv = _mm256_set1_ps(x), fv = _mm256_set1_ps(1.0f - x), zero = _mm256_setzero_ps();
    const __m256i slot = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 used =
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), slot));

    // Relative widths, as in the portable form.
    const __m256 blended = blend8(c.weights_a, c.weights_b, xv, fv);
    __m256 wk = _mm256_and_ps(_mm256_cmp_ps(blended, zero, _CMP_GT_OS), blended);
    alignas(32) std::array<float, 8> w;
    _mm256_store_ps(w.data(), wk);
    float total = 0.0f;
    for (std::size_t k = 0; k < count; ++k) total += w[k];
    if (total > 0.0f && std::isfinite(total)) {
        const float inv = 1.0f / total;
        wk = std::isfinite(inv) ? _mm256_mul_ps(wk, _mm256_set1_ps(inv))
                                : _mm256_div_ps(wk, _mm256_set1_ps(total));
    } else {
        wk = _mm256_and_ps(used, _mm256_set1_ps(1.0f / static_cast<float>(count)));
    }
    _mm256_store_ps(w.data(), wk);

    // A segment ends at the next point's height, the last one at End.
    const __m256 y = blend8(c.heights_a, c.heights_b, xv, fv);
    const __m256 is_last =
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(slot, _mm256_set1_epi32(static_cast<int>(m))));
    const __m256 y1 = _mm256_blendv_ps(_mm256_permutevar8x32_ps(y, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7)),
                                       _mm256_permutevar8x32_ps(y, _mm256_set1_epi32(7)), is_last);
    const __m256 e1 = blend8(c.shape_a[0], c.shape_b[0], xv, fv);
    const __m256 e2 = blend8(c.shape_a[1], c.shape_b[1], xv, fv);
    const __m256 e3 = blend8(c.shape_a[2], c.shape_b[2], xv, fv);
    const __m256 d = _mm256_sub_ps(y1, y);
    const __m256 mk =
        _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(e3, _mm256_set1_ps(0.25f)),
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
    const __m256 tail_v = _mm256_blendv_ps(
        mk, _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(e1, e2), e3), d), y), wide);
    const __m256 tail_s = _mm256_and_ps(
        wide, _mm256_mul_ps(
                  _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(3.0f), a3), twice_a2), a1), i));
    const __m256 tail_c = _mm256_and_ps(
        wide, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(6.0f), a3), twice_a2), i2));

    // Coefficients, a row per segment (0 for the unused ones).
    __m256 q0 = _mm256_and_ps(used, head_v), q1 = _mm256_and_ps(used, _mm256_and_ps(wide, a1));
    __m256 q2 = _mm256_and_ps(used, _mm256_and_ps(wide, a2)),
           q3 = _mm256_and_ps(used, _mm256_and_ps(wide, a3));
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
    at = _mm256_or_ps(_mm256_and_ps(used, at),
                      _mm256_andnot_ps(used, _mm256_castsi256_ps(_mm256_set1_epi32(-1))));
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
__attribute__((always_inline)) inline void copy_to_lanes_avx2(const LaneParams& from,
                                                              const std::array<LaneParams*, 8>& to) {
    static_assert(sizeof(LaneParams) == 7 * 32 + 16 && std::is_trivially_copyable_v<LaneParams>);
    const auto* src = reinterpret_cast<const char*>(&from);
    __m256i v[7];
    for (std::size_t r = 0; r < 7; ++r)
        v[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * r));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 224));
    for (std::size_t j = 1; j < 8; ++j) {
        auto* dst = reinterpret_cast<char*>(to[j]);
        for (std::size_t r = 0; r < 7; ++r)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32 * r), v[r]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 224), tail);
    }
}

// min_width of each increment: exact in doubles (the unsigned values
// shifted into the signed range and back), rounded to floats as there.
__attribute__((always_inline)) inline __m128 min_widths4(__m128i increments) {
    const __m256d shifted = _mm256_cvtepi32_pd(_mm_xor_si128(increments, _mm_set1_epi32(INT32_MIN)));
    const __m256d narrow =
        _mm256_mul_pd(_mm256_add_pd(shifted, _mm256_set1_pd(2147483648.0)), _mm256_set1_pd(INV_PERIOD));
    const __m256d floor = _mm256_set1_pd(0.0001);
    return _mm256_cvtpd_ps(_mm256_blendv_pd(floor, narrow, _mm256_cmp_pd(narrow, floor, _CMP_GT_OQ)));
}

}  // namespace

// one_for_all (curve.cpp) in the AVX2 form.
bool curve_forms::one_for_all_avx2(const CurvePair& c, std::span<const std::uint32_t, 8> increments, float x,
                                   const std::array<LaneParams*, 8>& out) {
    const __m256i incs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(increments.data()));
    // The least and the greatest increment in every slot.
    __m256i lo = _mm256_min_epu32(incs, _mm256_permute2x128_si256(incs, incs, 1));
    __m256i hi = _mm256_max_epu32(incs, _mm256_permute2x128_si256(incs, incs, 1));
    lo = _mm256_min_epu32(lo, _mm256_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
    hi = _mm256_max_epu32(hi, _mm256_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
    lo = _mm256_min_epu32(lo, _mm256_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = _mm256_max_epu32(hi, _mm256_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
    // Minimum widths of lane 0, of the least and of the greatest increment.
    const __m128i three =
        _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm256_castsi256_si128(incs), _mm256_castsi256_si128(lo)),
                           _mm256_castsi256_si128(hi));
    const __m128 widths = min_widths4(three);
    const __m256 narrow = _mm256_broadcastss_ps(_mm_shuffle_ps(widths, widths, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m256 broad = _mm256_broadcastss_ps(_mm_shuffle_ps(widths, widths, _MM_SHUFFLE(2, 2, 2, 2)));
    LaneParams& first = *out[0];
    const __m256 w = one_lane_avx2(first, c, _mm_cvtss_f32(widths), x);
    const __m256i slot = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 used =
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(first.n)), slot));
    const __m256 between =
        _mm256_and_ps(_mm256_cmp_ps(w, narrow, _CMP_GE_OQ), _mm256_cmp_ps(w, broad, _CMP_LT_OQ));
    if (_mm256_movemask_ps(_mm256_and_ps(used, between)) != 0) return false;
    copy_to_lanes_avx2(first, out);
    return true;
}

// compute4 for eight lanes, one per element of 256-bit registers.
void curve_forms::eight_lanes_avx2(const CurvePair& c, std::span<const std::uint32_t, 8> increments,
                                   std::span<const float, 8> morph, const std::array<LaneParams*, 8>& out) {
    const __m256 given = _mm256_loadu_ps(morph.data());
    // clamp_nan_lo(x, 0, 1): above 1 to 1, below 0 to 0 (-0 stays), NaN to 0.
    const __m256 x =
        _mm256_and_ps(_mm256_max_ps(_mm256_setzero_ps(), _mm256_min_ps(_mm256_set1_ps(1.0f), given)),
                      _mm256_cmp_ps(given, given, _CMP_ORD_Q));
    const __m256i incs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(increments.data()));
    const __m256 minv =
        _mm256_insertf128_ps(_mm256_castps128_ps256(min_widths4(_mm256_castsi256_si128(incs))),
                             min_widths4(_mm256_extracti128_si256(incs, 1)), 1);
    lanes(c, x, minv, out.data());
}

}  // namespace quorlander_engine

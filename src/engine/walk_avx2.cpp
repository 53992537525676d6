// The random walks' AVX2 form (see walk_forms.hpp), compiled for AVX2 and FMA
// as a whole (see CMakeLists.txt); walk.cpp calls it only in that form.
// Everything its entry points call from headers is inlined into them
// (flatten), so that this file emits no copy of an inline function of its own.
#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/walk_forms.hpp"

namespace quorlander_engine {

namespace {

// step4 for eight walks in 256-bit registers: element for element the same
// operations, so again the same bits as their own steps.
bool step8(Walk* w, __m256 advance, float* out) {
    const auto gather = [w](auto field) {
        return _mm256_setr_ps(field(w[0]), field(w[1]), field(w[2]), field(w[3]), field(w[4]), field(w[5]),
                              field(w[6]), field(w[7]));
    };
    const __m256 t = gather([](const Walk& x) { return x.t; });
    const __m256 d = gather([](const Walk& x) { return x.durations[1]; });
    const __m256 next = _mm256_add_ps(t, _mm256_div_ps(advance, d));
    if (_mm256_movemask_ps(_mm256_cmp_ps(next, _mm256_set1_ps(1.0f), _CMP_GE_OS)) != 0) return false;
    alignas(32) std::array<float, 8> ts;
    _mm256_store_ps(ts.data(), next);
    for (std::size_t j = 0; j < 8; ++j) w[j].t = ts[j];
    // Coefficient k of walks 0..3 in the low half of c[k], of walks 4..7 in
    // the high half.
    __m256 c[4];
    for (std::size_t j = 0; j < 4; ++j)
        c[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(w[j].coeffs.data())),
                                    _mm_loadu_ps(w[4 + j].coeffs.data()), 1);
    const __m256 t0 = _mm256_unpacklo_ps(c[0], c[1]), t1 = _mm256_unpacklo_ps(c[2], c[3]);
    const __m256 t2 = _mm256_unpackhi_ps(c[0], c[1]), t3 = _mm256_unpackhi_ps(c[2], c[3]);
    const __m256 c0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 c1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 c2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 c3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 v2 = _mm256_add_ps(_mm256_mul_ps(c3, next), c2);
    const __m256 v1 = _mm256_add_ps(_mm256_mul_ps(v2, next), c1);
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_mul_ps(v1, next), c0));
    return true;
}

}  // namespace

// The drift walks moved on in one step8.
[[gnu::flatten]] bool walk_forms::step_drift_avx2(DriftWalks& v, float advance) {
    static_assert(walk::DRIFT_WALKS == 8);
    const bool moved = step8(v.walk.data(), _mm256_set1_ps(advance), v.out.data());
    _mm256_zeroupper();
    return moved;
}

// Three step8 groups. No call leaves the function: the walks that step one
// by one do so in the caller, outside AVX code.
[[gnu::flatten]] unsigned walk_forms::step_groups_avx2(VoiceWalks& v, const WalkRates& rates) {
    static_assert(walk::VOICE_WALKS >= 24);
    unsigned left = 0;
    for (std::size_t g = 0; g < 3; ++g)
        if (!step8(&v.walk[8 * g], _mm256_loadu_ps(&rates.scaled[8 * g]), &v.out[8 * g])) left |= 1u << g;
    _mm256_zeroupper();
    return left;
}

namespace {

// 2^(i/32) as doubles, less i/32 in the exponent field (added back from k).
alignas(32) constexpr std::array<std::uint64_t, 32> EXP_TABLE{
    0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull,
    0x3fef72b83c7d517bull, 0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull,
    0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull, 0x3feedea64c123422ull, 0x3feece086061892dull,
    0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull, 0x3feea47eb03a5585ull,
    0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
    0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull,
    0x3feee89f995ad3adull, 0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull,
    0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full, 0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull,
};

}  // namespace

// The table-driven form of exp that libm takes where the processor has AVX2
// and FMA (x / ln2 split into k/32 + r, 2^(k/32) from a table, 2^(r/32) from
// a cubic, all in doubles, rounded to float once), four lanes per 256-bit
// vector. Lanes outside |x| < 88 (the ends of the float range, infinities
// and NaN) go to std::exp. Checked against std::exp for every float with
// |x| < 88.
[[gnu::flatten]] void walk_forms::exp8_avx2(const float* x, float* out) {
    constexpr double SCALE = 0x1.71547652b82fep+0 * 32.0;  // 32 / ln 2
    constexpr double SHIFT = 0x1.8p+52;                    // rounds to whole numbers when added
    constexpr double C0 = 0x1.c6af84b912394p-5 / 32.0 / 32.0 / 32.0, C1 = 0x1.ebfce50fac4f3p-3 / 32.0 / 32.0,
                     C2 = 0x1.62e42ff0c52d6p-1 / 32.0;
    const __m256 given = _mm256_loadu_ps(x);
    const __m256 magnitude = _mm256_and_ps(given, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    const auto outside = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(88.0f), _CMP_NLT_UQ)));
    for (int h = 0; h < 2; ++h) {
        const __m256d xd =
            _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(given) : _mm256_extractf128_ps(given, 1));
        const __m256d z = _mm256_mul_pd(_mm256_set1_pd(SCALE), xd);
        const __m256d shifted = _mm256_add_pd(z, _mm256_set1_pd(SHIFT));
        const __m256i k = _mm256_castpd_si256(shifted);
        const __m256d r = _mm256_sub_pd(z, _mm256_sub_pd(shifted, _mm256_set1_pd(SHIFT)));
        const __m256i at = _mm256_and_si256(k, _mm256_set1_epi64x(31));
        const __m256i t = _mm256_add_epi64(
            _mm256_i64gather_epi64(reinterpret_cast<const long long*>(EXP_TABLE.data()), at, 8),
            _mm256_slli_epi64(k, 47));
        const __m256d c = _mm256_fmadd_pd(_mm256_set1_pd(C0), r, _mm256_set1_pd(C1));
        __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(C2), r, _mm256_set1_pd(1.0));
        y = _mm256_mul_pd(_mm256_fmadd_pd(c, _mm256_mul_pd(r, r), y), _mm256_castsi256_pd(t));
        _mm_storeu_ps(out + 4 * h, _mm256_cvtpd_ps(y));
    }
    for (unsigned bits = outside; bits != 0; bits &= bits - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(bits));
        out[j] = std::exp(x[j]);
    }
}

}  // namespace quorlander_engine

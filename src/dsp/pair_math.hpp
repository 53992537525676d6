#pragma once
// exp, log and their relatives for two values at once (SSE2, double
// precision), for the per-sample transcendental work of the dynamics. Each
// evaluation carries about 1e-14 relative error in double and is then rounded
// to float, so the float results are the correctly rounded ones but for rare
// halfway cases (at most one unit in the last place from the C library's).
// Inline code without library calls: the same arithmetic on every machine,
// independent of which variant the C library picks at run time.
#include <emmintrin.h>

namespace orvane_dsp::pair_math {

// c0 + x (c1 + x (c2 + ...)), written out in full at compile time.
template <class... C>
inline __m128d horner(__m128d x, double c0, C... rest) {
    if constexpr (sizeof...(rest) == 0) {
        return _mm_set1_pd(c0);
    } else {
        return _mm_add_pd(_mm_mul_pd(horner(x, rest...), x), _mm_set1_pd(c0));
    }
}

// Tables of the table-driven forms below, filled when the library loads.
struct Tables {
    double exp2_fraction[64];  // 2^(j / 64)
    double reciprocal[128];    // 1 / (1 + j / 128)
    double log_of[128];        // log(1 + j / 128)
};
extern const Tables TABLES;

inline __m128d gather(const double* table, __m128i index) {
    return _mm_setr_pd(table[_mm_cvtsi128_si32(index)],
                       table[_mm_cvtsi128_si32(_mm_unpackhi_epi64(index, index))]);
}

// e^y for y in -700..700 (larger magnitudes must be clamped first): y = (n / 64) ln 2 + r
// with |r| <= ln 2 / 128, e^y = 2^(n >> 6) x 2^((n & 63) / 64) x e^r, e^r by its series to r^5.
inline __m128d exp(__m128d y) {
    const __m128i n = _mm_cvtpd_epi32(_mm_mul_pd(y, _mm_set1_pd(92.33248261689366)));
    const __m128d nd = _mm_cvtepi32_pd(n);
    // y - n ln 2 / 64 in two parts; n x the first is exact for |n| < 2^17.
    __m128d r = _mm_sub_pd(y, _mm_mul_pd(nd, _mm_set1_pd(0.010830424696223417)));
    r = _mm_sub_pd(r, _mm_mul_pd(nd, _mm_set1_pd(2.572804622327669e-14)));
    const __m128d p = horner(r, 1.0, 1.0, 0.5, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0);
    // Lanes 0 and 1 of the 32-bit results, widened to 64-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i j = _mm_unpacklo_epi32(_mm_and_si128(n, _mm_set1_epi32(63)), zero);
    const __m128i e = _mm_unpacklo_epi32(_mm_add_epi32(_mm_srai_epi32(n, 6), _mm_set1_epi32(1023)), zero);
    const __m128d scale = _mm_castsi128_pd(_mm_slli_epi64(e, 52));
    return _mm_mul_pd(_mm_mul_pd(gather(TABLES.exp2_fraction, j), p), scale);
}

// v = 2^e x m for positive normal v, returned as (e, log m): m = c (1 + t) with
// c = 1 + j / 128 from the top mantissa bits, 0 <= t < 1 / 128, and
// log m = log c + log1p t by its series to t^7.
struct LogParts {
    __m128d exponent;
    __m128d log_mantissa;
};

inline LogParts log_parts(__m128d v) {
    const __m128i bits = _mm_castpd_si128(v);
    // Biased exponent as a double: its bits placed under 2^52.
    const __m128d two52 = _mm_set1_pd(4503599627370496.0);
    const __m128d biased = _mm_sub_pd(
        _mm_castsi128_pd(_mm_or_si128(_mm_srli_epi64(bits, 52), _mm_castpd_si128(two52))), two52);
    const __m128i one = _mm_castpd_si128(_mm_set1_pd(1.0));
    const __m128d m = _mm_castsi128_pd(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi64x(0x000FFFFFFFFFFFFFll)), one));
    const __m128d c = _mm_castsi128_pd(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi64x(0x000FE00000000000ll)), one));
    const __m128i j = _mm_and_si128(_mm_srli_epi64(bits, 45), _mm_set1_epi64x(127));
    // m - c is exact; the product rounds once.
    const __m128d t = _mm_mul_pd(_mm_sub_pd(m, c), gather(TABLES.reciprocal, j));
    const __m128d series = _mm_mul_pd(
        t, horner(t, 1.0, -0.5, 1.0 / 3.0, -0.25, 0.2, -1.0 / 6.0, 1.0 / 7.0));
    return {_mm_sub_pd(biased, _mm_set1_pd(1023.0)), _mm_add_pd(gather(TABLES.log_of, j), series)};
}

inline __m128d log(__m128d v) {
    const LogParts parts = log_parts(v);
    return _mm_add_pd(_mm_mul_pd(parts.exponent, _mm_set1_pd(0.69314718055994531)),
                      parts.log_mantissa);
}

inline __m128d log2(__m128d v) {
    const LogParts parts = log_parts(v);
    return _mm_add_pd(parts.exponent,
                      _mm_mul_pd(parts.log_mantissa, _mm_set1_pd(1.4426950408889634)));
}

// Two floats in, two floats out (the upper two lanes of the result are 0).
inline __m128d widen(float a, float b) { return _mm_cvtps_pd(_mm_setr_ps(a, b, 0.0f, 0.0f)); }

// log2 of two positive normal floats (the C library's log2f, rounded correctly).
inline __m128 log2f(__m128d x) { return _mm_cvtpd_ps(log2(x)); }

// 2^t of two floats clamped to -1000..1000 (beyond, the float result is 0 or infinite either way).
inline __m128 exp2f(__m128d t) {
    const __m128d c = _mm_min_pd(_mm_set1_pd(1000.0), _mm_max_pd(_mm_set1_pd(-1000.0), t));
    return _mm_cvtpd_ps(exp(_mm_mul_pd(c, _mm_set1_pd(0.69314718055994531))));
}

// log1p(exp(-2|x|)) of two floats, in the rounding of the float exp:
// e = exp(-2|x|) rounded to float, then log(1 + e) rounded to float.
// log cosh x = |x| + this - ln 2. A NaN gives NaN.
inline __m128 log_cosh_tail(__m128d x) {
    const __m128d abs_mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128d y = _mm_mul_pd(_mm_set1_pd(-2.0), _mm_and_pd(x, abs_mask));
    // Below -700 the float exponential is 0 already; max keeps a NaN (its second operand).
    const __m128d e = _mm_cvtps_pd(_mm_cvtpd_ps(exp(_mm_max_pd(_mm_set1_pd(-700.0), y))));
    const __m128d l = log(_mm_add_pd(_mm_set1_pd(1.0), e));
    // The bit tricks of log lose a NaN: put it back.
    const __m128d nan = _mm_cmpunord_pd(e, e);
    return _mm_cvtpd_ps(_mm_or_pd(_mm_andnot_pd(nan, l), _mm_and_pd(nan, e)));
}

inline float lane0(__m128 v) { return _mm_cvtss_f32(v); }
inline float lane1(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)); }

}  // namespace orvane_dsp::pair_math

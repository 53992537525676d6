#pragma once
// exp, log and their relatives for several values at once (double precision),
// for the per-sample transcendental work of the dynamics: two at a time in
// SSE2, four at a time in AVX2 (pair_math_avx2.cpp; the dynamics call it in
// the AVX2 form, common/form.hpp). Both forms run the same operations in every lane, so
// they give the same results. Each evaluation carries about 1e-16 relative
// error in double and is then rounded to float, so the float results are the
// correctly rounded ones but for rare halfway cases (at most one unit in the
// last place from the C library's). Inline code without library calls: the
// same arithmetic on every machine, independent of which variant the C
// library picks at run time.
//
// This header includes nothing but the SSE2 intrinsics: the AVX2 file
// instantiates the generic forms with its own operations and must not pick
// up other inline code compiled for AVX2.
#include <emmintrin.h>

namespace orvane_dsp::pair_math {

// Tables of the table-driven forms below, filled when the library loads.
struct Tables {
    double exp2_fraction[64];  // 2^(j / 64)
    double reciprocal[128];    // 1 / (1 + j / 128)
    double log_of[128];        // log(1 + j / 128)
};
extern const Tables TABLES;

namespace generic {

// The forms are written against an operations type O with double lanes O::D,
// 32-bit integer lanes O::I32 (one per double lane) and 64-bit lanes O::I64.

// c0 + x (c1 + x (c2 + ...)), written out in full at compile time.
template <class O, class... C>
inline typename O::D horner(typename O::D x, double c0, C... rest) {
    if constexpr (sizeof...(rest) == 0) {
        return O::set(c0);
    } else {
        return O::add(O::mul(horner<O>(x, rest...), x), O::set(c0));
    }
}

// e^y for y in -700..700 (larger magnitudes must be clamped first): y = (n / 64) ln 2 + r
// with |r| <= ln 2 / 128, e^y = 2^(n >> 6) x 2^((n & 63) / 64) x e^r, e^r by its series to r^5.
template <class O>
inline typename O::D exp(typename O::D y) {
    const auto n = O::to_int(O::mul(y, O::set(92.33248261689366)));
    const auto nd = O::from_int(n);
    // y - n ln 2 / 64 in two parts; n x the first is exact for |n| < 2^17.
    auto r = O::sub(y, O::mul(nd, O::set(0.010830424696223417)));
    r = O::sub(r, O::mul(nd, O::set(2.572804622327669e-14)));
    const auto p = horner<O>(r, 1.0, 1.0, 0.5, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0);
    const auto j = O::widen(_mm_and_si128(n, _mm_set1_epi32(63)));
    const auto e = O::widen(_mm_add_epi32(_mm_srai_epi32(n, 6), _mm_set1_epi32(1023)));
    const auto scale = O::as_double(O::shift_left(e, 52));
    return O::mul(O::mul(O::gather(TABLES.exp2_fraction, j), p), scale);
}

// v = 2^e x m for positive normal v, returned as (e, log m): m = c (1 + t) with
// c = 1 + j / 128 from the top mantissa bits, 0 <= t < 1 / 128, and
// log m = log c + log1p t by its series to t^7.
template <class O>
struct LogParts {
    typename O::D exponent;
    typename O::D log_mantissa;
};

template <class O>
inline LogParts<O> log_parts(typename O::D v) {
    const auto bits = O::as_bits(v);
    // Biased exponent as a double: its bits placed under 2^52.
    const auto two52 = O::set(4503599627370496.0);
    const auto biased = O::sub(O::as_double(O::bit_or(O::shift_right(bits, 52), O::as_bits(two52))), two52);
    const auto one = O::as_bits(O::set(1.0));
    const auto m = O::as_double(O::bit_or(O::bit_and(bits, O::set_bits(0x000FFFFFFFFFFFFFll)), one));
    const auto c = O::as_double(O::bit_or(O::bit_and(bits, O::set_bits(0x000FE00000000000ll)), one));
    const auto j = O::bit_and(O::shift_right(bits, 45), O::set_bits(127));
    // m - c is exact; the product rounds once.
    const auto t = O::mul(O::sub(m, c), O::gather(TABLES.reciprocal, j));
    const auto series = O::mul(t, horner<O>(t, 1.0, -0.5, 1.0 / 3.0, -0.25, 0.2, -1.0 / 6.0, 1.0 / 7.0));
    return {O::sub(biased, O::set(1023.0)), O::add(O::gather(TABLES.log_of, j), series)};
}

template <class O>
inline typename O::D log(typename O::D v) {
    const LogParts<O> parts = log_parts<O>(v);
    return O::add(O::mul(parts.exponent, O::set(0.69314718055994531)), parts.log_mantissa);
}

// log2 of positive normal values.
template <class O>
inline typename O::D log2(typename O::D v) {
    const LogParts<O> parts = log_parts<O>(v);
    return O::add(parts.exponent, O::mul(parts.log_mantissa, O::set(1.4426950408889634)));
}

// 2^t, t clamped to -1000..1000 (beyond, the float result is 0 or infinite either way).
template <class O>
inline typename O::D exp2(typename O::D t) {
    const auto c = O::min(O::set(1000.0), O::max(O::set(-1000.0), t));
    return exp<O>(O::mul(c, O::set(0.69314718055994531)));
}

// log1p(exp(-2|x|)) in the rounding of the float exp: e = exp(-2|x|) rounded
// to float, then log(1 + e). log cosh x = |x| + this - ln 2. A NaN gives NaN.
template <class O>
inline typename O::D log_cosh_tail(typename O::D x) {
    const auto y = O::mul(O::set(-2.0), O::bit_and_d(x, O::as_double(O::set_bits(0x7FFFFFFFFFFFFFFFll))));
    // Below -700 the float exponential is 0 already; max keeps a NaN (its second operand).
    const auto e = O::through_float(exp<O>(O::max(O::set(-700.0), y)));
    const auto l = log<O>(O::add(O::set(1.0), e));
    // The bit tricks of log lose a NaN: put it back.
    return O::select_nan(e, l);
}

}  // namespace generic

// The SSE2 operations, two lanes.
struct Sse2 {
    using D = __m128d;
    using I64 = __m128i;
    static D set(double x) { return _mm_set1_pd(x); }
    static I64 set_bits(long long x) { return _mm_set1_epi64x(x); }
    static D add(D a, D b) { return _mm_add_pd(a, b); }
    static D sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D min(D a, D b) { return _mm_min_pd(a, b); }
    static D max(D a, D b) { return _mm_max_pd(a, b); }
    static D bit_and_d(D a, D b) { return _mm_and_pd(a, b); }
    static __m128i to_int(D x) { return _mm_cvtpd_epi32(x); }
    static D from_int(__m128i n) { return _mm_cvtepi32_pd(n); }
    static I64 widen(__m128i n) { return _mm_unpacklo_epi32(n, _mm_setzero_si128()); }
    static I64 as_bits(D x) { return _mm_castpd_si128(x); }
    static D as_double(I64 x) { return _mm_castsi128_pd(x); }
    static I64 bit_and(I64 a, I64 b) { return _mm_and_si128(a, b); }
    static I64 bit_or(I64 a, I64 b) { return _mm_or_si128(a, b); }
    static I64 shift_left(I64 a, int n) { return _mm_slli_epi64(a, n); }
    static I64 shift_right(I64 a, int n) { return _mm_srli_epi64(a, n); }
    static D gather(const double* table, I64 index) {
        return _mm_setr_pd(table[_mm_cvtsi128_si32(index)],
                           table[_mm_cvtsi128_si32(_mm_unpackhi_epi64(index, index))]);
    }
    static D through_float(D x) { return _mm_cvtps_pd(_mm_cvtpd_ps(x)); }
    // b where a is not NaN, else a.
    static D select_nan(D a, D b) {
        const D nan = _mm_cmpunord_pd(a, a);
        return _mm_or_pd(_mm_andnot_pd(nan, b), _mm_and_pd(nan, a));
    }
};

inline __m128d exp(__m128d y) { return generic::exp<Sse2>(y); }
inline __m128d log(__m128d v) { return generic::log<Sse2>(v); }
inline __m128d log2(__m128d v) { return generic::log2<Sse2>(v); }

// Two floats in, two floats out (the upper two lanes of the result are 0).
inline __m128d widen(float a, float b) { return _mm_cvtps_pd(_mm_setr_ps(a, b, 0.0f, 0.0f)); }

// log2 of two positive normal floats (the C library's log2f, rounded correctly).
inline __m128 log2f(__m128d x) { return _mm_cvtpd_ps(log2(x)); }

// 2^t of two floats.
inline __m128 exp2f(__m128d t) { return _mm_cvtpd_ps(generic::exp2<Sse2>(t)); }

// log1p(exp(-2|x|)) of two floats (see generic::log_cosh_tail), rounded to float.
inline __m128 log_cosh_tail(__m128d x) { return _mm_cvtpd_ps(generic::log_cosh_tail<Sse2>(x)); }

inline float lane0(__m128 v) { return _mm_cvtss_f32(v); }
inline float lane1(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)); }

// Four values from x to out at a time, in AVX2; only in the AVX2 form (common/form.hpp).
// The same results as two calls of the two-lane forms.
void log2f_4(const float* x, float* out);
void exp2f_4(const float* t, float* out);
void log_cosh_tail_4(const float* x, float* out);
// log2f_4, exp2f_4 and log_cosh_tail_4 over x[0..n) for n a multiple of
// four, in one call.
void log2f_4n(const float* x, float* out, unsigned long n);
void exp2f_4n(const float* t, float* out, unsigned long n);
void log_cosh_tail_4n(const float* x, float* out, unsigned long n);

}  // namespace orvane_dsp::pair_math

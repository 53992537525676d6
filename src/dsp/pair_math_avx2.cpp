// The four-lane forms of pair_math, compiled for AVX2 (see CMakeLists.txt);
// called only where the processor has it. Nothing here but the intrinsics and
// the generic forms, so no other inline code is compiled for AVX2.
#include <immintrin.h>

#include "dsp/pair_math.hpp"

namespace orvane_dsp::pair_math {

namespace {

// Gives the generic forms four double lanes. Each operation must round and treat NaN like its Sse2
// namesake, or the two widths diverge.
struct Avx2 {
    using D = __m256d;
    using I64 = __m256i;
    static D set(double x) { return _mm256_set1_pd(x); }
    static I64 set_bits(long long x) { return _mm256_set1_epi64x(x); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D min(D a, D b) { return _mm256_min_pd(a, b); }
    // Yields b when either operand is NaN, so the argument order in log_cosh_tail carries a NaN
    // through.
    static D max(D a, D b) { return _mm256_max_pd(a, b); }
    static D bit_and_d(D a, D b) { return _mm256_and_pd(a, b); }
    // Rounds to nearest in the default mode, keeping the remainder in exp small: y = 1 scales to
    // 92.33, so n = 92.
    static __m128i to_int(D x) { return _mm256_cvtpd_epi32(x); }
    static D from_int(__m128i n) { return _mm256_cvtepi32_pd(n); }
    // Sign-extends where Sse2 zero-extends; they agree because exp passes non-negative values,
    // even at y = -700, where n = -64633 gives exponent 13.
    static I64 widen(__m128i n) { return _mm256_cvtepi32_epi64(n); }
    static I64 as_bits(D x) { return _mm256_castpd_si256(x); }
    static D as_double(I64 x) { return _mm256_castsi256_pd(x); }
    static I64 bit_and(I64 a, I64 b) { return _mm256_and_si256(a, b); }
    static I64 bit_or(I64 a, I64 b) { return _mm256_or_si256(a, b); }
    static I64 shift_left(I64 a, int n) { return _mm256_slli_epi64(a, n); }
    static I64 shift_right(I64 a, int n) { return _mm256_srli_epi64(a, n); }
    // Four plain loads: the gather instruction is slow on many processors.
    static D gather(const double* table, I64 index) {
        alignas(32) long long at[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
        return _mm256_setr_pd(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
    }
    static D through_float(D x) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(x)); }
    static D select_nan(D a, D b) {
        // Only a NaN compares unordered with itself, so its lanes become all ones.
        const D nan = _mm256_cmp_pd(a, a, _CMP_UNORD_Q);
        return _mm256_or_pd(_mm256_andnot_pd(nan, b), _mm256_and_pd(nan, a));
    }
};

__m256d load(const float* x) { return _mm256_cvtps_pd(_mm_loadu_ps(x)); }
void store(float* out, __m256d v) { _mm_storeu_ps(out, _mm256_cvtpd_ps(v)); }

}  // namespace

// Inputs must be positive: a zero comes out as -1023, not minus infinity.
void log2f_4(const float* x, float* out) { store(out, generic::log2<Avx2>(load(x))); }
void exp2f_4(const float* t, float* out) { store(out, generic::exp2<Avx2>(load(t))); }
void log2f_4n(const float* x, float* out, unsigned long n) {
    // Each pass handles four whole floats, so n = 6 would touch entries 0 to 7. out may equal x,
    // as a group is loaded before it is stored.
    for (unsigned long i = 0; i < n; i += 4) store(out + i, generic::log2<Avx2>(load(x + i)));
}
void exp2f_4n(const float* t, float* out, unsigned long n) {
    for (unsigned long i = 0; i < n; i += 4) store(out + i, generic::exp2<Avx2>(load(t + i)));
}
// x = 0 gives ln 2; a large |x| gives 0.
void log_cosh_tail_4(const float* x, float* out) { store(out, generic::log_cosh_tail<Avx2>(load(x))); }

void log_cosh_tail_4n(const float* x, float* out, unsigned long n) {
    for (unsigned long i = 0; i < n; i += 4) store(out + i, generic::log_cosh_tail<Avx2>(load(x + i)));
}

}  // namespace orvane_dsp::pair_math

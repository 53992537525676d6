// The reverb's AVX2 form (see reverb_forms.hpp): the eight lines in one
// 256-bit vector, compiled for AVX2 as a whole (see CMakeLists.txt);
// reverb.cpp calls it only in that form. Everything it calls from headers is
// inlined into it (flatten), so that this file emits no copy of an inline
// function of its own.
#include <immintrin.h>

#include <cstddef>
#include <limits>

#include "fx/reverb_forms.hpp"

namespace orvane_fx {

using reverb_forms::INPUT_SIGN;
using reverb_forms::INV_SQRT8;

namespace {

// The eight lines mixed: the Walsh-Hadamard transform of each four (see
// process), then across the two fours.
inline __m256 hadamard8(__m256 f) {
    const __m256 even = _mm256_shuffle_ps(f, f, _MM_SHUFFLE(2, 2, 0, 0));
    const __m256 odd = _mm256_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 1, 1));
    const __m256 sum = _mm256_add_ps(even, odd), diff = _mm256_sub_ps(even, odd);
    const __m256 g = _mm256_shuffle_ps(_mm256_unpacklo_ps(sum, diff), _mm256_unpackhi_ps(sum, diff),
                                       _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 low = _mm256_shuffle_ps(g, g, _MM_SHUFFLE(1, 0, 1, 0)),
                 high = _mm256_shuffle_ps(g, g, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 h =
        _mm256_shuffle_ps(_mm256_add_ps(low, high), _mm256_sub_ps(low, high), _MM_SHUFFLE(3, 2, 1, 0));
    const __m128 h0 = _mm256_castps256_ps128(h), h1 = _mm256_extractf128_ps(h, 1);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_add_ps(h0, h1)), _mm_sub_ps(h0, h1), 1);
}

}  // namespace

// process() with the eight lines in one 256-bit vector: element for element
// the same operations in the same order as the two four-lane vectors, so the
// same bits.
[[gnu::flatten]] Stereo FdnReverb::process_eight(float l, float r) {
    wake();
    const float s = size_.step();

    const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 p = _mm256_loadu_ps(phase_.data());
    const __m256 u = _mm256_sub_ps(p, half);
    const __m256 v = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(16.0f), u),
                                   _mm256_sub_ps(_mm256_and_ps(u, abs_mask), half));
    const __m256 sine = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.225f), v),
                                                       _mm256_sub_ps(_mm256_and_ps(v, abs_mask), one)));
    const __m256 raw = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(base_.data()), _mm256_set1_ps(s)),
                                     _mm256_mul_ps(_mm256_set1_ps(2.0f), sine));
    const __m256 d = _mm256_min_ps(_mm256_max_ps(raw, one), _mm256_set1_ps(longest_));
    const __m256 next = _mm256_add_ps(p, _mm256_set1_ps(phase_inc_));
    _mm256_storeu_ps(phase_.data(),
                     _mm256_sub_ps(next, _mm256_and_ps(_mm256_cmp_ps(next, one, _CMP_GE_OS), one)));
    const __m256i n = _mm256_cvttps_epi32(d);
    const __m256 t = _mm256_sub_ps(d, _mm256_cvtepi32_ps(n));
    // Frame (position - n) & mask of line j is at index frame * LINES + j;
    // the buffer is far below 2^31 floats, so 32-bit indices hold it.
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(mask_));
    const __m256i lines = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i back = _mm256_sub_epi32(_mm256_set1_epi32(static_cast<int>(position_)), n);
    const __m256i ia = _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(back, mask), 3), lines);
    const __m256i ib = _mm256_add_epi32(
        _mm256_slli_epi32(_mm256_and_si256(_mm256_sub_epi32(back, _mm256_set1_epi32(1)), mask), 3), lines);
    const __m256 va = _mm256_i32gather_ps(buffer_.data(), ia, 4);
    const __m256 vb = _mm256_i32gather_ps(buffer_.data(), ib, 4);
    const __m256 o = _mm256_add_ps(va, _mm256_mul_ps(_mm256_sub_ps(vb, va), t));
    const __m256 f = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(damp_), _mm256_loadu_ps(state_.data())),
                                   _mm256_mul_ps(_mm256_set1_ps(1.0f - damp_), o));
    _mm256_storeu_ps(state_.data(), f);

    const __m256 mixed = hadamard8(f);

    position_ = (position_ + 1) & mask_;
    float* frame = &buffer_[position_ * LINES];
    const float scale = gain_ * INV_SQRT8;
    const float k = intake_.step();
    const float in_l = l * k, in_r = r * k;
    const __m256 in = _mm256_insertf128_ps(_mm256_set1_ps(in_l), _mm_set1_ps(in_r), 1);
    const __m256 w = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(INPUT_SIGN.data()), in),
                                   _mm256_mul_ps(_mm256_set1_ps(scale), mixed));
    // A non-finite value would circulate in the network for good.
    const __m256 finite = _mm256_cmp_ps(_mm256_and_ps(w, abs_mask),
                                        _mm256_set1_ps(std::numeric_limits<float>::infinity()), _CMP_LT_OS);
    _mm256_storeu_ps(frame, _mm256_and_ps(w, finite));

    alignas(32) float fl[LINES];
    _mm256_store_ps(fl, f);
    const float wet_l = 0.5f * (fl[0] + fl[1] + fl[2] + fl[3]);
    const float wet_r = 0.5f * (fl[4] + fl[5] + fl[6] + fl[7]);
    return equal_power_(l, r, {wet_l, wet_r}, wet_.ramp.step());
}

// process_eight over a run of samples, its state in registers throughout:
// the same operations in the same order for every sample.
[[gnu::flatten]] void FdnReverb::run_eight(const float* s, const float* in_l, const float* in_r, float* wet_l,
                                           float* wet_r, std::size_t count) {
    const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 base = _mm256_loadu_ps(base_.data());
    const __m256 increment = _mm256_set1_ps(phase_inc_), longest = _mm256_set1_ps(longest_);
    const __m256 damp = _mm256_set1_ps(damp_), undamped = _mm256_set1_ps(1.0f - damp_);
    const __m256 signs = _mm256_loadu_ps(INPUT_SIGN.data());
    const __m256 scale = _mm256_set1_ps(gain_ * INV_SQRT8);
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(mask_));
    const __m256i lines = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    float* const buffer = buffer_.data();
    __m256 p = _mm256_loadu_ps(phase_.data());
    __m256 f = _mm256_loadu_ps(state_.data());
    std::size_t position = position_;
    for (std::size_t i = 0; i < count; ++i) {
        const __m256 u = _mm256_sub_ps(p, half);
        const __m256 v = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(16.0f), u),
                                       _mm256_sub_ps(_mm256_and_ps(u, abs_mask), half));
        const __m256 sine = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.225f), v),
                                                           _mm256_sub_ps(_mm256_and_ps(v, abs_mask), one)));
        const __m256 raw = _mm256_add_ps(_mm256_mul_ps(base, _mm256_set1_ps(s[i])),
                                         _mm256_mul_ps(_mm256_set1_ps(2.0f), sine));
        const __m256 d = _mm256_min_ps(_mm256_max_ps(raw, one), longest);
        const __m256 next = _mm256_add_ps(p, increment);
        p = _mm256_sub_ps(next, _mm256_and_ps(_mm256_cmp_ps(next, one, _CMP_GE_OS), one));
        const __m256i n = _mm256_cvttps_epi32(d);
        const __m256 t = _mm256_sub_ps(d, _mm256_cvtepi32_ps(n));
        const __m256i back = _mm256_sub_epi32(_mm256_set1_epi32(static_cast<int>(position)), n);
        const __m256i ia = _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(back, mask), 3), lines);
        const __m256i ib = _mm256_add_epi32(
            _mm256_slli_epi32(_mm256_and_si256(_mm256_sub_epi32(back, _mm256_set1_epi32(1)), mask), 3),
            lines);
        const __m256 va = _mm256_i32gather_ps(buffer, ia, 4);
        const __m256 vb = _mm256_i32gather_ps(buffer, ib, 4);
        const __m256 o = _mm256_add_ps(va, _mm256_mul_ps(_mm256_sub_ps(vb, va), t));
        f = _mm256_add_ps(_mm256_mul_ps(damp, f), _mm256_mul_ps(undamped, o));

        const __m256 mixed = hadamard8(f);

        position = (position + 1) & mask_;
        const __m256 in = _mm256_insertf128_ps(_mm256_set1_ps(in_l[i]), _mm_set1_ps(in_r[i]), 1);
        const __m256 w = _mm256_add_ps(_mm256_mul_ps(signs, in), _mm256_mul_ps(scale, mixed));
        _mm256_storeu_ps(buffer + position * LINES,
                         _mm256_and_ps(w, _mm256_cmp_ps(_mm256_and_ps(w, abs_mask), inf, _CMP_LT_OS)));

        // 0.5 (((f0 + f1) + f2) + f3) in lane 0, the same of f4..f7 in lane 4.
        const __m256 s01 = _mm256_add_ps(f, _mm256_movehdup_ps(f));
        const __m256 s012 = _mm256_add_ps(s01, _mm256_permute_ps(f, _MM_SHUFFLE(2, 2, 2, 2)));
        const __m256 s0123 = _mm256_add_ps(s012, _mm256_permute_ps(f, _MM_SHUFFLE(3, 3, 3, 3)));
        const __m256 wet = _mm256_mul_ps(half, s0123);
        wet_l[i] = _mm256_cvtss_f32(wet);
        wet_r[i] = _mm_cvtss_f32(_mm256_extractf128_ps(wet, 1));
    }
    _mm256_storeu_ps(phase_.data(), p);
    _mm256_storeu_ps(state_.data(), f);
    position_ = position;
}

}  // namespace orvane_fx

#include "dsp/steep.hpp"

#include <immintrin.h>

#include <algorithm>

namespace orvane_dsp {

namespace detail {

// Dot products over N entries (a multiple of 16) in sixteen partial sums: the
// sum of every sixteenth product, taken in order, for each of the sixteen
// offsets, then the partial sums added in a fixed tree. The SSE2 form keeps
// them in four four-lane accumulators, the AVX form in two eight-lane ones
// holding the same sums, so both give the same result bit for bit.
// `Taps` taps arrays share the window w.
template <std::size_t N, std::size_t Taps>
void dot_sse(const float* const (&taps)[Taps], const float* w, float (&out)[Taps]) {
    static_assert(N % 16 == 0);
    __m128 a[Taps][4];
#pragma GCC unroll 8
    for (std::size_t t = 0; t < Taps; ++t)
#pragma GCC unroll 4
        for (std::size_t q = 0; q < 4; ++q) a[t][q] = _mm_setzero_ps();
    for (std::size_t k = 0; k < N; k += 16) {
#pragma GCC unroll 4
        for (std::size_t q = 0; q < 4; ++q) {
            const __m128 x = _mm_loadu_ps(w + k + 4 * q);
#pragma GCC unroll 2
            for (std::size_t t = 0; t < Taps; ++t)
                a[t][q] = _mm_add_ps(a[t][q], _mm_mul_ps(_mm_loadu_ps(taps[t] + k + 4 * q), x));
        }
    }
#pragma GCC unroll 2
    for (std::size_t t = 0; t < Taps; ++t) {
        float lanes[4];
        _mm_storeu_ps(lanes, _mm_add_ps(_mm_add_ps(a[t][0], a[t][2]), _mm_add_ps(a[t][1], a[t][3])));
        out[t] = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
    }
}

template <std::size_t N, std::size_t Taps>
__attribute__((target("avx"))) void dot_avx(const float* const (&taps)[Taps], const float* w,
                                            float (&out)[Taps]) {
    static_assert(N % 16 == 0);
    // Lanes 0-3 of lo hold the first SSE2 accumulator, 4-7 the second; hi the third and fourth.
    __m256 lo[Taps], hi[Taps];
    for (std::size_t t = 0; t < Taps; ++t) lo[t] = hi[t] = _mm256_setzero_ps();
    for (std::size_t k = 0; k < N; k += 16) {
        const __m256 x0 = _mm256_loadu_ps(w + k), x1 = _mm256_loadu_ps(w + k + 8);
#pragma GCC unroll 2
        for (std::size_t t = 0; t < Taps; ++t) {
            lo[t] = _mm256_add_ps(lo[t], _mm256_mul_ps(_mm256_loadu_ps(taps[t] + k), x0));
            hi[t] = _mm256_add_ps(hi[t], _mm256_mul_ps(_mm256_loadu_ps(taps[t] + k + 8), x1));
        }
    }
    for (std::size_t t = 0; t < Taps; ++t) {
        // (a0 + a2) + (a1 + a3), as in the SSE2 form.
        const __m256 s = _mm256_add_ps(lo[t], hi[t]);
        float lanes[4];
        _mm_storeu_ps(lanes, _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1)));
        out[t] = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
    }
}

const bool HAS_AVX = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

namespace {

// The window of the newest `Ring` samples, newest first, as a linear array:
// the block's inputs in reverse order, then the ring's contents. After the
// block the ring holds the newest `Ring` entries again.
template <std::size_t Ring>
void open_window(const float* ring, const float* x, std::size_t n, float* window) {
    std::copy_n(ring, Ring, window + n);
    for (std::size_t j = 0; j < n; ++j) window[n - 1 - j] = x[j];
}

template <std::size_t Ring>
void close_window(const float* window, float* ring) {
    std::copy_n(window, Ring, ring);
    std::copy_n(window, Ring, ring + Ring);
}

// The block loops in the SSE2 and the AVX form; the AVX ones are compiled
// for AVX so that their dot products are inlined into them.
void interpolate_sse(const float* w, float* out, std::size_t n) {
    // w[n - 1 - i] is the i-th input with its history behind it.
    const float* const taps[2] = {SteepInterpolatorF32::EVEN.data(), SteepInterpolatorF32::ODD.data()};
    for (std::size_t i = 0; i < n; ++i) {
        float y[2];
        dot_sse<SteepInterpolatorF32::RING>(taps, w + (n - 1 - i), y);
        out[2 * i] = y[0];
        out[2 * i + 1] = y[1];
    }
}
__attribute__((target("avx"), flatten)) void interpolate_avx(const float* w, float* out, std::size_t n) {
    const float* const taps[2] = {SteepInterpolatorF32::EVEN.data(), SteepInterpolatorF32::ODD.data()};
    for (std::size_t i = 0; i < n; ++i) {
        float y[2];
        dot_avx<SteepInterpolatorF32::RING>(taps, w + (n - 1 - i), y);
        out[2 * i] = y[0];
        out[2 * i + 1] = y[1];
    }
}

void decimate_sse(const float* w, float* y, std::size_t n) {
    const float* const taps[1] = {SteepDecimatorF32::TAPS.data()};
    for (std::size_t i = 0; i < n; ++i) {
        float out[1];
        dot_sse<SteepDecimatorF32::RING>(taps, w + (2 * n - 2 - 2 * i), out);
        y[i] = out[0];
    }
}
__attribute__((target("avx"))) void decimate_avx(const float* w, float* y, std::size_t n) {
    const float* const taps[1] = {SteepDecimatorF32::TAPS.data()};
    for (std::size_t i = 0; i < n; ++i) {
        float out[1];
        dot_avx<SteepDecimatorF32::RING>(taps, w + (2 * n - 2 - 2 * i), out);
        y[i] = out[0];
    }
}

}  // namespace

Pair interpolator_dot(const float* even, const float* odd, const float* w, bool avx) {
    const float* const taps[2] = {even, odd};
    float out[2];
    if (avx) {
        dot_avx<SteepInterpolatorF32::RING>(taps, w, out);
    } else {
        dot_sse<SteepInterpolatorF32::RING>(taps, w, out);
    }
    return {out[0], out[1]};
}

float decimator_dot(const float* taps, const float* w, bool avx) {
    const float* const t[1] = {taps};
    float out[1];
    if (avx) {
        dot_avx<SteepDecimatorF32::RING>(t, w, out);
    } else {
        dot_sse<SteepDecimatorF32::RING>(t, w, out);
    }
    return out[0];
}

}  // namespace detail

Pair SteepInterpolatorF32::process(float x) {
    position_ = position_ == 0 ? RING - 1 : position_ - 1;
    ring_[position_] = x;
    ring_[position_ + RING] = x;
    return detail::interpolator_dot(EVEN.data(), ODD.data(), ring_.data() + position_,
                                    detail::HAS_AVX);
}

void SteepInterpolatorF32::process_block(const float* x, float* out, std::size_t n) {
    float window[BLOCK + RING];
    while (n > 0) {
        const std::size_t c = std::min(n, BLOCK);
        detail::open_window<RING>(ring_.data() + position_, x, c, window);
        if (detail::HAS_AVX) {
            detail::interpolate_avx(window, out, c);
        } else {
            detail::interpolate_sse(window, out, c);
        }
        detail::close_window<RING>(window, ring_.data());
        position_ = 0;
        x += c, out += 2 * c, n -= c;
    }
}

void SteepInterpolatorF32::clear() {
    ring_.fill(0.0f);
    position_ = 0;
}

float SteepDecimatorF32::process(float a, float b) {
    position_ = position_ == 0 ? RING - 1 : position_ - 1;
    ring_[position_] = a;
    ring_[position_ + RING] = a;
    position_ = position_ == 0 ? RING - 1 : position_ - 1;
    ring_[position_] = b;
    ring_[position_ + RING] = b;
    return detail::decimator_dot(TAPS.data(), ring_.data() + position_, detail::HAS_AVX);
}

void SteepDecimatorF32::process_block(const float* x, float* y, std::size_t n) {
    float window[2 * BLOCK + RING];
    while (n > 0) {
        const std::size_t c = std::min(n, BLOCK);
        detail::open_window<RING>(ring_.data() + position_, x, 2 * c, window);
        if (detail::HAS_AVX) {
            detail::decimate_avx(window, y, c);
        } else {
            detail::decimate_sse(window, y, c);
        }
        detail::close_window<RING>(window, ring_.data());
        position_ = 0;
        x += 2 * c, y += c, n -= c;
    }
}

void SteepDecimatorF32::clear() {
    ring_.fill(0.0f);
    position_ = 0;
}

}  // namespace orvane_dsp

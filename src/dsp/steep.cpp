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
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m128 v = _mm_loadu_ps(x + j);
        _mm_storeu_ps(window + (n - 4 - j), _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)));
    }
    for (; j < n; ++j) window[n - 1 - j] = x[j];
}

template <std::size_t Ring>
void close_window(const float* window, float* ring) {
    std::copy_n(window, Ring, ring);
    std::copy_n(window, Ring, ring + Ring);
}

// Every tap repeated in eight lanes, for the block loops' multiplications.
template <std::size_t N>
struct Spread {
    alignas(32) float lanes[N][8];
};
template <std::size_t N>
constexpr Spread<N> spread(const std::array<float, N>& taps) {
    Spread<N> out{};
    for (std::size_t m = 0; m < N; ++m)
        for (float& v : out.lanes[m]) v = taps[m];
    return out;
}
constexpr Spread<SteepInterpolatorF32::RING> EVEN8 = spread(SteepInterpolatorF32::EVEN);
constexpr Spread<SteepInterpolatorF32::RING> ODD8 = spread(SteepInterpolatorF32::ODD);
constexpr Spread<SteepDecimatorF32::RING> TAPS8 = spread(SteepDecimatorF32::TAPS);

// Eight dot products at once per group, one in each lane: the eight floats
// at at(g, m) are entry m of group g's eight windows. Each lane forms the
// sixteen partial sums of dot_sse in order and adds them in its tree, so
// every lane gives what dot_sse and dot_avx give for its window, bit for bit.
// Those start each partial sum from +0, which only turns a sum of zeros that
// are all -0 into +0; here the partial sums start from their first product
// and the one final + 0 does the same for the whole tree (a sum of two
// differs only where both are zeros, the one -0 where the other is +0).
// Groups whose windows overlap share their loads.
template <std::size_t N, std::size_t Taps, std::size_t Groups, class At>
__attribute__((target("avx"))) [[gnu::always_inline]] inline void dot_eight(
    const Spread<N>* const (&taps)[Taps], At at, __m256 (&out)[Groups][Taps]) {
    static_assert(N % 16 == 0);
    const __m256 zero = _mm256_setzero_ps();
    __m256 lanes[4][Groups][Taps];
#pragma GCC unroll 4
    for (std::size_t e = 0; e < 4; ++e) {
        // Partial sums e, 8 + e, 4 + e and 12 + e: lane e of (a0 + a2) + (a1 + a3).
        __m256 p[4][Groups][Taps];
#pragma GCC unroll 4
        for (std::size_t q = 0; q < 4; ++q) {
            const std::size_t j = e + (q == 1 ? 8 : q == 2 ? 4 : q == 3 ? 12 : 0);
            // Keeps the loads of one partial sum with its arithmetic where
            // only one taps array takes them: hoisted all together ahead of
            // the sums they would not fit in registers.
            if constexpr (Taps == 1) __asm__ volatile("" ::: "memory");
#pragma GCC unroll 6
            for (std::size_t k = j; k < N; k += 16) {
#pragma GCC unroll 2
                for (std::size_t g = 0; g < Groups; ++g) {
                    const __m256 x = _mm256_loadu_ps(at(g, k));
#pragma GCC unroll 2
                    for (std::size_t t = 0; t < Taps; ++t) {
                        const __m256 product = _mm256_mul_ps(_mm256_load_ps(taps[t]->lanes[k]), x);
                        p[q][g][t] = k == j ? product : _mm256_add_ps(p[q][g][t], product);
                    }
                }
            }
        }
#pragma GCC unroll 2
        for (std::size_t g = 0; g < Groups; ++g)
#pragma GCC unroll 2
            for (std::size_t t = 0; t < Taps; ++t)
                lanes[e][g][t] = _mm256_add_ps(_mm256_add_ps(p[0][g][t], p[1][g][t]),
                                               _mm256_add_ps(p[2][g][t], p[3][g][t]));
    }
#pragma GCC unroll 2
    for (std::size_t g = 0; g < Groups; ++g)
#pragma GCC unroll 2
        for (std::size_t t = 0; t < Taps; ++t)
            out[g][t] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(lanes[0][g][t], lanes[2][g][t]),
                                                    _mm256_add_ps(lanes[1][g][t], lanes[3][g][t])),
                                      zero);
}

// The eight lanes in reverse order.
__attribute__((target("avx"))) inline __m256 reversed(__m256 v) {
    const __m256 swapped = _mm256_permute2f128_ps(v, v, 1);
    return _mm256_permute_ps(swapped, _MM_SHUFFLE(0, 1, 2, 3));
}

// The block loops in the SSE2 and the AVX form; the AVX ones are compiled
// for AVX so that their dot products are inlined into them. The AVX ones
// take eight outputs at a time, one in each lane, and the rest one by one.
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
    const Spread<SteepInterpolatorF32::RING>* const taps8[2] = {&EVEN8, &ODD8};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Lane j holds input i + 7 - j, whose window starts at w + (n - 8 - i) + j.
        const float* base = w + (n - 8 - i);
        __m256 y[1][2];
        dot_eight<SteepInterpolatorF32::RING>(
            taps8, [base](std::size_t, std::size_t m) { return base + m; }, y);
        const __m256 first = reversed(y[0][0]), second = reversed(y[0][1]);
        const __m256 lo = _mm256_unpacklo_ps(first, second), hi = _mm256_unpackhi_ps(first, second);
        _mm256_storeu_ps(out + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(out + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    const float* const taps[2] = {SteepInterpolatorF32::EVEN.data(), SteepInterpolatorF32::ODD.data()};
    for (; i < n; ++i) {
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
// even[t] = w[2t] and odd[t] = w[2t + 1] for t < count.
__attribute__((target("avx"))) void split_window(const float* w, float* even, float* odd, std::size_t count) {
    std::size_t t = 0;
    for (; t + 8 <= count; t += 8) {
        const __m256 a = _mm256_loadu_ps(w + 2 * t), b = _mm256_loadu_ps(w + 2 * t + 8);
        const __m256 lo = _mm256_permute2f128_ps(a, b, 0x20), hi = _mm256_permute2f128_ps(a, b, 0x31);
        _mm256_storeu_ps(even + t, _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(odd + t, _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; t < count; ++t) {
        even[t] = w[2 * t];
        odd[t] = w[2 * t + 1];
    }
}
__attribute__((target("avx"))) void decimate_avx(const float* w, float* y, std::size_t n) {
    std::size_t i = 0;
    if (n >= 8) {
        // The window's entries at even and odd places, so that the windows of
        // eight outputs, two entries apart, are consecutive in each.
        constexpr std::size_t HALF = SteepDecimatorF32::BLOCK + SteepDecimatorF32::RING / 2;
        alignas(32) float even[HALF], odd[HALF];
        const std::size_t count = n + SteepDecimatorF32::RING / 2;
        split_window(w, even, odd, count);
        const Spread<SteepDecimatorF32::RING>* const taps8[1] = {&TAPS8};
        // Sixteen outputs at a time in two groups of eight: entry m of the
        // second group's windows is entry m - 16 of the first's.
        for (; i + 16 <= n; i += 16) {
            // Lane j of group g holds output i + 8 g + 7 - j, whose window
            // starts at w + 2 (n - 8 - i - 8 g + j).
            const float* e = even + (n - 8 - i);
            const float* o = odd + (n - 8 - i);
            __m256 out[2][1];
            dot_eight<SteepDecimatorF32::RING>(
                taps8, [e, o](std::size_t g, std::size_t m) { return (m % 2 == 0 ? e : o) + m / 2 - 8 * g; },
                out);
            _mm256_storeu_ps(y + i, reversed(out[0][0]));
            _mm256_storeu_ps(y + i + 8, reversed(out[1][0]));
        }
        for (; i + 8 <= n; i += 8) {
            const float* e = even + (n - 8 - i);
            const float* o = odd + (n - 8 - i);
            __m256 out[1][1];
            dot_eight<SteepDecimatorF32::RING>(
                taps8, [e, o](std::size_t, std::size_t m) { return (m % 2 == 0 ? e : o) + m / 2; }, out);
            _mm256_storeu_ps(y + i, reversed(out[0][0]));
        }
    }
    const float* const taps[1] = {SteepDecimatorF32::TAPS.data()};
    for (; i < n; ++i) {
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
    return detail::interpolator_dot(EVEN.data(), ODD.data(), ring_.data() + position_, detail::HAS_AVX);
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

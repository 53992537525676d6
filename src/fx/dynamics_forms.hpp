#pragma once
// DynamicsBlock::process_steady's loop, which both processor forms run:
// dynamics.cpp in the portable form, dynamics_avx2.cpp compiled for AVX2 as a
// whole (see CMakeLists.txt), the same instructions in their AVX encoding and
// the dynamics' exp and log terms four at a time (pair_math_avx2.cpp), with
// the same results. Only these two files include this header; its helpers are
// in an anonymous namespace, so each file compiles copies of its own.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "dsp/pair_math.hpp"
#include "fx/dynamics.hpp"

namespace orvane_fx {

namespace pair_math = orvane_dsp::pair_math;

namespace {

constexpr float LOG2_TO_DB = 6.0206f;
constexpr float DB_TO_LOG2 = 0.1660964f;
constexpr float FLOOR = 0.000000001f;

// log cosh x = |x| + log1p(exp(-2|x|)) - ln 2; this is the middle term, with
// the exponential rounded to float and 1 + e formed in double precision.
inline float log_cosh_tail(float x) {
    return pair_math::lane0(pair_math::log_cosh_tail(pair_math::widen(x, x)));
}

// Four floats with the arithmetic operators, so that the shaper's series is
// one text for single samples and for four at a time, with the same operations.
struct F4 {
    __m128 v;
    F4(__m128 x) : v(x) {}
    F4(float x) : v(_mm_set1_ps(x)) {}
    friend F4 operator+(F4 a, F4 b) { return _mm_add_ps(a.v, b.v); }
    friend F4 operator-(F4 a, F4 b) { return _mm_sub_ps(a.v, b.v); }
    friend F4 operator*(F4 a, F4 b) { return _mm_mul_ps(a.v, b.v); }
    friend F4 operator/(F4 a, F4 b) { return _mm_div_ps(a.v, b.v); }
};
[[gnu::always_inline]] inline F4 abs(F4 x) {
    return _mm_and_ps(x.v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
}
using std::abs;

// Taylor series of (F(x) - F(x1)) / (x - x1), F = log cosh, written with the
// complete homogeneous polynomials h_k of x and x1; for |x|, |x1| < 0.5.
template <class T>
[[gnu::always_inline]] inline T adaa_series(T x, T x1) {
    const T s = x + x1, p = x * x1;
    const T h1 = s;
    const T h2 = s * h1 - p;
    const T h3 = s * h2 - p * h1;
    const T h4 = s * h3 - p * h2;
    const T h5 = s * h4 - p * h3;
    const T h6 = s * h5 - p * h4;
    const T h7 = s * h6 - p * h5;
    const T h8 = s * h7 - p * h6;
    const T h9 = s * h8 - p * h7;
    return T(0.5f) * h1 - T(0.083333336f) * h3 + T(0.022222223f) * h5 - T(0.006746032f) * h7 +
           T(0.002186949f) * h9;
}

// The divided difference away from the series range, given both log terms.
template <class T>
[[gnu::always_inline]] inline T adaa_divided(T x, T x1, T lx, T lx1) {
    return ((abs(x) - abs(x1)) + (lx - lx1)) / (x - x1);
}

// The shaper over a chunk, four samples at a time with the arithmetic of
// AdaaTanh::process in every lane: x[0] and t[0] are the previous input and
// its log term, x[1..c] the new inputs and t[1..c] their log terms; x and t
// hold room for four more entries. Writes the results to y[0..c).
[[gnu::always_inline]] inline void adaa_block(AdaaTanh& a, float* x, float* t, float* y, std::size_t c) {
    for (std::size_t i = c + 1; i < c + 5; ++i) x[i] = t[i] = 0.0f;
    for (std::size_t i = 0; i < c; i += 4) {
        const F4 x0 = _mm_loadu_ps(x + i + 1), x1 = _mm_loadu_ps(x + i);
        const F4 t0 = _mm_loadu_ps(t + i + 1), t1 = _mm_loadu_ps(t + i);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 series = _mm_and_ps(_mm_cmplt_ps(abs(x0).v, half), _mm_cmplt_ps(abs(x1).v, half));
        const F4 in_series = adaa_series(x0, x1);
        const F4 divided = adaa_divided(x0, x1, t0, t1);
        _mm_storeu_ps(y + i, _mm_or_ps(_mm_and_ps(series, in_series.v), _mm_andnot_ps(series, divided.v)));
        // Nearly equal inputs outside the series range take the tanh of their mean.
        const int mean =
            _mm_movemask_ps(_mm_andnot_ps(series, _mm_cmplt_ps(abs(x0 - x1).v, _mm_set1_ps(0.001f))));
        for (int k = 0; mean != 0 && k < 4; ++k)
            if ((mean >> k & 1) != 0) y[i + k] = std::tanh((x[i + k + 1] + x[i + k]) * 0.5f);
    }
    const float last = x[c], before = x[c - 1];
    a.previous = last;
    const bool no_term =
        (std::abs(last) < 0.5f && std::abs(before) < 0.5f) || std::abs(last - before) < 0.001f;
    a.cached = no_term ? AdaaTanh::NO_TERM : t[c];
}

// f_4 of x[0..4) into out[0..4) in the AVX2 form (avx2), else the two-lane
// form f2 twice; both give the same results.
inline void four(void (*f4)(const float*, float*), __m128 (*f2)(__m128d), const float* x, float* out,
                 bool avx2) {
    if (avx2) {
        f4(x, out);
        return;
    }
    const __m128 low = f2(pair_math::widen(x[0], x[1]));
    const __m128 high = f2(pair_math::widen(x[2], x[3]));
    _mm_storeu_ps(out, _mm_movelh_ps(low, high));
}

// The log terms t[1..c] of x[1..c] for both channels (x[0] is the previous
// input; x[c + 1..c + 4] must be 0). Only inputs next to one outside the
// series range need theirs: they are evaluated four at a time in place,
// each four in which any input needs its term; the other fours are set to 0.
// Terms not needed are never read but for results that are thrown away.
template <bool Avx2>
[[gnu::always_inline]] inline void log_terms(const float* xl, float* tl, const float* xr, float* tr,
                                             std::size_t c) {
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 half = _mm_set1_ps(0.5f);
    auto small = [&](const float* at) { return _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(at), abs_mask), half); };
    for (auto [x, t] : {std::pair{xl, tl}, std::pair{xr, tr}}) {
        // In the AVX2 form consecutive fours that need their terms go in one call.
        std::size_t run = 0;
        auto flush = [&, x = x, t = t](std::size_t end) {
            if (run != 0) pair_math::log_cosh_tail_4n(x + run, t + run, end - run);
            run = 0;
        };
        std::size_t k = 1;
        for (; k <= c; k += 4) {
            // x[c + 1] = 0 counts as small, as the last input has no neighbour after it.
            const __m128 quiet = _mm_and_ps(_mm_and_ps(small(x + k - 1), small(x + k)), small(x + k + 1));
            if (_mm_movemask_ps(quiet) == 0xF) {
                flush(k);
                _mm_storeu_ps(t + k, _mm_setzero_ps());
            } else if constexpr (!Avx2) {
                four(pair_math::log_cosh_tail_4, pair_math::log_cosh_tail, x + k, t + k, false);
            } else if (run == 0) {
                run = k;
            }
        }
        flush(k);
    }
}

// knee_gain_db of four levels, with its operations in every lane.
[[gnu::always_inline]] inline F4 knee_gain_db(F4 over, float slope) {
    const __m128 twice = (F4(2.0f) * over).v;
    const __m128 above = _mm_cmpge_ps(twice, _mm_set1_ps(6.0f));
    const __m128 inside = _mm_andnot_ps(above, _mm_cmpgt_ps(twice, _mm_set1_ps(-6.0f)));
    const F4 linear = F4(-slope) * over;
    const F4 knee = F4(-slope) * (over + F4(3.0f)) * (over + F4(3.0f)) / F4(12.0f);
    return _mm_or_ps(_mm_and_ps(above, linear.v), _mm_and_ps(inside, knee.v));
}

}  // namespace

// The arithmetic of process for a steady block, in passes over a chunk: the
// envelope (the only recurrence), then the gain computer and the shaper's log
// terms two samples at a time, then the shaper and the mix.
template <bool Avx2>
[[gnu::always_inline]] inline void DynamicsBlock::steady_in(const float* l, const float* r, float* out_l,
                                                            float* out_r, std::size_t n) {
    constexpr std::size_t CHUNK = 256;
    // The shaper arrays start with the previous input and end with room for padding.
    alignas(16) float gain[CHUNK + 4], lg[CHUNK + 4], g[CHUNK + 4];
    alignas(16) float xl[CHUNK + 5], xr[CHUNK + 5];
    alignas(16) float tl[CHUNK + 5], tr[CHUNK + 5];
    alignas(16) float yl[CHUNK + 4], yr[CHUNK + 4];
    const float threshold = threshold_.current, slope = slope_.current, makeup = makeup_.current;
    const float u = drive_.current, m = mix_.current;
    const bool driven = drive_w_ == 1.0f;
    while (n > 0) {
        const std::size_t c = std::min(n, CHUNK);
        float env = envelope_;
        for (std::size_t i = 0; i < c; ++i) {
            const float peak = std::max(std::abs(l[i]), std::abs(r[i]));
            env += (peak - env) * (peak > env ? attack_ : release_);
            if (!std::isfinite(env)) env = 0.0f;
            gain[i] = std::max(env, FLOOR);
        }
        envelope_ = env;
        // Gain computer, pass by pass so that no four-lane load waits for
        // single stores just made: log2 of the levels, the knee, then 2^g.
        for (std::size_t i = c; i < c + 4; ++i) gain[i] = 1.0f;
        const std::size_t fours = (c + 3) / 4 * 4;
        if constexpr (Avx2) {
            pair_math::log2f_4n(gain, lg, fours);
        } else {
            for (std::size_t i = 0; i < c; i += 4)
                four(pair_math::log2f_4, pair_math::log2f, gain + i, lg + i, false);
        }
        for (std::size_t i = 0; i < c; i += 4) {
            const F4 k = knee_gain_db(F4(LOG2_TO_DB) * F4(_mm_load_ps(lg + i)) - F4(threshold), slope);
            _mm_store_ps(g + i, k.v);
            _mm_store_ps(lg + i, (k * F4(DB_TO_LOG2)).v);
        }
        if constexpr (Avx2) {
            pair_math::exp2f_4n(lg, lg, fours);
        } else {
            for (std::size_t i = 0; i < c; i += 4)
                four(pair_math::exp2f_4, pair_math::exp2f, lg + i, lg + i, false);
        }
        for (std::size_t i = 0; i < c; ++i) gain[i] = g[i] == 0.0f ? 1.0f : lg[i];
        for (std::size_t i = 0; i < c; ++i) {
            xl[i + 1] = l[i] * makeup * gain[i];
            xr[i + 1] = r[i] * makeup * gain[i];
        }
        prev_l_ = xl[c];
        prev_r_ = xr[c];
        if (!driven) {
            for (std::size_t i = 0; i < c; ++i) {
                out_l[i] = m * xl[i + 1] + (1.0f - m) * l[i];
                out_r[i] = m * xr[i + 1] + (1.0f - m) * r[i];
            }
        } else {
            for (std::size_t i = 1; i <= c; ++i) {
                xl[i] *= u;
                xr[i] *= u;
            }
            auto start = [](const AdaaTanh& a, float* x, float* t) {
                x[0] = a.previous;
                t[0] = a.cached == a.cached ? a.cached : log_cosh_tail(a.previous);
            };
            start(shaper_l_, xl, tl);
            start(shaper_r_, xr, tr);
            for (std::size_t i = c + 1; i < c + 5; ++i) xl[i] = xr[i] = 0.0f;
            log_terms<Avx2>(xl, tl, xr, tr, c);
            adaa_block(shaper_l_, xl, tl, yl, c);
            adaa_block(shaper_r_, xr, tr, yr, c);
            const float norm = norm_;
            for (std::size_t i = 0; i < c; ++i) {
                out_l[i] = m * (yl[i] * norm) + (1.0f - m) * l[i];
                out_r[i] = m * (yr[i] * norm) + (1.0f - m) * r[i];
            }
        }
        l += c, r += c, out_l += c, out_r += c, n -= c;
    }
}

}  // namespace orvane_fx

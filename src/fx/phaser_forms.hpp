#pragma once
// StereoPhaser::run's loop, which both processor forms run: phaser.cpp in
// the portable form, phaser_avx2.cpp compiled for AVX2 as a whole (see
// CMakeLists.txt), the same instructions in their AVX encoding with the same
// results. Only these two files include this header; its helpers are in an
// anonymous namespace, so each file compiles copies of its own.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <limits>

#include "dsp/rational_tanh.hpp"
#include "fx/phaser.hpp"

namespace orvane_fx {

namespace {

// rational_tanh in every lane, with its operations in its order.
inline __m128 rational_tanh_4(__m128 x) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 x2 = _mm_mul_ps(x, x);
    const __m128 x4 = _mm_mul_ps(x2, x2);
    const __m128 num = _mm_add_ps(_mm_add_ps(_mm_set1_ps(10395.0f), _mm_mul_ps(_mm_set1_ps(1260.0f), x2)),
                                  _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(21.0f), x2), x2));
    const __m128 den =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_set1_ps(10395.0f), _mm_mul_ps(_mm_set1_ps(4725.0f), x2)),
                              _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(210.0f), x2), x2)),
                   _mm_mul_ps(x4, x2));
    const __m128 fraction = _mm_div_ps(_mm_mul_ps(x, num), den);
    const __m128 unit = _mm_or_ps(_mm_and_ps(x, sign), _mm_set1_ps(1.0f));
    const __m128 big = _mm_cmpge_ps(_mm_andnot_ps(sign, x), _mm_set1_ps(orvane_dsp::TANH_LIMIT));
    return _mm_or_ps(_mm_and_ps(big, unit), _mm_andnot_ps(big, fraction));
}

inline __m128 pair(float a, float b) { return _mm_setr_ps(a, b, 0.0f, 0.0f); }
inline float lane0(__m128 v) { return _mm_cvtss_f32(v); }
inline float lane1(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)); }

}  // namespace

// Chain::run for the left chain in lane 0 and the right chain in lane 1 (the
// other lanes run zeros). Both chains are aimed together, so their ramps count
// down together; the samples between two aims run without a call, their state
// in registers. A stage's input is the previous stage's last output, so only
// the first stage's input is kept.
[[gnu::always_inline]] inline void StereoPhaser::run_in(float* l, float* r, std::size_t n) {
    constexpr std::size_t CHUNK = 256;
    alignas(16) float mix[CHUNK], wet[CHUNK];
    Chain& cl = chains_[0];
    Chain& cr = chains_[1];
    __m128 a[STAGES], inc[STAGES], out[STAGES];
    for (int k = 0; k < STAGES; ++k) {
        a[k] = pair(cl.current[k], cr.current[k]);
        inc[k] = pair(cl.increment[k], cr.increment[k]);
        out[k] = pair(cl.stage[k].out, cr.stage[k].out);
    }
    __m128 in0 = pair(cl.stage[0].in, cr.stage[0].in);
    __m128 last = pair(cl.last, cr.last);
    unsigned ramp = cl.ramp, control = control_;
    float phase = phase_;
    const float phase_step = increment_;
    const __m128 feedback = _mm_set1_ps(feedback_);
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 smallest = _mm_set1_ps(std::numeric_limits<float>::min());
    while (n > 0) {
        const std::size_t c = std::min(n, CHUNK);
        mix_.ramp.fill(mix, c);
        for (std::size_t i = 0; i < c; ++i) wet[i] = mix[i] * (1.0f + 1.5f * mix[i] * (1.0f - mix[i]));
        std::size_t i = 0;
        while (i < c) {
            // A stretch of samples up to the next aim; an aim opens its stretch.
            std::size_t len = std::min<std::size_t>(c - i, CONTROL - control);
            bool stepped = false;
            if (control == 0) {
                phase += phase_step;
                if (phase >= 1.0f) phase -= 1.0f;
                stepped = true;
                for (int k = 0; k < STAGES; ++k) {
                    cl.current[k] = lane0(a[k]);
                    cr.current[k] = lane1(a[k]);
                }
                cl.aim(sweep(phase), rate_);
                cr.aim(sweep(phase + 0.5f * spread_), rate_);
                for (int k = 0; k < STAGES; ++k) inc[k] = pair(cl.increment[k], cr.increment[k]);
                ramp = CONTROL;
            }
            control = static_cast<unsigned>((control + len) % CONTROL);
            for (const std::size_t end = i + len; i < end; ++i) {
                if (!stepped) {
                    phase += phase_step;
                    if (phase >= 1.0f) phase -= 1.0f;
                }
                stepped = false;
                if (ramp > 0) {
                    for (int k = 0; k < STAGES; ++k) a[k] = _mm_add_ps(a[k], inc[k]);
                    --ramp;
                }
                const __m128 dry = pair(l[i], r[i]);
                __m128 x = _mm_add_ps(dry, rational_tanh_4(_mm_mul_ps(feedback, last)));
                __m128 in = in0;
                in0 = x;
                for (int k = 0; k < STAGES; ++k) {
                    const __m128 before = out[k];
                    out[k] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, before), a[k]), in);
                    in = before;
                    x = out[k];
                }
                const __m128 finite = _mm_cmplt_ps(_mm_and_ps(x, abs_mask), inf);
                if ((_mm_movemask_ps(finite) & 3) != 3) {
                    // A non-finite input must not stay in the stages.
                    in0 = _mm_and_ps(in0, finite);
                    for (int k = 0; k < STAGES; ++k) out[k] = _mm_and_ps(out[k], finite);
                }
                // Subnormal values become 0; zeros keep their sign.
                const __m128 kept = _mm_or_ps(_mm_cmpeq_ps(x, _mm_setzero_ps()),
                                              _mm_cmpge_ps(_mm_and_ps(x, abs_mask), smallest));
                last = _mm_and_ps(x, _mm_and_ps(kept, finite));
                const __m128 y = _mm_add_ps(_mm_mul_ps(dry, _mm_set1_ps(1.0f - mix[i])),
                                            _mm_mul_ps(x, _mm_set1_ps(wet[i])));
                l[i] = lane0(y);
                r[i] = lane1(y);
            }
        }
        l += c, r += c, n -= c;
    }
    for (int k = 0; k < STAGES; ++k) {
        cl.stage[k].a = cl.current[k] = lane0(a[k]);
        cr.stage[k].a = cr.current[k] = lane1(a[k]);
        const __m128 in = k == 0 ? in0 : out[k - 1];
        cl.stage[k].in = lane0(in);
        cr.stage[k].in = lane1(in);
        cl.stage[k].out = lane0(out[k]);
        cr.stage[k].out = lane1(out[k]);
    }
    cl.last = lane0(last);
    cr.last = lane1(last);
    cl.ramp = cr.ramp = ramp;
    phase_ = phase;
    control_ = control;
}

}  // namespace orvane_fx

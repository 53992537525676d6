#pragma once
// StereoDelay::run's loop, which both processor forms run: delay.cpp in the
// portable form, delay_avx2.cpp compiled for AVX2 as a whole (see
// CMakeLists.txt), the same instructions in their AVX encoding with the same
// results. Only these two files include this header.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <limits>

#include "fx/delay.hpp"

namespace orvane_fx {

[[gnu::always_inline]] inline void StereoDelay::run_in(float* l, float* r, std::size_t n) {
    constexpr std::size_t CHUNK = 256;
    alignas(32) float w[CHUNK], d[CHUNK], gl[CHUNK], gh[CHUNK], k[CHUNK], yl[CHUNK], yr[CHUNK];
    while (n > 0) {
        if (!sounding()) {
            bypassed();
            return;
        }
        const std::size_t c = std::min(n, CHUNK);
        // The wet shares first: the run ends where the delay stops sounding.
        const bool settled = wet_.ramp.current == wet_.ramp.target;
        const std::size_t m = wet_.step_while_sounding(w, c);
        if (!active_) {
            start_from_silence();
            intake_.restart(w[0] < wet_.ramp.target);
        }
        active_ = wet_.on || w[m - 1] > 0.0f;
        time_.fill(d, m);
        low_.fill(gl, m);
        high_.fill(gh, m);
        intake_.ramp.fill(k, m);

        // The two channels in the two low lanes, with the operations of process.
        const __m128 fb = _mm_set1_ps(feedback_), dc_r = _mm_set1_ps(dc_r_),
                     lp_coeff = _mm_set1_ps(lp_coeff_);
        const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
        __m128 dc_in = _mm_setr_ps(dc_in_[0], dc_in_[1], 0.0f, 0.0f);
        __m128 dc_out = _mm_setr_ps(dc_out_[0], dc_out_[1], 0.0f, 0.0f);
        __m128 lp = _mm_setr_ps(lp_[0], lp_[1], 0.0f, 0.0f);
        const bool crossed = ping_pong_;
        for (std::size_t i = 0; i < m; ++i) {
            const __m128 y = lines_.read_cubic_pair(d[i]);
            __m128 h = _mm_add_ps(_mm_sub_ps(y, dc_in), _mm_mul_ps(dc_r, dc_out));
            dc_in = y;
            dc_out = h;
            if (gl[i] != 1.0f || gh[i] != 1.0f) {
                lp = _mm_add_ps(lp, _mm_mul_ps(lp_coeff, _mm_sub_ps(h, lp)));
                h = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(gl[i]), lp),
                               _mm_mul_ps(_mm_set1_ps(gh[i]), _mm_sub_ps(h, lp)));
            }
            const __m128 in = _mm_mul_ps(_mm_setr_ps(l[i], r[i], 0.0f, 0.0f), _mm_set1_ps(k[i]));
            __m128 v = _mm_add_ps(in, _mm_mul_ps(fb, h));
            // Ping-pong crosses each channel's input and feedback into the other line.
            if (crossed) v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 0, 1));
            lines_.write_pair(_mm_and_ps(v, _mm_cmplt_ps(_mm_and_ps(v, abs_mask), inf)));
            yl[i] = _mm_cvtss_f32(y);
            yr[i] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
        }
        auto store = [](float(&to)[2], __m128 v) {
            to[0] = _mm_cvtss_f32(v);
            to[1] = _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1));
        };
        store(dc_in_, dc_in);
        store(dc_out_, dc_out);
        store(lp_, lp);
        equal_power_.block(l, r, yl, yr, w, m, settled);
        if (m < c) {
            bypassed();
            return;
        }
        l += c, r += c, n -= c;
    }
}

}  // namespace orvane_fx

#pragma once
// StereoLimiter::process_block's loop, which both processor forms run:
// limiter.cpp in the portable form, limiter_avx2.cpp compiled for AVX2 as a
// whole (see CMakeLists.txt), the same instructions in their AVX encoding
// with the same results. Only these two files include this header.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "fx/limiter.hpp"

namespace orvane_fx {

[[gnu::always_inline]] inline void StereoLimiter::block_in(float* l, float* r, std::size_t n) {
    const std::size_t back = delay(), mask = mask_;
    float* const line_l = left_.data();
    float* const line_r = right_.data();
    std::size_t write = write_;
    float gain = gain_, least = hold;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = l[i], y = r[i];
        line_l[write] = x;
        line_r[write] = y;
        const std::size_t k = (write - back) & mask;
        write = (write + 1) & mask;

        const float al = std::abs(x), ar = std::abs(y);
        const float peak = al != al ? ar : std::max(al, ar);
        const float maximum = window_.push(peak);
        const float target = maximum > CEILING ? std::clamp(CEILING / maximum, 0.0f, 1.0f) : 1.0f;
        gain += (target - gain) * (gain <= target ? release_ : attack_);
        least = least != least ? gain : std::min(least, gain);
        l[i] = std::clamp(line_l[k] * gain, -1.0f, 1.0f);
        r[i] = std::clamp(line_r[k] * gain, -1.0f, 1.0f);
    }
    write_ = write;
    gain_ = gain;
    hold = least;
}

}  // namespace orvane_fx

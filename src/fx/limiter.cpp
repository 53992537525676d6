/*
 * Sizes, runs and clears a stereo limiter that works in place on blocks. The constructor derives
 * the delay lines, peak window and gain coefficients from the sample rate, and process_block picks
 * the processor form of the loop.
 */
#include "fx/limiter.hpp"

#include <algorithm>
#include <cmath>

#include "common/form.hpp"
#include "common/numeric.hpp"
#include "dsp/pow2.hpp"
#include "dsp/ramp.hpp"
#include "fx/limiter_forms.hpp"

namespace orvane_fx {

namespace {

std::size_t samples_of(double seconds, float rate) {
    return common::saturating_cast<std::size_t>(std::floor(seconds * rate));
}

// 50 ms plus one sample, rounded up to a power of two: 2401 becomes 4096 at 48 kHz.
std::size_t window_capacity(float rate) { return orvane_dsp::pow2_at_least(samples_of(0.05, rate) + 1); }

}  // namespace

PeakWindow::PeakWindow(std::size_t capacity, std::size_t length)
    : values_(capacity, 0.0f), mask_(capacity - 1), deque_(capacity, 0), length_(length) {
    // Starts full of zero peaks, the newest at slot 0, which alone is in the deque.
    count_ = 1;
}

void PeakWindow::clear() {
    std::fill(values_.begin(), values_.end(), 0.0f);
    position_ = head_ = count_ = 0;
}

StereoLimiter::StereoLimiter(float rate)
    : window_(window_capacity(rate), std::min(samples_of(0.002, rate) + 1, window_capacity(rate))),
      lookahead_(samples_of(0.002, rate)),
      attack_(orvane_dsp::ramp_coefficient(0.002, rate)),
      release_(orvane_dsp::ramp_coefficient(0.100, rate)) {
    // Below 40 Hz, 50 ms holds fewer than two samples, and two-slot lines are used instead.
    const std::size_t lines = samples_of(0.05, rate) >= 2 ? window_capacity(rate) : 2;
    left_.assign(lines, 0.0f);
    right_.assign(lines, 0.0f);
    mask_ = lines - 1;
}

Stereo StereoLimiter::process(float l, float r) {
    process_block(&l, &r, 1);
    return {l, r};
}

// At least one sample, at most C - 2 (C >= 4 from 40 Hz on; below, one sample).
std::size_t StereoLimiter::delay() const {
    // The lines have at least two slots, so the unsigned subtraction cannot wrap.
    return std::clamp<std::size_t>(lookahead_, 1, std::max<std::size_t>(left_.size() - 2, 1));
}

void StereoLimiter::process_block(float* l, float* r, std::size_t n) {
    if (common::avx2_form())
        block_avx2(l, r, n);
    else
        block_in(l, r, n);
}

void StereoLimiter::clear() {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    write_ = 0;
    window_.clear();
    // Unity gain, so nothing of the earlier reduction carries over.
    gain_ = 1.0f;
    hold = 1.0f;
}

}  // namespace orvane_fx

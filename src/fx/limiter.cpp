#include "fx/limiter.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "dsp/pow2.hpp"
#include "dsp/ramp.hpp"

namespace orvane_fx {

namespace {

std::size_t samples_of(double seconds, float rate) {
    return common::saturating_cast<std::size_t>(std::floor(seconds * rate));
}

std::size_t window_capacity(float rate) {
    return orvane_dsp::pow2_at_least(samples_of(0.05, rate) + 1);
}

}  // namespace

PeakWindow::PeakWindow(std::size_t capacity, std::size_t length)
    : values_(capacity, 0.0f), mask_(capacity - 1), deque_(capacity, 0), length_(length) {
    // Starts full of zero peaks, the newest at slot 0, which alone is in the deque.
    count_ = 1;
}

float PeakWindow::push(float peak) {
    position_ = (position_ + 1) & mask_;
    values_[position_] = peak;
    if (count_ > 0 && deque_[head_] == ((position_ - length_) & mask_)) {
        head_ = (head_ + 1) & mask_;
        --count_;
    }
    while (count_ > 0 && peak >= values_[deque_[(head_ + count_ - 1) & mask_]]) --count_;
    deque_[(head_ + count_) & mask_] = position_;
    ++count_;
    return values_[deque_[head_]];
}

void PeakWindow::clear() {
    std::fill(values_.begin(), values_.end(), 0.0f);
    position_ = head_ = count_ = 0;
}

StereoLimiter::StereoLimiter(float rate)
    : window_(window_capacity(rate),
              std::min(samples_of(0.002, rate) + 1, window_capacity(rate))),
      lookahead_(samples_of(0.002, rate)),
      attack_(orvane_dsp::ramp_coefficient(0.002, rate)),
      release_(orvane_dsp::ramp_coefficient(0.100, rate)) {
    const std::size_t lines = samples_of(0.05, rate) >= 2 ? window_capacity(rate) : 2;
    left_.assign(lines, 0.0f);
    right_.assign(lines, 0.0f);
    mask_ = lines - 1;
}

Stereo StereoLimiter::process(float l, float r) {
    left_[write_] = l;
    right_[write_] = r;
    write_ = (write_ + 1) & mask_;

    const float al = std::abs(l), ar = std::abs(r);
    const float peak = al != al ? ar : std::max(al, ar);
    const float maximum = window_.push(peak);

    const float target = maximum > CEILING ? std::clamp(CEILING / maximum, 0.0f, 1.0f) : 1.0f;
    gain_ += (target - gain_) * (gain_ <= target ? release_ : attack_);
    hold = hold != hold ? gain_ : std::min(hold, gain_);

    // The sample written `lookahead` samples before the newest one.
    // At least one sample, at most C - 2 (C >= 4 from 40 Hz on; below, one sample).
    const std::size_t delay = std::clamp<std::size_t>(lookahead_, 1, std::max<std::size_t>(left_.size() - 2, 1));
    const std::size_t k = (write_ - 1 - delay) & mask_;
    return {std::clamp(left_[k] * gain_, -1.0f, 1.0f), std::clamp(right_[k] * gain_, -1.0f, 1.0f)};
}

void StereoLimiter::clear() {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    write_ = 0;
    window_.clear();
    gain_ = 1.0f;
    hold = 1.0f;
}

}  // namespace orvane_fx

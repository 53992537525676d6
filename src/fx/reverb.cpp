#include "fx/reverb.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/numeric.hpp"
#include "dsp/pow2.hpp"

namespace orvane_fx {

using common::clamp_nan_lo;
using orvane_dsp::OnePole;
using orvane_dsp::ramp_coefficient;

namespace {

constexpr float INV_SQRT8 = 0.35355339f;
// Input signs of lines 0..7: the left input feeds lines 0..3, the right 4..7.
constexpr std::array<float, FdnReverb::LINES> INPUT_SIGN{1, -1, 1, 1, -1, 1, -1, -1};

float loop_gain_for(const std::array<float, FdnReverb::LINES>& base, float size, float decay,
                float rate) {
    float sum = 0.0f;
    for (float b : base) sum += b;
    const float mean = sum * 0.125f;
    const float t = decay >= 0.1f ? decay : 0.1f;  // a NaN counts as 0.1 s
    return clamp_nan_lo(std::pow(10.0f, -3.0f * mean * size / (t * rate)), 0.0f, 0.999f);
}

float damping_coefficient(float corner, float rate) {
    return static_cast<float>(std::exp(-2.0 * std::numbers::pi * corner / rate));
}

// A parabolic sine of phase p in [0, 1), corrected toward the true sine.
float parabolic_sine(float p) {
    const float u = p - 0.5f;
    const float v = 16.0f * u * (std::abs(u) - 0.5f);
    return v + 0.225f * v * (std::abs(v) - 1.0f);
}

}  // namespace

FdnReverb::FdnReverb(float rate)
    : frames_(orvane_dsp::pow2_at_least(
          common::saturating_cast<std::size_t>(std::ceil(2.0 * 0.0793 * rate + 6.0)), 2)),
      mask_(frames_ - 1),
      rate_(rate),
      inv_rate_(1.0f / rate),
      longest_(std::max(static_cast<float>(frames_) - 2.0f, 2.0f)),
      size_(OnePole::at(1.19f, ramp_coefficient(0.500, rate))),
      phase_inc_(0.5f / rate),
      damp_(static_cast<float>(std::exp(-19869.176 / rate))),
      wet_(rate),
      intake_(rate) {
    for (int j = 0; j < LINES; ++j) {
        base_[j] = rate * BASE_SECONDS[j];
        phase_[j] = static_cast<float>(j) / 8.0f;
    }
    buffer_.assign(frames_ * LINES, 0.0f);
    gain_ = loop_gain_for(base_, 1.19f, 2.4f, rate_);
}

void FdnReverb::set_params(const ReverbSettings& s) {
    wet_.set(s.on, s.mix);
    const float factor = 0.2f + 1.8f * clamp_nan_lo(s.size, 0.0f, 1.0f);
    if (!size_initialised_) {
        size_.current = factor;
        size_initialised_ = true;
    }
    size_.target = factor;
    gain_ = loop_gain_for(base_, factor, s.decay, rate_);
    const float k = clamp_nan_lo(s.damp, 0.0f, 1.0f);
    damp_ = damping_coefficient(20000.0f * std::pow(0.025f, k), rate_);
}

Stereo FdnReverb::process(float l, float r) {
    if (!active_) {
        clear_lines();
        intake_.restart(wet_.ramp.current < wet_.ramp.target);
    }
    active_ = true;

    const float s = size_.step();

    // Modulated delay of every line (a plain loop over the lines, which the
    // compiler turns into vector code).
    std::array<float, LINES> d;
    for (int j = 0; j < LINES; ++j) {
        d[j] = std::min(std::max(base_[j] * s + 2.0f * parabolic_sine(phase_[j]), 1.0f), longest_);
        phase_[j] += phase_inc_;
        phase_[j] = phase_[j] >= 1.0f ? phase_[j] - 1.0f : phase_[j];
    }
    // Linear read between the two frames around each delay (d >= 1, so truncation is the floor).
    std::array<float, LINES> o;
    for (int j = 0; j < LINES; ++j) {
        const std::size_t n = common::saturating_cast<std::size_t>(d[j]);
        const float a = buffer_[((position_ - n) & mask_) * LINES + j];
        const float b = buffer_[((position_ - n - 1) & mask_) * LINES + j];
        o[j] = a + (b - a) * (d[j] - static_cast<float>(n));
    }
    std::array<float, LINES> f;
    for (int j = 0; j < LINES; ++j) f[j] = state_[j] = damp_ * state_[j] + (1.0f - damp_) * o[j];

    // Fast Walsh-Hadamard transform: H[i][j] = (-1)^popcount(i & j).
    std::array<float, LINES> h;
    for (int k = 0; k < 8; k += 2) h[k] = f[k] + f[k + 1], h[k + 1] = f[k] - f[k + 1];
    std::array<float, LINES> g;
    for (int k : {0, 1, 4, 5}) g[k] = h[k] + h[k + 2], g[k + 2] = h[k] - h[k + 2];
    for (int k = 0; k < 4; ++k) h[k] = g[k] + g[k + 4], h[k + 4] = g[k] - g[k + 4];

    position_ = (position_ + 1) & mask_;
    float* frame = &buffer_[position_ * LINES];
    const float scale = gain_ * INV_SQRT8;
    const float k = intake_.step();
    const float in_l = l * k, in_r = r * k;
    for (int i = 0; i < LINES; ++i) {
        const float in = INPUT_SIGN[i] * (i < 4 ? in_l : in_r);
        const float v = in + scale * h[i];
        // A non-finite value would circulate in the network for good.
        frame[i] = std::isfinite(v) ? v : 0.0f;
    }

    const float wet_l = 0.5f * (f[0] + f[1] + f[2] + f[3]);
    const float wet_r = 0.5f * (f[4] + f[5] + f[6] + f[7]);
    return equal_power(l, r, {wet_l, wet_r}, wet_.ramp.step());
}

void FdnReverb::clear_lines() {
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    position_ = 0;
    state_.fill(0.0f);
    for (int j = 0; j < LINES; ++j) phase_[j] = static_cast<float>(j) / 8.0f;
}

void FdnReverb::clear() {
    clear_lines();
    wet_.reset();
    size_initialised_ = false;
    active_ = false;
}

}  // namespace orvane_fx

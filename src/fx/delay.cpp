/*
 * Computes a stereo echo: each pair reads the lines at a gliding distance, cleans and colours what
 * it read, and writes it back together with the new input. The mixed output uses the echo as read,
 * so the DC blocker and tilt filter act only on the feedback and are first heard in the second
 * repeat. set_params only sets targets that process approaches sample by sample, except for the
 * first time set after clear, which is taken at once.
 */
#include "fx/delay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "common/form.hpp"
#include "common/numeric.hpp"
#include "dsp/divisions.hpp"
#include "fx/delay_forms.hpp"

namespace orvane_fx {

using common::clamp_nan_lo;
using orvane_dsp::OnePole;
using orvane_dsp::ramp_coefficient;

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Lines never take in a non-finite value: it would circulate in the feedback for good.
float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

std::size_t line_length(float rate) { return common::saturating_cast<std::size_t>(std::ceil(4.0 * rate)); }

}  // namespace

// One side stays at 1 and the other is cut: -0.5 means -6 dB, giving {1, 0.501}, and 0 gives {1,
// 1}.
std::pair<float, float> delay::tilt_gains(float colour) {
    const float c = clamp_nan_lo(colour, -1.0f, 1.0f);
    const float a = std::pow(10.0f, -12.0f * std::abs(c) / 20.0f);
    if (c < 0.0f) return {1.0f, a};
    return {a, 1.0f};
}

StereoDelay::StereoDelay(float rate)
    : lines_(line_length(rate)),
      dc_r_(static_cast<float>(1.0 - TWO_PI * 10.0 / rate)),
      rate_(rate),
      longest_(std::max(static_cast<float>(lines_.capacity()) - 4.0f, 1.0f)),
      lp_coeff_(static_cast<float>(1.0 - std::exp(-TWO_PI * 1000.0 / rate))),
      low_(OnePole::at(1.0f, ramp_coefficient(0.020, rate))),
      high_(OnePole::at(1.0f, ramp_coefficient(0.020, rate))),
      wet_(rate),
      intake_(rate) {
    // A dotted eighth at 120 beats per minute.
    const float start = std::min(std::max(0.75f * 0.5f * rate, 1.0f), longest_);
    time_ = OnePole::at(start, ramp_coefficient(0.100, rate));
}

void StereoDelay::set_params(const DelaySettings& s) {
    wet_.set(s.on, s.mix);
    feedback_ = clamp_nan_lo(s.feedback, 0.0f, 0.95f);
    ping_pong_ = s.ping_pong;
    std::tie(low_.target, high_.target) = delay::tilt_gains(s.colour);

    // A synced 0.75 beats at 120 beats per minute is 0.375 s, or 18000 samples at 48 kHz.
    const float seconds =
        s.sync ? orvane_dsp::sync::beats_of(static_cast<std::size_t>(s.division)) / (tempo / 60.0f)
               : clamp_nan_lo(s.time, 1.0f, 4000.0f) * 0.001f;
    const float samples = clamp_nan_lo(seconds * rate_, 1.0f, longest_);
    if (!time_initialised_) {
        time_.current = samples;
        time_initialised_ = true;
    }
    time_.target = samples;
}

void StereoDelay::start_from_silence() {
    lines_.clear();
    for (int c = 0; c < 2; ++c) dc_in_[c] = dc_out_[c] = lp_[c] = 0.0f;
}

Stereo StereoDelay::process(float l, float r) {
    const float w = wet_.ramp.step();
    const bool now = wet_.on || w > 0.0f;
    if (!active_) {
        // Coming out of bypass, the lines are emptied so that old echoes do not return. This must
        // precede the update of active_, which still tells about the previous sample.
        start_from_silence();
        intake_.restart(w < wet_.ramp.target);
    }
    active_ = now;

    const float dry_l = l, dry_r = r;
    const float d = time_.step();
    const Stereo read = lines_.read_cubic(d);
    const float y[2] = {read.left, read.right};

    float h[2];
    for (int c = 0; c < 2; ++c) {
        // DC blocker: a constant y passes once, then decays by the factor dc_r_ each sample, about
        // 0.9987 at 48 kHz.
        h[c] = y[c] - dc_in_[c] + dc_r_ * dc_out_[c];
        dc_in_[c] = y[c];
        dc_out_[c] = h[c];
    }
    const float gl = low_.step();
    const float gh = high_.step();
    // With both gains at 1 the two bands would add up to h again, so the split is left out.
    if (gl != 1.0f || gh != 1.0f) {
        for (int c = 0; c < 2; ++c) {
            lp_[c] = lp_[c] + lp_coeff_ * (h[c] - lp_[c]);
            h[c] = gl * lp_[c] + gh * (h[c] - lp_[c]);
        }
    }

    // Scales only what enters the lines; the dry pair was saved above.
    const float k = intake_.step();
    l *= k;
    r *= k;
    if (ping_pong_) {
        // Inputs and feedback both change sides, so a pulse on the left returns first on the
        // right, then on the left.
        lines_.write(finite_or_zero(r + feedback_ * h[1]), finite_or_zero(l + feedback_ * h[0]));
    } else {
        lines_.write(finite_or_zero(l + feedback_ * h[0]), finite_or_zero(r + feedback_ * h[1]));
    }

    return equal_power_(dry_l, dry_r, {y[0], y[1]}, w);
}

void StereoDelay::run(float* l, float* r, std::size_t n) {
    if (common::avx2_form())
        run_avx2(l, r, n);
    else
        run_in(l, r, n);
}

void StereoDelay::clear() {
    start_from_silence();
    wet_.reset();
    active_ = false;
    time_initialised_ = false;
}

}  // namespace orvane_fx

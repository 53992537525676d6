#include "fx/delay.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "common/numeric.hpp"
#include "dsp/divisions.hpp"
#include "fx/form.hpp"

namespace orvane_fx {

using common::clamp_nan_lo;
using orvane_dsp::OnePole;
using orvane_dsp::ramp_coefficient;

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Lines never take in a non-finite value: it would circulate in the feedback for good.
float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

std::size_t line_length(float rate) {
    return common::saturating_cast<std::size_t>(std::ceil(4.0 * rate));
}

}  // namespace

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
        h[c] = y[c] - dc_in_[c] + dc_r_ * dc_out_[c];
        dc_in_[c] = y[c];
        dc_out_[c] = h[c];
    }
    const float gl = low_.step();
    const float gh = high_.step();
    if (gl != 1.0f || gh != 1.0f) {
        for (int c = 0; c < 2; ++c) {
            lp_[c] = lp_[c] + lp_coeff_ * (h[c] - lp_[c]);
            h[c] = gl * lp_[c] + gh * (h[c] - lp_[c]);
        }
    }

    const float k = intake_.step();
    l *= k;
    r *= k;
    if (ping_pong_) {
        lines_.write(finite_or_zero(r + feedback_ * h[1]), finite_or_zero(l + feedback_ * h[0]));
    } else {
        lines_.write(finite_or_zero(l + feedback_ * h[0]), finite_or_zero(r + feedback_ * h[1]));
    }

    return equal_power_(dry_l, dry_r, {y[0], y[1]}, w);
}

[[gnu::always_inline]] inline void StereoDelay::run_in(float* l, float* r, std::size_t n, Form) {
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
        const __m128 fb = _mm_set1_ps(feedback_), dc_r = _mm_set1_ps(dc_r_), lp_coeff = _mm_set1_ps(lp_coeff_);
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
                h = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(gl[i]), lp), _mm_mul_ps(_mm_set1_ps(gh[i]), _mm_sub_ps(h, lp)));
            }
            const __m128 in = _mm_mul_ps(_mm_setr_ps(l[i], r[i], 0.0f, 0.0f), _mm_set1_ps(k[i]));
            __m128 v = _mm_add_ps(in, _mm_mul_ps(fb, h));
            // Ping-pong crosses each channel's input and feedback into the other line.
            if (crossed) v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 0, 1));
            lines_.write_pair(_mm_and_ps(v, _mm_cmplt_ps(_mm_and_ps(v, abs_mask), inf)));
            yl[i] = _mm_cvtss_f32(y);
            yr[i] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
        }
        auto store = [](float (&to)[2], __m128 v) {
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

void StereoDelay::run(float* l, float* r, std::size_t n) {
    run_in_form<&StereoDelay::run_in>(*this, l, r, n);
}

void StereoDelay::clear() {
    start_from_silence();
    wet_.reset();
    active_ = false;
    time_initialised_ = false;
}

}  // namespace orvane_fx

/*
 * Filters left and right through two chains of swept allpass stages, one pair at a time in process
 * or a whole block in run. Both chains follow one LFO phase: once per 16 sounding samples process
 * aims them at new frequencies, and Chain::run walks the coefficients there while it filters. For
 * silent input skip moves the LFO alone and sets the coefficients directly, leaving the stage
 * states, which quiescent tests for near silence.
 */
#include "fx/phaser.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/form.hpp"
#include "common/numeric.hpp"
#include "dsp/rational_tanh.hpp"
#include "fx/phaser_forms.hpp"

namespace orvane_fx {

using common::clamp_nan_lo;

namespace {

constexpr float CENTRE = 600.0f;
constexpr float QUIET = 0.00001f;

float allpass_coefficient(float factor, float freq, float rate) {
    // The limits keep the tangent positive and finite, so the result stays between -1 and 1. For
    // 600 Hz at 48000 Hz, x = 0.0125, t is about 0.0393 and the coefficient about -0.924.
    const float x = clamp_nan_lo(factor * freq / rate, 0.0001f, 0.49f);
    const float t = std::tan(std::numbers::pi_v<float> * x);
    return (t - 1.0f) / (t + 1.0f);
}

float frac(float p) { return p - std::floor(p); }

float triangle(float p) { return std::clamp(4.0f * std::abs(p - std::floor(p + 0.5f)) - 1.0f, -1.0f, 1.0f); }

}  // namespace

void StereoPhaser::Chain::aim(float freq, float rate) {
    // 0.0625 is 1 / CONTROL; the two must change together, or the ramp ends off its target.
    for (int k = 0; k < STAGES; ++k)
        increment[k] = (allpass_coefficient(factor[k], freq, rate) - current[k]) * 0.0625f;
    ramp = CONTROL;
}

void StereoPhaser::Chain::set(float freq, float rate) {
    // Jumps without touching ramp, so a ramp still counting would carry on from here; skip and
    // clear zero it.
    for (int k = 0; k < STAGES; ++k) stage[k].a = current[k] = allpass_coefficient(factor[k], freq, rate);
}

float StereoPhaser::Chain::run(float x, float feedback) {
    if (ramp > 0) {
        for (int k = 0; k < STAGES; ++k) stage[k].a = current[k] += increment[k];
        --ramp;
    }
    x += orvane_dsp::rational_tanh(feedback * last);
    for (Stage& s : stage) {
        const float y = (x - s.out) * s.a + s.in;
        s.in = x;
        s.out = y;
        x = y;
    }
    // This sample is still returned non-finite; only the following ones start from cleared states.
    if (!std::isfinite(x)) {
        // A non-finite input must not stay in the stages.
        clear_states();
    } else {
        last = (x == 0.0f || std::isnormal(x)) ? x : 0.0f;
    }
    return x;
}

bool StereoPhaser::Chain::quiet() const {
    for (const Stage& s : stage)
        if (!(std::abs(s.in) < QUIET && std::abs(s.out) < QUIET)) return false;
    return std::abs(last) < QUIET;
}

void StereoPhaser::Chain::clear_states() {
    for (Stage& s : stage) s.in = s.out = 0.0f;
    last = 0.0f;
}

StereoPhaser::StereoPhaser(float rate) : rate_(rate), top_(TOP_SHARE * rate), mix_(rate) {
    chains_[0].factor = LEFT_FACTORS;
    chains_[1].factor = RIGHT_FACTORS;
    for (Chain& c : chains_) c.set(CENTRE, rate_);
}

void StereoPhaser::set_params(const PhaserSettings& s) {
    lfo_rate_ = clamp_nan_lo(s.rate, 0.05f, 10.0f);
    depth_ = clamp_nan_lo(s.depth, 0.0f, 1.0f);
    feedback_ = clamp_nan_lo(s.feedback, -0.9f, 0.9f);
    spread_ = clamp_nan_lo(s.spread, 0.0f, 1.0f);
    increment_ = lfo_rate_ / rate_;
    mix_.set(s.on, s.mix);
}

float StereoPhaser::sweep(float p) const {
    // Depth 1 spans two octaves either way, 150 to 2400 Hz before the limits.
    const float f = CENTRE * std::exp2(2.0f * depth_ * triangle(frac(p)));
    return std::min(std::max(f, LOWEST_SWEEP), top_);
}

Stereo StereoPhaser::process(float l, float r) {
    if (!mix_.sounding()) return {l, r};
    phase_ += increment_;
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    if (control_ == 0) {
        chains_[0].aim(sweep(phase_), rate_);
        chains_[1].aim(sweep(phase_ + 0.5f * spread_), rate_);
        control_ = 1;
    } else {
        control_ = (control_ + 1) % CONTROL;
    }
    const float yl = chains_[0].run(l, feedback_);
    const float yr = chains_[1].run(r, feedback_);
    const float m = mix_.ramp.step();
    // Lifts the wet share in mid-mix: m = 0.5 gives 0.6875, while 0 and 1 stay as they are.
    const float wet = m * (1.0f + 1.5f * m * (1.0f - m));
    return {l * (1.0f - m) + yl * wet, r * (1.0f - m) + yr * wet};
}

std::size_t StereoPhaser::sounding_for(std::size_t n) const {
    if (mix_.on) return n;
    // A copy is stepped, so counting leaves the real mix ramp where it was.
    orvane_dsp::OnePole ramp = mix_.ramp;
    std::size_t m = 0;
    while (m < n && ramp.current > 0.0f) {
        ramp.step();
        ++m;
    }
    return m;
}

void StereoPhaser::run(float* l, float* r, std::size_t n) {
    if (common::avx2_form())
        run_avx2(l, r, n);
    else
        run_in(l, r, n);
}

bool StereoPhaser::quiescent() const {
    if (mix_.on && !mix_.ramp.settled()) return false;
    if (!mix_.on && mix_.ramp.current != 0.0f) return false;
    return chains_[0].quiet() && chains_[1].quiet();
}

void StereoPhaser::skip(unsigned n) {
    // Double precision keeps long skips accurate. The cast back can still round a value just under
    // 1 up to 1, which the next test turns into 0.
    const double p = static_cast<double>(phase_) + static_cast<double>(increment_) * n;
    phase_ = static_cast<float>(p - std::floor(p));
    if (phase_ >= 1.0f) phase_ = 0.0f;
    chains_[0].set(sweep(phase_), rate_);
    chains_[1].set(sweep(phase_ + 0.5f * spread_), rate_);
    chains_[0].ramp = chains_[1].ramp = 0;
    // Makes the next sounding sample aim anew.
    control_ = 0;
}

void StereoPhaser::clear() {
    phase_ = 0.0f;
    control_ = 0;
    for (Chain& c : chains_) {
        c.clear_states();
        c.ramp = 0;
        c.set(CENTRE, rate_);
    }
}

void StereoPhaser::reset() {
    clear();
    mix_.reset();
}

}  // namespace orvane_fx

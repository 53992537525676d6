#include "fx/phaser.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/numeric.hpp"
#include "dsp/rational_tanh.hpp"
#include "fx/form.hpp"

namespace orvane_fx {

using common::clamp_nan_lo;

namespace {

constexpr float CENTRE = 600.0f;
constexpr float QUIET = 0.00001f;

float allpass_coefficient(float factor, float freq, float rate) {
    const float x = clamp_nan_lo(factor * freq / rate, 0.0001f, 0.49f);
    const float t = std::tan(std::numbers::pi_v<float> * x);
    return (t - 1.0f) / (t + 1.0f);
}

float frac(float p) { return p - std::floor(p); }

float triangle(float p) {
    return std::clamp(4.0f * std::abs(p - std::floor(p + 0.5f)) - 1.0f, -1.0f, 1.0f);
}

}  // namespace

void StereoPhaser::Chain::aim(float freq, float rate) {
    for (int k = 0; k < STAGES; ++k)
        increment[k] = (allpass_coefficient(factor[k], freq, rate) - current[k]) * 0.0625f;
    ramp = CONTROL;
}

void StereoPhaser::Chain::set(float freq, float rate) {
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

StereoPhaser::StereoPhaser(float rate)
    : rate_(rate), top_(TOP_SHARE * rate), mix_(rate) {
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
    const float wet = m * (1.0f + 1.5f * m * (1.0f - m));
    return {l * (1.0f - m) + yl * wet, r * (1.0f - m) + yr * wet};
}

namespace {

// rational_tanh in every lane, with its operations in its order.
__m128 rational_tanh_4(__m128 x) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 x2 = _mm_mul_ps(x, x);
    const __m128 x4 = _mm_mul_ps(x2, x2);
    const __m128 num = _mm_add_ps(_mm_add_ps(_mm_set1_ps(10395.0f), _mm_mul_ps(_mm_set1_ps(1260.0f), x2)),
                                  _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(21.0f), x2), x2));
    const __m128 den = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_set1_ps(10395.0f), _mm_mul_ps(_mm_set1_ps(4725.0f), x2)),
                   _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(210.0f), x2), x2)),
        _mm_mul_ps(x4, x2));
    const __m128 fraction = _mm_div_ps(_mm_mul_ps(x, num), den);
    const __m128 unit = _mm_or_ps(_mm_and_ps(x, sign), _mm_set1_ps(1.0f));
    const __m128 big = _mm_cmpge_ps(_mm_andnot_ps(sign, x), _mm_set1_ps(orvane_dsp::TANH_LIMIT));
    return _mm_or_ps(_mm_and_ps(big, unit), _mm_andnot_ps(big, fraction));
}

__m128 pair(float a, float b) { return _mm_setr_ps(a, b, 0.0f, 0.0f); }
float lane0(__m128 v) { return _mm_cvtss_f32(v); }
float lane1(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)); }

}  // namespace

std::size_t StereoPhaser::sounding_for(std::size_t n) const {
    if (mix_.on) return n;
    orvane_dsp::OnePole ramp = mix_.ramp;
    std::size_t m = 0;
    while (m < n && ramp.current > 0.0f) {
        ramp.step();
        ++m;
    }
    return m;
}

// Chain::run for the left chain in lane 0 and the right chain in lane 1 (the
// other lanes run zeros). Both chains are aimed together, so their ramps count
// down together; the samples between two aims run without a call, their state
// in registers. A stage's input is the previous stage's last output, so only
// the first stage's input is kept.
[[gnu::always_inline]] inline void StereoPhaser::run_in(float* l, float* r, std::size_t n, Form) {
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

void StereoPhaser::run(float* l, float* r, std::size_t n) {
    run_in_form<&StereoPhaser::run_in>(*this, l, r, n);
}

bool StereoPhaser::quiescent() const {
    if (mix_.on && !mix_.ramp.settled()) return false;
    if (!mix_.on && mix_.ramp.current != 0.0f) return false;
    return chains_[0].quiet() && chains_[1].quiet();
}

void StereoPhaser::skip(unsigned n) {
    const double p = static_cast<double>(phase_) + static_cast<double>(increment_) * n;
    phase_ = static_cast<float>(p - std::floor(p));
    if (phase_ >= 1.0f) phase_ = 0.0f;
    chains_[0].set(sweep(phase_), rate_);
    chains_[1].set(sweep(phase_ + 0.5f * spread_), rate_);
    chains_[0].ramp = chains_[1].ramp = 0;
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

/*
 * Computes envelopes and low-frequency oscillators one control block at a time. An envelope
 * carries its level and stage from call to call, and a stage that ends hands over to the next one
 * at the following call. An oscillator first moves its phase, then reads the waveform there,
 * either singly or over a span of lanes sharing rate, shape and scale. Helpers supply the start
 * phase, the rate and the delayed fade-in gain.
 */
#include "engine/envelope.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "dsp/divisions.hpp"

namespace quorlander_engine {

namespace {

// One-pole coefficient of an exponential stage: the share of the remaining
// distance covered in one block. A time of 0 or less finishes at once.
float exp_coeff(float speed, float dt, float time) {
    // The negated test also catches a NaN time, so the division below gets a positive one.
    if (!(time > 0.0f)) return 1.0f;
    return 1.0f - std::exp(-speed * dt / time);
}

// Full-scale linear step of a stage lasting `time` seconds.
float lin_step(float dt, float time) {
    if (!(time > 0.0f)) return 1.0f;
    const float r = dt / time;
    // A stage shorter than one block is cut to a full-scale step: dt 0.01 over time 0.004 gives
    // 2.5, returned as 1.
    return r < 1.0f ? r : 1.0f;
}

// Belongs with ATTACK_TARGET: at speed ln 6 a rise from 0 covers 5/6 of the way in the attack
// time, and 1.2 x 5/6 = 1, so the stage ends on time.
constexpr float LN_6 = 1.7917595f;
constexpr float ATTACK_TARGET = 1.2f;  // an exponential attack aims past 1 and stops there
// An exponential only approaches its target, so decay and release end within this distance. At
// speed 5 about 0.7% of the way remains after the nominal time; a full-scale fall settles after
// about 1.8 times it.
constexpr float SETTLE = 0.0001f;

}  // namespace

float Adsr::step(const EnvPatch& p, float dt) {
    const float sustain = common::clamp_nan_lo(p.sustain, 0.0f, 1.0f);
    const bool exp_shape = p.shape == ENV_EXP;
    // Ends the stage at `value` when `done`.
    const auto finish = [this](bool done, float value, Stage next) {
        if (done) {
            level = value;
            stage = next;
        }
    };
    switch (stage) {
        case Stage::Attack:
            if (exp_shape) {
                level = level + (ATTACK_TARGET - level) * exp_coeff(LN_6, dt, p.attack);
            } else {
                level += lin_step(dt, p.attack);
            }
            finish(level >= 1.0f, 1.0f, Stage::Decay);
            break;
        case Stage::Decay:
            if (exp_shape) {
                level = level + (sustain - level) * exp_coeff(5.0f, dt, p.decay);
                finish(std::fabs(level - sustain) <= SETTLE, sustain, Stage::Sustain);
            } else {
                // The step is sized for a full-scale fall, so going from 1 to a sustain of 0.5
                // takes half the decay time. The linear release shortens likewise from a lower
                // level.
                level -= lin_step(dt, p.decay);
                finish(level <= sustain, sustain, Stage::Sustain);
            }
            break;
        // Follows the patch directly, so a changed sustain is taken up at the next block without a
        // glide.
        case Stage::Sustain: level = sustain; break;
        case Stage::Release:
            if (exp_shape) {
                level = level - exp_coeff(5.0f, dt, p.release) * level;
                finish(level <= SETTLE, 0.0f, Stage::Idle);
            } else {
                level -= lin_step(dt, p.release);
                finish(level <= 0.0f, 0.0f, Stage::Idle);
            }
            break;
        case Stage::Idle: break;
    }
    return level;
}

// Sine, triangle and both saws start where their wave crosses zero; the triangle at 0.25 gives 1 -
// 4 x 0.25 = 0.
float lfo_start_phase(LfoShape shape) {
    switch (shape) {
        case LfoShape::Tri: return 0.25f;
        case LfoShape::SawUp:
        case LfoShape::SawDown: return 0.5f;
        case LfoShape::Sine:
        case LfoShape::Square:
        case LfoShape::SampleHold: return 0.0f;
    }
    return 0.0f;
}

LfoShape lfo_shape(std::uint8_t code) {
    return code <= static_cast<std::uint8_t>(LfoShape::SampleHold) ? static_cast<LfoShape>(code)
                                                                   : LfoShape::SampleHold;
}

float lfo_wave(LfoShape shape, float t, float held) {
    switch (shape) {
        case LfoShape::Sine: {
            // Parabolic sine with one refinement step: +1 at 0.25, -1 at 0.75.
            const float x = t - 0.5f;
            const float y = 16.0f * x * (std::fabs(x) - 0.5f);
            // At t = 0.125 the parabola gives 0.75 and this step brings it to 0.7078, against a
            // true 0.7071.
            return y + 0.225f * y * (std::fabs(y) - 1.0f);
        }
        case LfoShape::Tri: return 1.0f - 4.0f * std::fabs(t - 0.5f);
        case LfoShape::SawUp: return 2.0f * t - 1.0f;
        case LfoShape::SawDown: return 1.0f - 2.0f * t;
        case LfoShape::Square: return t < 0.5f ? 1.0f : -1.0f;
        case LfoShape::SampleHold: return held;
    }
    return 0.0f;
}

float lfo_rate(bool sync, std::uint64_t division, float rate, float tempo) {
    // At 120 beats a minute, a division of 2 beats gives 120 / 60 / 2 = 1 Hz.
    const float f = sync ? tempo / 60.0f / orvane_dsp::sync::beats_of(division) : rate;
    return common::clamp_nan_lo(f, LFO_MIN_RATE, LFO_MAX_RATE);
}

namespace {

// The phase of one more control block at `rate` Hz; the held value is
// redrawn where it wraps.
inline float advance(Lfo& lfo, float rate) {
    lfo.increment = rate / lfo.control_rate;
    float t = lfo.phase + lfo.increment;
    if (t >= 1.0f) {
        // A xorshift generator: a state of 0 would stay 0, so gen has to start nonzero.
        lfo.gen ^= lfo.gen << 13;
        lfo.gen ^= lfo.gen >> 7;
        lfo.gen ^= lfo.gen << 17;
        // Read as a signed number, the 64 bits scale to -1..1.
        lfo.held = static_cast<float>(static_cast<std::int64_t>(lfo.gen)) * 0x1p-63f;
        // One subtraction suffices while the increment stays below 1, that is, rate below
        // control_rate.
        t = t - 1.0f;
    }
    lfo.phase = t;
    return t;
}

}  // namespace

float Lfo::step(float rate, LfoShape shape) {
    // Must come before held is read, so that a wrapping block already outputs the new draw.
    const float t = advance(*this, rate);
    return lfo_wave(shape, t, held);
}

namespace {

// step_lanes for one shape, known here.
template <LfoShape S>
void step_shape(std::span<LaneLfo> lfos, float rate, float scale, std::span<float> out) {
    // Outputs beyond the shorter span are left untouched.
    const std::size_t n = std::min(lfos.size(), out.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float t = advance(lfos[i], rate);
        out[i] = lfo_wave(S, t, lfos[i].held) * scale;
    }
}

}  // namespace

void step_lanes(std::span<LaneLfo> lfos, float rate, LfoShape shape, float scale, std::span<float> out) {
    switch (shape) {
        case LfoShape::Sine: step_shape<LfoShape::Sine>(lfos, rate, scale, out); return;
        case LfoShape::Tri: step_shape<LfoShape::Tri>(lfos, rate, scale, out); return;
        case LfoShape::SawUp: step_shape<LfoShape::SawUp>(lfos, rate, scale, out); return;
        case LfoShape::SawDown: step_shape<LfoShape::SawDown>(lfos, rate, scale, out); return;
        case LfoShape::Square: step_shape<LfoShape::Square>(lfos, rate, scale, out); return;
        case LfoShape::SampleHold: step_shape<LfoShape::SampleHold>(lfos, rate, scale, out); return;
    }
    const std::size_t n = std::min(lfos.size(), out.size());  // a code beyond the shapes: as its own step
    for (std::size_t i = 0; i < n; ++i) out[i] = lfos[i].step(rate, shape) * scale;
}

float lfo_fade_in(float since_on, float delay, float fade) {
    if (since_on < delay) return 0.0f;
    if (fade <= 0.0f) return 1.0f;
    // With delay 0.5 and fade 2, a since_on of 1.5 gives 0.5.
    const float w = (since_on - delay) / fade;
    return w < 1.0f ? w : 1.0f;
}

float lfo_advance_since_on(float since_on, float dt, float delay, float fade) {
    const float end = delay + fade;
    float next = since_on;
    // The count stops at the end of the fade; if delay or fade is lengthened later, it resumes
    // from where it stood.
    if (since_on < end) {
        next = since_on + dt;
        if (next > end) next = end;
    }
    // True only for a NaN, which is replaced by the end, where the fade-in is complete.
    return next != next ? end : next;
}

}  // namespace quorlander_engine

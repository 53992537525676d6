// Voice rendering: the 64-sample control step and the per-sample mix.
#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "engine/lanes.hpp"
#include "engine/synth.hpp"

namespace quorlander_engine {

namespace {

constexpr float RAMP_STEP = 1.0f / static_cast<float>(synth::BLOCK);
constexpr double MAX_INC = 2147483648.0;  // half the sample rate
constexpr double PERIOD = 4294967296.0;
constexpr float REFERENCE_HZ = 440.0f;
constexpr int REFERENCE_KEY = 69;

// A gain ramped linearly across the block: a at the block start, b at its
// last sample; s counts the block's samples from 1.
inline float ramp(float a, float b, float s) { return a + (b - a) * RAMP_STEP * s; }

// Phase increment of a pitch in cents above the reference key.
std::uint32_t increment(float cents, float sample_rate) {
    const double inc = static_cast<double>(REFERENCE_HZ) * std::exp2(static_cast<double>(cents) / 1200.0) /
                       static_cast<double>(sample_rate) * PERIOD;
    return common::saturating_cast<std::uint32_t>(inc < MAX_INC ? inc : MAX_INC);
}

// Curve k of an oscillator with End tied to Start when the curve is closed.
Curve closed_if(const Curve& c, bool closed) {
    Curve out = c;
    if (closed) out.heights[7] = out.heights[0];
    return out;
}

// Morphed point heights of the display: Start, the used interior points, End.
std::array<float, 8> display_heights(const Curve& a, const Curve& b, std::uint64_t points, float m) {
    std::array<float, 8> h{};
    const std::size_t p = points < 6 ? static_cast<std::size_t>(points) : 6;
    const auto blend = [&](std::size_t k) { return (1.0f - m) * a.heights[k] + m * b.heights[k]; };
    for (std::size_t k = 0; k <= p; ++k) h[k] = blend(k);
    h[p + 1] = blend(7);
    return h;
}

// The lanes of oscillator o of a voice that render this chunk: those below
// the lane count without a pending reset. Returns their number.
std::size_t sounding_lanes(Stack& v, std::size_t o, std::array<Oscillator*, synth::MAX_LANES>& oscs,
                           std::array<std::uint32_t, synth::MAX_LANES>& incs,
                           std::array<std::size_t, synth::MAX_LANES>& which) {
    std::size_t count = 0;
    const std::size_t lanes = static_cast<std::size_t>(synth::lane_count(v.lanes));
    for (std::size_t k = 0; k < lanes; ++k) {
        if (v.pending[o][k].reset) continue;
        oscs[count] = &v.osc[o][k];
        incs[count] = v.inc[o][k];
        which[count] = k;
        ++count;
    }
    return count;
}

// Renders the sounding lanes of oscillator o into scratch rows 0..count-1.
std::size_t render_lanes(Stack& v, std::size_t o, std::size_t len, RenderScratch& scratch, bool parallel,
                         std::array<std::size_t, synth::MAX_LANES>& which) {
    std::array<Oscillator*, synth::MAX_LANES> oscs{};
    std::array<std::uint32_t, synth::MAX_LANES> incs{};
    const std::size_t count = sounding_lanes(v, o, oscs, incs, which);
    for (std::size_t i = 0; i < count; ++i) std::fill_n(scratch.lane_out[i].begin(), len, 0.0f);
    lanes::render(oscs.data(), incs.data(), count, len, scratch.lane_out.data(), parallel);
    return count;
}

// The steal fade of the next sample: falls by one step per sample while stolen.
inline float next_fade(Stack& v, float fade_step) {
    if (v.state == StackState::Stolen) v.fade = std::max(v.fade - fade_step, 0.0f);
    return v.fade;
}

}  // namespace

void synth::render_spread(Stack& v, std::uint64_t block_pos, float* left, float* right, std::size_t len,
                          float fade_step, RenderScratch& scratch, bool lane_parallel) {
    std::array<std::size_t, MAX_LANES> which{};
    for (std::size_t o = 0; o < OSCS; ++o) {
        auto& mix_l = scratch.spread_mix[2 * o];
        auto& mix_r = scratch.spread_mix[2 * o + 1];
        std::fill_n(mix_l.begin(), len, 0.0f);
        std::fill_n(mix_r.begin(), len, 0.0f);
        const std::size_t count = render_lanes(v, o, len, scratch, lane_parallel, which);
        for (std::size_t i = 0; i < count; ++i) {
            const PanRamp& pan = v.lane_pan[o][which[i]];
            const auto& lane = scratch.lane_out[i];
            for (std::size_t j = 0; j < len; ++j) {
                const auto s = static_cast<float>(block_pos + j + 1);
                mix_l[j] += lane[j] * ramp(pan.prev_l, pan.cur_l, s);
                mix_r[j] += lane[j] * ramp(pan.prev_r, pan.cur_r, s);
            }
        }
    }
    const GainRamp& g0 = v.out_gain[0];
    const GainRamp& g1 = v.out_gain[1];
    for (std::size_t j = 0; j < len; ++j) {
        const auto s = static_cast<float>(block_pos + j + 1);
        const float fade = next_fade(v, fade_step);
        const float l0 = ramp(g0.prev, g0.cur, s);
        const float l1 = ramp(g1.prev, g1.cur, s);
        left[j] += fade * VOICE_GAIN * (l0 * scratch.spread_mix[0][j] + l1 * scratch.spread_mix[2][j]);
        right[j] += fade * VOICE_GAIN * (l0 * scratch.spread_mix[1][j] + l1 * scratch.spread_mix[3][j]);
    }
}

void Synth::render(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    std::size_t done = 0;
    while (done < n) {
        if (block_pos_ >= synth::BLOCK) {
            control_step();
            block_pos_ = 0;
        }
        const std::size_t len = std::min<std::size_t>(n - done, synth::BLOCK - block_pos_);
        render_chunk(left.data() + done, right.data() + done, len);
        block_pos_ += len;
        done += len;
    }
}

void Synth::control_step() {
    const float dt = static_cast<float>(synth::BLOCK) / sample_rate_;
    for (std::size_t o = 0; o < synth::OSCS; ++o) {
        PanRamp& p = osc_pan_[o];
        p.prev_l = p.cur_l;
        p.prev_r = p.cur_r;
        synth::pan_gains(patch_.osc[o].pan, p.cur_l, p.cur_r);
    }
    stack_pan_prev_ = stack_pan_;
    stack_pan_ = common::clamp_nan_lo(patch_.voice.stack_pan, 0.0f, 1.0f);
    for (std::size_t o = 0; o < synth::OSCS; ++o)
        walk_rates_[o].set(walk::osc_seed(patch_.seed, static_cast<int>(o)), patch_.osc[o].walk_rate, dt);

    wheel_ = wheel_ + (wheel_target_ - wheel_) * wheel_coeff_;
    const Lfo2Patch& l2 = patch_.lfo2;
    lfo2_out_ = lfo2_.step(lfo_rate(l2.sync, l2.division, l2.rate, tempo_), lfo_shape(l2.shape));
    const Lfo1Patch& l1 = patch_.lfo1;
    const float lfo1_rate = lfo_rate(l1.sync, l1.division, l1.rate, tempo_);
    const float vibrato = patch_.lfo1_pitch + patch_.wheel_vibrato * wheel_;

    shown_ = false;
    for (std::size_t slot = 0; slot < synth::STACKS; ++slot) step_voice(slot, lfo1_rate, vibrato);
    if (!shown_) idle_display();
}

void Synth::step_voice(std::size_t slot, float lfo1_rate, float vibrato) {
    Stack& v = (*stacks_)[slot];
    const float dt = static_cast<float>(synth::BLOCK) / sample_rate_;
    const Lfo1Patch& l1 = patch_.lfo1;

    const float w = lfo_fade_in(v.since_on, l1.delay, l1.fade);
    const LfoShape shape1 = lfo_shape(l1.shape);
    for (std::size_t i = 0; i < synth::MAX_LANES; ++i) v.lfo1_out[i] = v.lfo1[i].step(lfo1_rate, shape1) * w;
    v.since_on = lfo_advance_since_on(v.since_on, dt, l1.delay, l1.fade);

    float amp = 0.0f;
    switch (v.state) {
    case StackState::Free: return;
    case StackState::Released:
        if (v.amp_env.stage == Stage::Idle) {
            v.state = StackState::Free;
            return;
        }
        amp = v.amp_env.step(patch_.amp, dt);
        break;
    case StackState::Held: amp = v.amp_env.step(patch_.amp, dt); break;
    case StackState::Stolen:
        if (v.fade <= 0.0f) {
            v.state = StackState::Free;
            v.fade = 1.0f;
            v.amp_env.clear();
            return;
        }
        amp = v.amp_env.level;
        break;
    }
    const float mod = v.mod_env.step(patch_.mod_env, dt);

    const float note_cents = (static_cast<float>(v.note) - static_cast<float>(REFERENCE_KEY) + bend_) * 100.0f;
    const float env_cents = patch_.mod_env_pitch * 100.0f * mod;
    const std::size_t lanes = static_cast<std::size_t>(synth::lane_count(v.lanes));
    const bool shows = current_ == slot;

    for (std::size_t o = 0; o < synth::OSCS; ++o) {
        const OscPatch& op = patch_.osc[o];
        GainRamp& gain = v.out_gain[o];
        gain.prev = gain.cur;
        gain.cur = v.velocity * amp * v.lane_norm * op.level;

        v.walks[o].step(walk_rates_[o]);
        v.drift[o].step(walk_rates_[o].drift);

        Curve a = v.walks[o].apply(op.curve(CurveSlot::A), op.walk(CurveSlot::A), 0);
        Curve b = v.walks[o].apply(op.curve(CurveSlot::B), op.walk(CurveSlot::B), 1);
        if (op.closed) {
            a.heights[7] = a.heights[0];
            b.heights[7] = b.heights[0];
        }
        const float morph_base = op.morph + op.morph_env * mod + op.morph_lfo2 * lfo2_out_;
        const float osc_cents = static_cast<float>(op.octave) * 1200.0f + static_cast<float>(op.semi) * 100.0f +
                                op.fine + note_cents;

        LaneParams params;
        for (std::size_t k = 0; k < lanes; ++k) {
            const float pos = v.lane_pos[k];
            const float cents = patch_.voice.stack_detune * pos + osc_cents + vibrato * v.lfo1_out[k] + env_cents +
                                patch_.drift * v.drift[o].out[k];
            v.inc[o][k] = increment(cents, sample_rate_);
            v.morph[o][k] =
                common::clamp_nan_lo(morph_base + op.morph_lfo1 * v.lfo1_out[k] + op.morph_spread * pos, 0.0f, 1.0f);
            params.compute(a, b, op.points, v.inc[o][k], v.morph[o][k]);

            PanRamp& pan = v.lane_pan[o][k];
            float gl = 0.0f, gr = 0.0f;
            synth::pan_gains(op.pan + stack_pan_ * pos, gl, gr);
            PendingReset& pending = v.pending[o][k];
            if (pending.reset) {
                pan = PanRamp{gl, gr, gl, gr};
                pending.reset = false;
                v.osc[o][k] = Oscillator(params, pending.phase);
            } else {
                pan = PanRamp{pan.cur_l, pan.cur_r, gl, gr};
            }
            v.osc[o][k].set(params, static_cast<std::int64_t>(synth::BLOCK));
        }

        if (shows) {
            OscDisplay& d = display_[o];
            const float m = morph_base + op.morph_lfo1 * v.lfo1_out[0];
            const float m0 = common::clamp_nan_lo(m, 0.0f, 1.0f);
            d.curve.compute(a, b, op.points, v.inc[o][0], m0);
            d.morph = m0;
            d.heights = display_heights(a, b, op.points, m0);
            const float s = op.morph_spread;
            d.spread = lanes >= 2 && s != 0.0f;
            if (d.spread) {
                d.lower.compute(a, b, op.points, v.inc[o][0], common::clamp_nan_lo(m - s, 0.0f, 1.0f));
                d.upper.compute(a, b, op.points, v.inc[o][0], common::clamp_nan_lo(m + s, 0.0f, 1.0f));
            }
        }
    }
    if (shows) shown_ = true;
}

void Synth::idle_display() {
    for (std::size_t o = 0; o < synth::OSCS; ++o) {
        const OscPatch& op = patch_.osc[o];
        const Curve a = closed_if(op.curve(CurveSlot::A), op.closed);
        const Curve b = closed_if(op.curve(CurveSlot::B), op.closed);
        const float m = common::clamp_nan_lo(op.morph, 0.0f, 1.0f);
        OscDisplay& d = display_[o];
        d.curve.compute(a, b, op.points, synth::IDLE_DISPLAY_INC, m);
        d.morph = m;
        d.heights = display_heights(a, b, op.points, m);
        d.spread = false;
    }
}

void Synth::render_chunk(float* left, float* right, std::size_t len) {
    const float fade_step = 1.0f / (synth::STEAL_FADE_SECONDS * sample_rate_);
    RenderScratch& scratch = *scratch_;
    std::array<std::size_t, synth::MAX_LANES> which{};
    for (Stack& v : *stacks_) {
        if (v.state == StackState::Free || v.pending[0][0].reset) continue;
        const bool narrow = synth::lane_count(v.lanes) == 1 || (stack_pan_prev_ == 0.0f && stack_pan_ == 0.0f);
        if (!narrow) {
            synth::render_spread(v, block_pos_, left, right, len, fade_step, scratch, lane_parallel_);
            continue;
        }
        for (std::size_t o = 0; o < synth::OSCS; ++o) {
            auto& mix = scratch.osc_mix[o];
            std::fill_n(mix.begin(), len, 0.0f);
            const std::size_t count = render_lanes(v, o, len, scratch, lane_parallel_, which);
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t j = 0; j < len; ++j) mix[j] += scratch.lane_out[i][j];
        }
        const PanRamp& p0 = osc_pan_[0];
        const PanRamp& p1 = osc_pan_[1];
        const GainRamp& g0 = v.out_gain[0];
        const GainRamp& g1 = v.out_gain[1];
        for (std::size_t j = 0; j < len; ++j) {
            const auto s = static_cast<float>(block_pos_ + j + 1);
            const float fade = next_fade(v, fade_step);
            const float l0 = ramp(g0.prev, g0.cur, s);
            const float l1 = ramp(g1.prev, g1.cur, s);
            const float m0 = scratch.osc_mix[0][j];
            const float m1 = scratch.osc_mix[1][j];
            left[j] += fade * synth::VOICE_GAIN *
                       (ramp(p0.prev_l, p0.cur_l, s) * l0 * m0 + ramp(p1.prev_l, p1.cur_l, s) * l1 * m1);
            right[j] += fade * synth::VOICE_GAIN *
                        (ramp(p0.prev_r, p0.cur_r, s) * l0 * m0 + ramp(p1.prev_r, p1.cur_r, s) * l1 * m1);
        }
    }
}

}  // namespace quorlander_engine

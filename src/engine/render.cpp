// Voice rendering: the 64-sample control step and the per-sample mix.
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <span>

#include <immintrin.h>

#include "common/form.hpp"
#include "common/numeric.hpp"
#include "engine/render_forms.hpp"
#include "engine/synth.hpp"

namespace quorlander_engine {

namespace {

constexpr int REFERENCE_KEY = 69;

}  // namespace

const std::array<std::uint64_t, 32> render_forms::EXP2_STEPS = [] {
    std::array<std::uint64_t, 32> t{};
    for (std::uint64_t i = 0; i < 32; ++i)
        t[i] = std::bit_cast<std::uint64_t>(std::exp2(static_cast<double>(i) / 32.0)) - (i << 47);
    return t;
}();

std::uint32_t synth::phase_increment(float cents, float sample_rate) {
    const double e = std::exp2(static_cast<double>(cents) / 1200.0);
    const double inc = static_cast<double>(REFERENCE_HZ) * e / static_cast<double>(sample_rate) * PERIOD;
    return common::saturating_cast<std::uint32_t>(inc < MAX_INC ? inc : MAX_INC);
}

void synth::phase_increments(const std::array<float, MAX_LANES>& cents, float sample_rate, unsigned lanes,
                             std::array<std::uint32_t, MAX_LANES>& out) {
    static_assert(MAX_LANES == 8);
    lanes &= 0xFFu;
    if (common::avx2_form())
        lanes = render_forms::increments_avx2(cents.data(), sample_rate, lanes, out.data());
    for (; lanes != 0; lanes &= lanes - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(lanes));
        out[k] = phase_increment(cents[k], sample_rate);
    }
}

namespace {

// Phase increments of the first n of eight pitches in cents above the
// reference key. An increment follows from its pitch alone: a lane whose
// bit is set in `known` and whose pitch has the same bits as in `made_from`
// keeps its increment. The others are made afresh and remembered.
void increments(const std::array<float, synth::MAX_LANES>& cents, std::size_t n, float sample_rate,
                std::array<std::uint32_t, synth::MAX_LANES>& out,
                std::array<float, synth::MAX_LANES>& made_from, unsigned& known) {
    // Bit k set where the bits of lane k's pitch are unchanged.
    unsigned same = 0;
    for (std::size_t h = 0; h < synth::MAX_LANES; h += 4) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cents[h]));
        const __m128i then = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&made_from[h]));
        same |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(now, then)))) << h;
    }
    // Only the first n lanes stay known: the others' increments are not kept.
    const unsigned used = (1u << n) - 1;
    const unsigned stale = used & ~(same & known);
    known = used;
    if (stale == 0) return;
    made_from = cents;
    synth::phase_increments(cents, sample_rate, stale, out);
}

// Bit k set where lane k's pan position, pan + stack_pan * pos[k], differs
// in its bits from at[k], the position its gains were made for.
inline unsigned moved_pans(float pan, float stack_pan, const std::array<float, synth::MAX_LANES>& pos,
                           const std::array<float, synth::MAX_LANES>& at) {
    unsigned moved = 0;
    for (std::size_t h = 0; h < synth::MAX_LANES; h += 4) {
        const __m128 now =
            _mm_add_ps(_mm_set1_ps(pan), _mm_mul_ps(_mm_set1_ps(stack_pan), _mm_loadu_ps(&pos[h])));
        const __m128i then = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&at[h]));
        const auto same = static_cast<unsigned>(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(now), then))));
        moved |= (~same & 0xFu) << h;
    }
    return moved;
}

// Curve k of an oscillator with End tied to Start when the curve is closed.
Curve closed_if(const Curve& c, bool closed) {
    Curve out = c;
    if (closed) out.heights[7] = out.heights[0];
    return out;
}

// Morphed point heights of the display: Start, the used interior points, End.
std::array<float, 8> display_heights(const std::array<float, 8>& a, const std::array<float, 8>& b,
                                     std::uint64_t points, float m) {
    std::array<float, 8> h{};
    const std::size_t p = points < 6 ? static_cast<std::size_t>(points) : 6;
    const auto blend = [&](std::size_t k) { return (1.0f - m) * a[k] + m * b[k]; };
    for (std::size_t k = 0; k <= p; ++k) h[k] = blend(k);
    h[p + 1] = blend(7);
    return h;
}

// Adds `len` samples of every sounding lane k of oscillator o to out(k).
// Side by side, in the AVX2 form the sounding lanes go all at once through
// Oscillator::render_eight; in the portable form four at a time through
// Oscillator::render_lanes, where the silent slots of a group of four (lanes
// beyond the count, or waiting for their reset) ride along into `discard`:
// their oscillators are never heard again before they are rebuilt. A group
// with one sounding lane renders it alone.
template <class Out>
void render_osc_lanes(Stack& v, std::size_t o, std::size_t len, bool parallel, Out out, float* discard) {
    const auto lanes = static_cast<std::size_t>(synth::lane_count(v.lanes));
    if (parallel && common::avx2_form()) {
        std::array<float*, synth::MAX_LANES> outs{};
        for (std::size_t k = 0; k < lanes; ++k) outs[k] = out(k);
        Oscillator::render_eight(v.osc[o], v.inc[o], outs, sounding_lanes(v, o), len);
        return;
    }
    for (std::size_t g = 0; g < lanes; g += 4) {
        std::size_t count = 0;
        for (std::size_t k = g; k < g + 4; ++k) count += lane_sounds(v, o, k, lanes) ? 1 : 0;
        if (parallel && count >= 2) {
            std::array<float*, 4> outs{};
            std::array<std::uint32_t, 4> incs{};
            for (std::size_t j = 0; j < 4; ++j) {
                outs[j] = lane_sounds(v, o, g + j, lanes) ? out(g + j) : discard;
                incs[j] = v.inc[o][g + j];
            }
            Oscillator::render_lanes(std::span<Oscillator, 4>(&v.osc[o][g], 4), incs, outs, len);
            continue;
        }
        for (std::size_t k = g; k < g + 4; ++k)
            if (lane_sounds(v, o, k, lanes)) v.osc[o][k].render(v.inc[o][k], std::span<float>(out(k), len));
    }
}

// A gain ramped linearly across the block, a + (b - a) * RAMP_STEP * s from a
// at the block start to b at its last sample (s counts the block's samples
// from 1), as a + d * s with its first product d taken once; four samples at
// a time.
struct Ramp4 {
    __m128 a, d;
    Ramp4() = default;
    Ramp4(float from, float to) : a(_mm_set1_ps(from)), d(_mm_set1_ps((to - from) * RAMP_STEP)) {}
    __m128 at(__m128 s) const { return _mm_add_ps(a, _mm_mul_ps(d, s)); }
};

// A sounding lane of a voice with its left and right pan gain ramps.
struct PannedLane {
    Ramp4 left, right;
    const float* x;
};

// The sums over n lanes, in order from 0, of x[j..j+7] * (a + d * s) for the
// left and the right gain ramps; s holds the sample counts of j..j+3 and
// those of j+4..j+7 in the second vector.
inline void sum_lanes(const PannedLane* lanes, std::size_t n, std::size_t j, const __m128 (&s)[2],
                      __m128 (&left)[2], __m128 (&right)[2]) {
    __m128 l0 = _mm_setzero_ps(), r0 = _mm_setzero_ps(), l1 = _mm_setzero_ps(), r1 = _mm_setzero_ps();
    for (std::size_t i = 0; i < n; ++i) {
        const PannedLane& p = lanes[i];
        const __m128 x0 = _mm_loadu_ps(p.x + j), x1 = _mm_loadu_ps(p.x + j + 4);
        l0 = _mm_add_ps(l0, _mm_mul_ps(x0, p.left.at(s[0])));
        r0 = _mm_add_ps(r0, _mm_mul_ps(x0, p.right.at(s[0])));
        l1 = _mm_add_ps(l1, _mm_mul_ps(x1, p.left.at(s[1])));
        r1 = _mm_add_ps(r1, _mm_mul_ps(x1, p.right.at(s[1])));
    }
    left[0] = l0;
    left[1] = l1;
    right[0] = r0;
    right[1] = r1;
}

// The steal fade of the next sample: falls by one step per sample while stolen.
inline float next_fade(Stack& v, float fade_step) {
    if (v.state == StackState::Stolen) v.fade = std::max(v.fade - fade_step, 0.0f);
    return v.fade;
}

// fade * VOICE_GAIN of each of the chunk's len samples, the steal fade
// moving on sample by sample, then zeros up to the next multiple of eight.
void fill_faded(Stack& v, float fade_step, std::size_t len, std::array<float, synth::BLOCK>& faded) {
    const std::size_t padded = (len + 7) / 8 * 8;
    if (v.state == StackState::Stolen) {
        for (std::size_t j = 0; j < len; ++j) faded[j] = next_fade(v, fade_step) * synth::VOICE_GAIN;
    } else {
        const __m128 f = _mm_set1_ps(v.fade * synth::VOICE_GAIN);
        for (std::size_t j = 0; j < padded; j += 4) _mm_storeu_ps(&faded[j], f);
    }
    for (std::size_t j = len; j < padded; ++j) faded[j] = 0.0f;
}

// left[j] += add_l[j] and right[j] likewise for the eight samples, or for
// the first `left_over` of them where fewer are left.
void add_eight(float* left, float* right, const __m128 (&add_l)[2], const __m128 (&add_r)[2],
               std::size_t left_over) {
    if (left_over < 8) {
        add_tail(left, right, add_l, add_r, left_over);
        return;
    }
    for (std::size_t h = 0; h < 2; ++h) {
        _mm_storeu_ps(left + 4 * h, _mm_add_ps(_mm_loadu_ps(left + 4 * h), add_l[h]));
        _mm_storeu_ps(right + 4 * h, _mm_add_ps(_mm_loadu_ps(right + 4 * h), add_r[h]));
    }
}

}  // namespace

void synth::render_spread(Stack& v, std::uint64_t block_pos, float* left, float* right, std::size_t len,
                          float fade_step, RenderScratch& scratch, bool lane_parallel) {
    if (lane_parallel && common::avx2_form()) {
        std::array<float, BLOCK> faded;
        fill_faded(v, fade_step, len, faded);
        render_forms::spread_avx2(v, block_pos, left, right, len, faded, scratch);
        return;
    }
    const auto lanes = static_cast<std::size_t>(lane_count(v.lanes));
    std::array<std::array<PannedLane, MAX_LANES>, OSCS> panned;  // the sounding lanes in order
    std::array<std::size_t, OSCS> used{};
    for (std::size_t o = 0; o < OSCS; ++o) {
        for (std::size_t k = 0; k < lanes; ++k) {
            if (!lane_sounds(v, o, k, lanes)) continue;
            float* x = scratch.lane_out[o][k].data();
            for (std::size_t j = 0; j < BLOCK; j += 4) _mm_storeu_ps(x + j, _mm_setzero_ps());
            const PanRamp& pan = v.lane_pan[o][k];
            panned[o][used[o]++] = {Ramp4(pan.prev_l, pan.cur_l), Ramp4(pan.prev_r, pan.cur_r), x};
        }
        render_osc_lanes(
            v, o, len, lane_parallel, [&](std::size_t k) { return scratch.lane_out[o][k].data(); },
            scratch.discard.data());
    }
    std::array<float, BLOCK> faded;
    fill_faded(v, fade_step, len, faded);
    const Ramp4 g0(v.out_gain[0].prev, v.out_gain[0].cur), g1(v.out_gain[1].prev, v.out_gain[1].cur);

    // Eight samples at a time (the lanes are a whole block long): each
    // oscillator's lanes summed with their pan ramps, then
    //   left += fade * VOICE_GAIN * (l0 * mix_left_0 + l1 * mix_left_1)
    // with the ramped output gains l0 and l1, and likewise right.
    const __m128 first =
        _mm_add_ps(_mm_set1_ps(static_cast<float>(block_pos)), _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f));
    for (std::size_t j = 0; j < len; j += 8) {
        const float offset = static_cast<float>(j);
        const __m128 s[2] = {_mm_add_ps(first, _mm_set1_ps(offset)),
                             _mm_add_ps(first, _mm_set1_ps(offset + 4.0f))};
        __m128 ml0[2], mr0[2], ml1[2], mr1[2];
        sum_lanes(panned[0].data(), used[0], j, s, ml0, mr0);
        sum_lanes(panned[1].data(), used[1], j, s, ml1, mr1);
        __m128 add_l[2], add_r[2];
        for (std::size_t h = 0; h < 2; ++h) {
            const __m128 l0 = g0.at(s[h]), l1 = g1.at(s[h]);
            const __m128 f = _mm_loadu_ps(&faded[j + 4 * h]);
            add_l[h] = _mm_mul_ps(f, _mm_add_ps(_mm_mul_ps(l0, ml0[h]), _mm_mul_ps(l1, ml1[h])));
            add_r[h] = _mm_mul_ps(f, _mm_add_ps(_mm_mul_ps(l0, mr0[h]), _mm_mul_ps(l1, mr1[h])));
        }
        add_eight(left + j, right + j, add_l, add_r, len - j);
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

    for (std::size_t o = 0; o < synth::OSCS; ++o) {
        const OscPatch& op = patch_.osc[o];
        drawn_[o] = CurvePair(op.curve(CurveSlot::A), op.curve(CurveSlot::B), op.points);
    }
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
    step_lanes(v.lfo1, lfo1_rate, shape1, w, v.lfo1_out);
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

    const float note_cents =
        (static_cast<float>(v.note) - static_cast<float>(REFERENCE_KEY) + bend_) * 100.0f;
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

        // The curves as this voice's walks move them, from the pair of the
        // drawn ones made once for every voice.
        CurvePair curves = drawn_[o];
        v.walks[o].apply(op.curve(CurveSlot::A), op.curve(CurveSlot::B), op.walk(CurveSlot::A),
                         op.walk(CurveSlot::B), op.closed, curves);
        const float morph_base = op.morph + op.morph_env * mod + op.morph_lfo2 * lfo2_out_;
        const float osc_cents = static_cast<float>(op.octave) * 1200.0f +
                                static_cast<float>(op.semi) * 100.0f + op.fine + note_cents;

        // Pitch and morph position of every lane (the ones beyond the count
        // are not used).
        std::array<float, synth::MAX_LANES> cents, morph;
        for (std::size_t k = 0; k < synth::MAX_LANES; ++k) {
            const float pos = v.lane_pos[k];
            cents[k] = patch_.voice.stack_detune * pos + osc_cents + vibrato * v.lfo1_out[k] + env_cents +
                       patch_.drift * v.drift[o].out[k];
            morph[k] = morph_base + op.morph_lfo1 * v.lfo1_out[k] + op.morph_spread * pos;
        }
        increments(cents, lanes, sample_rate_, v.inc[o], v.inc_cents[o], v.inc_known[o]);

        // Lane parameters eight at a time when all eight lanes are in use,
        // otherwise four at a time; a group's missing lanes repeat its last
        // one (into scratch), and a group of one is computed alone. They are
        // computed straight into the oscillators' next slots.
        std::array<LaneParams, synth::MAX_LANES>& spare = scratch_->lane_params;
        const LaneParams* last = &spare[0];
        // Whether all eight lanes' new parameters are lane 0's copies.
        bool alike = false;
        for (std::size_t g = 0, in_group = 0; g < lanes; g += in_group) {
            in_group = lanes - g >= 8 ? 8 : std::min<std::size_t>(lanes - g, 4);
            for (std::size_t k = g; k < g + in_group; ++k)
                v.morph[o][k] = common::clamp_nan_lo(morph[k], 0.0f, 1.0f);
            if (in_group == 1) {
                v.osc[o][g].next().compute(curves, v.inc[o][g], v.morph[o][g]);
            } else if (in_group == 8) {
                std::array<LaneParams*, 8> at;
                for (std::size_t j = 0; j < 8; ++j) at[j] = &v.osc[o][g + j].next();
                alike = LaneParams::compute8(curves, v.inc[o], v.morph[o], at);
            } else {
                std::array<std::uint32_t, 4> incs;
                std::array<float, 4> xs;
                std::array<LaneParams*, 4> at;
                for (std::size_t j = 0; j < 4; ++j) {
                    const std::size_t k = g + std::min(j, in_group - 1);
                    incs[j] = v.inc[o][k];
                    xs[j] = v.morph[o][k];
                    at[j] = j < in_group ? &v.osc[o][k].next() : &spare[j];
                }
                LaneParams::compute4(curves, incs, xs, at);
            }
            // Alike now and at the last step, the lanes hold lane 0's
            // parameters in both slots: unless made anew (lane 0 or they)
            // they glide as it does and take its bounds.
            Oscillator& lead = v.osc[o][g];
            const bool follow = alike && v.lanes_alike[o] && !v.pending[o][g].reset;
            const bool count_changes = follow && lead.next().n != lead.to().n;
            const std::size_t first_follower = follow ? 1 : in_group;
            // The lanes whose pan position moved get new gains; the others
            // hold theirs (a lane made anew rests on its gains).
            const unsigned group_moved =
                moved_pans(op.pan, stack_pan_, v.lane_pos, v.lane_pan_at[o]) & (((1u << in_group) - 1) << g);
            for (unsigned moved = group_moved; moved != 0; moved &= moved - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(moved));
                const float at = op.pan + stack_pan_ * v.lane_pos[k];
                PanRamp& pan = v.lane_pan[o][k];
                float gl = 0.0f, gr = 0.0f;
                synth::pan_gains(at, gl, gr);
                v.lane_pan_at[o][k] = at;
                pan = v.pending[o][k].reset ? PanRamp{gl, gr, gl, gr} : PanRamp{pan.cur_l, pan.cur_r, gl, gr};
            }
            for (std::size_t k = g; k < g + in_group; ++k) {
                PanRamp& pan = v.lane_pan[o][k];
                if (((group_moved >> k) & 1) == 0) pan = PanRamp{pan.cur_l, pan.cur_r, pan.cur_l, pan.cur_r};
            }
            // Lanes waiting for their reset are made anew in place, resting on
            // the new parameters (a copy: they are overwritten) in both slots;
            // the block then glides from them to themselves.
            unsigned resets = 0;
            for (std::size_t j = 0; j < in_group; ++j)
                resets |= static_cast<unsigned>(v.pending[o][g + j].reset) << j;
            for (unsigned r = resets; r != 0; r &= r - 1) {
                const auto k = g + static_cast<std::size_t>(std::countr_zero(r));
                PendingReset& pending = v.pending[o][k];
                Oscillator& osc = v.osc[o][k];
                pending.reset = false;
                const LaneParams params = osc.next();
                std::construct_at(&osc, params, pending.phase);
                osc.set_next(static_cast<std::int64_t>(synth::BLOCK));
            }
            // The others move on: lane 0 before the lanes that take its bounds.
            const unsigned rest = ((1u << in_group) - 1) & ~resets;
            const unsigned followers = rest & ~((1u << first_follower) - 1);
            const unsigned plain = rest & ~followers;
            if ((plain & (plain - 1)) != 0)
                Oscillator::set_next_lanes(&v.osc[o][g], plain, static_cast<std::int64_t>(synth::BLOCK));
            else if (plain != 0)
                v.osc[o][g + static_cast<std::size_t>(std::countr_zero(plain))].set_next(
                    static_cast<std::int64_t>(synth::BLOCK));
            if (followers != 0)
                Oscillator::follow(&v.osc[o][g], followers, lead, count_changes,
                                   static_cast<std::int64_t>(synth::BLOCK));
            // (now the oscillator's target)
            last = &v.osc[o][g + in_group - 1].to();
        }
        v.lanes_alike[o] = alike;
        // The rest of a last group of four with two or more lanes keeps step
        // with them, so that the group can render side by side (its output
        // is discarded).
        for (std::size_t k = lanes; lanes % 4 >= 2 && k % 4 != 0; ++k) {
            v.inc[o][k] = v.inc[o][lanes - 1];
            v.inc_known[o] &= ~(1u << k);
            v.osc[o][k].set(*last, static_cast<std::int64_t>(synth::BLOCK));
        }

        if (shows) {
            OscDisplay& d = display_[o];
            const float m = morph_base + op.morph_lfo1 * v.lfo1_out[0];
            const float m0 = common::clamp_nan_lo(m, 0.0f, 1.0f);
            d.curve.compute(curves, v.inc[o][0], m0);
            d.morph = m0;
            d.heights = display_heights(curves.heights_a, curves.heights_b, op.points, m0);
            const float s = op.morph_spread;
            d.spread = lanes >= 2 && s != 0.0f;
            if (d.spread) {
                d.lower.compute(curves, v.inc[o][0], common::clamp_nan_lo(m - s, 0.0f, 1.0f));
                d.upper.compute(curves, v.inc[o][0], common::clamp_nan_lo(m + s, 0.0f, 1.0f));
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
        d.heights = display_heights(a.heights, b.heights, op.points, m);
        d.spread = false;
    }
}

void Synth::render_chunk(float* left, float* right, std::size_t len) {
    const float fade_step = 1.0f / (synth::STEAL_FADE_SECONDS * sample_rate_);
    RenderScratch& scratch = *scratch_;
    const bool eight = lane_parallel_ && common::avx2_form();
    if (!eight) scratch.discard.fill(0.0f);
    for (Stack& v : *stacks_) {
        if (v.state == StackState::Free || v.pending[0][0].reset) continue;
        const bool narrow =
            synth::lane_count(v.lanes) == 1 || (stack_pan_prev_ == 0.0f && stack_pan_ == 0.0f);
        if (!narrow) {
            synth::render_spread(v, block_pos_, left, right, len, fade_step, scratch, lane_parallel_);
            continue;
        }
        if (eight) {
            std::array<float, synth::BLOCK> faded;
            fill_faded(v, fade_step, len, faded);
            render_forms::narrow_avx2(v, osc_pan_, block_pos_, left, right, len, faded, scratch);
            continue;
        }
        for (std::size_t o = 0; o < synth::OSCS; ++o) {
            float* mix = scratch.osc_mix[o].data();
            std::fill_n(mix, len, 0.0f);
            render_osc_lanes(
                v, o, len, lane_parallel_, [mix](std::size_t) { return mix; }, scratch.discard.data());
        }
        // Eight samples at a time (the mixes are a whole block long):
        //   left += fade * VOICE_GAIN * (pan0 * l0 * mix_0 + pan1 * l1 * mix_1)
        // with the ramped oscillator pans and output gains, likewise right.
        std::array<float, synth::BLOCK> faded;
        fill_faded(v, fade_step, len, faded);
        const Ramp4 pl0(osc_pan_[0].prev_l, osc_pan_[0].cur_l), pl1(osc_pan_[1].prev_l, osc_pan_[1].cur_l);
        const Ramp4 pr0(osc_pan_[0].prev_r, osc_pan_[0].cur_r), pr1(osc_pan_[1].prev_r, osc_pan_[1].cur_r);
        const Ramp4 g0(v.out_gain[0].prev, v.out_gain[0].cur), g1(v.out_gain[1].prev, v.out_gain[1].cur);
        const __m128 first =
            _mm_add_ps(_mm_set1_ps(static_cast<float>(block_pos_)), _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f));
        for (std::size_t j = 0; j < len; j += 8) {
            __m128 add_l[2], add_r[2];
            for (std::size_t h = 0; h < 2; ++h) {
                const std::size_t at = j + 4 * h;
                const __m128 s = _mm_add_ps(first, _mm_set1_ps(static_cast<float>(at)));
                const __m128 l0 = g0.at(s), l1 = g1.at(s);
                const __m128 m0 = _mm_loadu_ps(&scratch.osc_mix[0][at]),
                             m1 = _mm_loadu_ps(&scratch.osc_mix[1][at]);
                const __m128 f = _mm_loadu_ps(&faded[at]);
                add_l[h] = _mm_mul_ps(f, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(pl0.at(s), l0), m0),
                                                    _mm_mul_ps(_mm_mul_ps(pl1.at(s), l1), m1)));
                add_r[h] = _mm_mul_ps(f, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(pr0.at(s), l0), m0),
                                                    _mm_mul_ps(_mm_mul_ps(pr1.at(s), l1), m1)));
            }
            add_eight(left + j, right + j, add_l, add_r, len - j);
        }
    }
}

}  // namespace quorlander_engine

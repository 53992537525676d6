/*
 * Writes a random sound into the parameter values, brings the finished values within limits and
 * estimates their loudness. The Sound methods share one generator, so the order of calls, and of
 * draws inside them, decides what a seed gives. OSC_1 must have its points and curves before
 * second runs, which may copy them. safe can override what the methods stored and may reshape
 * curves, so a loudness from sound_rms holds only for the values as they stood when it was taken.
 */
#include "instrument/random/random_writer.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "engine/curve.hpp"
#include "instrument/params.hpp"
#include "instrument/random/random_draws.hpp"

namespace quorlander::random {

namespace engine = quorlander_engine;
using engine::LaneField;

namespace {

constexpr std::size_t END = 7;  // index of the End height
constexpr std::array<CurveSlot, 2> SLOTS{CurveSlot::A, CurveSlot::B};

// A point count as a whole number: fraction dropped, negative or NaN as 0, at most 6.
std::uint8_t whole_points(float v) {
    return static_cast<std::uint8_t>(std::clamp(common::saturating_cast<int>(v), 0, int{MAX_POINTS}));
}

}  // namespace

// ---- writers ---------------------------------------------------------------------------

void Sound::set(const Param& p, float value) {
    const std::uint32_t i = p.index();
    values[i] = PARAMS[i].clamp(value);
}

void Sound::amp(float attack, float decay, float sustain, float release) {
    set(Global::AmpAttack, attack);
    set(Global::AmpDecay, decay);
    set(Global::AmpSustain, sustain);
    set(Global::AmpRelease, release);
}

// x is a position from 0 to 1, moved by up to 0.12 and clamped before scaling, so the result stays
// between lo and hi. With x = 0.5, lo = 0.1 and hi = 1.1 it lands between 0.48 and 0.72.
void Sound::g_by(Global g, float x, float lo, float hi) { set(g, lo + (hi - lo) * jitter(rng, x)); }

void Sound::solo(float p) {
    set(Global::Mode, 1.0f);
    set(Global::Legato, rng.unit() < p ? 1.0f : 0.0f);
}

void Sound::morph(std::uint8_t osc, float position, float env, float lfo1, float lfo2) {
    set(Param::Morph(osc), position);
    set(Param::MorphEnv(osc), env);
    set(Param::MorphLfo1(osc), lfo1);
    set(Param::MorphLfo2(osc), lfo2);
}

void Sound::pitch(int octave, int semitone, float fine) {
    // Choice indices of the signed labels "-3".."+3" and "-12".."+12".
    set(Param::Octave(OSC_2), static_cast<float>(octave + 3));
    set(Param::Semi(OSC_2), static_cast<float>(semitone + 12));
    set(Param::Fine(OSC_2), fine);
}

// Width holds lanes minus one, so 0 and 1 lanes both store 0. Below two lanes the earlier detune
// and pan stay as they are.
void Sound::stack(int lanes, float detune, float pan) {
    set(Global::Width, lanes > 0 ? static_cast<float>(lanes - 1) : 0.0f);
    if (lanes >= 2) {
        set(Global::StackDetune, detune);
        set(Global::StackPan, pan);
    }
}

// Spreads s over the segments and y over the heights of both slots, each entry scaled on its own
// by 0.7 to 1.3. This costs 30 draws even when y and s are 0.
void Sound::walks(std::uint8_t osc, float y, float s, float rate) {
    for (const CurveSlot slot : SLOTS) {
        for (std::uint8_t i = 0; i < 7; ++i)
            set(Param::Lane(osc, slot, LaneField::SegWalk, i), s * range(rng, 0.7f, 1.3f));
        for (std::uint8_t i = 0; i < 8; ++i)
            set(Param::Lane(osc, slot, LaneField::YWalk, i), y * range(rng, 0.7f, 1.3f));
    }
    set(Param::WalkRate(osc), rate);
}

void Sound::curves(std::uint8_t osc, std::uint8_t n, StyleTable table_a, StyleTable table_b, float blend) {
    const auto style_a = static_cast<CurveStyle>(rng.pick(table_a));
    const auto style_b = static_cast<CurveStyle>(rng.pick(table_b));
    const Curve a = draw(rng, style_a, n);
    Curve b = draw(rng, style_b, n);
    // Pulls B's heights towards A's but leaves its weights and shapes alone. With blend 0.8,
    // heights 1 and -0.5 give 0.7.
    for (std::size_t i = 0; i < b.heights.size(); ++i)
        b.heights[i] = blend * a.heights[i] + (1.0f - blend) * b.heights[i];
    // Mixing can shrink the span, so B is stretched again. For n above 0 both curves end at their
    // Start height and can be closed; a single segment needs its own End and stays open.
    normalise(b, n);
    set(Param::Points(osc), static_cast<float>(n));
    set(Param::Closed(osc), n > 0 ? 1.0f : 0.0f);
    put_curve(values, osc, CurveSlot::A, a);
    put_curve(values, osc, CurveSlot::B, b);
}

// Each kind but Off sets its pitch and curves in the switch, then shares the tail for level and
// walks. Off returns early without a draw and leaves OSC_2's other values untouched.
void Sound::second(SecondKind kind, float level, float motion, float rate) {
    switch (kind) {
        case SecondKind::Off: set(Param::Level(OSC_2), 0.0f); return;
        case SecondKind::SubOctave: {
            pitch(-1, 0, 0.0f);
            const std::uint8_t n = rng.unit() >= 0.5f ? 3 : 1;
            curves(OSC_2, n, WAVE_ONLY, WAVE_ONLY, 0.8f);
            break;
        }
        // Reuses OSC_1's points and curves, so those must be written first. Fine lands 3 to 9 to
        // either side, and the two oscillators are panned apart by equal amounts.
        case SecondKind::Detuned: {
            const float a = range(rng, 3.0f, 9.0f);
            const float fine = rng.unit() < 0.5f ? a : -a;
            pitch(0, 0, fine);
            set(Param::Points(OSC_2), get(Param::Points(OSC_1)));
            set(Param::Closed(OSC_2), get(Param::Closed(OSC_1)));
            for (const CurveSlot slot : SLOTS)
                put_curve(values, OSC_2, slot, read_curve(values, OSC_1, slot).curve);
            const float p = range(rng, 0.15f, 0.5f);
            set(Param::Pan(OSC_1), -p);
            set(Param::Pan(OSC_2), p);
            break;
        }
        case SecondKind::OctaveUp: {
            const float fine = range(rng, -4.0f, 4.0f);
            pitch(1, 0, fine);
            const auto n = static_cast<std::uint8_t>(1 + below(rng, 3));
            curves(OSC_2, n, TWO_STYLE, EDGE_STYLE, 0.4f);
            break;
        }
        case SecondKind::Fifth: {
            const int octave = rng.unit() < 0.5f ? 1 : 0;
            const float fine = range(rng, -3.0f, 3.0f);
            pitch(octave, 7, fine);
            const auto n = static_cast<std::uint8_t>(1 + below(rng, 3));
            curves(OSC_2, n, TWO_STYLE, TWO_STYLE, 0.5f);
            break;
        }
        case SecondKind::TwoOctavesUp: {
            const float fine = range(rng, -3.0f, 3.0f);
            pitch(2, 0, fine);
            const std::uint8_t n = rng.unit() >= 0.5f ? 3 : 1;
            curves(OSC_2, n, WAVE_ONLY, ZIGZAG_ONLY, 0.5f);
            break;
        }
    }
    set(Param::Level(OSC_2), level);
    // d is at most 0.08; motion 0.5 gives 0.0304 to 0.0496. C++ leaves the evaluation order of
    // call arguments open, so drawing d and f inside the call could make a seed's sound differ
    // between builds.
    const float d = 0.08f * jitter(rng, motion);
    const float f = range(rng, 0.7f, 1.4f);
    walks(OSC_2, d, 2.0f * d, rate * f);
}

// Replaces OSC_1's morph position and envelope depth, so a later morph call undoes that part.
// Decay and release share the same time.
void Sound::strike(float depth, float time, float sustain) {
    set(Global::ModEnvAttack, 0.001f);
    set(Global::ModEnvDecay, time);
    set(Global::ModEnvSustain, sustain);
    set(Global::ModEnvRelease, time);
    set(Param::Morph(OSC_1), 0.0f);
    set(Param::MorphEnv(OSC_1), depth);
}

void Sound::vibrato(float pitch_depth, float wheel, float delay, float fade) {
    set(Global::Lfo1Shape, 0.0f);
    set(Global::Lfo1Rate, range(rng, 4.5f, 6.5f));
    set(Global::Lfo1Pitch, pitch_depth);
    set(Global::WheelVibrato, wheel);
    set(Global::Lfo1Delay, delay);
    set(Global::Lfo1Fade, fade);
    set(Global::Lfo1Free, rng.unit() < 0.5f ? 1.0f : 0.0f);
}

void Sound::slow_lfo2(float lo, float hi) {
    const float u = rng.unit();
    set(Global::Lfo2Shape, u < 0.4f ? 0.0f : u < 0.9f ? 1.0f : 5.0f);  // Sine, Tri, S&H
    // The rate is placed on a logarithmic scale: for 0.1 to 10, a position of 0.5 gives 1. jitter
    // clamps the position, so the rate stays within lo to hi.
    const float a = rng.unit();
    set(Global::Lfo2Rate, log_at(lo, hi, jitter(rng, a)));
}

void Sound::put_curve(std::span<float> values, std::uint8_t osc, CurveSlot slot, const Curve& curve) {
    require_all(values.size());
    const auto put = [&](const Param& p, float v) { values[p.index()] = PARAMS[p.index()].clamp(v); };
    for (std::uint8_t i = 0; i < 7; ++i) {
        put(Param::Lane(osc, slot, LaneField::SegWeight, i), curve.weights[i]);
        put(Param::Lane(osc, slot, LaneField::SegShape, i), static_cast<float>(curve.shapes[i]));
    }
    for (std::uint8_t i = 0; i < 8; ++i) put(Param::Lane(osc, slot, LaneField::PointY, i), curve.heights[i]);
}

// ---- safety --------------------------------------------------------------------------------

void safe(std::span<float> values, bool fx) {
    // Edits the values in place without a draw. It has to follow the writers, since a later set
    // could break these limits again.
    require_all(values.size());
    const auto value = [&](const Param& p) -> float& { return values[p.index()]; };
    const auto g = [](Global id) { return Param::Global(id); };
    const auto put = [&](const Param& p, float v) { value(p) = PARAMS[p.index()].clamp(v); };
    // std::fmax and std::fmin take the number when one side is not a
    // number, so a NaN lands on the bound itself.
    const auto at_least = [&](const Param& p, float lo) { put(p, std::fmax(value(p), lo)); };
    const auto at_most = [&](const Param& p, float hi) { put(p, std::fmin(value(p), hi)); };

    put(g(Global::Limiter), 1.0f);
    put(g(Global::DynOn), 0.0f);
    at_least(Param::Level(OSC_1), 0.5f);
    at_most(g(Global::HpCutoff), 150.0f);
    at_most(g(Global::ReverbMix), 0.5f);
    // An FX sound keeps its pitch envelope, LFO 1 pitch depth and drift as set, and gets a higher
    // feedback limit.
    if (!fx) {
        at_most(g(Global::DelayFeedback), 0.6f);
        put(g(Global::ModEnvPitch), std::fmin(std::fmax(value(g(Global::ModEnvPitch)), -12.0f), 12.0f));
        at_most(g(Global::Lfo1Pitch), 25.0f);
        at_most(g(Global::Drift), 12.0f);
    } else {
        at_most(g(Global::DelayFeedback), 0.8f);
    }
    if (value(g(Global::Mode)) < 0.5f) at_most(g(Global::Width), 5.0f);  // Poly: at most six lanes
    // With almost no sustain the decay carries the held note, so a very short one would end it
    // almost at once.
    if (value(g(Global::AmpSustain)) < 0.05f) at_least(g(Global::AmpDecay), 0.12f);

    // Curve spread: every audible curve swings over at least 1.5. Written directly.
    for (const std::uint8_t osc : {OSC_1, OSC_2}) {
        if (osc == OSC_2 && value(Param::Level(OSC_2)) == 0.0f) continue;
        for (const CurveSlot slot : SLOTS) {
            const std::uint8_t n = whole_points(value(Param::Points(osc)));
            // A closed curve without interior points has a single height and could never swing, so
            // it is opened to bring in End. count is therefore at least 2 below.
            if (n == 0) value(Param::Closed(osc)) = 0.0f;
            // Start, Point 1..n and, unless closed, End.
            std::array<float*, 8> considered{};
            std::size_t count = 0;
            for (std::uint8_t i = 0; i <= n; ++i)
                considered[count++] = &value(Param::Lane(osc, slot, LaneField::PointY, i));
            // A closed curve's End is left out because read_curve puts Start in its place. The
            // negated test makes a NaN count as open, as it does there.
            if (!(value(Param::Closed(osc)) >= 0.5f))
                considered[count++] = &value(Param::Lane(osc, slot, LaneField::PointY, END));
            float hi = *considered[0], lo = *considered[0];
            for (std::size_t k = 1; k < count; ++k) {
                hi = std::max(hi, *considered[k]);
                lo = std::min(lo, *considered[k]);
            }
            if (!(hi - lo < 1.5f)) continue;
            for (std::size_t k = 0; k < count; ++k) {
                float& h = *considered[k];
                if (hi - lo > 0.001f) {
                    // hi and lo are copies, so writing the heights in place does not disturb the
                    // scaling. In a curve from 0.1 to 0.5, a height of 0.2 becomes -0.5.
                    h = common::clamp_nan_lo((h - (hi + lo) / 2.0f) * 2.0f / (hi - lo), -1.0f, 1.0f);
                } else {
                    h = k % 2 == 0 ? 1.0f : -1.0f;  // a flat curve becomes a zigzag
                }
            }
        }
    }
}

// ---- loudness ------------------------------------------------------------------------------

float sound_rms(std::span<const float> values) {
    // Only the levels and the curves with their points and closing count here; the stored morph
    // position, envelopes and effects play no part. Both levels at 0 give 0.
    require_all(values.size());
    constexpr std::array<float, 5> POSITIONS{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    constexpr std::uint32_t INCREMENT = 1u << 20;
    constexpr std::uint32_t SAMPLES = 512;
    float total = 0.0f;
    for (const std::uint8_t osc : {OSC_1, OSC_2}) {
        const float level = values[Param::Level(osc).index()];
        if (level == 0.0f) continue;
        const HeldCurve a = read_curve(values, osc, CurveSlot::A);
        const HeldCurve b = read_curve(values, osc, CurveSlot::B);
        float sum_r = 0.0f;
        for (const float m : POSITIONS) {
            engine::LaneParams lp;
            lp.compute(a.curve, b.curve, a.points, INCREMENT, m);
            const float c = lp.mean;
            float s = 0.0f;
            for (std::uint32_t k = 0; k < SAMPLES; ++k) {
                // k << 23 steps once through the full 32-bit range, as 512 times 2^23 is 2^32.
                // Taking off lp.mean keeps a constant offset from counting as loudness.
                const float d = lp.eval(k << 23) - c;
                s += d * d;
            }
            sum_r += std::sqrt(s / static_cast<float>(SAMPLES));
        }
        const float loudness = level * (sum_r / 5.0f);
        // The oscillators add as powers, not amplitudes: 0.3 and 0.4 give 0.5.
        total += loudness * loudness;
    }
    return std::sqrt(total);
}

float division(std::string_view label) {
    const auto& labels = param_table::DIVISIONS;
    // The position in the list is the value. The match is exact, and an unlisted label falls back
    // without an error.
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label) return static_cast<float>(i);
    return 6.0f;  // "1/4"
}

}  // namespace quorlander::random

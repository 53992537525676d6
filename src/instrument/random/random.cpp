/*
 * Builds a random synth sound from a stream of random numbers. random_sound draws a flavour, build
 * fills a value list, resets it to a plain state, draws four traits and runs the flavour's recipe,
 * and then effects, safe and the volume trim work on the result. All steps share the one generator
 * inside Sound, so the order and number of draws decide the sound: adding, dropping or moving a
 * draw changes everything drawn after it. That is why draws are put in named locals before a call,
 * as C++ leaves the order of argument evaluation open.
 */
#include "instrument/random/random.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "common/numeric.hpp"
#include "instrument/params.hpp"
#include "instrument/random/random_draws.hpp"

namespace quorlander {

namespace random {

namespace {

using loomwright::Rng;

// The four traits every recipe starts from.
struct Traits {
    // Drawn once per sound in build. Recipes read the first three, mostly through jitter, so
    // values steered by one trait lean the same way without being equal.
    float brightness = 0.0f;
    float length = 0.0f;
    float motion = 0.0f;
    // Not read by the recipes; build turns it into the wet amount for effects.
    float space = 0.0f;
};

// Pairs of a value and its weight, for choice. The weights in each table here add up to 1, so they
// read as probabilities; keep that sum when editing a row.
template <class T, std::size_t N>
using Choices = std::array<std::pair<T, float>, N>;

using K = SecondKind;

// Steps that many recipes share; each draws its values in the order named.

// The two-style table for a duller sound, else the four-style one.
StyleTable two_or_four(bool two) { return two ? StyleTable(TWO_STYLE) : StyleTable(FOUR_STYLE); }

// b = lo..hi; curves(osc, n, a, b_table, b).
void curves_by(Sound& s, std::uint8_t osc, std::uint8_t n, float lo, float hi, StyleTable a,
               StyleTable b_table) {
    // Callers draw n while evaluating the arguments, so n comes before b in the stream, and b
    // before anything curves draws itself.
    const float b = range(s.rng, lo, hi);
    s.curves(osc, n, a, b_table, b);
}

// rate = lo..hi; y = base + scale·jitter(motion); walks(osc 1, y, 2y, rate).
void walks_by(Sound& s, const Traits& t, float lo, float hi, float base, float scale) {
    const float rate = range(s.rng, lo, hi);
    // y is drawn once and used twice, which keeps the second depth at exactly double the first.
    // With base 0.02, scale 0.13 and a jitter result of 0.5, y is 0.085 and the other depth 0.17.
    const float y = base + scale * jitter(s.rng, t.motion);
    s.walks(OSC_1, y, 2.0f * y, rate);
}

// detune and pan drawn from their ranges after the lane count; stack.
void stack_by(Sound& s, int lanes, float detune_lo, float detune_hi, float pan_lo, float pan_hi) {
    // The lane count is already drawn by the caller. Detune and pan are drawn even for a single
    // lane, so the stream stays in step whatever the count.
    const float detune = range(s.rng, detune_lo, detune_hi);
    const float pan = range(s.rng, pan_lo, pan_hi);
    s.stack(lanes, detune, pan);
}

// level = lo..hi after the kind; second(kind, level, motion, rate).
void second_by(Sound& s, const Traits& t, SecondKind kind, float lo, float hi, float rate) {
    // The level is drawn for K::Off too, so the choice of kind does not shift the draws that
    // follow in this helper.
    const float level = range(s.rng, lo, hi);
    s.second(kind, level, t.motion, rate);
}

// pitch, wheel, delay and fade drawn from their ranges; vibrato.
void vibrato_by(Sound& s, std::pair<float, float> pitch, std::pair<float, float> wheel,
                std::pair<float, float> delay, std::pair<float, float> fade) {
    // Four separate locals fix the draw order as pitch, wheel, delay, fade; ranges written
    // straight into the call could be evaluated in any order.
    const float p = range(s.rng, pitch.first, pitch.second);
    const float w = range(s.rng, wheel.first, wheel.second);
    const float d = range(s.rng, delay.first, delay.second);
    const float f = range(s.rng, fade.first, fade.second);
    s.vibrato(p, w, d, f);
}

// Only the wheel's vibrato: wheel = 10..30; vibrato(0, wheel, 0, 0).
void wheel_vibrato(Sound& s) { s.vibrato(0.0f, range(s.rng, 10.0f, 30.0f), 0.0f, 0.0f); }

// Shared by bass and keys, which stay on one lane six times in ten.
constexpr Choices<int, 3> FEW_LANES{{{1, 0.6f}, {2, 0.3f}, {3, 0.1f}}};
constexpr Choices<int, 3> SOME_LANES{{{1, 0.5f}, {2, 0.35f}, {3, 0.15f}}};

// Bass recipe: usually solo, a struck tone whose sustain stays at or below 0.3, a very short
// attack and few lanes.
void bass(Sound& s, const Traits& t) {
    Rng& rng = s.rng;
    if (rng.unit() < 0.7f) s.solo(0.5f);
    // The test works out to brightness below about 0.83, so most sounds take the duller two-style
    // table. At brightness 0.9 the product is 0.54 and the four-style table is used.
    curves_by(s, OSC_1, static_cast<std::uint8_t>(1 + below(rng, 4)), 0.0f, 0.4f,
              two_or_four(0.6f * t.brightness < 0.5f), EDGE_STYLE);
    {
        const float B = jitter(rng, t.brightness);
        const float L = jitter(rng, t.length);
        const float sustain = range(rng, 0.0f, 0.3f);
        // The power makes equal steps of L equal ratios: L = 0 gives 0.08, 0.5 gives about 0.22
        // and 1 gives 0.6. The same form, low end times ratio to the trait, sets times throughout
        // the recipes.
        s.strike(0.4f + 0.55f * B, 0.08f * std::pow(7.5f, L), sustain);
    }
    {
        // Length is jittered afresh here, so this decay and the one in strike are related but not
        // locked together. The span is 0.3 to 1.5 for jitter results from 0 to 1.
        const float d = 0.3f * std::pow(5.0f, jitter(rng, t.length));
        const float sustain = range(rng, 0.5f, 0.9f);
        const float release = range(rng, 0.05f, 0.25f);
        const float attack = range(rng, 0.001f, 0.008f);
        s.amp(attack, d, sustain, release);
    }
    s.set(Global::Velocity, range(rng, 0.4f, 0.8f));
    walks_by(s, t, 0.3f, 1.5f, 0.0f, 0.05f);
    {
        const K kind =
            choice(rng, Choices<K, 3>{{{K::Off, 0.45f}, {K::SubOctave, 0.4f}, {K::Detuned, 0.15f}}});
        // A detuned second oscillator gets a level near the first one's; the other kinds stay
        // lower. One range call runs on either branch, so both use the stream alike.
        const float level = kind == K::Detuned ? range(rng, 0.6f, 0.9f) : range(rng, 0.3f, 0.6f);
        s.second(kind, level, t.motion, 0.7f);
    }
    stack_by(s, choice(rng, FEW_LANES), 3.0f, 10.0f, 0.0f, 0.4f);
    wheel_vibrato(s);
}

// Keys recipe: struck tone with low sustain, exponential envelope shapes and strong velocity
// response. The kind of second oscillator is kept in a local because both its level and its morph
// depend on it.
void keys(Sound& s, const Traits& t) {
    Rng& rng = s.rng;
    curves_by(s, OSC_1, static_cast<std::uint8_t>(1 + below(rng, 4)), 0.0f, 0.5f, TWO_STYLE, EDGE_STYLE);
    {
        const float B = jitter(rng, t.brightness);
        const float L = jitter(rng, t.length);
        const float sustain = range(rng, 0.0f, 0.2f);
        // The exponent 3L makes this 0.15 times 8 to the power L: 0.15 at L = 0, about 0.42 at 0.5
        // and 1.2 at 1.
        s.strike(0.4f + 0.5f * B, 0.15f * std::pow(2.0f, 3.0f * L), sustain);
    }
    s.set(Global::ModEnvShape, 1.0f);  // Exp
    {
        const float d = 0.8f * std::pow(5.0f, jitter(rng, t.length));
        const float sustain = range(rng, 0.0f, 0.4f);
        const float release = range(rng, 0.3f, 1.2f);
        const float attack = range(rng, 0.001f, 0.005f);
        s.amp(attack, d, sustain, release);
    }
    s.set(Global::AmpShape, 1.0f);  // Exp
    s.set(Global::Velocity, range(rng, 0.6f, 0.9f));
    walks_by(s, t, 0.3f, 1.0f, 0.0f, 0.04f);
    const K kind = choice(
        rng,
        Choices<K, 4>{{{K::Off, 0.35f}, {K::TwoOctavesUp, 0.3f}, {K::OctaveUp, 0.2f}, {K::Detuned, 0.15f}}});
    {
        // The higher the added partial, the quieter it is: two octaves up gets at most 0.2. The
        // last range serves OctaveUp and also Off, where a level is still drawn.
        const float level = kind == K::TwoOctavesUp ? range(rng, 0.08f, 0.2f)
                            : kind == K::Detuned    ? range(rng, 0.6f, 0.9f)
                                                    : range(rng, 0.15f, 0.35f);
        s.second(kind, level, t.motion, 0.5f);
    }
    // For the two raised kinds, the second oscillator's morph starts from 0 and is moved by the
    // mod envelope. The other kinds skip the extra draw, so the stack values after this depend on
    // the kind chosen.
    if (kind == K::TwoOctavesUp || kind == K::OctaveUp) {
        s.set(Param::Morph(OSC_2), 0.0f);
        s.set(Param::MorphEnv(OSC_2), range(rng, 0.5f, 1.0f));
    }
    stack_by(s, choice(rng, FEW_LANES), 3.0f, 10.0f, 0.3f, 0.7f);
    wheel_vibrato(s);
}

// Pluck recipe: both the strike and the amp envelope get a sustain of 0, so a held note dies away
// by itself. Length therefore sets how long it can be heard.
void pluck(Sound& s, const Traits& t) {
    Rng& rng = s.rng;
    curves_by(s, OSC_1, static_cast<std::uint8_t>(1 + below(rng, 4)), 0.0f, 0.4f,
              two_or_four(t.brightness < 0.5f), EDGE_STYLE);
    {
        const float B = jitter(rng, t.brightness);
        const float L = jitter(rng, t.length);
        s.strike(0.6f + 0.4f * B, 0.04f * std::pow(7.5f, L), 0.0f);
    }
    s.set(Global::ModEnvShape, 1.0f);  // Exp
    {
        // The ratio 5.333333 is 0.8 / 0.15, so the decay runs from 0.15 to 0.8 as the jittered
        // length goes from 0 to 1.
        const float d = 0.15f * std::pow(5.333333f, jitter(rng, t.length));
        const float release = range(rng, 0.1f, 0.4f);
        s.amp(0.001f, d, 0.0f, release);
    }
    s.set(Global::AmpShape, 1.0f);  // Exp
    s.set(Global::Velocity, range(rng, 0.5f, 0.9f));
    walks_by(s, t, 0.5f, 2.0f, 0.0f, 0.05f);
    // One sound in five gets a small pitch envelope; the rest keep the 0 written by reset.
    if (rng.unit() < 0.2f) s.set(Global::ModEnvPitch, range(rng, 1.0f, 5.0f));
    second_by(s, t, choice(rng, Choices<K, 3>{{{K::Off, 0.5f}, {K::OctaveUp, 0.3f}, {K::Fifth, 0.2f}}}), 0.2f,
              0.4f, 0.7f);
    stack_by(s, choice(rng, SOME_LANES), 4.0f, 12.0f, 0.3f, 0.9f);
    wheel_vibrato(s);
}

// Lead recipe: often solo, with a high amp sustain and delayed vibrato. The tone moves in one of
// two ways, struck by an envelope or swept slowly by LFO 2.
void lead(Sound& s, const Traits& t) {
    Rng& rng = s.rng;
    if (rng.unit() < 0.7f) s.solo(0.6f);
    // Solves to brightness below about 0.29, so the lead prefers the four-style table far more
    // often than the bass does.
    curves_by(s, OSC_1, static_cast<std::uint8_t>(1 + below(rng, 4)), 0.0f, 0.5f,
              two_or_four(0.3f + 0.7f * t.brightness < 0.5f), EDGE_STYLE);
    // The two branches use different numbers of draws, so everything after this point differs
    // between them even for equal traits.
    if (rng.unit() < 0.5f) {
        const float B = jitter(rng, t.brightness);
        const float L = jitter(rng, t.length);
        const float sustain = range(rng, 0.2f, 0.6f);
        s.strike(0.3f + 0.5f * B, 0.1f * std::pow(10.0f, L), sustain);
    } else {
        const float m = range(rng, 0.2f, 0.6f);
        const float l = 0.1f + 0.3f * jitter(rng, t.motion);
        s.morph(OSC_1, m, 0.0f, 0.0f, l);
        s.slow_lfo2(0.08f, 0.8f);
    }
    {
        // Here length stretches the attack, from 0.003 to 0.06, because the decay is fixed and the
        // sustain is high.
        const float attack = 0.003f * std::pow(20.0f, jitter(rng, t.length));
        const float sustain = range(rng, 0.7f, 1.0f);
        const float release = range(rng, 0.1f, 0.5f);
        s.amp(attack, 1.0f, sustain, release);
    }
    s.set(Global::Velocity, range(rng, 0.2f, 0.6f));
    walks_by(s, t, 0.3f, 1.5f, 0.0f, 0.06f);
    vibrato_by(s, {4.0f, 15.0f}, {20.0f, 50.0f}, {0.2f, 0.6f}, {0.3f, 1.0f});
    {
        const K kind = choice(
            rng, Choices<K, 4>{{{K::Off, 0.3f}, {K::Detuned, 0.3f}, {K::OctaveUp, 0.2f}, {K::Fifth, 0.2f}}});
        const float level = kind == K::Detuned ? range(rng, 0.6f, 0.9f) : range(rng, 0.2f, 0.45f);
        s.second(kind, level, t.motion, 0.7f);
    }
    stack_by(s, choice(rng, Choices<int, 4>{{{1, 0.5f}, {2, 0.3f}, {3, 0.15f}, {4, 0.05f}}}), 4.0f, 14.0f,
             0.2f, 0.7f);
}

// Pad recipe: slow attack and release, a slow LFO 2 sweep, drift and at least two lanes.
void pad(Sound& s, const Traits& t) {
    Rng& rng = s.rng;
    curves_by(s, OSC_1, static_cast<std::uint8_t>(2 + below(rng, 4)), 0.2f, 0.6f, TWO_STYLE,
              two_or_four(t.brightness < 0.5f));
    {
        const float m = range(rng, 0.25f, 0.75f);
        const float l = 0.15f + 0.35f * jitter(rng, t.motion);
        s.morph(OSC_1, m, 0.0f, 0.0f, l);
    }
    s.slow_lfo2(0.02f, 0.3f);
    {
        const float attack = 0.3f * std::pow(10.0f, jitter(rng, t.length));
        const float sustain = range(rng, 0.7f, 1.0f);
        // Length is jittered a second time, so a slow attack tends to come with a long release but
        // does not fix it. The release runs from 1.2 to 6, the attack from 0.3 to 3.
        const float release = 1.2f * std::pow(5.0f, jitter(rng, t.length));
        s.amp(attack, 2.0f, sustain, release);
    }
    s.set(Global::Velocity, range(rng, 0.0f, 0.4f));
    // The base of 0.02 is added to the motion part, so even a jitter result of 0 leaves a little
    // walk.
    walks_by(s, t, 0.05f, 0.6f, 0.02f, 0.13f);
    s.set(Global::Drift, 8.0f * jitter(rng, t.motion));
    const K kind = choice(rng, Choices<K, 5>{{{K::Off, 0.25f},
                                              {K::Detuned, 0.25f},
                                              {K::OctaveUp, 0.2f},
                                              {K::Fifth, 0.2f},
                                              {K::SubOctave, 0.1f}}});
    {
        const float level = kind == K::Detuned ? range(rng, 0.6f, 0.9f) : range(rng, 0.2f, 0.45f);
        s.second(kind, level, t.motion, 0.3f);
    }
    // Off and Detuned are left alone. For the other kinds the LFO amount is negative while the
    // first oscillator's is positive, so the two morph in opposite directions instead of together.
    if (kind == K::SubOctave || kind == K::OctaveUp || kind == K::Fifth) {
        const float m = range(rng, 0.3f, 0.7f);
        const float l = -(0.1f + 0.3f * jitter(rng, t.motion));
        s.morph(OSC_2, m, 0.0f, 0.0f, l);
    }
    // below(rng, 5) counts from 0, which gives 2 to 6 lanes.
    stack_by(s, 2 + static_cast<int>(below(rng, 5)), 4.0f, 15.0f, 0.4f, 1.0f);
    if (rng.unit() < 0.5f) s.set(Param::MorphSpread(OSC_1), range(rng, 0.1f, 0.35f));
    wheel_vibrato(s);
}

// Ensemble recipe: four to six widely detuned lanes with vibrato. Its morph amount goes in the
// third value, not the fourth one that pad and texture pair with slow_lfo2.
void ensemble(Sound& s, const Traits& t) {
    Rng& rng = s.rng;
    curves_by(s, OSC_1, static_cast<std::uint8_t>(1 + below(rng, 4)), 0.2f, 0.6f,
              two_or_four(t.brightness < 0.5f), EDGE_STYLE);
    {
        const float m = range(rng, 0.2f, 0.6f);
        const float l = 0.04f + 0.11f * jitter(rng, t.motion);
        s.morph(OSC_1, m, 0.0f, l, 0.0f);
    }
    // Half the sounds add a mod envelope on the morph. Its amount follows brightness: a jitter
    // result of 0.5 gives 0.275, within a span of 0.15 to 0.4.
    if (rng.unit() < 0.5f) {
        s.set(Global::ModEnvAttack, range(rng, 0.2f, 0.8f));
        s.set(Global::ModEnvDecay, range(rng, 0.5f, 2.0f));
        s.set(Global::ModEnvSustain, range(rng, 0.3f, 0.7f));
        s.set(Global::ModEnvRelease, range(rng, 0.5f, 1.5f));
        s.set(Param::MorphEnv(OSC_1), 0.15f + 0.25f * jitter(rng, t.brightness));
    }
    {
        const float attack = 0.08f * std::pow(10.0f, jitter(rng, t.length));
        const float sustain = range(rng, 0.8f, 1.0f);
        const float release = range(rng, 0.4f, 2.0f);
        s.amp(attack, 1.0f, sustain, release);
    }
    s.set(Global::Velocity, range(rng, 0.2f, 0.6f));
    walks_by(s, t, 0.2f, 1.0f, 0.0f, 0.06f);
    vibrato_by(s, {4.0f, 12.0f}, {15.0f, 40.0f}, {0.1f, 0.5f}, {0.3f, 1.2f});
    s.set(Global::Lfo1Free, 1.0f);
    second_by(s, t, choice(rng, Choices<K, 3>{{{K::Off, 0.4f}, {K::OctaveUp, 0.35f}, {K::SubOctave, 0.25f}}}),
              0.2f, 0.4f, 0.5f);
    stack_by(s, 4 + static_cast<int>(below(rng, 3)), 8.0f, 22.0f, 0.5f, 1.0f);
    if (rng.unit() < 0.6f) s.set(Param::MorphSpread(OSC_1), range(rng, 0.1f, 0.3f));
}

// Weights for the rougher curves that texture uses once brightness reaches 0.4; below that it
// falls back to TWO_STYLE.
constexpr std::array<loomwright::Weighted, 3> TEXTURE_STYLE{
    style(CurveStyle::Zigzag, 0.4f), style(CurveStyle::Noise, 0.35f), style(CurveStyle::Wave, 0.25f)};

// Texture recipe: long fades, full sustain and slow walks on both oscillators. The walk rate r is
// drawn once and reused for the second oscillator, so their movement stays on a similar time
// scale.
void texture(Sound& s, const Traits& t) {
    Rng& rng = s.rng;
    curves_by(s, OSC_1, static_cast<std::uint8_t>(4 + below(rng, 3)), 0.0f, 0.4f,
              t.brightness < 0.4f ? StyleTable(TWO_STYLE) : StyleTable(TEXTURE_STYLE), EDGE_STYLE);
    {
        const float m = range(rng, 0.3f, 0.7f);
        const float l = 0.2f + 0.3f * jitter(rng, t.motion);
        s.morph(OSC_1, m, 0.0f, 0.0f, l);
    }
    s.slow_lfo2(0.01f, 0.1f);
    {
        const float attack = 0.2f * std::pow(15.0f, jitter(rng, t.length));
        const float release = 2.0f * std::pow(2.0f, 2.0f * jitter(rng, t.length));
        s.amp(attack, 2.0f, 1.0f, release);
    }
    s.set(Global::Velocity, 0.2f);
    // Declared outside the block because second_by and the second walk need it later.
    float r = 0.0f;
    {
        const float y = 0.1f + 0.2f * jitter(rng, t.motion);
        // a is drawn first and then jittered, two uses of the stream in a fixed order. log_at maps
        // the result onto the range from 0.03 to 0.4.
        const float a = rng.unit();
        r = log_at(0.03f, 0.4f, jitter(rng, a));
        s.walks(OSC_1, y, 2.5f * y, r);
    }
    s.set(Global::Drift, 2.0f + 10.0f * jitter(rng, t.motion));
    // The table has no Off entry, so the walk and morph given to OSC_2 below need no test of the
    // kind.
    second_by(s, t, choice(rng, Choices<K, 3>{{{K::Fifth, 0.4f}, {K::OctaveUp, 0.3f}, {K::SubOctave, 0.3f}}}),
              0.25f, 0.5f, r);
    {
        const float y2 = 0.05f + 0.15f * jitter(rng, t.motion);
        const float f = range(rng, 0.6f, 1.5f);
        // The second rate is 0.6 to 1.5 times the first: with r = 0.1 and f = 1.5 it is 0.15.
        // Unequal rates keep the two walks from running in step.
        s.walks(OSC_2, y2, 2.0f * y2, r * f);
    }
    {
        const float m = range(rng, 0.3f, 0.7f);
        // Negative against the positive amount on OSC_1, so the oscillators morph in opposite
        // directions.
        const float l = -(0.2f + 0.3f * jitter(rng, t.motion));
        s.morph(OSC_2, m, 0.0f, 0.0f, l);
    }
    stack_by(s, 1 + static_cast<int>(below(rng, 4)), 3.0f, 10.0f, 0.5f, 1.0f);
    wheel_vibrato(s);
}

// Second style table for rhythm, in the place where most recipes pass EDGE_STYLE.
constexpr std::array<loomwright::Weighted, 4> RHYTHM_STYLE{
    style(CurveStyle::Zigzag, 0.3f), style(CurveStyle::Noise, 0.3f), style(CurveStyle::Pulse, 0.2f),
    style(CurveStyle::Ramp, 0.2f)};

// Rhythm recipe: LFO 2 is synced to the tempo and steps or ramps the morph, which makes the pulse.
// The amp envelope just holds the note, with a sustain of at least 0.6.
void rhythm(Sound& s, const Traits& t) {
    Rng& rng = s.rng;
    curves_by(s, OSC_1, static_cast<std::uint8_t>(2 + below(rng, 4)), 0.0f, 0.3f,
              two_or_four(t.brightness < 0.5f), RHYTHM_STYLE);
    // Square, S&H, Saw-, Saw+.
    s.set(Global::Lfo2Shape,
          choice(rng, Choices<float, 4>{{{4.0f, 0.3f}, {5.0f, 0.35f}, {3.0f, 0.2f}, {2.0f, 0.15f}}}));
    s.set(Global::Lfo2Sync, 1.0f);
    // The parameter holds a number, so division turns the chosen name into it. A name added to
    // this table must be one that division knows.
    s.set(Global::Lfo2Division,
          division(choice(
              rng, Choices<std::string_view, 5>{
                       {{"1/16", 0.35f}, {"1/8", 0.3f}, {"1/8T", 0.1f}, {"1/8.", 0.1f}, {"1/4", 0.15f}}})));
    // The morph sits at the middle and the amount is 0.3 to 0.5 for jitter results from 0 to 1, so
    // centre plus amount does not pass 1.
    s.morph(OSC_1, 0.5f, 0.0f, 0.0f, 0.3f + 0.2f * jitter(rng, t.motion));
    {
        const float attack = 0.002f * std::pow(15.0f, jitter(rng, t.length));
        const float sustain = range(rng, 0.6f, 1.0f);
        const float release = range(rng, 0.1f, 0.8f);
        s.amp(attack, 1.0f, sustain, release);
    }
    s.set(Global::Velocity, range(rng, 0.3f, 0.7f));
    walks_by(s, t, 0.3f, 1.0f, 0.0f, 0.04f);
    second_by(s, t, choice(rng, Choices<K, 3>{{{K::Off, 0.5f}, {K::SubOctave, 0.3f}, {K::OctaveUp, 0.2f}}}),
              0.25f, 0.45f, 0.5f);
    stack_by(s, choice(rng, SOME_LANES), 4.0f, 12.0f, 0.3f, 0.9f);
    wheel_vibrato(s);
}

// FX recipe: the widest ranges of all, with free LFO shapes and rates, signed envelope amounts and
// a second oscillator built by hand instead of through second. Many steps are optional, so the
// number of draws varies a lot from sound to sound.
void fx(Sound& s, const Traits& t) {
    Rng& rng = s.rng;
    // below(rng, 7) gives 0 to 6, so unlike the other recipes this one may pass a count of 0.
    curves_by(s, OSC_1, static_cast<std::uint8_t>(below(rng, 7)), 0.0f, 0.5f, FIVE_STYLE, FIVE_STYLE);
    // reset leaves the curve closed; one sound in four opens it.
    if (rng.unit() < 0.25f) s.set(Param::Closed(OSC_1), 0.0f);
    // Sine, Tri, Square, S&H.
    s.set(Global::Lfo1Shape,
          choice(rng, Choices<float, 4>{{{0.0f, 0.3f}, {1.0f, 0.2f}, {4.0f, 0.2f}, {5.0f, 0.3f}}}));
    {
        const float a = rng.unit();
        s.set(Global::Lfo1Rate, log_at(0.3f, 20.0f, jitter(rng, a)));
    }
    s.set(Global::Lfo1Free, 1.0f);
    // Sine, Tri, Saw+, Saw-, S&H.
    s.set(Global::Lfo2Shape,
          choice(rng, Choices<float, 5>{
                          {{0.0f, 0.2f}, {1.0f, 0.2f}, {2.0f, 0.15f}, {3.0f, 0.15f}, {5.0f, 0.3f}}}));
    {
        const float a = rng.unit();
        s.set(Global::Lfo2Rate, log_at(0.05f, 8.0f, jitter(rng, a)));
    }
    {
        const float m = range(rng, 0.0f, 1.0f);
        const float e = range(rng, -1.0f, 1.0f);
        const float l1 = 0.6f * jitter(rng, t.motion);
        const float l2 = 0.6f * jitter(rng, t.motion);
        s.morph(OSC_1, m, e, l1, l2);
    }
    s.set(Global::ModEnvAttack, range(rng, 0.001f, 2.0f));
    s.set(Global::ModEnvDecay, range(rng, 0.05f, 4.0f));
    s.set(Global::ModEnvSustain, range(rng, 0.0f, 1.0f));
    if (rng.unit() < 0.5f) s.set(Global::ModEnvPitch, range(rng, -24.0f, 24.0f));
    if (rng.unit() < 0.3f) s.set(Global::Lfo1Pitch, range(rng, 20.0f, 100.0f));
    {
        // A ratio of 2000 covers 0.001 to 2, from a click to a slow fade; the middle, 0.5, gives
        // about 0.045.
        const float attack = 0.001f * std::pow(2000.0f, jitter(rng, t.length));
        const float sustain = range(rng, 0.3f, 1.0f);
        const float release = range(rng, 0.2f, 4.0f);
        s.amp(attack, 1.0f, sustain, release);
    }
    // Kept outside the block so that the optional second oscillator can take its walk rate from
    // the first.
    float r = 0.0f;
    {
        const float y = 0.05f + 0.45f * jitter(rng, t.motion);
        const float a = rng.unit();
        r = log_at(0.1f, 10.0f, jitter(rng, a));
        s.walks(OSC_1, y, 2.0f * y, r);
    }
    s.set(Global::Drift, range(rng, 0.0f, 50.0f));
    // In the other four cases out of ten OSC_2 keeps the level 0 from reset.
    if (rng.unit() < 0.6f) {
        const auto n = static_cast<std::uint8_t>(below(rng, 7));
        const float b = range(rng, 0.0f, 0.5f);
        s.curves(OSC_2, n, FIVE_STYLE, FIVE_STYLE, b);
        // Shifting the counts makes them symmetric: below(rng, 5) - 2 gives -2 to 2 octaves, and
        // below(rng, 25) - 12 gives -12 to 12 semitones.
        const int octave = static_cast<int>(below(rng, 5)) - 2;
        const int semitone = static_cast<int>(below(rng, 25)) - 12;
        const float fine = range(rng, -50.0f, 50.0f);
        s.pitch(octave, semitone, fine);
        s.set(Param::Level(OSC_2), range(rng, 0.2f, 0.8f));
        const float y2 = 0.4f * jitter(rng, t.motion);
        const float f = range(rng, 0.5f, 2.0f);
        s.walks(OSC_2, y2, 2.0f * y2, r * f);
        const float m2 = range(rng, 0.0f, 1.0f);
        const float e2 = range(rng, -1.0f, 1.0f);
        const float l1 = range(rng, -0.6f, 0.6f);
        const float l2 = range(rng, -0.6f, 0.6f);
        s.morph(OSC_2, m2, e2, l1, l2);
    }
    if (rng.unit() < 0.5f) s.solo(0.5f);
    {
        const int lanes = 1 + static_cast<int>(below(rng, 6));
        const float detune = range(rng, 0.0f, 50.0f);
        const float pan = range(rng, 0.0f, 1.0f);
        s.stack(lanes, detune, pan);
        // Spread is drawn just for two or more lanes, since it sets lanes apart from one another.
        // It must come after the lane count.
        if (lanes > 1) s.set(Param::MorphSpread(OSC_1), range(rng, 0.0f, 0.5f));
    }
}

using Recipe = void (*)(Sound&, const Traits&);
// Indexed by the numeric value of Flavour, as FLAVOURS is, so the three must keep the same order.
// A missing entry would still compile and leave a null pointer that build would call.
constexpr std::array<Recipe, FLAVOUR_COUNT> RECIPES{bass,     keys,    pluck,  lead, pad,
                                                    ensemble, texture, rhythm, fx};

// Tempo divisions for a synced delay, by weight; the dotted eighth is the most likely at one in
// four.
constexpr Choices<std::string_view, 6> DELAY_DIVISIONS{
    {{"1/4", 0.2f}, {"1/4.", 0.15f}, {"1/8", 0.2f}, {"1/8.", 0.25f}, {"1/8T", 0.1f}, {"1/16", 0.1f}}};

// Each value has its own weight in EffectWeights and its own case in add_effect; a new one needs
// both, plus a step in pick_effect.
enum class Effect : std::uint8_t { Reverb, Delay, Phaser };

// One effect by its weight, or none when no weight is positive. Should
// rounding carry the draw past the end, the last effect with a positive
// weight is taken, so an effect of weight 0 is never picked.
std::optional<Effect> pick_effect(Rng& rng, const EffectWeights& w) {
    // Written as "not greater than 0" so that a NaN weight counts as absent. Returning here uses
    // no draw.
    if (!(w.reverb > 0.0f) && !(w.delay > 0.0f) && !(w.phaser > 0.0f)) return std::nullopt;
    const float c = rng.unit() * (w.reverb + w.delay + w.phaser);
    // c is walked through the weights in turn. With weights 0.5, 0.3 and 0.2 and c = 0.6, Reverb
    // fails, then 0.1 is below 0.3 and Delay is taken. The weights need not add up to 1.
    if (c < w.reverb) return Effect::Reverb;
    if (c - w.reverb < w.delay) return Effect::Delay;
    if (c - w.reverb - w.delay < w.phaser) return Effect::Phaser;
    if (w.phaser > 0.0f) return Effect::Phaser;
    if (w.delay > 0.0f) return Effect::Delay;
    return Effect::Reverb;
}

// Switches one effect on, sets its controls and zeroes its weight in w, so a later pick_effect on
// the same weights cannot return it again. Reverb and delay grow with wet; the phaser's ranges
// ignore it.
void add_effect(Sound& s, Effect effect, float wet, EffectWeights& w) {
    Rng& rng = s.rng;
    switch (effect) {
        case Effect::Reverb:
            s.set(Global::ReverbOn, 1.0f);
            s.g_by(Global::ReverbSize, wet, 0.4f, 0.9f);
            s.set(Global::ReverbDecay, log_at(1.5f, 7.0f, jitter(rng, wet)));
            s.set(Global::ReverbDamp, range(rng, 0.3f, 0.7f));
            s.g_by(Global::ReverbMix, wet, 0.12f, 0.4f);
            w.reverb = 0.0f;
            break;
        case Effect::Delay:
            s.set(Global::DelayOn, 1.0f);
            // Four in five delays follow the tempo and get a division; the others get a free time.
            // The sync switch is written on both paths because reset does not touch it.
            if (rng.unit() < 0.8f) {
                s.set(Global::DelaySync, 1.0f);
                s.set(Global::DelayDivision, division(choice(rng, DELAY_DIVISIONS)));
            } else {
                s.set(Global::DelaySync, 0.0f);
                s.set(Global::DelayTime, range(rng, 180.0f, 600.0f));
            }
            s.g_by(Global::DelayFeedback, wet, 0.2f, 0.5f);
            s.g_by(Global::DelayMix, wet, 0.1f, 0.3f);
            s.set(Global::DelayPingPong, rng.unit() < 0.4f ? 1.0f : 0.0f);
            s.set(Global::DelayColour, range(rng, -0.5f, 0.3f));
            w.delay = 0.0f;
            break;
        case Effect::Phaser:
            s.set(Global::PhaserOn, 1.0f);
            s.set(Global::PhaserRate, range(rng, 0.08f, 0.8f));
            s.set(Global::PhaserDepth, range(rng, 0.4f, 0.8f));
            s.set(Global::PhaserFeedback, range(rng, -0.5f, 0.6f));
            s.set(Global::PhaserMix, range(rng, 0.3f, 0.5f));
            w.phaser = 0.0f;
            break;
    }
}

// The plain starting point of every recipe.
void reset(Sound& s) {
    // Both oscillators start silent here and OSC_1 is raised after the loop, so OSC_2 stays silent
    // until a recipe gives it a level.
    for (const std::uint8_t osc : {OSC_1, OSC_2}) {
        s.set(Param::Level(osc), 0.0f);
        s.set(Param::Morph(osc), 0.0f);
        s.set(Param::MorphEnv(osc), 0.0f);
        s.set(Param::MorphLfo1(osc), 0.0f);
        s.set(Param::MorphLfo2(osc), 0.0f);
        s.set(Param::MorphSpread(osc), 0.0f);
        // Octave and semitone are stored as list positions, so the neutral setting is 3 and 12,
        // not 0.
        s.set(Param::Octave(osc), 3.0f);  // "0"
        s.set(Param::Semi(osc), 12.0f);   // "0"
        s.set(Param::Fine(osc), 0.0f);
        s.set(Param::Pan(osc), 0.0f);
        s.set(Param::Closed(osc), 1.0f);
    }
    s.set(Param::Level(OSC_1), 1.0f);
    // The size must match the number of rows. Too large a size would add zeroed pairs, and each
    // would write 0 to whichever global has the number 0. Globals not listed keep the value from
    // the defaults unless a later step sets them.
    constexpr std::array<std::pair<Global, float>, 27> GLOBALS{{
        {Global::AmpShape, 0.0f},      {Global::ModEnvShape, 0.0f}, {Global::ModEnvPitch, 0.0f},
        {Global::VelocityCurve, 0.0f}, {Global::Lfo1Shape, 0.0f},   {Global::Lfo1Rate, 5.5f},
        {Global::Lfo1Sync, 0.0f},      {Global::Lfo1Delay, 0.0f},   {Global::Lfo1Fade, 0.0f},
        {Global::Lfo1Free, 0.0f},      {Global::Lfo1Pitch, 0.0f},   {Global::WheelVibrato, 0.0f},
        {Global::Lfo2Shape, 1.0f},     {Global::Lfo2Rate, 0.15f},   {Global::Lfo2Sync, 0.0f},
        {Global::Width, 0.0f},         {Global::Mode, 0.0f},        {Global::Legato, 0.0f},
        {Global::StackDetune, 8.0f},   {Global::StackPhase, 1.0f},  {Global::StackPan, 0.0f},
        {Global::Drift, 0.0f},         {Global::HpCutoff, 20.0f},   {Global::DynOn, 0.0f},
        {Global::PhaserOn, 0.0f},      {Global::DelayOn, 0.0f},     {Global::ReverbOn, 0.0f},
    }};
    for (const auto& [g, v] : GLOBALS) s.set(g, v);
}

}  // namespace

// Adds none, one or two effects depending on wet. The weights come by value, so zeroing a used one
// changes this copy and not the flavour's row.
void effects(Sound& sound, float wet, EffectWeights weights) {
    // Below 0.25 the sound stays dry and no draw is made. The negated test also stops a NaN wet.
    if (!(wet >= 0.25f)) return;
    const auto first = pick_effect(sound.rng, weights);
    if (!first) return;
    add_effect(sound, *first, wet, weights);
    if (!(wet >= 0.7f)) return;
    // The first effect's weight is now 0, so the second is a different one, or none if no other
    // weight is positive.
    if (const auto second = pick_effect(sound.rng, weights)) add_effect(sound, *second, wet, weights);
}

// Turns a measured loudness into a volume in decibels around the flavour's offset. A loudness of
// 0.5 gives the offset itself, 0.25 about 6 dB more and 1.0 about 6 dB less. An out-of-range
// flavour uses the last row.
float volume_for(Flavour flavour, float loudness) {
    const float offset =
        FLAVOURS[std::min(static_cast<std::size_t>(flavour), FLAVOUR_COUNT - 1)].volume_offset;
    // fmax: a NaN loudness counts as the floor.
    const float volume = offset - 20.0f * std::log10(2.0f * std::fmax(loudness, 0.001f));
    // Near silence asks for a huge boost: the 0.001 floor alone gives about 54 dB over the offset,
    // which is cut to 6 here.
    return common::clamp_nan_lo(volume, -30.0f, 6.0f);
}

// Makes the full value list for one flavour. The steps depend on their order: reset before the
// recipe, which writes just what it needs, and the volume last, as it is measured from the
// finished values.
std::vector<float> build(Flavour flavour, Rng& rng, std::span<const float> defaults) {
    std::vector<float> values(defaults.begin(), defaults.end());
    // A defaults list shorter than PARAMS is filled up from the parameters' own defaults, so each
    // one has a slot before anything writes by index.
    for (std::size_t i = values.size(); i < PARAMS.size(); ++i) values.push_back(PARAMS[i].default_value());
    Sound s{std::move(values), rng};

    // Masked to 24 bits because a float holds every whole number up to that size exactly; a larger
    // seed could be rounded.
    s.set(Global::Seed, static_cast<float>(rng.step() & 0xFF'FFFFu));
    reset(s);
    Traits t;
    t.brightness = rng.unit();
    // Mirrored, so a high draw means a short sound.
    t.length = 1.0f - rng.unit();
    t.motion = rng.unit();
    t.space = rng.unit();

    // A flavour number past the end falls back to the last one, and f is used from here on so that
    // recipe, row and volume agree.
    const std::size_t f = std::min(static_cast<std::size_t>(flavour), FLAVOUR_COUNT - 1);
    RECIPES[f](s, t);
    const FlavourRow& r = FLAVOURS[f];
    effects(s, r.wet_base + r.wet_scale * t.space, r.effects);

    // Runs before the loudness is measured, so the volume fits the values as safe leaves them.
    safe(s.values, static_cast<Flavour>(f) == Flavour::FX);
    // Written directly: the trim is already within the row's range.
    s.values[Param::Global(Global::Volume).index()] =
        volume_for(static_cast<Flavour>(f), sound_rms(s.values));
    // The list is a member of s, not a local of its own, so without the move it would be copied.
    return std::move(s.values);
}

// The unnamed span is the current sound, which has no influence on the new one; it is there to fit
// the randomiser's call.
loomwright_editor::RandomSound random_sound(Rng& rng, std::span<const float>,
                                            std::span<const float> defaults) {
    // Must remain the first draw, since pick_flavour repeats it to tell the flavour without
    // building the sound.
    const auto flavour = static_cast<Flavour>(rng.step() % FLAVOUR_COUNT);
    loomwright_editor::RandomSound out;
    out.values = build(flavour, rng, defaults);
    // Drawn after build, so changes to how names are made leave the values of this sound alone.
    out.name = loomwright::names::name(rng);
    out.category = std::string(row(flavour).name);
    out.comment = "Random " + out.category;
    return out;
}

}  // namespace random

// Repeats the first step of random_sound on a fresh generator. For a generator started from the
// same seed both get the same flavour, as long as the two expressions stay alike.
std::uint32_t pick_flavour(loomwright::Seed seed) {
    loomwright::Rng rng = seed.rng();
    return static_cast<std::uint32_t>(rng.step() % random::FLAVOUR_COUNT);
}

// Connects this randomiser and its flavour picker to a session. Both are cleared first, so an
// earlier picker is never paired with the new randomiser while they are being replaced.
void install_randomiser(loomwright_editor::PresetSession& session) {
    session.randomiser = nullptr;
    session.picker = nullptr;
    session.randomiser = [](loomwright::Rng& rng, std::span<const float> current,
                            std::span<const float> defaults) {
        return random::random_sound(rng, current, defaults);
    };
    session.picker = &pick_flavour;
}

}  // namespace quorlander

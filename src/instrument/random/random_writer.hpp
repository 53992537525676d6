#pragma once
// The sound writer of the randomiser: a sound being built as 238 plain
// parameter values, the writers that set a group of parameters from a few
// arguments and fresh draws, the safety pass every random sound goes through,
// the loudness estimate its volume is trimmed by, and tempo divisions.
//
// Every write goes through the parameter table's clamp (limited to the row's
// range, whole numbers for choices and toggles); choices take their choice
// index as the value. Editor thread only.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/params.hpp"
#include "instrument/random/random_curves.hpp"
#include "toolkit/random.hpp"

namespace quorlander::random {

using quorlander_engine::Global;
using quorlander_engine::Param;

// What the second oscillator does with the first.
enum class SecondKind : std::uint8_t {
    Off = 0,
    SubOctave = 1,
    Detuned = 2,
    OctaveUp = 3,
    Fifth = 4,
    TwoOctavesUp = 5
};

// Style tables the recipes share.
inline constexpr std::array<loomwright::Weighted, 1> WAVE_ONLY{style(CurveStyle::Wave, 1.0f)};
inline constexpr std::array<loomwright::Weighted, 1> ZIGZAG_ONLY{style(CurveStyle::Zigzag, 1.0f)};
inline constexpr std::array<loomwright::Weighted, 2> TWO_STYLE{style(CurveStyle::Wave, 0.7f),
                                                               style(CurveStyle::Zigzag, 0.3f)};
inline constexpr std::array<loomwright::Weighted, 4> FOUR_STYLE{
    style(CurveStyle::Wave, 0.3f), style(CurveStyle::Zigzag, 0.3f), style(CurveStyle::Ramp, 0.25f),
    style(CurveStyle::Pulse, 0.15f)};
inline constexpr std::array<loomwright::Weighted, 4> EDGE_STYLE{
    style(CurveStyle::Zigzag, 0.35f), style(CurveStyle::Ramp, 0.35f), style(CurveStyle::Pulse, 0.2f),
    style(CurveStyle::Noise, 0.1f)};
inline constexpr std::array<loomwright::Weighted, 5> FIVE_STYLE{
    style(CurveStyle::Wave, 0.2f), style(CurveStyle::Zigzag, 0.2f), style(CurveStyle::Ramp, 0.2f),
    style(CurveStyle::Pulse, 0.2f), style(CurveStyle::Noise, 0.2f)};

inline constexpr std::uint8_t OSC_1 = 0;
inline constexpr std::uint8_t OSC_2 = 1;

// A sound being built: the values and the generator they are drawn from.
// The draws of each writer are noted beside it.
struct Sound {
    std::vector<float> values;  // all 238, in flat index order
    loomwright::Rng& rng;

    // The value of a parameter, and a write through the table clamp.
    float get(const Param& p) const { return values[p.index()]; }
    void set(const Param& p, float value);
    float get(Global g) const { return get(Param::Global(g)); }
    void set(Global g, float value) { set(Param::Global(g), value); }

    // "Amp Attack", "Amp Decay", "Amp Sustain", "Amp Release". No draw.
    void amp(float attack, float decay, float sustain, float release);
    // The global = lo + (hi - lo)·jitter(x). One draw.
    void g_by(Global g, float x, float lo, float hi);
    // Solo, legato with probability p. One draw.
    void solo(float p);
    // An oscillator's morph position and its three modulation depths. No draw.
    void morph(std::uint8_t osc, float position, float env, float lfo1, float lfo2);
    // Oscillator 2's pitch: signed octaves and semitones, fine in cents. No draw.
    void pitch(int octave, int semitone, float fine);
    // Unison lanes (0 counts as 1); detune and pan only for two or more. No draw.
    void stack(int lanes, float detune, float pan);
    // Segment walks s and height walks y of both curves, each × 0.7..1.3,
    // then the walk rate. 30 draws.
    void walks(std::uint8_t osc, float y, float s, float rate);
    // Curve A and B of the styles picked from the tables, B blended towards
    // A, with n points, closed unless n is 0. 2 draws plus those of the curves.
    void curves(std::uint8_t osc, std::uint8_t n, StyleTable a, StyleTable b, float blend);
    // Sets up oscillator 2 of the kind. Off: no draw.
    void second(SecondKind kind, float level, float motion, float rate);
    // A mod-envelope strike on oscillator 1's morph. No draw.
    void strike(float depth, float time, float sustain);
    // LFO 1 as a sine vibrato with the wheel's depth. 2 draws.
    void vibrato(float pitch, float wheel, float delay, float fade);
    // LFO 2 slow and free: shape, then a rate between lo and hi Hz. 3 draws.
    void slow_lfo2(float lo, float hi);

    // Writes a curve's 22 values into slot of oscillator osc (values: all
    // 238); its walk depths are left alone. No draw.
    static void put_curve(std::span<float> values, std::uint8_t osc, CurveSlot slot, const Curve& curve);
};

// Makes a sound safe to play: limiter on, dynamics off, oscillator 1 audible,
// low cut, reverb, delay feedback, pitch modulation and drift within bounds
// (fx: the FX flavour's wider bounds), at most six lanes in Poly, no click of
// a decay to nothing, and every audible curve spread over at least 1.5.
void safe(std::span<float> values, bool fx);

// The loudness estimate: the RMS about its mean of each audible oscillator's
// curve over one period, averaged over five morph positions and weighted by
// the oscillator's level, the two combined as a root sum of squares.
float sound_rms(std::span<const float> values);

// The choice index of a tempo division label ("1/1" 0 .. "1/32T" 17), matched
// whole and with its letter case; any other text gives 6 ("1/4").
float division(std::string_view label);

}  // namespace quorlander::random

#pragma once
// The engine's typed record of all 238 parameter values.
//
// Numbers are f32, counts and choice positions integers, switches booleans,
// segment and LFO shapes byte codes, grouped by the part of the instrument
// that reads them. A Patch is copied by value. A default-constructed Patch is
// blank (zeros, ramp curves); the default sound is params::init_patch().
#include <array>
#include <cstdint>
#include <span>

#include "engine/curve.hpp"
#include "engine/params.hpp"
#include "engine/walk_depths.hpp"
#include "fx/settings.hpp"

namespace quorlander_engine {

// LFO wave shapes; the code equals the choice position of "LFO n Shape".
enum class LfoShape : std::uint8_t { Sine = 0, Tri = 1, SawUp = 2, SawDown = 3, Square = 4, SampleHold = 5 };

// One oscillator block.
struct OscPatch {
    std::uint64_t points = 0;  // interior points 0..6; the curve has points + 1 segments
    float morph = 0.0f;        // 0 = curve A, 1 = curve B
    float morph_env = 0.0f;    // morph modulation depths -1..1
    float morph_lfo1 = 0.0f;
    float morph_lfo2 = 0.0f;
    std::array<Curve, 2> curves{};      // indexed by CurveSlot
    std::array<WalkDepths, 2> walks{};  // indexed by CurveSlot
    float walk_rate = 0.0f;             // Hz
    float morph_spread = 0.0f;          // spread of the morph position across lanes, 0..1
    float level = 0.0f;                 // 0..1
    std::int32_t octave = 0;            // -3..+3
    std::int32_t semi = 0;              // -12..+12
    float fine = 0.0f;                  // cents, -50..50
    float pan = 0.0f;                   // -1..1
    bool closed = false;                // End height follows Start height

    Curve& curve(CurveSlot s) { return curves[static_cast<std::size_t>(s)]; }
    const Curve& curve(CurveSlot s) const { return curves[static_cast<std::size_t>(s)]; }
    WalkDepths& walk(CurveSlot s) { return walks[static_cast<std::size_t>(s)]; }
    const WalkDepths& walk(CurveSlot s) const { return walks[static_cast<std::size_t>(s)]; }

    // Field by field; floats by value (NaN never equal, -0 equals +0).
    bool operator==(const OscPatch&) const = default;

    // Two sequences of blocks are equal when they have the same length and
    // every element is equal.
    static bool eq(std::span<const OscPatch> a, std::span<const OscPatch> b);
};

struct Lfo1Patch {
    std::uint64_t division = 0;  // position in SUBDIVISIONS, 0..17
    float rate = 0.0f;           // Hz
    std::uint8_t shape = 0;      // LfoShape code
    bool sync = false;
    float delay = 0.0f;  // s
    float fade = 0.0f;   // s
    bool free = false;

    bool operator==(const Lfo1Patch&) const = default;
};

struct Lfo2Patch {
    std::uint64_t division = 0;  // position in SUBDIVISIONS, 0..17
    float rate = 0.0f;           // Hz
    std::uint8_t shape = 0;      // LfoShape code
    bool sync = false;

    bool operator==(const Lfo2Patch&) const = default;
};

struct VoicePatch {
    std::uint64_t lanes = 1;    // unison lanes 1..8 ("Width" position + 1)
    float stack_detune = 0.0f;  // cents
    float stack_phase = 0.0f;
    float stack_pan = 0.0f;
    std::uint8_t mode = 0;  // 0 Poly, 1 Solo
    bool legato = false;

    bool operator==(const VoicePatch&) const = default;
};

struct EnvPatch {
    float attack = 0.0f;     // s
    float decay = 0.0f;      // s
    float sustain = 0.0f;    // level 0..1
    float release = 0.0f;    // s
    std::uint8_t shape = 0;  // 0 Lin, 1 Exp

    bool operator==(const EnvPatch&) const = default;
};

struct Patch {
    float lfo1_pitch = 0.0f;     // cents
    float wheel_vibrato = 0.0f;  // cents
    float mod_env_pitch = 0.0f;  // semitones
    float drift = 0.0f;          // cents
    std::uint64_t seed = 0;      // 0..16777215
    std::array<OscPatch, OSC_COUNT> osc{};
    Lfo1Patch lfo1{};
    orvane_fx::FxSettings fx{};
    Lfo2Patch lfo2{};
    VoicePatch voice{};
    float velocity = 0.0f;  // amount 0..1
    EnvPatch amp{};
    EnvPatch mod_env{};
    std::uint8_t velocity_curve = 0;  // 0 Lin, 1 Exp

    // Stores one plain value: a NaN becomes the minimum, the value is clamped
    // to the range, choices and toggles are rounded half away from zero, and
    // the result lands in its field in typed form. An invalid Param is ignored.
    // Allocates nothing and cannot fail.
    void set(const Param& param, float value);

    // The stored value in plain form (the inverse of set for in-range values);
    // 0 for an invalid Param.
    float get(const Param& param) const;

    // The default patch, then set() for every flat index in order.
    static Patch from_values(std::span<const float, PARAM_COUNT> values);

    bool operator==(const Patch&) const = default;
};

namespace params {
// Every parameter at its default.
Patch init_patch();
}  // namespace params

}  // namespace quorlander_engine

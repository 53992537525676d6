#pragma once
// Control-rate modulation sources of a voice: ADSR envelopes, the per-lane
// LFO 1 with its delay and fade-in, and the instrument-wide LFO 2.
//
// Everything here steps once per 64-sample control block; `dt` is the block
// length in seconds and `control_rate` the number of blocks per second.
#include <cstdint>
#include <span>

#include "engine/patch.hpp"

namespace quorlander_engine {

enum class Stage : std::uint8_t { Attack = 0, Decay = 1, Sustain = 2, Release = 3, Idle = 4 };

// Curve codes of the envelope "Shape" choices.
inline constexpr std::uint8_t ENV_LIN = 0;
inline constexpr std::uint8_t ENV_EXP = 1;

struct Adsr {
    float level = 0.0f;
    Stage stage = Stage::Idle;

    // Advances one control block of `dt` seconds under the envelope's patch
    // values (attack, decay and release times, sustain level, shape) and
    // returns the new level.
    float step(const EnvPatch& p, float dt);

    // Note start or retrigger: attack from the present level.
    void trigger() { stage = Stage::Attack; }
    // Note-off: release from any stage but Idle.
    void release() {
        if (stage != Stage::Idle) stage = Stage::Release;
    }
    // A fresh voice: silent and idle.
    void clear() {
        level = 0.0f;
        stage = Stage::Idle;
    }
};

// Phase at which LFO 1 restarts at a note, so that each shape begins at its
// rising or falling zero crossing (Square at +1, S&H at its held value).
float lfo_start_phase(LfoShape shape);

// Shape code from a patch byte; codes above the last count as the last.
LfoShape lfo_shape(std::uint8_t code);

// The LFO's output for a phase t in [0, 1): -1..1.
float lfo_wave(LfoShape shape, float t, float held);

// Rate in Hz of an LFO: tempo / 60 / beats of the division when synced,
// else the free rate; limited to 0.001..40 Hz (NaN counts as the minimum).
float lfo_rate(bool sync, std::uint64_t division, float rate, float tempo);

inline constexpr float LFO_MIN_RATE = 0.001f;
inline constexpr float LFO_MAX_RATE = 40.0f;

// State shared by both LFO kinds.
struct Lfo {
    std::uint64_t gen = 1;        // sample-and-hold generator, xorshift64 (13, 7, 17)
    float control_rate = 750.0f;  // control blocks per second
    float phase = 0.0f;           // 0 <= phase < 1
    float increment = 0.0f;       // last phase increment per control block
    float held = 0.0f;            // sample-and-hold value, -1..1

    // One control block at `rate` Hz; returns the output -1..1. The held
    // value is redrawn at the block in which the phase wraps.
    float step(float rate, LfoShape shape);
};

// LFO 1 of one unison lane.
struct LaneLfo : Lfo {
    LaneLfo() = default;
    LaneLfo(std::uint64_t seed, float control_rate) {
        gen = seed;
        this->control_rate = control_rate;
    }
};

// Every lane's LFO 1 stepped as by its own step at `rate` Hz, its output
// times `scale` into out[i] (as far as both reach).
void step_lanes(std::span<LaneLfo> lfos, float rate, LfoShape shape, float scale, std::span<float> out);

// LFO 2, one for the whole instrument.
struct GlobalLfo : Lfo {
    static constexpr std::uint64_t SEED = 0x1F020000C0DE0003ull;

    GlobalLfo() { gen = SEED; }
    explicit GlobalLfo(float control_rate) : GlobalLfo() { this->control_rate = control_rate; }

    // Back to the start of the cycle (transport starts while synced).
    void restart() { phase = 0.0f; }
};

// Delay and fade-in of LFO 1: the amplitude 0..1 that its output is scaled
// by, `since_on` seconds after the note began.
float lfo_fade_in(float since_on, float delay, float fade);

// `since_on` after one more control block, held at delay + fade (a result
// that is not a number also lands there).
float lfo_advance_since_on(float since_on, float dt, float delay, float fade);

}  // namespace quorlander_engine

#pragma once
// The effect part of the engine's patch, read as a whole by the effects chain.
#include <cstdint>

namespace orvane_fx {

struct DelaySettings {
    std::uint64_t division = 0;  // position in SUBDIVISIONS, 0..17
    float time = 0.0f;           // ms
    float feedback = 0.0f;
    float mix = 0.0f;
    float colour = 0.0f;  // -1..1
    bool on = false;
    bool sync = false;
    bool ping_pong = false;

    bool operator==(const DelaySettings&) const = default;
};

struct DynamicsSettings {
    float threshold = 0.0f;  // dB
    float ratio = 1.0f;
    float attack = 0.0f;   // ms
    float release = 0.0f;  // ms
    float makeup = 0.0f;   // dB
    float drive = 0.0f;    // dB
    float mix = 0.0f;
    bool on = false;

    bool operator==(const DynamicsSettings&) const = default;
};

struct PhaserSettings {
    float rate = 0.0f;  // Hz
    float depth = 0.0f;
    float feedback = 0.0f;
    float mix = 0.0f;
    float spread = 0.0f;
    bool on = false;

    bool operator==(const PhaserSettings&) const = default;
};

struct ReverbSettings {
    float size = 0.0f;
    float decay = 0.0f;  // s
    float damp = 0.0f;
    float mix = 0.0f;
    bool on = false;

    bool operator==(const ReverbSettings&) const = default;
};

// Field order follows the patch record. The values a default patch gives are
// set by the engine's parameter table, not here.
struct FxSettings {
    DelaySettings delay;
    float hp_cutoff = 20.0f;  // Hz
    DynamicsSettings dynamics;
    PhaserSettings phaser;
    ReverbSettings reverb;
    float volume = 0.0f;  // dB
    bool limiter = false;

    bool operator==(const FxSettings&) const = default;
};

}  // namespace orvane_fx

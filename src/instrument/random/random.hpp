#pragma once
// The instrument's sound randomiser: nine flavours of sound, each built from
// scratch by its recipe, given effects, made safe, trimmed in volume by its
// estimated loudness and named. The preset session reaches it through the
// randomiser and flavour-picker hooks; the whole sound follows from the
// generator state, so a seed always gives the same sound and name.
//
// Editor thread only; nothing is kept between calls.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "editor/session.hpp"
#include "instrument/random/random_writer.hpp"
#include "toolkit/random.hpp"

namespace quorlander {

namespace random {

enum class Flavour : std::uint8_t { Bass, Keys, Pluck, Lead, Pad, Ensemble, Texture, Rhythm, FX };

inline constexpr std::size_t FLAVOUR_COUNT = 9;

// How much of each effect a flavour likes; the stage picks by these weights.
struct EffectWeights {
    float reverb = 0.0f;
    float delay = 0.0f;
    float phaser = 0.0f;
};

struct FlavourRow {
    std::string_view name;
    float volume_offset;  // dB at a loudness of 0.5
    float wet_base;       // effects amount = wet_base + wet_scale·space
    float wet_scale;
    EffectWeights effects;
};

inline constexpr std::array<FlavourRow, FLAVOUR_COUNT> FLAVOURS{{
    {"Bass", 0.0f, 0.0f, 0.6f, {0.4f, 0.6f, 0.2f}},
    {"Keys", -1.5f, 0.3f, 0.7f, {0.7f, 0.3f, 0.2f}},
    {"Pluck", 3.0f, 0.3f, 0.7f, {0.3f, 0.7f, 0.15f}},
    {"Lead", 0.0f, 0.25f, 0.75f, {0.35f, 0.6f, 0.15f}},
    {"Pad", -8.0f, 0.4f, 0.6f, {0.8f, 0.2f, 0.3f}},
    {"Ensemble", -7.0f, 0.5f, 0.5f, {0.85f, 0.15f, 0.2f}},
    {"Texture", -4.0f, 0.6f, 0.4f, {0.8f, 0.3f, 0.3f}},
    {"Rhythm", 0.0f, 0.3f, 0.7f, {0.3f, 0.8f, 0.2f}},
    {"FX", -1.0f, 0.0f, 1.0f, {0.4f, 0.4f, 0.3f}},
}};

inline constexpr std::array<float, FLAVOUR_COUNT> VOLUME_OFFSETS = [] {
    std::array<float, FLAVOUR_COUNT> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = FLAVOURS[i].volume_offset;
    return out;
}();

constexpr const FlavourRow& row(Flavour f) { return FLAVOURS[static_cast<std::size_t>(f)]; }

// The effects stage, entered when wet is at least 0.25: one effect picked by
// the weights, and when wet is at least 0.7 a second, different one.
void effects(Sound& sound, float wet, EffectWeights weights);

// The "Volume" of a sound of the flavour with the estimated loudness: the
// flavour's offset at a loudness of 0.5, 6 dB less per doubling, within
// -30..6 dB; loudness is floored at 0.001, so a silent sound gets 6.
float volume_for(Flavour flavour, float loudness);

// All 238 values of a sound of the flavour: the defaults (padded with the
// table's defaults should they be short), reset to a plain starting point,
// then the traits, the recipe, the effects, the safety pass and the volume
// trim.
std::vector<float> build(Flavour flavour, loomwright::Rng& rng, std::span<const float> defaults);

// The randomiser hook: a flavour (one draw mod 9), its sound, a name, the
// flavour's name as the category and "Random {flavour}" as the comment. The
// current values are not used.
loomwright_editor::RandomSound random_sound(loomwright::Rng& rng, std::span<const float> current,
                                            std::span<const float> defaults);

}  // namespace random

// The flavour index (0..8) that random_sound draws first from the seed's generator.
std::uint32_t pick_flavour(loomwright::Seed seed);

// Installs the randomiser and the flavour picker in a preset session,
// dropping any hooks already there.
void install_randomiser(loomwright_editor::PresetSession& session);

}  // namespace quorlander

#pragma once
// Tempo divisions shared by the LFOs, the delay and the synced rate knobs.
#include <array>
#include <cstddef>
#include <string_view>

namespace orvane_dsp::sync {

struct Subdivision {
    std::string_view label;
    float beats;  // length in quarter-note beats
};

// Plain, dotted (x1.5) and triplet (x2/3) lengths of the whole to the
// thirty-second note, in the order of every division choice.
// clang-format off
inline constexpr std::array<Subdivision, 18> SUBDIVISIONS{{
    {"1/1", 4.0f},        {"1/1.", 6.0f},       {"1/1T", 8.0f / 3.0f},
    {"1/2", 2.0f},        {"1/2.", 3.0f},       {"1/2T", 4.0f / 3.0f},
    {"1/4", 1.0f},        {"1/4.", 1.5f},       {"1/4T", 2.0f / 3.0f},
    {"1/8", 0.5f},        {"1/8.", 0.75f},      {"1/8T", 1.0f / 3.0f},
    {"1/16", 0.25f},      {"1/16.", 0.375f},    {"1/16T", 1.0f / 6.0f},
    {"1/32", 0.125f},     {"1/32.", 0.1875f},   {"1/32T", 1.0f / 12.0f},
}};
// clang-format on

inline constexpr std::size_t DIVISION_COUNT = SUBDIVISIONS.size();

// The beats column of SUBDIVISIONS in position order.
constexpr std::array<float, DIVISION_COUNT> division_beats() {
    std::array<float, DIVISION_COUNT> out{};
    for (std::size_t i = 0; i < DIVISION_COUNT; ++i) out[i] = SUBDIVISIONS[i].beats;
    return out;
}

// Length in beats of a division position; positions above the last count as the last.
constexpr float beats_of(std::size_t position) {
    return SUBDIVISIONS[position < DIVISION_COUNT ? position : DIVISION_COUNT - 1].beats;
}

}  // namespace orvane_dsp::sync

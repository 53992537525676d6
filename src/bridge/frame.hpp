#pragma once
// The layout of the engine's display frame and of its engine value slots,
// shared by the engine that fills them and the editor displays that read
// them through the telemetry words.
#include <array>
#include <cstddef>
#include <cstdint>

namespace loomwright_bridge::frame {

// Whole frame: voice flag, note, then one block per oscillator.
inline constexpr std::size_t FRAME_VOICE = 0;  // 1.0 while the current voice sounds
inline constexpr std::size_t FRAME_NOTE = 1;   // its MIDI note, 0.0 without a voice
inline constexpr std::size_t FRAME_OSC = 2;    // first oscillator block
inline constexpr std::size_t FRAME_OSC_LEN = 786;
inline constexpr std::size_t FRAME_OSC_COUNT = 2;
inline constexpr std::size_t FRAME_LEN = FRAME_OSC + FRAME_OSC_COUNT * FRAME_OSC_LEN;  // 1574

// Offsets inside an oscillator block.
inline constexpr std::size_t CURVE_SAMPLES = 256;
inline constexpr std::size_t MAX_SEGMENTS = 7;
inline constexpr std::size_t FRAME_MORPH = 0;     // morph position 0..1
inline constexpr std::size_t FRAME_SEGMENTS = 1;  // segment count 1..7
inline constexpr std::size_t FRAME_STARTS = 2;    // 7 segment starts as fractions of the period
inline constexpr std::size_t FRAME_CURVE = FRAME_STARTS + MAX_SEGMENTS;    // 9
inline constexpr std::size_t FRAME_SPREAD = FRAME_CURVE + CURVE_SAMPLES;   // 265
inline constexpr std::size_t FRAME_LOWER = FRAME_SPREAD + 1;               // 266
inline constexpr std::size_t FRAME_UPPER = FRAME_LOWER + CURVE_SAMPLES;    // 522
inline constexpr std::size_t FRAME_HEIGHTS = FRAME_UPPER + CURVE_SAMPLES;  // 778, 8 heights

static_assert(FRAME_LEN == 1574);
static_assert(FRAME_CURVE == 9 && FRAME_SPREAD == 265 && FRAME_LOWER == 266);
static_assert(FRAME_UPPER == 522 && FRAME_HEIGHTS == 778);
static_assert(FRAME_HEIGHTS + MAX_SEGMENTS + 1 == FRAME_OSC_LEN);

// First slot of oscillator `osc` (0 or 1) in the frame.
constexpr std::size_t osc_block(std::size_t osc) { return FRAME_OSC + osc * FRAME_OSC_LEN; }

using EngineFrame = std::array<float, FRAME_LEN>;

// Engine value slots (the telemetry words have room for 16).
inline constexpr std::uint32_t VALUE_GAIN_REDUCTION = 0;  // dB, 0 or negative
inline constexpr std::uint32_t VALUE_VOICES = 1;
inline constexpr std::uint32_t VALUE_AMP_ENV = 2;
inline constexpr std::uint32_t VALUE_MOD_ENV = 3;
inline constexpr std::uint32_t VALUE_LFO1 = 4;
inline constexpr std::uint32_t VALUE_LFO2 = 5;
inline constexpr std::uint32_t VALUE_MORPH1 = 6;
inline constexpr std::uint32_t VALUE_MORPH2 = 7;
inline constexpr std::uint32_t VALUE_COUNT = 8;

}  // namespace loomwright_bridge::frame

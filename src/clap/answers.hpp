#pragma once
// The records the shell fills for hosts: a parameter's info, and the fixed
// port answers (no audio input, one stereo output "main"; one note input
// "notes" speaking CLAP and MIDI, CLAP preferred).
#include <cstdint>

#include "clap/abi/clap.h"
#include "model/param.hpp"

namespace loomwright_clap {

namespace params {

// id, flags (IS_STEPPED and IS_ENUM for stepped and toggle rows; IS_AUTOMATABLE,
// or IS_HIDDEN when not automatable), null cookie, the name cut to 255 bytes,
// empty module, and min, max and default widened.
void fill_info(const loomwright_model::ParamSpec& row, clap_param_info& info) noexcept;

}  // namespace params

namespace ports {

std::uint32_t audio_count(bool is_input) noexcept;
bool audio_info(std::uint32_t index, bool is_input, clap_audio_port_info& info) noexcept;
std::uint32_t note_count(bool is_input) noexcept;
bool note_info(std::uint32_t index, bool is_input, clap_note_port_info& info) noexcept;

}  // namespace ports

}  // namespace loomwright_clap

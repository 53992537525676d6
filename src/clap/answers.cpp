/*
 * Fills the fixed-layout records that a host reads: one parameter's info from a model row, and the
 * answers about ports. The counts and the infos must agree, because a host takes a count first and
 * then asks for the indexes below it; here that leaves index 0 of the audio output and index 0 of
 * the note input.
 */
#include "clap/answers.hpp"

#include <algorithm>
#include <cstring>

namespace loomwright_clap {
namespace {

template <std::size_t N>
void put_name(char (&into)[N], std::string_view text) noexcept {
    // One byte is kept for the terminator: with a 256-byte array, a 300-byte name copies 255 bytes
    // and puts the null at index 255.
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(into, text.data(), n);
    into[n] = '\0';
}

}  // namespace

namespace params {

void fill_info(const loomwright_model::ParamSpec& row, clap_param_info& info) noexcept {
    info.id = row.id();
    info.flags = row.is_whole() ? CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM : 0;
    info.flags |= row.automatable() ? CLAP_PARAM_IS_AUTOMATABLE : CLAP_PARAM_IS_HIDDEN;
    info.cookie = nullptr;
    put_name(info.name, row.name());
    info.module[0] = '\0';
    info.min_value = row.min();
    info.max_value = row.max();
    info.default_value = row.default_value();
}

}  // namespace params

namespace ports {

std::uint32_t audio_count(bool is_input) noexcept { return is_input ? 0 : 1; }

bool audio_info(std::uint32_t index, bool is_input, clap_audio_port_info& info) noexcept {
    if (index != 0 || is_input) return false;
    info.id = 0;
    put_name(info.name, "main");
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = 2;
    info.port_type = CLAP_PORT_STEREO;
    // There is no input port that this output could share its buffers with.
    info.in_place_pair = CLAP_INVALID_ID;
    return true;
}

std::uint32_t note_count(bool is_input) noexcept { return is_input ? 1 : 0; }

bool note_info(std::uint32_t index, bool is_input, clap_note_port_info& info) noexcept {
    if (index != 0 || !is_input) return false;
    info.id = 0;
    info.supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info.preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    put_name(info.name, "notes");
    return true;
}

}  // namespace ports

}  // namespace loomwright_clap

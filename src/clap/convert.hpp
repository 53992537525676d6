#pragma once
// Host events into what the engine consumes: note and MIDI events into
// NoteEvent, parameter-value events into (index, clamped plain value), and the
// host's transport into the engine's Transport. Pure functions; they allocate
// nothing and may run on the audio thread.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "bridge/engine.hpp"
#include "bridge/note.hpp"
#include "clap/abi/events.h"
#include "model/param.hpp"
#include "model/param_ids.hpp"

namespace loomwright_clap {

namespace notes {

// NOTE_ON, NOTE_OFF and NOTE_CHOKE (port 0 or any, channel 0..15, key 0..127)
// and MIDI on port 0; everything else gives none. A NaN velocity counts as 0.
std::optional<loomwright_bridge::NoteEvent> note_event(const clap_event_header& event) noexcept;

}  // namespace notes

namespace params {

// A core-space PARAM_VALUE for a known id: its index and the value clamped by
// the row. A value that is not a number gives none: it must never reach the
// model or the engine.
std::optional<std::pair<std::uint32_t, float>> param_value(
    const clap_event_header& event, const loomwright_model::ParamIds& ids,
    std::span<const loomwright_model::ParamSpec> table) noexcept;

}  // namespace params

namespace processor {

// The engine's transport for one block: 120 beats per minute, 4/4, stopped
// and at beat 0 unless the host's transport event says otherwise (a tempo
// only when finite and positive, a time signature only without a zero part).
loomwright_bridge::Transport transport_of(const clap_event_transport* transport) noexcept;

}  // namespace processor

}  // namespace loomwright_clap

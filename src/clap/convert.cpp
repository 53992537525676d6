/*
 * Translates host events into the engine's own values and drops what the engine cannot take. The
 * event functions go through core_event, which checks space, type and record size before the
 * header is read as a larger record, and they answer nullopt for anything they do not handle.
 * transport_of works field by field instead: tempo, beats and time signature keep the defaults of
 * a fresh Transport unless the host flags them as present.
 */
#include "clap/convert.hpp"

#include <cmath>
#include <limits>

#include "clap/events.hpp"
#include "common/numeric.hpp"

namespace loomwright_clap {

namespace notes {

using loomwright_bridge::NoteEvent;

std::optional<NoteEvent> note_event(const clap_event_header& event) noexcept {
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID) return std::nullopt;
    switch (event.type) {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        case CLAP_EVENT_NOTE_CHOKE: {
            const auto* note = core_event<clap_event_note>(&event, event.type);
            // A port of -1, the wildcard, passes because only ports above 0 are refused. A channel
            // or key of -1 does not: the engine's note needs one definite channel and key, and the
            // casts below rely on these ranges.
            if (!note || note->port_index > 0 || note->channel < 0 || note->channel > 15 || note->key < 0 ||
                note->key > 127)
                return std::nullopt;
            const auto channel = static_cast<std::uint8_t>(note->channel);
            const auto key = static_cast<std::uint8_t>(note->key);
            const float velocity = static_cast<float>(common::clamp_nan_lo(note->velocity, 0.0, 1.0));
            if (event.type == CLAP_EVENT_NOTE_ON) return NoteEvent{NoteEvent::NoteOn{channel, key, velocity}};
            if (event.type == CLAP_EVENT_NOTE_OFF)
                return NoteEvent{NoteEvent::NoteOff{channel, key, velocity}};
            // A choke becomes an ordinary note-off with velocity 0, whatever velocity the host
            // sent.
            return NoteEvent{NoteEvent::NoteOff{channel, key, 0.0f}};
        }
        case CLAP_EVENT_MIDI: {
            const auto* midi = core_event<clap_event_midi>(&event, CLAP_EVENT_MIDI);
            if (!midi || midi->port_index != 0) return std::nullopt;
            return NoteEvent::from_midi(midi->data[0], midi->data[1], midi->data[2]);
        }
        default: return std::nullopt;
    }
}

}  // namespace notes

namespace params {

std::optional<std::pair<std::uint32_t, float>> param_value(
    const clap_event_header& event, const loomwright_model::ParamIds& ids,
    std::span<const loomwright_model::ParamSpec> table) noexcept {
    const auto* change = core_event<clap_event_param_value>(&event, CLAP_EVENT_PARAM_VALUE);
    // NaN has to be caught before the narrowing below: its comparisons are false for NaN, so the
    // value would pass through them unchanged.
    if (!change || change->param_id == CLAP_INVALID_ID || std::isnan(change->value)) return std::nullopt;
    const auto index = ids.index(change->param_id);
    // The id map and the table arrive as separate arguments, so the index is checked against this
    // table before it is used.
    if (!index || *index >= table.size()) return std::nullopt;
    // Narrow without overflow: beyond the float range the row's bounds win anyway.
    constexpr double big = std::numeric_limits<float>::max();
    const float value =
        static_cast<float>(change->value < -big ? -big : (change->value > big ? big : change->value));
    return std::pair{*index, table[*index].clamp(value)};
}

}  // namespace params

namespace processor {

loomwright_bridge::Transport transport_of(const clap_event_transport* t) noexcept {
    loomwright_bridge::Transport out;
    if (!t) return out;
    if ((t->flags & CLAP_TRANSPORT_HAS_TEMPO) && std::isfinite(t->tempo) && t->tempo > 0.0)
        out.tempo = t->tempo;
    out.playing = (t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    // The position is a fixed-point integer. Both sides become double before the division so that
    // the fraction survives: one and a half times the factor gives 1.5 beats.
    if (t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE)
        out.beats = static_cast<double>(t->song_pos_beats) / static_cast<double>(CLAP_BEATTIME_FACTOR);
    if ((t->flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) && t->tsig_num != 0 && t->tsig_denom != 0) {
        out.numerator = t->tsig_num;
        out.denominator = t->tsig_denom;
    }
    return out;
}

}  // namespace processor

}  // namespace loomwright_clap

/*
 * Sorts one MIDI message by its status byte into a typed NoteEvent, scaling velocity and bend to
 * floats and passing other messages through raw.
 */
#include "bridge/note.hpp"

namespace loomwright_bridge {

std::optional<NoteEvent> NoteEvent::from_midi(std::uint8_t status, std::uint8_t data1,
                                              std::uint8_t data2) noexcept {
    if (status < 0x80) return std::nullopt;
    const auto channel = static_cast<std::uint8_t>(status & 0x0F);
    // Dropping the top bit keeps keys within 0..127 and scaled velocities within 0..1.
    const auto d1 = static_cast<std::uint8_t>(data1 & 0x7F);
    const auto d2 = static_cast<std::uint8_t>(data2 & 0x7F);
    switch (status & 0xF0) {
        case 0x80: return NoteEvent{NoteOff{channel, d1, static_cast<float>(d2) / 127.0f}};
        case 0x90:
            if (d2 == 0) return NoteEvent{NoteOff{channel, d1, 0.0f}};
            return NoteEvent{NoteOn{channel, d1, static_cast<float>(d2) / 127.0f}};
        case 0xE0: {
            // 14 bits, centre 8192; the two halves are scaled separately so
            // that both ends reach exactly -1 and +1.
            const int v = d2 * 128 + d1;
            // Data bytes 0 and 64 give v = 8192, so bend 0; 127 and 127 give 8191 / 8191 = 1.
            const float bend =
                v >= 8192 ? static_cast<float>(v - 8192) / 8191.0f : static_cast<float>(v - 8192) / 8192.0f;
            return NoteEvent{PitchBend{channel, bend}};
        }
        // Takes the unmasked arguments and the whole status, whose low nibble is no channel in
        // 0xF0 and above.
        default: return NoteEvent{Midi{status, data1, data2}};
    }
}

}  // namespace loomwright_bridge

#pragma once
// What the engine's note handler receives: note on, note off, pitch bend or
// another MIDI message. A value record passed by copy; shared by the engine
// and the plug-in shell, so it depends on nothing but the standard library.
#include <cstdint>
#include <optional>
#include <variant>

namespace loomwright_bridge {

struct NoteEvent {
    // The kind of an event is the position of its alternative in `event`.
    enum class Kind : std::uint8_t { NoteOn = 0, NoteOff = 1, PitchBend = 2, Midi = 3 };

    struct NoteOn {
        std::uint8_t channel;  // 0..15
        std::uint8_t key;      // 0..127
        float velocity;        // 0..1
        bool operator==(const NoteOn&) const = default;
    };
    struct NoteOff {
        std::uint8_t channel;
        std::uint8_t key;
        float velocity;  // release velocity, 0..1
        bool operator==(const NoteOff&) const = default;
    };
    struct PitchBend {
        std::uint8_t channel;
        float bend;  // -1..+1
        bool operator==(const PitchBend&) const = default;
    };
    // Any other channel or system message, bytes exactly as received.
    struct Midi {
        std::uint8_t status;
        std::uint8_t data1;
        std::uint8_t data2;
        bool operator==(const Midi&) const = default;
    };

    // Nested records carry no member initialisers so that the variant stays
    // default-constructible; a default event is NoteOn{0, 0, 0.0f}.
    std::variant<NoteOn, NoteOff, PitchBend, Midi> event;

    Kind kind() const noexcept { return static_cast<Kind>(event.index()); }
    bool operator==(const NoteEvent&) const = default;

    // Reads one three-byte MIDI message. A first byte that is not a status
    // byte gives none; note on with velocity 0 is a note off.
    static std::optional<NoteEvent> from_midi(std::uint8_t status, std::uint8_t data1,
                                              std::uint8_t data2) noexcept;
};

}  // namespace loomwright_bridge

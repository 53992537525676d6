#include "bridge/note.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using loomwright_bridge::NoteEvent;

struct MidiCase {
    std::uint8_t status, data1, data2;
    std::optional<NoteEvent> expected;
};

TEST(NoteEventFromMidi, ConvertsEachKindOfMessage) {
    const MidiCase cases[] = {
        // Note on with velocity 0 is a note off with velocity 0.
        {0x90, 0x3C, 0x00, NoteEvent{NoteEvent::NoteOff{0, 60, 0.0f}}},
        {0x93, 0x3C, 0x7F, NoteEvent{NoteEvent::NoteOn{3, 60, 1.0f}}},
        {0x8F, 0x45, 0x7F, NoteEvent{NoteEvent::NoteOff{15, 69, 1.0f}}},
        // Data bytes are masked to seven bits.
        {0x90, 0xBC, 0xFF, NoteEvent{NoteEvent::NoteOn{0, 60, 1.0f}}},
        {0x90, 0x3C, 0x80, NoteEvent{NoteEvent::NoteOff{0, 60, 0.0f}}},
        // Not a status byte.
        {0x3C, 0x40, 0x00, std::nullopt},
        {0x7F, 0x7F, 0x7F, std::nullopt},
        // Everything else is handed on exactly as received.
        {0xB0, 0x40, 0x7F, NoteEvent{NoteEvent::Midi{0xB0, 0x40, 0x7F}}},
        {0xA2, 0x3C, 0x10, NoteEvent{NoteEvent::Midi{0xA2, 0x3C, 0x10}}},
        {0xC5, 0x07, 0x00, NoteEvent{NoteEvent::Midi{0xC5, 0x07, 0x00}}},
        {0xD0, 0x40, 0x00, NoteEvent{NoteEvent::Midi{0xD0, 0x40, 0x00}}},
        {0xF8, 0xFF, 0x80, NoteEvent{NoteEvent::Midi{0xF8, 0xFF, 0x80}}},
        // Pitch bend: centre, both ends.
        {0xE0, 0x00, 0x40, NoteEvent{NoteEvent::PitchBend{0, 0.0f}}},
        {0xE1, 0x7F, 0x7F, NoteEvent{NoteEvent::PitchBend{1, 1.0f}}},
        {0xE2, 0x00, 0x00, NoteEvent{NoteEvent::PitchBend{2, -1.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.status) << ' ' << int(c.data1) << ' ' << int(c.data2));
        EXPECT_EQ(NoteEvent::from_midi(c.status, c.data1, c.data2), c.expected);
    }
}

TEST(NoteEventFromMidi, VelocityAndBendScales) {
    auto on = NoteEvent::from_midi(0x90, 60, 64);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->kind(), NoteEvent::Kind::NoteOn);
    EXPECT_FLOAT_EQ(std::get<NoteEvent::NoteOn>(on->event).velocity, 64.0f / 127.0f);

    // Each half of the bend range has its own scale: one step above the
    // centre is 1/8191, one step below is -1/8192.
    auto up = NoteEvent::from_midi(0xE0, 0x01, 0x40);
    auto down = NoteEvent::from_midi(0xE0, 0x7F, 0x3F);
    ASSERT_TRUE(up && down);
    EXPECT_FLOAT_EQ(std::get<NoteEvent::PitchBend>(up->event).bend, 1.0f / 8191.0f);
    EXPECT_FLOAT_EQ(std::get<NoteEvent::PitchBend>(down->event).bend, -1.0f / 8192.0f);
    EXPECT_EQ(up->kind(), NoteEvent::Kind::PitchBend);
}

TEST(NoteEvent, KindNumbersFollowTheAlternatives) {
    EXPECT_EQ(static_cast<int>(NoteEvent{NoteEvent::NoteOn{}}.kind()), 0);
    EXPECT_EQ(static_cast<int>(NoteEvent{NoteEvent::NoteOff{}}.kind()), 1);
    EXPECT_EQ(static_cast<int>(NoteEvent{NoteEvent::PitchBend{}}.kind()), 2);
    EXPECT_EQ(static_cast<int>(NoteEvent{NoteEvent::Midi{}}.kind()), 3);
}

}  // namespace

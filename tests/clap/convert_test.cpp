// Host events into engine input: notes, MIDI, parameter values and transport.
#include "clap/convert.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace lc = loomwright_clap;
using loomwright_bridge::NoteEvent;
using loomwright_model::ParamIds;
using loomwright_model::ParamSpec;

namespace {

// Key, channel and port are signed 16-bit as in the ABI, so the cases can pass -1 and values just
// past the MIDI range.
clap_event_note note(std::uint16_t type, std::int16_t port, std::int16_t channel, std::int16_t key,
                     double velocity) {
    return {
        {sizeof(clap_event_note), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0}, -1, port, channel, key, velocity};
}

clap_event_midi midi(std::uint8_t s, std::uint8_t d1, std::uint8_t d2, std::uint16_t port = 0) {
    return {{sizeof(clap_event_midi), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0}, port, {s, d1, d2}};
}

// Note id, port, channel and key are all -1, so the value is not tied to a single note. The cookie
// is null, which leaves the id as the only way to find the parameter.
clap_event_param_value param(clap_id id, double value) {
    return {{sizeof(clap_event_param_value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0},
            id,
            nullptr,
            -1,
            -1,
            -1,
            -1,
            value};
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Returns an optional so that an expected event and std::nullopt can stand in the same table
// column.
std::optional<NoteEvent> on(std::uint8_t ch, std::uint8_t key, float v) {
    return NoteEvent{NoteEvent::NoteOn{ch, key, v}};
}
std::optional<NoteEvent> off(std::uint8_t ch, std::uint8_t key, float v) {
    return NoteEvent{NoteEvent::NoteOff{ch, key, v}};
}
}  // namespace

TEST(NoteEvents, ClapNotesAreCheckedAndLimited) {
    // A wrong address drops the note, while a wrong velocity is only limited. Channel 15 and key
    // 127 are the last accepted values, 16 and 128 the first refused. A NaN velocity becomes 0,
    // and a choke ignores its own 0.9 and also gives 0.
    const struct {
        const char* what;
        clap_event_note event;
        std::optional<NoteEvent> want;
    } cases[] = {
        {"plain note on", note(CLAP_EVENT_NOTE_ON, 0, 3, 60, 0.5), on(3, 60, 0.5f)},
        {"channel -1", note(CLAP_EVENT_NOTE_ON, 0, -1, 60, 0.5), std::nullopt},
        {"key -1", note(CLAP_EVENT_NOTE_ON, 0, 0, -1, 0.5), std::nullopt},
        {"channel 16", note(CLAP_EVENT_NOTE_ON, 0, 16, 60, 0.5), std::nullopt},
        {"key 128", note(CLAP_EVENT_NOTE_ON, 0, 0, 128, 0.5), std::nullopt},
        {"port -1 means any port", note(CLAP_EVENT_NOTE_ON, -1, 0, 60, 0.5), on(0, 60, 0.5f)},
        {"port 1", note(CLAP_EVENT_NOTE_ON, 1, 0, 60, 0.5), std::nullopt},
        {"velocity 1.7", note(CLAP_EVENT_NOTE_ON, 0, 0, 60, 1.7), on(0, 60, 1.0f)},
        {"velocity -0.2", note(CLAP_EVENT_NOTE_ON, 0, 0, 60, -0.2), on(0, 60, 0.0f)},
        {"velocity NaN", note(CLAP_EVENT_NOTE_ON, 0, 0, 60, NaN), on(0, 60, 0.0f)},
        {"note off keeps its velocity", note(CLAP_EVENT_NOTE_OFF, 0, 15, 127, 0.25), off(15, 127, 0.25f)},
        {"choke is a silent note off", note(CLAP_EVENT_NOTE_CHOKE, 0, 2, 40, 0.9), off(2, 40, 0.0f)},
        {"choke checks the key", note(CLAP_EVENT_NOTE_CHOKE, 0, 2, -1, 0.9), std::nullopt},
        {"note end is not for the engine", note(CLAP_EVENT_NOTE_END, 0, 0, 60, 0.5), std::nullopt},
    };
    // Only the header is passed. The callee reaches the other fields through it, so it must be the
    // header inside a complete event of the type it names.
    for (const auto& c : cases) EXPECT_EQ(lc::notes::note_event(c.event.header), c.want) << c.what;

    clap_event_note elsewhere = note(CLAP_EVENT_NOTE_ON, 0, 0, 60, 0.5);
    // Type numbers have their meaning only within one event space, so a note-on type in space 7
    // must not be read as a note.
    elsewhere.header.space_id = 7;
    EXPECT_FALSE(lc::notes::note_event(elsewhere.header));
}

TEST(NoteEvents, MidiOnPortZeroOnly) {
    // A MIDI note on with velocity 0 means note off, so 0x90 with key 0x3C turns into a NoteOff
    // for key 60.
    EXPECT_EQ(lc::notes::note_event(midi(0x90, 0x3C, 0x00).header), off(0, 60, 0.0f));
    // A controller message has no event of its own here and passes through as its three raw bytes.
    EXPECT_EQ(lc::notes::note_event(midi(0xB0, 0x40, 0x7F).header),
              (NoteEvent{NoteEvent::Midi{0xB0, 0x40, 0x7F}}));
    // 0x3C has its top bit clear, so it is a data byte and cannot start a message.
    EXPECT_FALSE(lc::notes::note_event(midi(0x3C, 0x40, 0x00).header));
    EXPECT_FALSE(lc::notes::note_event(midi(0x90, 0x3C, 0x40, 1).header));
    // The bend value has 14 bits with the low seven first: 0x40 * 128 + 0 = 8192, the centre,
    // which maps to 0.0.
    EXPECT_EQ(lc::notes::note_event(midi(0xE0, 0x00, 0x40).header),
              (NoteEvent{NoteEvent::PitchBend{0, 0.0f}}));
}

TEST(ParamValues, ClampedByTheRowAndLookedUpById) {
    // The ids 40 and 7 differ from the row indexes 0 and 1 and are not in ascending order, so a
    // mix-up of id and index would show.
    static constexpr ParamSpec table[] = {
        ParamSpec::continuous("Gain", -1.0f, 1.0f, 0.0f).id(40),
        ParamSpec::stepped("Octave", 0.0f, 5.0f, 2.0f).id(7),
    };
    const auto ids = ParamIds::make(table);
    ASSERT_TRUE(ids);
    const auto value = [&](clap_id id, double v) {
        return lc::params::param_value(param(id, v).header, *ids, table);
    };
    using P = std::optional<std::pair<std::uint32_t, float>>;
    // Id 7 is found in row 1, and the stepped row rounds 3.6 to 4.
    EXPECT_EQ(value(7, 3.6), (P{{1, 4.0f}}));
    EXPECT_EQ(value(40, 0.3), (P{{0, 0.3f}}));
    // 1e300 is beyond the range of float. It must end as the row's maximum and not as an infinity.
    EXPECT_EQ(value(40, 1e300), (P{{0, 1.0f}}));
    EXPECT_EQ(value(40, -std::numeric_limits<double>::infinity()), (P{{0, -1.0f}}));
    // An unknown id gives an empty result, so no row is touched.
    EXPECT_EQ(value(8, 1.0), P{});
    EXPECT_EQ(value(CLAP_INVALID_ID, 1.0), P{});
    // A NaN from the host is dropped here, so it reaches neither the model nor the engine.
    EXPECT_EQ(value(40, NaN), P{});
    EXPECT_EQ(value(7, NaN), P{});

    // Everything but the type stays as in a valid value event, so it is the type alone that causes
    // the refusal.
    clap_event_param_value gesture = param(7, 1.0);
    gesture.header.type = CLAP_EVENT_PARAM_MOD;
    EXPECT_FALSE(lc::params::param_value(gesture.header, *ids, table));
}

TEST(Transport, DefaultsUnlessTheHostSaysOtherwise) {
    // A host may pass no transport at all, and that gives the default values.
    EXPECT_EQ(lc::processor::transport_of(nullptr), loomwright_bridge::Transport{});
    clap_event_transport t{};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
              CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    t.tempo = 93.5;
    // Positions are fixed point with 2^31 units per beat, so three whole factors and a half one
    // make 3.5 beats.
    t.song_pos_beats = 3 * CLAP_BEATTIME_FACTOR + CLAP_BEATTIME_FACTOR / 2;
    t.tsig_num = 7;
    t.tsig_denom = 8;
    EXPECT_EQ(lc::processor::transport_of(&t), (loomwright_bridge::Transport{93.5, 3.5, 7, 8, true}));
    // The tempo flag is still set for all four values, so it is the number itself that is rejected
    // in favour of 120.
    for (double tempo : {0.0, -10.0, NaN, std::numeric_limits<double>::infinity()}) {
        t.tempo = tempo;
        EXPECT_EQ(lc::processor::transport_of(&t).tempo, 120.0) << tempo;
    }
    t.tempo = 140.0;
    // 140 would be a usable tempo. Without the flag it is ignored, and 120 is used.
    t.flags &= ~CLAP_TRANSPORT_HAS_TEMPO;
    // A zero denominator discards the whole signature: the numerator falls back from 7 to 4 as
    // well, so the result is 4/4 and not 7/4.
    t.tsig_denom = 0;
    const auto got = lc::processor::transport_of(&t);
    EXPECT_EQ(got.tempo, 120.0);
    EXPECT_EQ(got.numerator, 4);
    EXPECT_EQ(got.denominator, 4);
}

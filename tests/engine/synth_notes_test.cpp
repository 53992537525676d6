// Voice allocation: note sequences against the voice slots they leave behind.
#include <gtest/gtest.h>

#include <cmath>

#include "synth_support.hpp"

namespace engine = quorlander_engine;
using synth_test::describe;
using synth_test::play;
using synth_test::quick_patch;
using synth_test::RATE;

namespace {

// One script and the slots it leaves. In a script, +60 and -60 press and lift a key, P and p move
// the pedal down and up, A is all notes off, F lets released voices become free, n17 presses
// seventeen keys upwards from 60, mS and mP choose Solo or Poly, and g sets legato. In the result,
// 1:H64 is slot 1 with key 64 held; R means released and S stolen, and solo= names the slot Solo
// mode uses.
struct Case {
    const char* name;
    const char* script;
    const char* expected;
};

// Slots 1..n held on keys 60 + slot (the first `from` slots described apart).
std::string held_run(int from, int to) {
    // Each entry begins with a space so that runs can be appended to other text: held_run(1, 2)
    // gives " 1:H61 2:H62". A run at the very front needs that space cut off.
    std::string out;
    for (int i = from; i <= to; ++i) out += " " + std::to_string(i) + ":H" + std::to_string(60 + i);
    return out;
}

// These strings must be defined before CASES and outlive it, because the table keeps only their
// c_str() pointers. Here sixteen voices may sound, so the seventeenth key, 76, steals slot 0 and
// starts in slot 16.
const std::string SEVENTEEN = "0:S60" + held_run(1, 16);
// Slot 5 is stolen although slot 0 is older, as a released voice goes before any held one.
const std::string OLDEST_RELEASED = held_run(0, 4).substr(1) + " 5:S65" + held_run(6, 15) + " 16:H80";
// Twenty keys fill slots 0 to 19 and steal 0 to 3. Key 80 then steals slot 4, the oldest still
// held, and starts in slot 0, which was stolen first. Slots 5 to 19 and slot 0 make sixteen held
// voices.
const std::string TWO_STOLEN = "0:H80 1:S61 2:S62 3:S63 4:S64" + held_run(5, 19);

const Case CASES[] = {
    // Poly
    {"poly one key", "+60", "0:H60"},
    {"poly release one of two", "+60 +64 -60", "0:R60 1:H64"},
    {"poly repeated key retriggers", "+60 +60", "0:H60"},
    {"poly releasing key gets a new voice", "+60 -60 +60", "0:R60 1:H60"},
    {"poly key up under the pedal holds", "P +60 -60", "0:H60"},
    {"poly pedal up releases", "P +60 -60 p", "0:R60"},
    {"poly key pressed again while sustained", "P +60 -60 +60 p", "0:H60"},
    {"poly sustained again after the second release", "P +60 -60 +60 -60 p", "0:R60"},
    {"poly all notes off", "+60 +64 A", "0:R60 1:R64"},
    {"poly all notes off lifts the pedal", "P +60 -60 A +62 -62", "0:R60 1:R62"},
    {"poly seventeen keys steal the first", "n17", SEVENTEEN.c_str()},
    {"poly oldest released is stolen first", "n16 -65 +80", OLDEST_RELEASED.c_str()},
    {"poly two stolen, the first stolen is reused", "n20 +80", TWO_STOLEN.c_str()},
    {"poly released voices become free", "+60 -60 F", ""},
    // Solo, legato off and on
    {"solo one key", "mS +60", "0:H60 solo=0"},
    {"solo second key takes the voice", "mS +60 +64", "0:H64 solo=0"},
    {"solo back to the first key", "mS +60 +64 -64", "0:H60 solo=0"},
    {"solo last key up releases", "mS +60 +64 -64 -60", "0:R60 solo=0"},
    {"solo first key up keeps the second", "mS +60 +64 -60", "0:H64 solo=0"},
    {"solo releasing voice is taken again", "mS +60 -60 +62", "0:H62 solo=0"},
    {"solo free voice is taken again", "mS +60 -60 F +62", "0:H62 solo=0"},
    {"solo legato back to the first key", "mS g1 +60 +64 -64", "0:H60 solo=0"},
    {"solo legato last key up releases", "mS g1 +60 +64 -64 -60", "0:R60 solo=0"},
    {"solo pedal holds", "mS P +60 -60", "0:H60 solo=0"},
    {"solo pedal up releases", "mS P +60 -60 p", "0:R60 solo=0"},
    {"solo pedal up with a key down holds", "mS +60 P +64 -64 p", "0:H60 solo=0"},
    {"solo key up after the pedal releases", "mS +60 P +64 -64 p -60", "0:R60 solo=0"},
    {"solo voice stolen in poly, solo starts anew",
     "mS +60 mP +61 +62 +63 +64 +65 +66 +67 +68 +69 +70 +71 +72 "
     "+73 +74 +75 +76 mS +77",
     "0:S60 1:S61 2:H62 3:H63 4:H64 5:H65 6:H66 7:H67 8:H68 9:H69 10:H70 11:H71 12:H72 13:H73 14:H74 15:H75 "
     "16:H76 17:H77 solo=17"},
    // A poly voice on the slot Solo mode left behind is an ordinary poly voice.
    {"poly after solo keeps its key when released", "mS +60 -60 F mP +64 -64", "0:R64"},
    {"poly after solo holds its key under the pedal", "mS +60 -60 F mP P +64 -64", "0:H64"},
    {"poly after solo released at pedal up", "mS +60 -60 F mP P +64 -64 p", "0:R64"},
};

class NoteSequence : public testing::TestWithParam<Case> {};

TEST_P(NoteSequence, LeavesTheVoiceSlotsAsPrescribed) {
    engine::Patch patch = quick_patch();
    engine::Synth s(patch, RATE);
    // The patch is passed along with the synth because scripts can change the mode and legato
    // settings.
    play(s, patch, GetParam().script);
    EXPECT_EQ(describe(s), GetParam().expected) << GetParam().script;
}

// Test names may contain only letters, digits and underscores, so "poly one key" becomes
// "poly_one_key". Two case names that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Table, NoteSequence, testing::ValuesIn(CASES), [](const auto& info) {
    std::string n;
    for (const char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
});

// Nothing is rendered between the keys, so stolen voices have no time to finish. sounding() leaves
// them out and stays at sixteen.
TEST(Synth, SeventeenKeysKeepSixteenSounding) {
    engine::Patch patch = quick_patch();
    engine::Synth s(patch, RATE);
    for (int k = 0; k < 40; ++k) {
        s.note_on(static_cast<std::uint8_t>(30 + k), 1.0f);
        EXPECT_LE(s.sounding(), 16u);
    }
    EXPECT_EQ(s.sounding(), 16u);
}

TEST(Synth, CurrentFollowsStartsAndRetriggers) {
    engine::Patch patch = quick_patch();
    engine::Synth s(patch, RATE);
    EXPECT_FALSE(s.current());
    // Key 60 is still held in slot 0, so pressing it again retriggers that slot and makes it
    // current, although slot 1 started later.
    play(s, patch, "+60 +62 +60");
    EXPECT_EQ(s.current(), 0u);
    play(s, patch, "A");
    EXPECT_EQ(s.current(), 0u);  // all notes off leaves it
    s.clear();
    EXPECT_FALSE(s.current());
    EXPECT_EQ(describe(s), "");
}

// 188 modulo 128 is 60. Both calls must reduce the key in the same way, or the key up would not
// find its voice.
TEST(Synth, KeysAreTakenModulo128) {
    engine::Patch patch = quick_patch();
    engine::Synth s(patch, RATE);
    s.note_on(static_cast<std::uint8_t>(128 + 60), 1.0f);
    EXPECT_EQ(describe(s), "0:H60");
    s.note_off(static_cast<std::uint8_t>(128 + 60));
    EXPECT_EQ(describe(s), "0:R60");
}

// Legato changes only the pitch; without it every key restarts the voice.
TEST(Synth, SoloLegatoKeepsTheNoteGoing) {
    for (const bool legato : {false, true}) {
        engine::Patch patch = quick_patch();
        synth_test::set(patch, engine::Global::Velocity, 1.0f);
        synth_test::set(patch, engine::Global::Lfo1Delay, 1.0f);
        engine::Synth s(patch, RATE);
        play(s, patch, legato ? "mS g1" : "mS g0");
        s.note_on(60, 1.0f);
        // Runs 1280 samples so that the time since the start is above zero and the envelope has
        // left its attack. Otherwise the checks below could not tell a continued note from a
        // restarted one.
        synth_test::run(s, 64 * 20);
        const engine::Stack& v = s.stack(0);
        // Taken before the second key, as v refers to the live slot and changes with it.
        const float level = v.amp_env.level;
        ASSERT_GT(v.since_on, 0.0f);
        s.note_on(64, 0.5f);
        EXPECT_EQ(v.note, 64);
        // The second key has a different velocity, which shows whether the note was restarted:
        // legato keeps the 1.0 of the first key.
        EXPECT_EQ(v.velocity, legato ? 1.0f : 0.5f) << legato;
        EXPECT_EQ(v.since_on == 0.0f, !legato) << legato;
        EXPECT_EQ(v.amp_env.level, level);  // a retrigger attacks from the level reached
        EXPECT_EQ(v.amp_env.stage == engine::Stage::Attack, !legato) << legato;
        EXPECT_EQ(s.current(), 0u);
    }
}

TEST(Synth, PolyRetriggerKeepsAgeAndLanes) {
    engine::Patch patch = quick_patch();
    // Width 3 gives four lanes, so lane 3 is the last one in use.
    synth_test::set(patch, engine::Global::Width, 3.0f);
    synth_test::set(patch, engine::Global::Velocity, 1.0f);
    engine::Synth s(patch, RATE);
    s.note_on(60, 1.0f);
    synth_test::run(s, 64 * 4);
    const engine::Stack& v = s.stack(0);
    const auto phases = v.osc;
    s.note_on(60, 0.25f);
    // The voice keeps its original start number, so a repeated key does not make it a younger
    // voice.
    EXPECT_EQ(v.started, 1u);
    EXPECT_EQ(v.velocity, 0.25f);
    EXPECT_EQ(v.amp_env.stage, engine::Stage::Attack);
    // The run above has used up the phase resets of the first start, and a retrigger must not set
    // new ones: jumping back to a start phase would break the waveform.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_FALSE(v.pending[0][k].reset);
    EXPECT_EQ(v.osc[0][3].phase, phases[0][3].phase);
}

// down() returns whether keys were already down before the call, which is false only for the first
// key here. The list is kept in the order of pressing and holds sixteen keys.
TEST(HeldKeys, DownUpAndOverflow) {
    engine::HeldKeys h;
    EXPECT_FALSE(h.down(60));
    EXPECT_TRUE(h.down(62));
    EXPECT_TRUE(h.down(60));  // moves to the end
    EXPECT_EQ(std::vector<std::uint8_t>(h.down_keys().begin(), h.down_keys().end()),
              (std::vector<std::uint8_t>{62, 60}));
    h.up(62);
    h.up(60);
    EXPECT_EQ(h.len, 0u);
    // The length drops to 0 but the slot is not erased, so the key of a voice still being released
    // can be looked up.
    EXPECT_EQ(h.keys[0], 60);  // the last key released stays first
    h.up(70);                  // not down: nothing changes
    EXPECT_EQ(h.keys[0], 60);

    // Keys 40 to 56 are seventeen, one more than fit, so 40 is dropped and the rest move down by
    // one.
    for (std::uint8_t k = 0; k < 17; ++k) h.down(static_cast<std::uint8_t>(40 + k));
    EXPECT_EQ(h.len, 16u);
    EXPECT_EQ(h.keys[0], 41);  // the oldest key was dropped
    EXPECT_EQ(h.keys[15], 56);
    h.up(40);  // the dropped key: nothing changes
    EXPECT_EQ(h.len, 16u);
    EXPECT_EQ(h.keys[0], 41);
}

TEST(Synth, VelocityGain) {
    struct Row {
        float amount;
        std::uint8_t curve;
        float velocity;
        float gain;
    };
    const Row rows[] = {
        {0.0f, 0, 0.1f, 1.0f},  {1.0f, 0, 0.5f, 0.5f},   {1.0f, 1, 0.5f, 0.25f},
        {0.5f, 0, 0.5f, 0.75f}, {0.5f, 1, 0.5f, 0.625f}, {2.0f, 0, -1.0f, 0.0f},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(engine::synth::velocity_gain(r.amount, r.curve, r.velocity), r.gain)
            << r.amount << " " << int(r.curve) << " " << r.velocity;
}

// xorshift64* from the lane phase seed: u in [0, 1) from the top 53 bits.
struct PhaseDraws {
    // The state must never be zero, because shifts and XORs would keep it there.
    std::uint64_t x = 0x5DEECE66D1CE4E5Bull;
    double next() {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        // Only the result is multiplied, not the stored state. The 53 bits left by the shift fit a
        // double exactly, so dividing by 2^53 cannot round up to 1.
        return static_cast<double>((x * 0x2545F4914F6CDD1Dull) >> 11) / 9007199254740992.0;
    }
};

// The three starts share one generator, so the order of the note_on calls matters. Each note also
// takes the next free slot, from 0 to 2.
TEST(Synth, LanePhasesAndPositions) {
    engine::Patch patch = quick_patch();
    engine::Synth s(patch, RATE);

    // One lane: lane 0 of both oscillators starts at phase 0, no other lane pends.
    s.note_on(60, 1.0f);
    const engine::Stack& a = s.stack(0);
    for (std::size_t o = 0; o < 2; ++o) {
        EXPECT_TRUE(a.pending[o][0].reset);
        EXPECT_EQ(a.pending[o][0].phase, 0u);
        for (std::size_t k = 1; k < 8; ++k) EXPECT_FALSE(a.pending[o][k].reset);
    }
    EXPECT_EQ(a.lane_pos[0], 0.0f);
    EXPECT_EQ(a.lane_norm, 1.0f);

    // Three lanes: the generator moved by 16 draws for the first start, then
    // two draws per lane slot in order.
    synth_test::set(patch, engine::Global::Width, 2.0f);
    synth_test::set(patch, engine::Global::StackPhase, 0.5f);
    s.set_patch(patch);
    s.note_on(62, 1.0f);
    const engine::Stack& b = s.stack(1);
    PhaseDraws d;
    // The first start used two draws for each of eight lane slots, although it had one lane and
    // began at phase 0. A fixed count keeps later notes independent of the width of earlier ones.
    for (int i = 0; i < 16; ++i) d.next();
    for (std::size_t k = 0; k < 8; ++k) {
        // Drawn before the unused lanes are skipped: u1 belongs to the first oscillator and u2 to
        // the second.
        const double u1 = d.next(), u2 = d.next();
        EXPECT_EQ(b.pending[0][k].reset, k < 3);
        EXPECT_EQ(b.pending[1][k].reset, k < 3);
        if (k >= 3) continue;
        // "Stack Phase" scales the draw, so 0.5 keeps the starts in the first half of the cycle: a
        // draw of 0.6 gives 0.3 of 2^32, which is cut to 1288490188.
        EXPECT_EQ(b.pending[0][k].phase, static_cast<std::uint32_t>(u1 * 0.5 * 4294967296.0));
        EXPECT_EQ(b.pending[1][k].phase, static_cast<std::uint32_t>(u2 * 0.5 * 4294967296.0));
    }
    // Lanes are spread evenly from -1 to 1, with the middle one of three at 0.
    EXPECT_EQ(b.lane_pos[0], -1.0f);
    EXPECT_EQ(b.lane_pos[1], 0.0f);
    EXPECT_EQ(b.lane_pos[2], 1.0f);
    // Dividing by the square root of the lane count, about 0.577 for three, holds the power steady
    // when the lanes are out of step.
    EXPECT_FLOAT_EQ(b.lane_norm, 1.0f / std::sqrt(3.0f));

    // "Stack Phase" 0: every lane at phase 0.
    synth_test::set(patch, engine::Global::Width, 7.0f);
    synth_test::set(patch, engine::Global::StackPhase, 0.0f);
    s.set_patch(patch);
    s.note_on(64, 1.0f);
    const engine::Stack& c = s.stack(2);
    // Width 7 uses all eight lanes, so each slot must have a reset waiting, at phase 0 in both
    // oscillators.
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_TRUE(c.pending[0][k].reset);
        EXPECT_EQ(c.pending[0][k].phase, 0u);
        EXPECT_EQ(c.pending[1][k].phase, 0u);
    }
}

}  // namespace

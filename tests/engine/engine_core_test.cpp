// The engine around its voices: note mapping, lazy parameters, transport,
// pieces and channels, the reload fade and reset, engine values and frame
// timing, over a scripted voice engine and the real effects chain.
#include "engine/engine_core.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "bridge/frame.hpp"
#include "engine/fake_voices.hpp"

namespace {

using namespace engine_test;
using loomwright_bridge::NoteEvent;
using loomwright_bridge::Transport;
namespace fr = loomwright_bridge::frame;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

NoteEvent note_on(std::uint8_t key, float velocity) { return NoteEvent{NoteEvent::NoteOn{0, key, velocity}}; }
NoteEvent note_off(std::uint8_t key) { return NoteEvent{NoteEvent::NoteOff{0, key, 0.0f}}; }
NoteEvent bend(float b) { return NoteEvent{NoteEvent::PitchBend{0, b}}; }
NoteEvent midi(std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
    return NoteEvent{NoteEvent::Midi{s, d1, d2}};
}
Transport at(double tempo, bool playing) {
    Transport t;
    t.tempo = tempo;
    t.playing = playing;
    return t;
}

constexpr std::uint32_t index_of(Global g) { return static_cast<std::uint32_t>(g); }

struct Stereo {
    std::vector<float> left, right;
};

// Renders `n` samples in one call on two channels.
Stereo render(FakeEngine& e, std::size_t n) {
    Stereo out{std::vector<float>(n, 9.0f), std::vector<float>(n, 9.0f)};
    const std::array<std::span<float>, 2> ch{std::span<float>(out.left), std::span<float>(out.right)};
    e.process(ch);
    return out;
}

struct EngineCore : testing::Test {
    FakeEngine engine{48000.0f};
    FakeVoices& voices = engine.voices();

    void SetUp() override {
        engine.reset();
        voices.log.clear();
        voices.patches.clear();
    }
};

TEST(EngineNumbers, FadeLengthAndShape) {
    EXPECT_EQ(engine::fade_length(44100.0f), 264u);
    EXPECT_EQ(engine::fade_length(48000.0f), 288u);
    EXPECT_EQ(engine::fade_length(96000.0f), 576u);
    EXPECT_EQ(engine::fade_gain(0, 288), 1.0f);
    EXPECT_EQ(engine::fade_gain(287, 288), 0.0f);
    EXPECT_NEAR(engine::fade_gain(287, 575), 0.5f, 1e-6f);  // halfway
    for (std::uint64_t i = 1; i < 288; ++i)
        EXPECT_LT(engine::fade_gain(i, 288), engine::fade_gain(i - 1, 288));
}

TEST_F(EngineCore, NoteEventsReachTheVoicesMapped) {
    struct Case {
        float given;
        float velocity;
    };
    // NaN would reach the voices' gains and from there the delay and reverb lines.
    for (const Case c :
         {Case{0.0f, engine::MIN_VELOCITY}, Case{NaN, engine::MIN_VELOCITY},
          Case{-1.0f, engine::MIN_VELOCITY}, Case{0.5f, 0.5f}, Case{1.7f, 1.0f}, Case{INF, 1.0f}}) {
        voices.velocities.clear();
        engine.note(note_on(60, c.given));
        ASSERT_EQ(voices.velocities.size(), 1u);
        EXPECT_EQ(voices.velocities[0], c.velocity) << "velocity " << c.given;
    }
    EXPECT_EQ(engine::MIN_VELOCITY, 1.0f / 127.0f);

    for (const auto [given, semitones] : std::array<std::array<float, 2>, 5>{
             {{3.0f, 2.0f}, {-3.0f, -2.0f}, {0.25f, 0.5f}, {NaN, 0.0f}, {-1.0f, -2.0f}}}) {
        voices.bends.clear();
        engine.note(bend(given));
        ASSERT_EQ(voices.bends.size(), 1u);
        EXPECT_EQ(voices.bends[0], semitones) << "bend " << given;
    }

    voices.log.clear();
    engine.note(note_off(60));
    engine.note(midi(0xB0, 1, 127));
    engine.note(midi(0xB7, 1, 64));   // any channel
    engine.note(midi(0xBF, 1, 200));  // a data byte beyond 127 is still at most 1
    engine.note(midi(0xB0, 64, 64));
    engine.note(midi(0xB3, 64, 63));
    engine.note(midi(0xB0, 123, 0));
    engine.note(midi(0xB0, 7, 100));   // other controllers,
    engine.note(midi(0xA0, 1, 100));   // other statuses,
    engine.note(midi(0xC0, 64, 127));  // and program changes do nothing
    EXPECT_EQ(voices.log, "FWWWDUA");
    EXPECT_EQ(voices.wheels, (std::vector<float>{1.0f, 64.0f / 127.0f, 1.0f}));
}

TEST_F(EngineCore, ParametersReachTheVoicesAtTheNextRefresh) {
    engine.set_param(index_of(Global::AmpAttack), 0.25f);
    EXPECT_EQ(engine.patch().amp.attack, 0.25f);
    EXPECT_EQ(voices.log, "");  // not yet
    engine.note(note_on(60, 1.0f));
    EXPECT_EQ(voices.log, "PN");
    EXPECT_EQ(voices.patch_in_force.amp.attack, 0.25f);

    // Out of the table: ignored, and nothing is marked changed.
    voices.log.clear();
    engine.set_param(238, 1.0f);
    engine.set_param(0xFFFFFFFFu, 1.0f);
    render(engine, 16);
    EXPECT_EQ(voices.log, "R");

    // The effects take the change too: the limiter switch and the volume target.
    engine.set_param(index_of(Global::Limiter), 1.0f);
    engine.set_param(index_of(Global::Volume), 0.0f);
    render(engine, 16);
    EXPECT_TRUE(engine.fx().limiter_on);
    EXPECT_EQ(engine.fx().tail.volume.target, 1.0f);
}

TEST_F(EngineCore, TransportStopReleasesAndStartRestartsASyncedLfo2) {
    engine.transport(at(120.0, true));
    EXPECT_EQ(voices.log, "");  // LFO 2 is not synced in the default patch
    engine.transport(at(120.0, true));
    engine.transport(at(120.0, false));
    EXPECT_EQ(voices.log, "A");
    engine.transport(at(120.0, false));
    EXPECT_EQ(voices.log, "A");

    // Sync on in the patch but not yet applied to the voices: no restart.
    voices.log.clear();
    engine.set_param(index_of(Global::Lfo2Sync), 1.0f);
    engine.transport(at(120.0, true));
    engine.transport(at(120.0, false));
    render(engine, 1);  // applies it
    voices.log.clear();
    engine.transport(at(120.0, true));
    EXPECT_EQ(voices.log, "L");
    EXPECT_TRUE(engine.playing());
}

TEST_F(EngineCore, TransportTempoOnlyWhenFinitePositiveAndNew) {
    for (const double bad : {0.0, -90.0, double(INF), double(NaN), 1e300}) {
        engine.transport(at(bad, false));
        EXPECT_EQ(engine.tempo(), 120.0f) << bad;
    }
    engine.transport(at(120.0, false));
    EXPECT_EQ(voices.log, "");  // unchanged tempo: no re-timing
    engine.transport(at(90.0, false));
    EXPECT_EQ(voices.log, "T");
    EXPECT_EQ(engine.tempo(), 90.0f);
    EXPECT_EQ(engine.fx().tail.delay.tempo, 90.0f);

    // The tempo survives a reset and keeps timing the delay.
    engine.reset();
    EXPECT_EQ(engine.fx().tail.delay.tempo, 90.0f);
}

TEST_F(EngineCore, PiecesAndChannels) {
    render(engine, 2500);
    EXPECT_EQ(voices.renders, (std::vector<std::size_t>{1024, 1024, 452}));

    // One channel: the right output goes to scratch, the left is written.
    engine.note(note_on(60, 1.0f));
    std::vector<float> mono(300, 9.0f);
    const std::array<std::span<float>, 1> one{std::span<float>(mono)};
    engine.process(one);
    EXPECT_NE(mono[200], 9.0f);
    EXPECT_GT(mono[200], 0.0f);  // the fake's left signal is positive

    // Three channels: the third is zeroed.
    std::vector<float> l(64, 9.0f), r(64, 9.0f), extra(64, 9.0f);
    const std::array<std::span<float>, 3> three{std::span<float>(l), std::span<float>(r),
                                                std::span<float>(extra)};
    engine.process(three);
    EXPECT_EQ(extra, std::vector<float>(64, 0.0f));
    EXPECT_LT(r[10], 0.0f);

    // No channel renders nothing and counts nothing.
    voices.renders.clear();
    const std::uint64_t count = engine.frame_counter();
    engine.process({});
    EXPECT_TRUE(voices.renders.empty());
    EXPECT_EQ(engine.frame_counter(), count);
}

TEST_F(EngineCore, BeginLoadRightAfterResetAppliesThePatchBeforeTheFirstSample) {
    EXPECT_FALSE(engine.processed());
    engine.set_param(index_of(Global::AmpDecay), 0.5f);
    engine.begin_load();
    EXPECT_EQ(engine.reload(), ReloadState::ResetPending);
    render(engine, 64);
    EXPECT_EQ(voices.log, "PCR");
    EXPECT_EQ(voices.patch_in_force.amp.decay, 0.5f);
    EXPECT_EQ(engine.reload(), ReloadState::Idle);
}

TEST_F(EngineCore, EmptyBlockAppliesAPendingResetOnly) {
    engine.begin_load();
    const std::array<std::span<float>, 2> empty{std::span<float>(), std::span<float>()};
    engine.process(empty);
    EXPECT_EQ(voices.log, "PC");
    EXPECT_EQ(engine.reload(), ReloadState::Idle);
    EXPECT_FALSE(engine.processed());
    EXPECT_EQ(engine.frame_counter(), std::numeric_limits<std::uint64_t>::max());
}

// Two engines fed alike, one of them loading: the loading one's output is
// the other's times the fade gain, then exact silence from the fade's end.
TEST_F(EngineCore, FadeFollowsTheRaisedCosineOverBlocksThenResets) {
    FakeEngine plain(48000.0f);
    plain.reset();
    for (FakeEngine* e : {&engine, &plain}) {
        e->note(note_on(60, 1.0f));
        render(*e, 256);
    }
    voices.log.clear();
    voices.renders.clear();
    engine.begin_load();
    ASSERT_EQ(engine.reload(), ReloadState::FadeOut);
    ASSERT_EQ(engine.fade_samples_left(), 288u);
    engine.begin_load();  // a second call does not restart the fade
    // A value set during the fade waits for the reset.
    engine.set_param(index_of(Global::AmpRelease), 1.5f);

    std::vector<float> got, want;
    for (int block = 0; block < 4; ++block) {
        const Stereo a = render(engine, 100);
        const Stereo b = render(plain, 100);
        got.insert(got.end(), a.left.begin(), a.left.end());
        want.insert(want.end(), b.left.begin(), b.left.end());
        if (block < 2) {
            EXPECT_EQ(engine.reload(), ReloadState::FadeOut);
            EXPECT_EQ(voices.patches.size(), 0u);
        }
    }
    // Fade in blocks 1 to 3 (100, 100, 88), reset inside block 3, 12 fresh samples.
    EXPECT_EQ(voices.renders, (std::vector<std::size_t>{100, 100, 88, 12, 100}));
    EXPECT_EQ(voices.log, "RRRPCRR");
    EXPECT_EQ(voices.patch_in_force.amp.release, 1.5f);
    for (std::size_t i = 0; i < 288; ++i) {
        ASSERT_EQ(got[i], want[i] * engine::fade_gain(i, 288)) << "sample " << i;
    }
    EXPECT_NE(got[100], 0.0f);
    for (std::size_t i = 287; i < got.size(); ++i) ASSERT_EQ(got[i], 0.0f) << "sample " << i;
    EXPECT_EQ(engine.reload(), ReloadState::Idle);
}

TEST_F(EngineCore, ValuesInSlotOrder) {
    std::vector<std::pair<std::uint32_t, float>> got;
    auto take = [&](std::uint32_t s, float v) { got.emplace_back(s, v); };
    engine.values(take);
    const std::vector<std::pair<std::uint32_t, float>> idle{{0, 0.0f}, {1, 0.0f},   {2, 0.0f}, {3, 0.0f},
                                                            {4, 0.0f}, {5, 0.125f}, {6, 0.0f}, {7, 0.0f}};
    EXPECT_EQ(got, idle);

    engine.note(note_on(64, 0.75f));
    voices.displays[0].morph = 0.25f;
    voices.displays[1].morph = 0.5f;
    got.clear();
    engine.values(take);
    EXPECT_EQ(
        got,
        (std::vector<std::pair<std::uint32_t, float>>{
            {0, 0.0f}, {1, 1.0f}, {2, 0.75f}, {3, 0.25f}, {4, -0.5f}, {5, 0.125f}, {6, 0.25f}, {7, 0.5f}}));

    // A current slot that went Free reads as no voice.
    voices.stacks[0].state = FakeVoices::State::Free;
    got.clear();
    engine.values(take);
    EXPECT_EQ(got[2].second, 0.0f);
    EXPECT_EQ(got[4].second, 0.0f);
}

TEST_F(EngineCore, GainReductionIsReadOnceThenHeldBackAtUnity) {
    // Drive the limiter hard: a full-scale signal through +6 dB.
    engine.set_param(index_of(Global::Limiter), 1.0f);
    engine.set_param(index_of(Global::Volume), 6.0f);
    voices.level = 4.0f;
    engine.reset();
    engine.note(note_on(60, 1.0f));
    render(engine, 480);
    float reduction = 1.0f;
    engine.values([&](std::uint32_t s, float v) {
        if (s == fr::VALUE_GAIN_REDUCTION) reduction = v;
    });
    EXPECT_LT(reduction, -6.0f);
    EXPECT_EQ(engine.fx().tail.limiter.hold, 1.0f);
}

TEST_F(EngineCore, FrameIsDueAfterASixtiethOfASecondOfAudio) {
    int frames = 0;
    std::size_t length = 0;
    auto take = [&](std::span<const float> f) {
        ++frames;
        length = f.size();
    };
    engine.frame(take);  // always right after a reset
    engine.frame(take);  // not twice
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(length, fr::FRAME_LEN);
    render(engine, 800);  // 48000 x 0.016666668 is a little above 800
    engine.frame(take);
    EXPECT_EQ(frames, 1);
    render(engine, 1);
    engine.frame(take);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(engine.frame_counter(), 0u);
}

TEST_F(EngineCore, FrameLayoutOfTheDisplayRecords) {
    FakeVoices::Display& d = voices.displays[1];
    Curve a, b;
    d.curve.compute(a, b, 2, 23409860, 0.0f);  // three segments of the rising ramp
    d.morph = 0.375f;
    d.heights = {1, 2, 3, 4, 0, 0, 0, 0};
    d.spread = true;
    d.lower = d.curve;
    d.upper = d.curve;
    engine.note(note_on(72, 1.0f));

    std::vector<float> f;
    engine.frame([&](std::span<const float> s) { f.assign(s.begin(), s.end()); });
    ASSERT_EQ(f.size(), fr::FRAME_LEN);
    EXPECT_EQ(f[fr::FRAME_VOICE], 1.0f);
    EXPECT_EQ(f[fr::FRAME_NOTE], 72.0f);
    const std::size_t o = fr::osc_block(1);
    EXPECT_EQ(f[o + fr::FRAME_MORPH], 0.375f);
    EXPECT_EQ(f[o + fr::FRAME_SEGMENTS], 3.0f);
    EXPECT_EQ(f[o + fr::FRAME_STARTS], 0.0f);
    EXPECT_EQ(f[o + fr::FRAME_STARTS + 1], static_cast<float>(double(d.curve.start[1]) / 4294967296.0));
    for (std::size_t k = 3; k < 7; ++k) EXPECT_EQ(f[o + fr::FRAME_STARTS + k], 1.0f);
    for (std::size_t i = 0; i < 256; i += 51) {
        EXPECT_EQ(f[o + fr::FRAME_CURVE + i], d.curve.eval(static_cast<std::uint32_t>(i) << 24));
        EXPECT_EQ(f[o + fr::FRAME_LOWER + i], f[o + fr::FRAME_CURVE + i]);
    }
    EXPECT_EQ(f[o + fr::FRAME_SPREAD], 1.0f);
    EXPECT_EQ(f[o + fr::FRAME_HEIGHTS + 3], 4.0f);

    // Without the spread the lower and upper slots keep what they held.
    d.spread = false;
    d.lower.compute(a, b, 0, 23409860, 1.0f);
    render(engine, 801);
    std::vector<float> g;
    engine.frame([&](std::span<const float> s) { g.assign(s.begin(), s.end()); });
    ASSERT_EQ(g.size(), fr::FRAME_LEN);
    EXPECT_EQ(g[o + fr::FRAME_SPREAD], 0.0f);
    for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(g[o + fr::FRAME_LOWER + i], f[o + fr::FRAME_LOWER + i]);
}

}  // namespace

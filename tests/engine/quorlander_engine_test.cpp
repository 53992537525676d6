// The instrument's engine with its real voices and effects.
#include "engine/quorlander_engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "bridge/frame.hpp"
#include "engine/engine_support.hpp"

namespace {

using namespace engine_test;
using namespace quorlander_engine;
namespace fr = loomwright_bridge::frame;

// Global parameters have their enum value as flat index, which is what SetParam takes. Oscillator
// parameters start at OSC_BASE instead.
constexpr std::uint32_t index_of(Global g) { return static_cast<std::uint32_t>(g); }

// Gives 0 for an empty span. std::max keeps p when v is NaN, so NaN samples are skipped here and
// all_finite has to be checked as well.
float peak(std::span<const float> x) {
    float p = 0.0f;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

bool all_finite(std::span<const float> x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

// The parameter is the sample rate in Hz.
class AtRate : public testing::TestWithParam<float> {};

TEST_P(AtRate, ANoteSoundsFiniteAndBelowFullScale) {
    QuorlanderEngine e = activated(GetParam());
    // Times scale with the rate. At 48000 the key goes up at sample 14400 of 24000, so the output
    // covers the release as well as the held note.
    const std::vector<Scheduled> events{{0, on(60, 1.0f)}, {std::size_t(0.3f * GetParam()), off(60)}};
    const Rendered r = play(e, events, 512, std::size_t(0.5f * GetParam()));
    EXPECT_TRUE(all_finite(r.left) && all_finite(r.right));
    EXPECT_GT(peak(r.left), 0.01f);
    EXPECT_GT(peak(r.right), 0.01f);
    EXPECT_LT(peak(r.left), 1.0f);
    EXPECT_LT(peak(r.right), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Rates, AtRate, testing::Values(44100.0f, 48000.0f, 96000.0f));

// The second note has an ordinary velocity, so sound is expected whatever level the first one
// gets. A NaN that reached state shared by the voices or effects would spoil the later samples
// too.
TEST(QuorlanderEngine, NotANumberVelocityStillGivesFiniteSound) {
    QuorlanderEngine e = activated(48000.0f);
    const std::vector<Scheduled> events{{0, on(60, std::numeric_limits<float>::quiet_NaN())},
                                        {100, on(64, 1.0f)}};
    const Rendered r = play(e, events, 256, 24000);
    EXPECT_TRUE(all_finite(r.left) && all_finite(r.right));
    EXPECT_GT(peak(r.left), 0.01f);
}

// Two engines fed alike, one of them loading: its output is the other's
// times the raised cosine, then exact silence from the fade's last sample.
TEST(QuorlanderEngine, LoadFadesAlongTheRaisedCosineThenIsSilent) {
    for (const float rate : {44100.0f, 48000.0f}) {
        QuorlanderEngine loading = activated(rate);
        QuorlanderEngine plain = activated(rate);
        const std::size_t len = loading.fade_len();
        const std::vector<Scheduled> note{{0, on(57, 1.0f)}};
        // Both engines play the same note for 4096 samples first, so they enter the fade in equal
        // states with a voice sounding.
        play(loading, note, 128, 4096);
        play(plain, note, 128, 4096);

        // The volume change falls inside the fade and goes to the loading engine alone. If it were
        // applied at once, the samples from 5 on would no longer match the plain engine times the
        // gain.
        const std::vector<Scheduled> load{{0, BeginLoad{}}, {5, SetParam{index_of(Global::Volume), 6.0f}}};
        const Rendered a = play(loading, load, 100, 2048);
        const Rendered b = play(plain, {}, 100, 2048);
        for (std::size_t i = 0; i < len; ++i) {
            const float g = engine::fade_gain(i, len);
            // Exact equality holds only if the gain is the last factor applied to the finished
            // sample; scaling earlier in the chain would round differently.
            ASSERT_EQ(a.left[i], b.left[i] * g) << "rate " << rate << " sample " << i;
            ASSERT_EQ(a.right[i], b.right[i] * g) << "rate " << rate << " sample " << i;
        }
        // Guards against a trivial match, as two silent outputs would also pass the loop above.
        EXPECT_GT(peak(std::span(a.left).first(len / 2)), 0.01f);
        // Starts at len - 1 because the gain has already reached zero on the last sample of the
        // fade.
        for (std::size_t i = len - 1; i < a.left.size(); ++i) {
            ASSERT_EQ(a.left[i], 0.0f) << "rate " << rate << " sample " << i;
            ASSERT_EQ(a.right[i], 0.0f) << "rate " << rate << " sample " << i;
        }
        // The value set during the fade arrived with the reset.
        EXPECT_EQ(loading.voices().patch().fx.volume, 6.0f);
        // The reset puts the smoothed volume straight on its target, so no ramp from the old value
        // is left to be heard.
        EXPECT_EQ(loading.fx().tail.volume.current, loading.fx().tail.volume.target);
    }
}

// Events at the same sample times give the same output whatever the host's
// block length, while the voices sound.
TEST(QuorlanderEngine, BlockLengthDoesNotChangeTheSound) {
    // Most times fall inside a block for at least one of the lengths tried, so blocks have to be
    // split at the event. Sample 2047 is the last one of the reference's second block, where an
    // error of one sample would move the bend into the next block. The MIDI message is controller
    // 1, the modulation wheel.
    const std::vector<Scheduled> events{
        {0, on(48, 0.8f)},
        {333, on(55, 0.6f)},
        {1500, SetParam{index_of(Global::DelayOn), 1.0f}},
        {2047, NoteEvent{NoteEvent::PitchBend{0, 0.5f}}},
        {3001, SetParam{OSC_BASE + static_cast<std::uint32_t>(OscScalar::Morph), 0.9f}},
        {4100, NoteEvent{NoteEvent::Midi{0xB0, 1, 100}}},
        {5000, off(48)},
        {6200, on(60, 1.0f)},
        {7000, SetParam{index_of(Global::Volume), -6.0f}},
    };
    QuorlanderEngine reference = activated(48000.0f);
    const Rendered want = play(reference, events, 1024, 9000);
    // Without this check, silence compared with silence would pass.
    ASSERT_GT(peak(want.left), 0.01f);
    // A length of 1 puts a block boundary at every sample, and 100 puts boundaries off the powers
    // of two.
    for (const std::size_t block : {1u, 64u, 100u}) {
        QuorlanderEngine e = activated(48000.0f);
        const Rendered got = play(e, events, block, 9000);
        for (std::size_t i = 0; i < want.left.size(); ++i) {
            ASSERT_EQ(got.left[i], want.left[i]) << "block " << block << " sample " << i;
            ASSERT_EQ(got.right[i], want.right[i]) << "block " << block << " sample " << i;
        }
    }
}

// A single channel carries the left signal itself, not a mix of both sides, so the match must be
// exact.
TEST(QuorlanderEngine, OneChannelGetsTheLeftOutput) {
    QuorlanderEngine stereo = activated(48000.0f);
    QuorlanderEngine mono = activated(48000.0f);
    stereo.note(on(62, 1.0f));
    mono.note(on(62, 1.0f));
    std::vector<float> l(3000), r(3000), m(3000);
    const std::array<std::span<float>, 2> two{std::span<float>(l), std::span<float>(r)};
    const std::array<std::span<float>, 1> one{std::span<float>(m)};
    stereo.process(two);
    mono.process(one);
    EXPECT_EQ(m, l);
    EXPECT_NE(l, r);  // the default oscillators are panned apart
}

// The frame with no voice sounding shows each oscillator's unwalked curves
// at its "Morph", computed for middle C at 48 kHz.
TEST(QuorlanderEngine, IdleFrameShowsThePatchCurves) {
    // The engine runs at 44.1 kHz on purpose: the idle curves are expected for 48 kHz whatever the
    // engine's own rate.
    QuorlanderEngine e = activated(44100.0f);
    play(e, {}, 64, 64);
    std::vector<float> f;
    e.frame([&](std::span<const float> s) { f.assign(s.begin(), s.end()); });
    // Stops here on a wrong size, since the indexing below would read past the end.
    ASSERT_EQ(f.size(), fr::FRAME_LEN);
    EXPECT_EQ(f[fr::FRAME_VOICE], 0.0f);
    EXPECT_EQ(f[fr::FRAME_NOTE], 0.0f);

    const Patch patch = params::init_patch();
    for (std::size_t o = 0; o < 2; ++o) {
        const OscPatch& op = patch.osc[o];
        Curve a = op.curve(CurveSlot::A), b = op.curve(CurveSlot::B);
        // A closed curve ends at its start height, so the End slot is overwritten in both curves
        // before they are mixed.
        if (op.closed) {
            a.heights[7] = a.heights[0];
            b.heights[7] = b.heights[0];
        }
        const float m = std::clamp(op.morph, 0.0f, 1.0f);
        LaneParams lp;
        // The phase step counts 2^32 to a cycle: 261.6256 Hz / 48000 * 2^32 is about 23409859.3,
        // and the nearest float is 23409860.
        lp.compute(a, b, op.points, 23409860, m);
        const std::size_t base = fr::osc_block(o);
        auto at = [&](std::size_t k) { return f[base + k]; };

        EXPECT_EQ(at(fr::FRAME_MORPH), m) << "osc " << o;
        EXPECT_EQ(at(fr::FRAME_SEGMENTS), float(op.points + 1)) << "osc " << o;
        EXPECT_EQ(at(fr::FRAME_STARTS), 0.0f);
        for (std::size_t k = 0; k < 7; ++k) {
            // Segment starts are 32-bit phases, which the frame gives as fractions of a cycle.
            // With 3 points, slots 0 to 3 hold the starts and slots 4 to 6 hold 1.
            const float want = k <= op.points ? static_cast<float>(lp.start[k] / 4294967296.0) : 1.0f;
            EXPECT_EQ(at(fr::FRAME_STARTS + k), want) << "osc " << o << " start " << k;
        }
        for (std::size_t i = 0; i < 256; ++i) {
            // Shifting by 24 spreads 256 samples evenly over the 32-bit cycle, so sample 64 lies
            // at a quarter.
            ASSERT_EQ(at(fr::FRAME_CURVE + i), lp.eval(static_cast<std::uint32_t>(i) << 24))
                << "osc " << o << " sample " << i;
        }
        EXPECT_EQ(at(fr::FRAME_SPREAD), 0.0f);
        // Start, the interior points, End, then zeros.
        auto height = [&](std::size_t k) { return (1.0f - m) * a.heights[k] + m * b.heights[k]; };
        EXPECT_FLOAT_EQ(at(fr::FRAME_HEIGHTS), height(0));
        for (std::size_t k = 1; k <= op.points; ++k) EXPECT_FLOAT_EQ(at(fr::FRAME_HEIGHTS + k), height(k));
        // End moves down to follow the last interior point. With 3 points it sits in slot 4, and
        // slots 5 to 7 are zero.
        EXPECT_FLOAT_EQ(at(fr::FRAME_HEIGHTS + op.points + 1), height(7));
        for (std::size_t k = op.points + 2; k < 8; ++k) EXPECT_EQ(at(fr::FRAME_HEIGHTS + k), 0.0f);
    }

    // The idle values: nothing sounds, the morphs are the patch's.
    std::array<float, 8> v{};
    e.values([&](std::uint32_t s, float x) { v[s] = x; });
    EXPECT_EQ(v[fr::VALUE_GAIN_REDUCTION], 0.0f);
    EXPECT_EQ(v[fr::VALUE_VOICES], 0.0f);
    EXPECT_EQ(v[fr::VALUE_AMP_ENV], 0.0f);
    // The morph is published both here and in the frame, and the two must agree.
    EXPECT_EQ(v[fr::VALUE_MORPH1], f[fr::osc_block(0) + fr::FRAME_MORPH]);
    EXPECT_EQ(v[fr::VALUE_MORPH2], f[fr::osc_block(1) + fr::FRAME_MORPH]);
}

// The note is given before the first block, so it is already the current voice when the frame is
// read.
TEST(QuorlanderEngine, FrameFollowsTheCurrentVoice) {
    QuorlanderEngine e = activated(48000.0f);
    e.note(on(67, 1.0f));
    play(e, {}, 256, 1024);
    std::vector<float> f;
    e.frame([&](std::span<const float> s) { f.assign(s.begin(), s.end()); });
    ASSERT_EQ(f.size(), fr::FRAME_LEN);
    EXPECT_EQ(f[fr::FRAME_VOICE], 1.0f);
    EXPECT_EQ(f[fr::FRAME_NOTE], 67.0f);
    std::array<float, 8> v{};
    e.values([&](std::uint32_t s, float x) { v[s] = x; });
    EXPECT_EQ(v[fr::VALUE_VOICES], 1.0f);
    EXPECT_GT(v[fr::VALUE_AMP_ENV], 0.0f);

    // All notes off releases; a reset then leaves no voice.
    e.note(NoteEvent{NoteEvent::Midi{0xB0, 123, 0}});
    // The current voice remains set while it is being released, so the optional can be
    // dereferenced here. MIDI controller 123 is All Notes Off.
    EXPECT_EQ(e.voices().stack(*e.voices().current()).state, StackState::Released);
    e.reset();
    play(e, {}, 64, 64);
    // f still holds the copy made before the reset, so it has to be filled again.
    e.frame([&](std::span<const float> s) { f.assign(s.begin(), s.end()); });
    EXPECT_EQ(f[fr::FRAME_VOICE], 0.0f);
}

}  // namespace

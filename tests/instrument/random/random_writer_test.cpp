/*
 * Tests the writers that recipes build a sound with, the limits of rnd::safe, the loudness
 * estimate and the division labels. The writers are methods of rnd::Sound, which joins a set of
 * values to a generator the caller owns, so a test can look at both the values written and how far
 * the generator moved. Where the order of draws matters, a copy of the starting generator is
 * replayed beside the writer and the results compared exactly, which fails on a reordered draw
 * even if the ranges still hold. The limits and the loudness work on plain value vectors and need
 * no generator.
 */
#include "instrument/random/random_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/params.hpp"
#include "random_support.hpp"

namespace {

namespace rnd = quorlander::random;
namespace engine = quorlander_engine;
using engine::Global;
using engine::LaneField;
using engine::Param;
using engine::SegmentShape;
using loomwright::Rng;
using loomwright::Seed;
using random_support::count_draws;
using random_support::defaults;
using rnd::CurveSlot;
using rnd::CurveStyle;
using rnd::SecondKind;

constexpr std::uint32_t SEEDS = 200;

Param g(Global id) { return Param::Global(id); }

// ---- draw counts of the writers ---------------------------------------------------------------

constexpr std::array<loomwright::Weighted, 1> PULSE_ONLY{rnd::style(CurveStyle::Pulse, 1.0f)};
// With one entry the style is certain while the pick still takes its draw, so the cost of a curve
// is known beforehand.
constexpr std::array<loomwright::Weighted, 1> NOISE_ONLY{rnd::style(CurveStyle::Noise, 1.0f)};

struct WriterRow {
    const char* writer;
    std::size_t draws;
    std::function<void(rnd::Sound&)> call;
};

// A writer's number of draws must hold steady: one more or fewer shifts the later draws of a
// recipe and changes its recorded sounds. Each row runs on 20 seeds, to catch a count that depends
// on the drawn values. walks takes 2 curves × (7 segments + 8 heights) = 30, and curves here 2 + 8
// + 9 = 19.
TEST(SoundWriter, DrawCountsOfTheWriters) {
    const WriterRow rows[] = {
        {"amp", 0, [](rnd::Sound& s) { s.amp(0.01f, 0.5f, 0.5f, 0.3f); }},
        {"g_by", 1, [](rnd::Sound& s) { s.g_by(Global::ReverbSize, 0.5f, 0.4f, 0.9f); }},
        {"solo", 1, [](rnd::Sound& s) { s.solo(0.5f); }},
        {"morph", 0, [](rnd::Sound& s) { s.morph(1, 0.5f, 0.1f, 0.2f, 0.3f); }},
        {"pitch", 0, [](rnd::Sound& s) { s.pitch(1, 7, 3.0f); }},
        {"stack", 0, [](rnd::Sound& s) { s.stack(3, 10.0f, 0.5f); }},
        {"walks", 30, [](rnd::Sound& s) { s.walks(0, 0.05f, 0.1f, 0.7f); }},
        // Two picks, then a Pulse (2n + 4) and a Noise (3n + 3) curve of n = 2.
        {"curves", 2 + 8 + 9, [](rnd::Sound& s) { s.curves(0, 2, PULSE_ONLY, NOISE_ONLY, 0.5f); }},
        {"second Off", 0, [](rnd::Sound& s) { s.second(SecondKind::Off, 0.5f, 0.5f, 0.7f); }},
        // a, the sign, the pan, then the common tail: jitter, f and 30 walks.
        {"second Detuned", 3 + 32, [](rnd::Sound& s) { s.second(SecondKind::Detuned, 0.7f, 0.5f, 0.7f); }},
        {"strike", 0, [](rnd::Sound& s) { s.strike(0.5f, 0.3f, 0.1f); }},
        {"vibrato", 2, [](rnd::Sound& s) { s.vibrato(10.0f, 20.0f, 0.3f, 0.5f); }},
        {"slow_lfo2", 3, [](rnd::Sound& s) { s.slow_lfo2(0.02f, 0.3f); }},
        {"put_curve", 0,
         [](rnd::Sound& s) { rnd::Sound::put_curve(s.values, 1, CurveSlot::A, rnd::Curve{}); }},
    };
    for (const WriterRow& row : rows) {
        for (std::uint32_t seed = 0; seed < 20; ++seed) {
            const Rng start = Seed{seed}.rng();
            // The lambda gets a copy of start and the sound draws from that copy, so the steps
            // between the two are the writer's own.
            const std::size_t used = count_draws(start, [&](Rng& rng) {
                rnd::Sound sound{defaults(), rng};
                row.call(sound);
            });
            EXPECT_EQ(used, row.draws) << row.writer << " seed " << seed;
        }
    }
}

// The kinds of `second` that draw curves: draws before the curves, the
// curves as the kind asks for them, and the tail after them.
struct SecondRow {
    SecondKind kind;
    const char* name;
    // Leaves out the two style picks, which belong to the curves call.
    std::size_t before;
    std::span<const loomwright::Weighted> a, b;
    float blend;
};

// Splits the draws of second into the kind's own, the curves, and a tail of 32 (jitter, f and 30
// walks). The middle part is tested by drawing the same curves alone from the same place. Off and
// Detuned have their own tests below, as they draw no curves.
TEST(SoundWriter, SecondDrawsItsCurvesBetweenItsOwnDrawsAndTheTail) {
    const SecondRow rows[] = {
        {SecondKind::SubOctave, "SubOctave", 1, rnd::WAVE_ONLY, rnd::WAVE_ONLY, 0.8f},
        {SecondKind::OctaveUp, "OctaveUp", 2, rnd::TWO_STYLE, rnd::EDGE_STYLE, 0.4f},
        {SecondKind::Fifth, "Fifth", 3, rnd::TWO_STYLE, rnd::TWO_STYLE, 0.5f},
        {SecondKind::TwoOctavesUp, "TwoOctavesUp", 2, rnd::WAVE_ONLY, rnd::ZIGZAG_ONLY, 0.5f},
    };
    for (const SecondRow& row : rows) {
        for (std::uint32_t seed = 0; seed < SEEDS; ++seed) {
            SCOPED_TRACE(testing::Message() << row.name << " seed " << seed);
            const Rng start = Seed{seed}.rng();
            Rng rng = start;
            rnd::Sound sound{defaults(), rng};
            sound.second(row.kind, 0.3f, 0.5f, 0.7f);
            // The point count is settled inside second, so it is read back for the lone curves
            // call.
            const auto n = static_cast<std::uint8_t>(sound.get(Param::Points(1)));

            // The same curves, drawn on their own from where the kind's own draws end.
            Rng replay = start;
            for (std::size_t k = 0; k < row.before; ++k) replay.step();
            // Marks where the curves begin. replay moves on as alone draws from it, and the steps
            // between the two are the curves' share.
            const Rng curves_start = replay;
            rnd::Sound alone{defaults(), replay};
            alone.curves(1, n, row.a, row.b, row.blend);
            for (const CurveSlot slot : {CurveSlot::A, CurveSlot::B})
                EXPECT_EQ(rnd::read_curve(sound.values, 1, slot).curve,
                          rnd::read_curve(alone.values, 1, slot).curve);
            EXPECT_EQ(random_support::draws(start, rng),
                      row.before + random_support::draws(curves_start, replay) + 32);
            EXPECT_EQ(sound.get(Param::Level(1)), 0.3f);
        }
    }
}

TEST(SoundWriter, SecondOffOnlySilencesOscillatorTwo) {
    Rng rng = Seed{7}.rng();
    const Rng start = rng;
    rnd::Sound sound{defaults(), rng};
    sound.second(SecondKind::Off, 0.6f, 0.5f, 0.7f);
    EXPECT_EQ(rng, start);
    // The whole vector is compared, so a stray write to any other value fails too.
    auto expected = defaults();
    expected[Param::Level(1).index()] = 0.0f;
    EXPECT_EQ(sound.values, expected);
}

TEST(SoundWriter, SecondDetunedCopiesOscillatorOneAndSpreadsThePair) {
    Rng rng = Seed{3}.rng();
    rnd::Sound sound{defaults(), rng};
    // Oscillator 1 needs its curves first, because Detuned copies what stands there.
    sound.curves(0, 4, rnd::FIVE_STYLE, rnd::FIVE_STYLE, 0.3f);
    sound.second(SecondKind::Detuned, 0.7f, 0.5f, 0.7f);
    EXPECT_EQ(sound.get(Param::Points(1)), 4.0f);
    EXPECT_EQ(sound.get(Param::Closed(1)), 1.0f);
    for (const CurveSlot slot : {CurveSlot::A, CurveSlot::B})
        EXPECT_EQ(rnd::read_curve(sound.values, 1, slot).curve, rnd::read_curve(sound.values, 0, slot).curve);
    const float fine = sound.get(Param::Fine(1));
    // The sign of the detune is drawn, so only its size is tested: 3 to 9 either way.
    EXPECT_GE(std::fabs(fine), 3.0f);
    EXPECT_LE(std::fabs(fine), 9.0f);
    // Octave 3 and Semi 12 are the indexes for no shift.
    EXPECT_EQ(sound.get(Param::Octave(1)), 3.0f);
    EXPECT_EQ(sound.get(Param::Semi(1)), 12.0f);
    EXPECT_EQ(sound.get(Param::Pan(0)), -sound.get(Param::Pan(1)));
    EXPECT_GE(sound.get(Param::Pan(1)), 0.15f);
    EXPECT_LE(sound.get(Param::Pan(1)), 0.5f);
}

// ---- the writers' values ------------------------------------------------------------------------

TEST(SoundWriter, PitchTakesTheSignedLabelsAndClamps) {
    struct Row {
        int octave, semitone;
        float fine;
        float octave_index, semi_index, fine_value;
    };
    // Octave and semitone are stored as indexes: octave + 3 up to 6, and semitone + 12 up to 24;
    // fine is stored as given, up to 50. So octave -1 becomes 2 and semitone 7 becomes 19, while
    // the last row would give 8, 32 and 80 and ends as 6, 24 and 50.
    for (const Row& row : {Row{-1, 0, 0.0f, 2, 12, 0.0f}, Row{2, 7, 3.5f, 5, 19, 3.5f},
                           Row{0, -12, -50.0f, 3, 0, -50.0f}, Row{5, 20, 80.0f, 6, 24, 50.0f}}) {
        Rng rng = Seed{1}.rng();
        rnd::Sound sound{defaults(), rng};
        sound.pitch(row.octave, row.semitone, row.fine);
        EXPECT_EQ(sound.get(Param::Octave(1)), row.octave_index);
        EXPECT_EQ(sound.get(Param::Semi(1)), row.semi_index);
        EXPECT_EQ(sound.get(Param::Fine(1)), row.fine_value);
        EXPECT_EQ(sound.get(Param::Octave(0)), 3.0f);  // oscillator 1 is never moved
    }
}

TEST(SoundWriter, StackSetsDetuneAndPanOnlyForTwoLanesOrMore) {
    struct Row {
        int lanes;
        float width;
        bool spread;
    };
    // Width stores lanes - 1, held to 0..7: 0 and 1 lanes both give 0, 6 gives 5 and 9 gives 7.
    for (const Row& row :
         {Row{0, 0, false}, Row{1, 0, false}, Row{2, 1, true}, Row{6, 5, true}, Row{9, 7, true}}) {
        Rng rng = Seed{1}.rng();
        rnd::Sound sound{defaults(), rng};
        sound.stack(row.lanes, 20.0f, 0.75f);
        EXPECT_EQ(sound.get(Global::Width), row.width) << row.lanes;
        // Without a spread these stay at their defaults, which are read by table position: 29 has
        // to be the row of StackDetune and 31 that of StackPan.
        EXPECT_EQ(sound.get(Global::StackDetune), row.spread ? 20.0f : defaults()[29]) << row.lanes;
        EXPECT_EQ(sound.get(Global::StackPan), row.spread ? 0.75f : defaults()[31]) << row.lanes;
    }
}

// Each depth is multiplied by a factor drawn from 0.7 to 1.3. The segment depth 0.9 gives 0.63 to
// 1.17, cut at 1.0; the height depth 0.1 gives 0.07 to 0.13. The rate takes no factor.
TEST(SoundWriter, WalksScaleTheirDepthsAndClampToTheTable) {
    for (std::uint32_t seed = 0; seed < SEEDS; ++seed) {
        Rng rng = Seed{seed}.rng();
        rnd::Sound sound{defaults(), rng};
        sound.walks(1, 0.1f, 0.9f, 0.4f);
        for (const CurveSlot slot : {CurveSlot::A, CurveSlot::B}) {
            for (std::uint8_t i = 0; i < 7; ++i) {
                const float w = sound.get(Param::Lane(1, slot, LaneField::SegWalk, i));
                EXPECT_GE(w, 0.9f * 0.7f * 0.9999f);
                EXPECT_LE(w, 1.0f);  // 0.9 × 1.3 is clamped
            }
            for (std::uint8_t i = 0; i < 8; ++i) {
                const float y = sound.get(Param::Lane(1, slot, LaneField::YWalk, i));
                EXPECT_GE(y, 0.07f * 0.9999f);
                EXPECT_LE(y, 0.13f * 1.0001f);
            }
        }
        EXPECT_EQ(sound.get(Param::WalkRate(1)), 0.4f);
    }
    // The order: curve A's seven segment walks, its eight height walks, then curve B's.
    const Rng start = Seed{1}.rng();
    Rng rng = start;
    rnd::Sound sound{defaults(), rng};
    sound.walks(0, 0.2f, 0.5f, 1.0f);
    std::vector<float> factors;
    // The factors are replayed from a copy of the same state. The expression stays unsimplified
    // because the comparison below is exact, and 1.3f - 0.7f need not equal 0.6f.
    for (Rng replay = start; factors.size() < 30;) factors.push_back(0.7f + (1.3f - 0.7f) * replay.unit());
    // k counts the draws and j the place within a curve: k = 8 is curve A's height walk 1, k = 17
    // curve B's segment walk 2.
    for (std::uint8_t k = 0; k < 30; ++k) {
        const CurveSlot slot = k < 15 ? CurveSlot::A : CurveSlot::B;
        const std::uint8_t j = k % 15;
        const Param p = j < 7 ? Param::Lane(0, slot, LaneField::SegWalk, j)
                              : Param::Lane(0, slot, LaneField::YWalk, j - 7);
        // Depths of 0.5 and 0.2 reach at most 0.65 and 0.26, so the clamp does not act and
        // equality can be exact.
        EXPECT_EQ(sound.get(p), (j < 7 ? 0.5f : 0.2f) * factors[k]) << p.name();
    }
}

TEST(SoundWriter, VibratoAndSlowLfoDrawInTheirOrder) {
    for (std::uint32_t seed = 0; seed < SEEDS; ++seed) {
        const Rng start = Seed{seed}.rng();
        {
            Rng rng = start, replay = start;
            rnd::Sound sound{defaults(), rng};
            sound.vibrato(12.0f, 30.0f, 0.4f, 0.8f);
            // The rate, between 4.5 and 6.5, is drawn before the free switch; swapping the two
            // draws would fail here though both ranges still held.
            const float rate = 4.5f + 2.0f * replay.unit();
            const float free = replay.unit() < 0.5f ? 1.0f : 0.0f;
            EXPECT_EQ(sound.get(Global::Lfo1Rate), rate);
            EXPECT_EQ(sound.get(Global::Lfo1Free), free);
            EXPECT_EQ(sound.get(Global::Lfo1Shape), 0.0f);
            EXPECT_EQ(sound.get(Global::Lfo1Pitch), 12.0f);
            EXPECT_EQ(sound.get(Global::WheelVibrato), 30.0f);
            EXPECT_EQ(sound.get(Global::Lfo1Delay), 0.4f);
            EXPECT_EQ(sound.get(Global::Lfo1Fade), 0.8f);
        }
        {
            Rng rng = start, replay = start;
            rnd::Sound sound{defaults(), rng};
            sound.slow_lfo2(0.02f, 0.3f);
            const float u = replay.unit();
            const float a = replay.unit();
            // a moves by up to 0.12 either way and is held to 0..1, so the rate below cannot leave
            // its two ends.
            const float a2 = std::clamp(a + 0.24f * replay.unit() - 0.12f, 0.0f, 1.0f);
            // u splits the shapes: 0 for 40 percent, 1 for 50 and 5 for the last 10.
            EXPECT_EQ(sound.get(Global::Lfo2Shape), u < 0.4f ? 0.0f : u < 0.9f ? 1.0f : 5.0f);
            // The rate runs geometrically between the ends: a2 = 0 gives 0.02, 1 gives 0.3 and 0.5
            // about 0.077, so equal steps of a2 multiply the rate equally.
            EXPECT_EQ(sound.get(Global::Lfo2Rate), 0.02f * std::pow(0.3f / 0.02f, a2));
        }
    }
}

// ---- safety -------------------------------------------------------------------------------------

struct Set {
    Param param;
    float value;
};

// A point height.
Param y(std::uint8_t osc, CurveSlot slot, std::uint8_t i) {
    return Param::Lane(osc, slot, LaneField::PointY, i);
}

struct SafeRow {
    const char* name;
    bool fx;
    // Written over the defaults before the call; parameters not listed keep their default.
    std::vector<Set> in;
    // Only the parameters listed here are compared, so a row says nothing about other changes.
    std::vector<Set> out;
};

TEST(SoundSafety, TableOfRules) {
    // Comparisons with NaN are false, so the way a limit is written decides whether NaN lands on
    // the bound or slips through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the curve rows a spread of 1.5 is kept. A narrower one is stretched to -1..1: heights 0,
    // 0.5 and 0.2 span 0.5, so 0.2 becomes -1 + 2 × 0.2 / 0.5 = -0.2. A nearly flat one, 0.1 to
    // 0.1005, gets 1 and -1 in turn instead. The end of a closed curve takes no part, and a level
    // of 0.01 is enough for oscillator 2 to be treated.
    const SafeRow rows[] = {
        {"limiter on, dynamics off",
         false,
         {{g(Global::Limiter), 0}, {g(Global::DynOn), 1}},
         {{g(Global::Limiter), 1}, {g(Global::DynOn), 0}}},
        {"quiet oscillator 1 raised", false, {{Param::Level(0), 0.2f}}, {{Param::Level(0), 0.5f}}},
        {"loud oscillator 1 kept", false, {{Param::Level(0), 0.8f}}, {{Param::Level(0), 0.8f}}},
        {"NaN level lands on the bound", false, {{Param::Level(0), nan}}, {{Param::Level(0), 0.5f}}},
        {"low cut and reverb bounded",
         false,
         {{g(Global::HpCutoff), 1000}, {g(Global::ReverbMix), 0.9f}},
         {{g(Global::HpCutoff), 150}, {g(Global::ReverbMix), 0.5f}}},
        {"low cut and reverb below their bounds",
         false,
         {{g(Global::HpCutoff), 100}, {g(Global::ReverbMix), 0.3f}},
         {{g(Global::HpCutoff), 100}, {g(Global::ReverbMix), 0.3f}}},
        {"the non-FX limits",
         false,
         {{g(Global::DelayFeedback), 0.9f},
          {g(Global::ModEnvPitch), 20},
          {g(Global::Lfo1Pitch), 80},
          {g(Global::Drift), 40}},
         {{g(Global::DelayFeedback), 0.6f},
          {g(Global::ModEnvPitch), 12},
          {g(Global::Lfo1Pitch), 25},
          {g(Global::Drift), 12}}},
        {"pitch envelope limited downwards too",
         false,
         {{g(Global::ModEnvPitch), -20}},
         {{g(Global::ModEnvPitch), -12}}},
        {"the FX limits",
         true,
         {{g(Global::DelayFeedback), 0.9f},
          {g(Global::ModEnvPitch), 20},
          {g(Global::Lfo1Pitch), 80},
          {g(Global::Drift), 40}},
         {{g(Global::DelayFeedback), 0.8f},
          {g(Global::ModEnvPitch), 20},
          {g(Global::Lfo1Pitch), 80},
          {g(Global::Drift), 40}}},
        {"FX feedback below its bound",
         true,
         {{g(Global::DelayFeedback), 0.7f}},
         {{g(Global::DelayFeedback), 0.7f}}},
        {"six lanes at most in Poly",
         false,
         {{g(Global::Mode), 0}, {g(Global::Width), 7}},
         {{g(Global::Width), 5}}},
        {"eight lanes in Solo",
         false,
         {{g(Global::Mode), 1}, {g(Global::Width), 7}},
         {{g(Global::Width), 7}}},
        {"a decay to nothing is lengthened",
         false,
         {{g(Global::AmpSustain), 0}, {g(Global::AmpDecay), 0.05f}},
         {{g(Global::AmpDecay), 0.12f}}},
        {"a long decay to nothing is kept",
         false,
         {{g(Global::AmpSustain), 0.04f}, {g(Global::AmpDecay), 0.3f}},
         {{g(Global::AmpDecay), 0.3f}}},
        {"a decay to a sustain is kept",
         false,
         {{g(Global::AmpSustain), 0.05f}, {g(Global::AmpDecay), 0.05f}},
         {{g(Global::AmpDecay), 0.05f}}},
        {"no points opens the curve; a flat one swings",
         false,
         {{Param::Points(0), 0},
          {Param::Closed(0), 1},
          {y(0, CurveSlot::A, 0), 0.2f},
          {y(0, CurveSlot::A, 7), 0.2f}},
         {{Param::Closed(0), 0}, {y(0, CurveSlot::A, 0), 1}, {y(0, CurveSlot::A, 7), -1}}},
        {"a narrow closed curve is stretched, its End left alone",
         false,
         {{Param::Points(0), 2},
          {Param::Closed(0), 1},
          {y(0, CurveSlot::B, 0), 0.0f},
          {y(0, CurveSlot::B, 1), 0.5f},
          {y(0, CurveSlot::B, 2), 0.2f},
          {y(0, CurveSlot::B, 7), 0.9f}},
         {{y(0, CurveSlot::B, 0), -1},
          {y(0, CurveSlot::B, 1), 1},
          {y(0, CurveSlot::B, 2), -0.2f},
          {y(0, CurveSlot::B, 7), 0.9f}}},
        {"a flat open curve alternates from Start to End",
         false,
         {{Param::Points(0), 2},
          {Param::Closed(0), 0},
          {y(0, CurveSlot::A, 0), 0.1f},
          {y(0, CurveSlot::A, 1), 0.1f},
          {y(0, CurveSlot::A, 2), 0.1f},
          {y(0, CurveSlot::A, 7), 0.1005f}},
         {{y(0, CurveSlot::A, 0), 1},
          {y(0, CurveSlot::A, 1), -1},
          {y(0, CurveSlot::A, 2), 1},
          {y(0, CurveSlot::A, 7), -1}}},
        {"a wide enough curve is left alone",
         false,
         {{Param::Points(0), 1},
          {Param::Closed(0), 1},
          {y(0, CurveSlot::A, 0), -0.75f},
          {y(0, CurveSlot::A, 1), 0.75f}},
         {{y(0, CurveSlot::A, 0), -0.75f}, {y(0, CurveSlot::A, 1), 0.75f}}},
        {"a silent oscillator 2 keeps its flat curve",
         false,
         {{Param::Level(1), 0},
          {Param::Points(1), 0},
          {Param::Closed(1), 1},
          {y(1, CurveSlot::A, 0), 0.3f},
          {y(1, CurveSlot::A, 7), 0.3f}},
         {{Param::Closed(1), 1}, {y(1, CurveSlot::A, 0), 0.3f}, {y(1, CurveSlot::A, 7), 0.3f}}},
        {"an audible oscillator 2 is made to swing",
         false,
         {{Param::Level(1), 0.01f},
          {Param::Points(1), 0},
          {Param::Closed(1), 1},
          {y(1, CurveSlot::A, 0), 0.3f},
          {y(1, CurveSlot::A, 7), 0.3f}},
         {{Param::Closed(1), 0}, {y(1, CurveSlot::A, 0), 1}, {y(1, CurveSlot::A, 7), -1}}},
    };
    for (const SafeRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new set for each row, as safe changes the values in place.
        auto values = defaults();
        for (const Set& s : row.in) values[s.param.index()] = s.value;
        rnd::safe(values, row.fx);
        for (const Set& s : row.out) EXPECT_NEAR(values[s.param.index()], s.value, 1e-6f) << s.param.name();
        // Every row also ends with the limiter on and dynamics off.
        EXPECT_EQ(values[g(Global::Limiter).index()], 1.0f);
        EXPECT_EQ(values[g(Global::DynOn).index()], 0.0f);
    }
}

// ---- loudness -----------------------------------------------------------------------------------

// A square wave of full swing (two equal Step segments) in curve A, and in B
// the same or a constant curve.
std::vector<float> square_sound(float level1, float level2, bool b_constant) {
    std::vector<float> values = defaults();
    for (std::uint8_t osc = 0; osc < 2; ++osc) {
        values[Param::Level(osc).index()] = osc == 0 ? level1 : level2;
        // One point on a closed curve gives two segments, which equal weights make the same
        // length, so the square has mean 0 and an RMS of 1.
        values[Param::Points(osc).index()] = 1;
        values[Param::Closed(osc).index()] = 1;
        rnd::Curve square;
        square.weights.fill(1.0f);
        square.shapes.fill(SegmentShape::Step);
        // Heights 0 and 1 make the wave, 2 to 6 are unused with one point, and the end at 7
        // repeats the start.
        square.heights = {1, -1, 0, 0, 0, 0, 0, 1};
        rnd::Curve flat = square;
        // The constant is 0.25 and not 0, so the estimate has to take out the mean to call it
        // silent.
        flat.heights = {0.25f, 0.25f, 0, 0, 0, 0, 0, 0.25f};
        rnd::Sound::put_curve(values, osc, CurveSlot::A, square);
        rnd::Sound::put_curve(values, osc, CurveSlot::B, b_constant ? flat : square);
    }
    return values;
}

// The morphing row's 0.5 is the mean of its five RMS values, (1 + 0.75 + 0.5 + 0.25 + 0) / 5.
// Level scales the result, and two oscillators at 1 and 0.5 give sqrt(1 + 0.25), about 1.118.
TEST(SoundLoudness, EstimatesOfKnownCurves) {
    struct Row {
        const char* name;
        float level1, level2;
        bool b_constant;
        float loudness;
    };
    const Row rows[] = {
        {"both oscillators silent", 0.0f, 0.0f, false, 0.0f},
        {"a full square", 1.0f, 0.0f, false, 1.0f},
        {"a square at half level", 0.5f, 0.0f, false, 0.5f},
        // Morphing from the square to a constant: RMS 1, 0.75, 0.5, 0.25, 0.
        {"a square morphing into a constant", 1.0f, 0.0f, true, 0.5f},
        {"two oscillators add as a root sum of squares", 1.0f, 0.5f, false, std::sqrt(1.25f)},
        {"oscillator 2 alone", 0.0f, 0.8f, false, 0.8f},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(rnd::sound_rms(square_sound(row.level1, row.level2, row.b_constant)), row.loudness, 1e-5f)
            << row.name;
    }
    // A curve with every height equal is silent at every morph position.
    auto values = square_sound(1.0f, 0.0f, true);
    // Curve A becomes flat at -0.4 while B is flat at 0.25, so any mix of the two is flat as well
    // and leaves exactly 0 once the mean is taken out.
    for (std::uint8_t i = 0; i < 8; ++i)
        values[Param::Lane(0, CurveSlot::A, LaneField::PointY, i).index()] = -0.4f;
    EXPECT_EQ(rnd::sound_rms(values), 0.0f);
}

// ---- divisions ----------------------------------------------------------------------------------

TEST(SoundWriter, DivisionLabelsGiveTheirChoiceIndex) {
    // The order is the stored choice index, three entries per note length: plain, dotted and T. So
    // "1/8T" is 3 × 3 + 2 = 11.
    const char* labels[] = {"1/1", "1/1.", "1/1T", "1/2",  "1/2.",  "1/2T",  "1/4",  "1/4.",  "1/4T",
                            "1/8", "1/8.", "1/8T", "1/16", "1/16.", "1/16T", "1/32", "1/32.", "1/32T"};
    for (std::size_t i = 0; i < std::size(labels); ++i)
        EXPECT_EQ(rnd::division(labels[i]), static_cast<float>(i)) << labels[i];
    // An unknown label falls back to 6, the index of "1/4". The match is exact: a lower-case t or
    // a stray space already makes a label unknown.
    for (const char* other : {"", "1/8t", "1/4 ", " 1/8", "1/64", "quarter"})
        EXPECT_EQ(rnd::division(other), 6.0f) << other;
}

}  // namespace

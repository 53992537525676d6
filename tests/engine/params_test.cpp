/*
 * Pins down a table of 238 synth parameters in which one flat index, a structured Param value, a
 * display name and a Spec must all agree. The first tests check the mapping between flat indices
 * and structured values. The ROWS table then holds expected specs and defaults, which a single
 * loop compares field by field, and the remaining tests cover names, automation, choice labels,
 * default heights and note divisions. No test changes shared state, so they can run in any order.
 * Float expectations are compared exactly, so even a last-bit change in a default fails.
 */
#include "engine/params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace quorlander_engine;

TEST(ParamIndex, EveryFlatIndexRoundTrips) {
    for (std::uint32_t i = 0; i < PARAM_COUNT; ++i) {
        const auto p = Param::at(i);
        // The fatal form is needed because the next lines dereference the optional. With a
        // non-fatal check, a hole in the index range would lead to dereferencing an empty value.
        ASSERT_TRUE(p.has_value()) << i;
        EXPECT_EQ(p->index(), i);
        EXPECT_EQ(Param::index(*p), i);
        // Position in ALL must equal the flat index, so code that walks ALL sees parameters in
        // index order.
        EXPECT_EQ(params::ALL[i], *p);
    }
    // 238 is 64 globals plus two oscillator blocks of 87, which makes 237 the last valid index.
    EXPECT_FALSE(Param::at(238).has_value());
    // The largest 32-bit value must also be rejected, which rules out a range check that wraps
    // around when it does arithmetic on the index.
    EXPECT_FALSE(Param::at(0xFFFFFFFFu).has_value());
}

TEST(ParamIndex, StructuredNamesAtTheBlockEdges) {
    EXPECT_EQ(*Param::at(0), Param::Global(Global::AmpAttack));
    EXPECT_EQ(*Param::at(63), Param::Global(Global::Seed));
    // Oscillator blocks start at 64 + 87 * osc. Each holds 13 scalars followed by 37 lane values
    // for curve A and 37 for curve B, so oscillator 1 starts at 64 + 87 = 151.
    EXPECT_EQ(*Param::at(64), Param::Level(0));
    EXPECT_EQ(*Param::at(75), Param::Points(0));
    EXPECT_EQ(*Param::at(76), Param::Closed(0));
    EXPECT_EQ(*Param::at(151), Param::Level(1));
    EXPECT_EQ(*Param::at(162), Param::Points(1));
    EXPECT_EQ(*Param::at(77), Param::Lane(0, CurveSlot::A, LaneField::SegWeight, 0));
    EXPECT_EQ(*Param::at(83), Param::Lane(0, CurveSlot::A, LaneField::SegWeight, 6));
    EXPECT_EQ(*Param::at(84), Param::Lane(0, CurveSlot::A, LaneField::PointY, 0));
    EXPECT_EQ(*Param::at(91), Param::Lane(0, CurveSlot::A, LaneField::PointY, 7));
    // Within a curve, 7 segment weights come first, then 8 point heights, so the segment shapes
    // begin at 77 + 7 + 8 = 92.
    EXPECT_EQ(*Param::at(92), Param::Lane(0, CurveSlot::A, LaneField::SegShape, 0));
    EXPECT_EQ(*Param::at(113), Param::Lane(0, CurveSlot::A, LaneField::YWalk, 7));
    EXPECT_EQ(*Param::at(114), Param::Lane(0, CurveSlot::B, LaneField::SegWeight, 0));
    EXPECT_EQ(*Param::at(150), Param::Lane(0, CurveSlot::B, LaneField::YWalk, 7));
    EXPECT_EQ(*Param::at(237), Param::Lane(1, CurveSlot::B, LaneField::YWalk, 7));
}

// Local bases count from the start of an oscillator block. The steps are uneven because segment
// fields have 7 entries and point fields have 8: 13 + 7 = 20, then 20 + 8 = 28. A single stride
// per field would therefore give wrong bases. Curve B repeats the same steps from 13 + 37 = 50.
TEST(ParamIndex, CurveBFieldsStartAtUnevenSteps) {
    // Entries follow the order of LANE_FIELDS, and each vector needs at least as many entries as
    // that array, because the loop below indexes them by its size.
    const std::vector<std::uint32_t> a{13, 20, 28, 35, 42}, b{50, 57, 65, 72, 79};
    for (std::size_t f = 0; f < LANE_FIELDS.size(); ++f) {
        EXPECT_EQ(local_base(LANE_FIELDS[f], CurveSlot::A), a[f]);
        EXPECT_EQ(local_base(LANE_FIELDS[f], CurveSlot::B), b[f]);
    }
}

// One expected parameter, filled positionally, so the field order here must match the columns of
// ROWS. For a choice, min is 0 and max is the label count minus one, and the default is a label
// index: "LFO 1 Division" runs from 0 to 17 with 18 labels and starts at 6.
struct Row {
    std::uint32_t index;
    const char* name;
    const char* unit;
    float min, max, def;
    SpecKind kind;
    Taper taper;
    // Nonzero just for the skewed rows; linear and bipolar rows expect 0.
    float centre;
    std::uint8_t decimals;
    bool automatable;
    // Number of label texts, not the texts themselves. Float and toggle rows expect 0.
    std::size_t labels;
};

constexpr auto F = SpecKind::Float;
constexpr auto C = SpecKind::Choice;
constexpr auto T = SpecKind::Toggle;
constexpr auto LIN = Taper::Linear;
constexpr auto BIP = Taper::Bipolar;
constexpr auto SKEW = Taper::Skew;

// A sample from every block and lane field, both oscillators and both curves.
const Row ROWS[] = {
    {0, "Amp Attack", "s", 0.001f, 10, 0.01f, F, SKEW, 0.1f, 3, true, 0},
    {4, "Amp Shape", "", 0, 1, 0, C, LIN, 0, 0, true, 2},
    {12, "Mod Env Pitch", "st", -24, 24, 0, F, BIP, 0, 2, true, 0},
    {13, "LFO 1 Shape", "", 0, 5, 0, C, LIN, 0, 0, true, 6},
    {14, "LFO 1 Rate", "Hz", 0.01f, 40, 5, F, SKEW, 1, 2, true, 0},
    {15, "LFO 1 Sync", "", 0, 1, 0, T, LIN, 0, 0, true, 0},
    {16, "LFO 1 Division", "", 0, 17, 6, C, LIN, 0, 0, true, 18},
    {20, "LFO 1 Pitch", "ct", 0, 100, 0, F, LIN, 0, 1, true, 0},
    {22, "LFO 2 Shape", "", 0, 5, 1, C, LIN, 0, 0, true, 6},
    {26, "Width", "", 0, 7, 0, C, LIN, 0, 0, true, 8},
    {29, "Stack Detune", "ct", 0, 50, 12, F, LIN, 0, 1, true, 0},
    {33, "HP Cutoff", "Hz", 20, 18000, 20, F, SKEW, 1000, 0, true, 0},
    {35, "Dyn Threshold", "dB", -60, 0, -12, F, LIN, 0, 1, true, 0},
    {37, "Dyn Attack", "ms", 0.1f, 200, 10, F, SKEW, 5, 1, true, 0},
    {45, "Phaser Feedback", "", -0.9f, 0.9f, 0.3f, F, BIP, 0, 2, true, 0},
    {49, "Delay Time", "ms", 1, 4000, 375, F, SKEW, 100, 0, true, 0},
    {50, "Delay Sync", "", 0, 1, 1, T, LIN, 0, 0, true, 0},
    {51, "Delay Division", "", 0, 17, 10, C, LIN, 0, 0, true, 18},
    {52, "Delay Feedback", "", 0, 0.95f, 0.45f, F, LIN, 0, 2, true, 0},
    {54, "Delay Ping-Pong", "", 0, 1, 0, T, LIN, 0, 0, true, 0},
    {56, "Reverb On", "", 0, 1, 1, T, LIN, 0, 0, true, 0},
    {58, "Reverb Decay", "s", 0.1f, 20, 2.4f, F, SKEW, 2, 2, true, 0},
    {61, "Volume", "dB", -60, 6, -20, F, LIN, 0, 1, true, 0},
    {63, "Seed", "", 0, 16777215, 1, F, LIN, 0, 0, false, 0},
    {64, "Osc 1 Level", "", 0, 1, 1, F, LIN, 0, 2, true, 0},
    {65, "Osc 1 Walk Rate", "Hz", 0.01f, 10, 0.7f, F, SKEW, 0.5f, 2, true, 0},
    {69, "Osc 1 Morph LFO 2", "", -1, 1, 0.25f, F, BIP, 0, 2, true, 0},
    {71, "Osc 1 Octave", "", 0, 6, 3, C, LIN, 0, 0, true, 7},
    {72, "Osc 1 Semi", "", 0, 24, 12, C, LIN, 0, 0, true, 25},
    {73, "Osc 1 Fine", "ct", -50, 50, 0, F, BIP, 0, 1, true, 0},
    {75, "Osc 1 Points", "", 0, 6, 3, C, LIN, 0, 0, false, 7},
    {76, "Osc 1 Closed", "", 0, 1, 1, T, LIN, 0, 0, false, 0},
    {77, "Osc 1 A Seg 1 Weight", "", 0, 1, 1, F, LIN, 0, 2, false, 0},
    {80, "Osc 1 A Seg 4 Weight", "", 0, 1, 0.2f, F, LIN, 0, 2, false, 0},
    {84, "Osc 1 A Start Y", "", -1, 1, -1, F, BIP, 0, 2, false, 0},
    {86, "Osc 1 A Point 2 Y", "", -1, 1, 0.25f, F, BIP, 0, 2, false, 0},
    {89, "Osc 1 A Point 5 Y", "", -1, 1, 0.42857146f, F, BIP, 0, 2, false, 0},
    {91, "Osc 1 A End Y", "", -1, 1, -1, F, BIP, 0, 2, false, 0},
    {92, "Osc 1 A Seg 1 Shape", "", 0, 4, 2, C, LIN, 0, 0, false, 5},
    {95, "Osc 1 A Seg 4 Shape", "", 0, 4, 4, C, LIN, 0, 0, false, 5},
    {99, "Osc 1 A Seg 1 Walk", "", 0, 1, 0.15f, F, LIN, 0, 2, false, 0},
    {106, "Osc 1 A Start Y Walk", "", 0, 0.5f, 0.04f, F, LIN, 0, 3, false, 0},
    {112, "Osc 1 A Point 6 Y Walk", "", 0, 0.5f, 0.04f, F, LIN, 0, 3, false, 0},
    {116, "Osc 1 B Seg 3 Weight", "", 0, 1, 1, F, LIN, 0, 2, false, 0},
    {122, "Osc 1 B Point 1 Y", "", -1, 1, 0.3f, F, BIP, 0, 2, false, 0},
    {129, "Osc 1 B Seg 1 Shape", "", 0, 4, 4, C, LIN, 0, 0, false, 5},
    {151, "Osc 2 Level", "", 0, 1, 0.35f, F, LIN, 0, 2, true, 0},
    {154, "Osc 2 Morph Env", "", -1, 1, -0.6f, F, BIP, 0, 2, true, 0},
    {158, "Osc 2 Octave", "", 0, 6, 4, C, LIN, 0, 0, true, 7},
    {160, "Osc 2 Fine", "ct", -50, 50, 4, F, BIP, 0, 1, true, 0},
    {171, "Osc 2 A Start Y", "", -1, 1, 0.7f, F, BIP, 0, 2, false, 0},
    {173, "Osc 2 A Point 2 Y", "", -1, 1, -0.4285714f, F, BIP, 0, 2, false, 0},
    {179, "Osc 2 A Seg 1 Shape", "", 0, 4, 4, C, LIN, 0, 0, false, 5},
    {181, "Osc 2 A Seg 3 Shape", "", 0, 4, 1, C, LIN, 0, 0, false, 5},
    {186, "Osc 2 A Seg 1 Walk", "", 0, 1, 0.1f, F, LIN, 0, 2, false, 0},
    {201, "Osc 2 B Seg 1 Weight", "", 0, 1, 1, F, LIN, 0, 2, false, 0},
    {208, "Osc 2 B Start Y", "", -1, 1, -0.8f, F, BIP, 0, 2, false, 0},
    {215, "Osc 2 B End Y", "", -1, 1, -0.8f, F, BIP, 0, 2, false, 0},
    {216, "Osc 2 B Seg 1 Shape", "", 0, 4, 2, C, LIN, 0, 0, false, 5},
    {229, "Osc 2 B Seg 7 Walk", "", 0, 1, 0.1f, F, LIN, 0, 2, false, 0},
    {237, "Osc 2 B End Y Walk", "", 0, 0.5f, 0.03f, F, LIN, 0, 3, false, 0},
};

TEST(ParamTable, SampleRowsFromEveryBlockAndField) {
    for (const Row& r : ROWS) {
        // Adds the flat index to every failure message inside the loop, since the checks below
        // don't mention which row they belong to.
        SCOPED_TRACE(r.index);
        // Row indices must stay below 238, because the optional is dereferenced without a check.
        const Param p = *Param::at(r.index);
        const Spec s = p.spec();
        EXPECT_EQ(p.name(), r.name);
        EXPECT_EQ(s.unit, r.unit);
        EXPECT_EQ(s.min, r.min);
        EXPECT_EQ(s.max, r.max);
        EXPECT_EQ(p.default_value(), r.def);
        // The defaults array is read by flat index and must give the same value as the parameter's
        // own default.
        EXPECT_EQ(params::defaults()[r.index], r.def);
        EXPECT_EQ(s.kind, r.kind);
        EXPECT_EQ(s.taper, r.taper);
        EXPECT_EQ(s.centre, r.centre);
        EXPECT_EQ(s.decimals, r.decimals);
        EXPECT_EQ(s.automatable, r.automatable);
        EXPECT_EQ(s.labels.size(), r.labels);
    }
}

TEST(ParamTable, NamesAreUniqueAndFollowTheLanePatterns) {
    std::set<std::string> names;
    // A failed insert means the name is already taken, and the message prints the duplicate.
    for (const Param& p : params::ALL) EXPECT_TRUE(names.insert(p.name()).second) << p.name();
    EXPECT_EQ(names.size(), PARAM_COUNT);
    // Segments are numbered from 1, so index 6 reads "Seg 7". Points keep their index, because
    // index 0 is "Start" and index 7 is "End", leaving "Point 1" to "Point 6" between them.
    EXPECT_EQ(Param::Lane(1, CurveSlot::A, LaneField::SegShape, 6).name(), "Osc 2 A Seg 7 Shape");
    EXPECT_EQ(Param::Lane(0, CurveSlot::B, LaneField::YWalk, 3).name(), "Osc 1 B Point 3 Y Walk");
    EXPECT_EQ(Param::Lane(0, CurveSlot::B, LaneField::SegWalk, 0).name(), "Osc 1 B Seg 1 Walk");
    EXPECT_EQ(Param::WalkRate(1).name(), "Osc 2 Walk Rate");
}

TEST(ParamTable, OnlyGlobalsAndModulatedScalarsAreAutomatable) {
    std::size_t automatable = 0;
    // Each flag adds 0 or 1. The expected total is 85, leaving 153 fixed parameters: Seed, two
    // scalars per oscillator and 4 * 37 lane values.
    for (const Param& p : params::ALL) automatable += p.spec().automatable;
    // 63 globals (all but Seed) and 11 scalars per oscillator (all but Points and Closed).
    EXPECT_EQ(automatable, 63u + 2u * 11u);
}

TEST(ParamTable, LabelsAreTheChoiceTexts) {
    const Spec semi = Param::Semi(0).spec();
    // Fatal because the lines below index up to 24. The label at index i stands for i - 12
    // semitones, so the default of 12 means no shift.
    ASSERT_EQ(semi.labels.size(), 25u);
    EXPECT_EQ(semi.labels[0], "-12");
    EXPECT_EQ(semi.labels[11], "-1");
    EXPECT_EQ(semi.labels[12], "0");
    EXPECT_EQ(semi.labels[13], "+1");
    EXPECT_EQ(semi.labels[24], "+12");
    const std::vector<std::string_view> lfo{"Sine", "Tri", "Saw+", "Saw-", "Square", "S&H"};
    const Spec lfo_shape = global_spec(Global::Lfo2Shape);
    EXPECT_EQ(std::vector<std::string_view>(lfo_shape.labels.begin(), lfo_shape.labels.end()), lfo);
    const std::vector<std::string_view> seg{"Step", "Linear", "Sine", "Cosine", "Smooth"};
    const Spec shape = Param::Lane(1, CurveSlot::B, LaneField::SegShape, 3).spec();
    EXPECT_EQ(std::vector<std::string_view>(shape.labels.begin(), shape.labels.end()), seg);
    const Spec div = global_spec(Global::DelayDivision);
    EXPECT_EQ(div.labels[0], "1/1");
    EXPECT_EQ(div.labels[10], "1/8.");
    EXPECT_EQ(div.labels[17], "1/32T");
    EXPECT_EQ(global_spec(Global::Mode).labels[1], "Solo");
    // Octave labels are centred on index 3, so oscillator 2's default of 4 in ROWS starts it at
    // "+1".
    EXPECT_EQ(Param::Octave(1).spec().labels[4], "+1");
}

// The ramp rises from -1 to 1 in sevenths, so height k is -1 + 2k/7; k = 4 gives 1/7. The literals
// carry float rounding: 0.14285719 is slightly off the float nearest to 1/7, so an algebraically
// equal formula with a different order of operations can fail here.
TEST(ParamTable, DefaultHeightsAreTheRampSteps) {
    // h4..h6 of the rising ramp computed in 32-bit floats.
    EXPECT_EQ(Param::Lane(0, CurveSlot::A, LaneField::PointY, 4).default_value(), 0.14285719f);
    EXPECT_EQ(Param::Lane(0, CurveSlot::A, LaneField::PointY, 6).default_value(), 0.71428573f);
    EXPECT_EQ(Param::Lane(1, CurveSlot::B, LaneField::PointY, 3).default_value(), -0.14285713f);
}

TEST(Divisions, BeatsInChoiceOrder) {
    const auto beats = params::division_beats();
    const std::vector<float> want{4,     6,      8.0f / 3.0f, 2,      3,       4.0f / 3.0f,
                                  1,     1.5f,   2.0f / 3.0f, 0.5f,   0.75f,   1.0f / 3.0f,
                                  0.25f, 0.375f, 1.0f / 6.0f, 0.125f, 0.1875f, 1.0f / 12.0f};
    EXPECT_EQ(std::vector<float>(beats.begin(), beats.end()), want);
    EXPECT_EQ(beats[2], 2.6666667f);
    EXPECT_EQ(beats[17], 0.083333336f);
}

}  // namespace

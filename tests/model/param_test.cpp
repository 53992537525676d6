/*
 * Pins down how one parameter row turns host positions from 0 to 1 into plain values, and values
 * into text, and back again. The constexpr rows below are the shared examples: case tables pair
 * single rows with exact results, while sweeps run over SOUND_TABLE to check bounds and round
 * trips. The last test covers rows whose settings contradict each other, first through the row's
 * own fault text and then through the table check that adds index and name. Expected numbers
 * depend on the ranges and centres of the shared rows, so changing a row means working its cases
 * out again.
 */
#include "model/param.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using loomwright_model::check_table;
using loomwright_model::ParamKind;
using loomwright_model::ParamSpec;
using loomwright_model::table_sound;
using loomwright_model::Taper;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

float percent_of(float x) { return x * 100.0f; }
float from_percent(float x) { return x / 100.0f; }
// At gain 0 the logarithm gives minus infinity, and db_to_gain turns that back into 0, so the pair
// still inverts at the bottom of GAIN's range.
float gain_to_db(float x) { return 20.0f * std::log10(x); }
float db_to_gain(float x) { return std::pow(10.0f, x / 20.0f); }

constexpr std::string_view OFFSETS[] = {"-3", "-2", "-1", "0", "+1", "+2", "+3"};
constexpr std::string_view SHAPES[] = {"Sine", "Saw", "Square"};

// The centre 0.1 is the geometric mean of 0.001 and 10, so each half spans a factor of 100. A
// quarter of the way is then 0.001 * sqrt(100) = 0.01.
constexpr ParamSpec ATTACK =
    ParamSpec::continuous("Attack", 0.001f, 10.0f, 0.01f).skew(0.1f).unit("s").precision(3);
// The upper half spans a factor of 18, from 1000 to 18000, so position 0.75 gives 1000 * sqrt(18),
// about 4242.64.
constexpr ParamSpec CUTOFF =
    ParamSpec::continuous("Cutoff", 20.0f, 18000.0f, 1000.0f).skew(1000.0f).unit("Hz").precision(0);
// With a minimum of 0 there is no ratio from minimum to centre, so this row needs the other skew
// form. A curve a * (b^t - 1) through 0, 1 at the middle and 10 at the end has b = 81 and a = 1/8.
constexpr ParamSpec DRIVE = ParamSpec::continuous("Drive", 0.0f, 10.0f, 0.0f).skew(1.0f);
constexpr ParamSpec DETUNE = ParamSpec::continuous("Detune", -10.0f, 10.0f, 0.0f).bipolar_skew(1.0f);
constexpr ParamSpec DETUNE_FLAT = ParamSpec::continuous("Detune", -10.0f, 10.0f, 0.0f).bipolar_skew(6.0f);
constexpr ParamSpec PAN = ParamSpec::continuous("Pan", -1.0f, 1.0f, 0.0f).bipolar();
constexpr ParamSpec LEVEL = ParamSpec::continuous("Level", -60.0f, 6.0f, 0.0f).unit("dB").precision(1);
constexpr ParamSpec TIME = ParamSpec::continuous("Time", 0.0f, 2.0f, 0.5f).unit("s").precision(3);
constexpr ParamSpec MIX = ParamSpec::continuous("Mix", 0.0f, 1.0f, 0.5f);
constexpr ParamSpec WIDE = ParamSpec::continuous("Offset", -100.0f, 100.0f, 0.0f).precision(0);
constexpr ParamSpec AMOUNT = ParamSpec::continuous("Amount", 0.0f, 1.0f, 0.5f)
                                 .display(percent_of, from_percent)
                                 .unit("%")
                                 .precision(0);
constexpr ParamSpec GAIN =
    ParamSpec::continuous("Gain", 0.0f, 4.0f, 1.0f).display(gain_to_db, db_to_gain).unit("dB").precision(1);
constexpr ParamSpec SYNC = ParamSpec::toggle("Sync", 0.0f);
constexpr ParamSpec MODE = ParamSpec::toggle("Mode", "Mono", "Poly", 1.0f);
constexpr ParamSpec OCTAVE = ParamSpec::stepped("Octave", OFFSETS, 3.0f);
// Three labels cover values 0 to 2 while the range goes on to 5, so values 3 to 5 have to be shown
// as numbers.
constexpr ParamSpec SHAPE = ParamSpec::stepped("Shape", SHAPES, 0.0f).range(0.0f, 5.0f);
constexpr ParamSpec VOICES = ParamSpec::stepped("Voices", -3.0f, 8.0f, 1.0f).unit("voices");

constexpr ParamSpec SOUND_TABLE[] = {ATTACK, CUTOFF, DRIVE, DETUNE, DETUNE_FLAT, PAN,    LEVEL, TIME,  MIX,
                                     WIDE,   AMOUNT, GAIN,  SYNC,   MODE,        OCTAVE, SHAPE, VOICES};
// Both assertions run while compiling, which also keeps the row builders and table_sound usable in
// constant expressions.
static_assert(table_sound(SOUND_TABLE), "every example row is sound");
static_assert(!table_sound(std::array{ParamSpec::continuous("Bad", 1.0f, 0.0f, 0.0f)}));

TEST(ParamSpecRows, KindsCarryTheirRangesAndLabels) {
    EXPECT_EQ(OCTAVE.kind(), ParamKind::Stepped);
    // A row built from labels takes its range from them: seven labels give 0 to 6, and the plain
    // value is the label's index.
    EXPECT_EQ(OCTAVE.min(), 0.0f);
    EXPECT_EQ(OCTAVE.max(), 6.0f);
    EXPECT_EQ(OCTAVE.labels().size(), 7u);
    EXPECT_EQ(SYNC.kind(), ParamKind::Toggle);
    ASSERT_EQ(SYNC.labels().size(), 2u);
    EXPECT_EQ(SYNC.labels()[0], "Off");
    EXPECT_EQ(SYNC.labels()[1], "On");
    EXPECT_EQ(MODE.labels()[1], "Poly");
    EXPECT_TRUE(MIX.labels().empty());
    EXPECT_EQ(MIX.id(), loomwright_model::NO_ID);
    // MIX is constant, so id(7) has to return a changed copy; the line above still sees no id on
    // the row itself. The automatable(false) call below works the same way.
    EXPECT_EQ(MIX.id(7).id(), 7u);
    EXPECT_EQ(CUTOFF.taper(), Taper::Skew);
    EXPECT_EQ(CUTOFF.centre(), 1000.0f);
    EXPECT_TRUE(MIX.automatable());
    EXPECT_FALSE(MIX.automatable(false).automatable());
}

TEST(ParamSpecClamp, LimitsRoundsAndKeepsNan) {
    EXPECT_EQ(MIX.clamp(1.5f), 1.0f);
    EXPECT_EQ(MIX.clamp(-1.0f), 0.0f);
    EXPECT_EQ(MIX.clamp(0.25f), 0.25f);
    EXPECT_EQ(MIX.clamp(Inf), 1.0f);
    EXPECT_EQ(MIX.clamp(-Inf), 0.0f);
    // NaN must come out as NaN rather than as a bound, on rounding rows too, so that callers can
    // still tell it from a real value.
    EXPECT_TRUE(std::isnan(MIX.clamp(NaN)));
    EXPECT_TRUE(std::isnan(OCTAVE.clamp(NaN)));
    // Halves go away from zero.
    EXPECT_EQ(OCTAVE.clamp(2.5f), 3.0f);
    // This is the float just below 2.5, so only an exact half may round up.
    EXPECT_EQ(OCTAVE.clamp(2.4999998f), 2.0f);
    EXPECT_EQ(VOICES.clamp(-2.5f), -3.0f);
    EXPECT_EQ(SYNC.clamp(0.5f), 1.0f);
    EXPECT_EQ(SYNC.clamp(0.49f), 0.0f);
    // A value inside the range is kept bit for bit, -0 included.
    EXPECT_TRUE(std::signbit(PAN.clamp(-0.0f)));
}

// One point on a row's curve: position is the host's 0 to 1 value and plain is the value in the
// row's own units. A tolerance of 0 demands the exact float.
struct TaperCase {
    const char* what;
    ParamSpec row;
    float position;
    float plain;
    float tolerance;
};

TEST(ParamSpecTaper, PositionsMapToPlainValuesAndBack) {
    const TaperCase cases[] = {
        {"skew halves: min", ATTACK, 0.0f, 0.001f, 0.0f},
        {"skew halves: centre", ATTACK, 0.5f, 0.1f, 1e-6f},
        {"skew halves: max", ATTACK, 1.0f, 10.0f, 1e-5f},
        {"skew halves: quarter", ATTACK, 0.25f, 0.01f, 1e-6f},
        {"skew halves: cutoff 3/4", CUTOFF, 0.75f, 4242.6406f, 0.01f},
        {"skew exponential: 0", DRIVE, 0.0f, 0.0f, 0.0f},
        {"skew exponential: centre", DRIVE, 0.5f, 1.0f, 1e-5f},
        {"skew exponential: max", DRIVE, 1.0f, 10.0f, 1e-5f},
        {"bipolar skew: middle", DETUNE, 0.5f, 0.0f, 0.0f},
        {"bipolar skew: +centre", DETUNE, 0.75f, 1.0f, 1e-5f},
        {"bipolar skew: -centre", DETUNE, 0.25f, -1.0f, 1e-5f},
        {"bipolar skew: max", DETUNE, 1.0f, 10.0f, 0.0f},
        {"bipolar skew: min", DETUNE, 0.0f, -10.0f, 0.0f},
        {"bipolar skew, centre too far: linear", DETUNE_FLAT, 0.75f, 5.0f, 0.0f},
        {"bipolar maps linearly", PAN, 0.75f, 0.5f, 0.0f},
        {"linear", LEVEL, 0.5f, -27.0f, 0.0f},
        {"stepped rounds", OCTAVE, 0.58f, 3.0f, 0.0f},
        {"toggle rounds", SYNC, 0.6f, 1.0f, 0.0f},
    };
    for (const TaperCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.row.denormalize(c.position), c.plain, c.tolerance);
        // Only continuous rows can be turned back. OCTAVE at 0.58 gives 3.48, rounded to 3, and 3
        // normalises to 0.5 instead of 0.58.
        if (c.row.kind() == ParamKind::Continuous) {
            EXPECT_NEAR(c.row.normalize(c.plain), c.position, 1e-5f);
        }
    }
    // Normalising a whole-number row rounds first: 2.6 is position 3 of 0..6.
    EXPECT_EQ(OCTAVE.normalize(2.6f), 0.5f);
}

TEST(ParamSpecTaper, OutsidePositionsGiveTheBounds) {
    for (const ParamSpec& row : SOUND_TABLE) {
        SCOPED_TRACE(std::string(row.name()));
        // The bounds are compared exactly, so a position past either end must give the stored
        // bound itself and not a curve value close to it.
        EXPECT_EQ(row.denormalize(-0.3f), row.min());
        EXPECT_EQ(row.denormalize(1.7f), row.max());
        EXPECT_EQ(row.normalize(row.min() - 1.0f), 0.0f);
        EXPECT_EQ(row.normalize(row.max() + 1.0f), 1.0f);
        // NaN is treated differently in the two directions: as a value it gives position 0, but as
        // a position it stays NaN.
        EXPECT_EQ(row.normalize(NaN), 0.0f);
        EXPECT_TRUE(std::isnan(row.denormalize(NaN)));
    }
}

TEST(ParamSpecTaper, EveryPositionRoundTripsOnContinuousRows) {
    for (const ParamSpec& row : SOUND_TABLE) {
        if (row.kind() != ParamKind::Continuous) continue;
        SCOPED_TRACE(std::string(row.name()));
        for (int i = 0; i <= 1000; ++i) {
            const float t = static_cast<float>(i) / 1000.0f;
            const float p = row.denormalize(t);
            // Rounding inside a curve must not carry a value past its bounds, not even by one
            // float step, so these checks have no tolerance.
            ASSERT_GE(p, row.min());
            ASSERT_LE(p, row.max());
            ASSERT_NEAR(row.normalize(p), t, 2e-5f) << "position " << t;
        }
    }
}

// With minimum equal to maximum the span is 0, and dividing by it would give NaN for 3 and
// infinity for 10. Both must give position 0.
TEST(ParamSpecTaper, EmptyRangeNormalisesToZero) {
    const ParamSpec fixed = ParamSpec::continuous("Fixed", 3.0f, 3.0f, 3.0f);
    EXPECT_EQ(fixed.normalize(3.0f), 0.0f);
    EXPECT_EQ(fixed.normalize(10.0f), 0.0f);
    EXPECT_EQ(fixed.denormalize(0.7f), 3.0f);
}

struct FormatCase {
    ParamSpec row;
    float value;
    const char* text;
};

TEST(ParamSpecFormat, LabelsNumbersUnitsAndTies) {
    // Some cases need working out. AMOUNT's 0.505 becomes 50.5 after the display function, a tie,
    // so it shows the even 50. GAIN's 0.999995 is about -0.00004 dB, which would print as -0.0 if
    // the sign were kept. OCTAVE's -2 is clamped to 0 first and so shows the label at index 0,
    // which is "-3".
    const FormatCase cases[] = {
        {LEVEL, -12.0f, "-12.0 dB"},
        {TIME, 0.01f, "0.010 s"},
        {MIX, 0.5f, "0.50"},
        {CUTOFF, 18000.0f, "18000 Hz"},
        // Ties go to even, from the float's exact binary value.
        {MIX, 0.125f, "0.12"},
        {MIX, 0.375f, "0.38"},
        {WIDE, 2.5f, "2"},
        {WIDE, 3.5f, "4"},
        // What rounds to zero shows no sign, with a display pair or without.
        {WIDE, -0.5f, "0"},
        {WIDE, -0.0f, "0"},
        {MIX, -0.004f, "0.00"},
        {GAIN, 0.999995f, "0.0 dB"},
        {MIX, -0.006f, "-0.01"},
        {MIX.precision(1), 0.15f, "0.2"},  // 0.15f is 0.1500000059...
        {MIX.precision(1), 0.45f, "0.4"},  // 0.45f is 0.4499999880...
        // Without a display pair the value is printed as given, unclamped.
        {MIX, -5.0f, "-5.00"},
        // With one, the clamped value is shown.
        {AMOUNT, -5.0f, "0 %"},
        {AMOUNT, 0.505f, "50 %"},
        {GAIN, 1.0f, "0.0 dB"},
        {SYNC, 0.0f, "Off"},
        {SYNC, 1.0f, "On"},
        {SYNC, 0.4f, "Off"},
        {SYNC, 7.0f, "On"},
        {SYNC, NaN, "Off"},
        {MODE, 0.0f, "Mono"},
        {OCTAVE, 4.0f, "+1"},
        {OCTAVE, -2.0f, "-3"},
        // Beyond the labels, the number itself.
        {SHAPE, 4.0f, "4"},
        {SHAPE, 2.0f, "Square"},
        {VOICES, 3.0f, "3 voices"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(c.row.format(c.value), c.text) << c.row.name() << " " << c.value;
}

// An empty value means that the text must be refused, which differs from reading it as 0.
struct ParseCase {
    ParamSpec row;
    const char* text;
    std::optional<float> value;
};

TEST(ParamSpecParse, LabelsNumbersAndRefusals) {
    const std::optional<float> none;
    // Labels are tried before numbers. On OCTAVE "+1" is the label at index 4, but "2" matches no
    // label and is taken as the plain value 2, whose label is "-1". Units are not converted: "1.5
    // kHz" on CUTOFF reads as 1.5 and is clamped up to 20. Trailing text is ignored, yet "1.2.3"
    // is refused, and so is a number too large for a float, although a merely large one is
    // clamped.
    const ParseCase cases[] = {
        // Labels, ASCII case folded, trimmed of Unicode white space.
        {SYNC, " on ", 1.0f},
        {SYNC, "OFF", 0.0f},
        {SYNC, "\xC2\xA0On\xE3\x80\x80", 1.0f},       // no-break space, ideographic space
        {SYNC, "\xE2\x80\x83off\xE2\x80\xA8", 0.0f},  // em space, line separator
        {MODE, "poly", 1.0f},
        {SYNC, "1", 1.0f},
        {SYNC, "7", 1.0f},
        {SYNC, "0.5", 1.0f},
        {SYNC, "0.4999", 0.0f},
        {OCTAVE, "+1", 4.0f},
        {OCTAVE, "2", 2.0f},
        {OCTAVE, "-3", 0.0f},
        {OCTAVE, "2.5", 3.0f},
        {VOICES, "-2.5", -3.0f},
        {SHAPE, "saw", 1.0f},
        {SHAPE, "sawtooth", none},
        // Numbers, with whatever follows them ignored.
        {CUTOFF, "1.5 kHz", 20.0f},
        {CUTOFF, "440Hz", 440.0f},
        {CUTOFF, "99999", 18000.0f},
        {LEVEL, "\xE2\x80\x83-12.5 dB\xE2\x80\xAF", -12.5f},
        {LEVEL, "+3", 3.0f},
        {MIX, "5.", 1.0f},
        {MIX, ".5", 0.5f},
        {WIDE, "0x10", 0.0f},
        {WIDE, "12abc", 12.0f},
        {WIDE, "-0.000000000000000000000000000000000000000000000001", -0.0f},
        {AMOUNT, "50%", 0.5f},
        {AMOUNT, "150 %", 1.0f},
        {GAIN, "-6 dB", db_to_gain(-6.0f)},
        // Infinities only through a display pair, and only where finite after it.
        {GAIN, "-inf", 0.0f},
        {GAIN, "-Infinity dB", 0.0f},
        {GAIN, "inf", none},
        {GAIN, "nan", none},
        {GAIN, "- inf", none},
        {MIX, "-inf", none},
        {MIX, "inf", none},
        // Texts that mean nothing.
        {MIX, "abc", none},
        {MIX, "", none},
        {MIX, "   ", none},
        {MIX, "-", none},
        {MIX, ".", none},
        {MIX, "1.2.3", none},
        {MIX, "nan", none},
        {MIX, "NaN", none},
        {MIX, "++5", none},
        {MIX, "- 5", none},
        {MIX, "400000000000000000000000000000000000000", none},
        {SYNC, "maybe", none},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.row.name()) + " \"" + c.text + "\"");
        const std::optional<float> got = c.row.parse(c.text);
        // A mismatch has to end the test here, because the lines below read both optionals.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_FLOAT_EQ(*got, *c.value);
            // The float comparison treats -0 and 0 as equal, so the sign is checked on its own;
            // the tiny negative number on WIDE must read as -0.
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.value));
        }
    }
}

TEST(ParamSpecParse, FormattedTextReadsBack) {
    for (const ParamSpec& row : SOUND_TABLE) {
        SCOPED_TRACE(std::string(row.name()));
        for (int i = 0; i <= 20; ++i) {
            const float v = row.denormalize(static_cast<float>(i) / 20.0f);
            // Position 0 of GAIN is gain 0, whose decibel value is minus infinity, so its text
            // must be readable as well. Rows with labels get their index back only because labels
            // win over numbers: "+1" gives 4.
            const std::optional<float> back = row.parse(row.format(v));
            ASSERT_TRUE(back.has_value()) << row.format(v);
            const float step = std::pow(10.0f, -static_cast<float>(row.precision()));
            // Without a display pair the loss is at most one unit of the last printed digit, for
            // example 0.01 at two decimals. With a pair, precision counts digits of the displayed
            // unit, so it says nothing direct about the plain value, and a twentieth of the range
            // is allowed instead.
            const float slack = row.display() ? 0.05f * (row.max() - row.min()) : step;
            EXPECT_NEAR(*back, v, slack) << row.format(v);
        }
    }
}

struct FaultCase {
    const char* what;
    ParamSpec row;
};

float identity(float x) { return x; }

TEST(ParamSpecCheck, UnsoundRowsAreNamed) {
    // The skew cases follow from the curve that starts at 0. For a maximum m and centre c its base
    // depends on m / c - 1, which is 1 at half the maximum, where the curve degenerates, and 0 at
    // the maximum. As that curve starts at 0, it cannot reach a negative minimum, however small.
    const FaultCase unsound[] = {
        {"min above max", ParamSpec::continuous("X", 1.0f, 0.0f, 0.5f)},
        {"NaN bound", ParamSpec::continuous("X", NaN, 1.0f, 0.5f)},
        {"infinite bound", ParamSpec::continuous("X", 0.0f, Inf, 0.5f)},
        {"NaN default", ParamSpec::continuous("X", 0.0f, 1.0f, NaN)},
        {"skew centre half the max", ParamSpec::continuous("X", 0.0f, 10.0f, 1.0f).skew(5.0f)},
        {"skew centre 0", ParamSpec::continuous("X", 0.0f, 10.0f, 1.0f).skew(0.0f)},
        {"skew centre at the max", ParamSpec::continuous("X", 0.0f, 10.0f, 1.0f).skew(10.0f)},
        {"skew centre above the max", ParamSpec::continuous("X", 0.0f, 10.0f, 1.0f).skew(20.0f)},
        {"skew curve misses a negative min", ParamSpec::continuous("X", -10.0f, 10.0f, 0.0f).skew(1.0f)},
        {"skew curve misses a slightly negative min",
         ParamSpec::continuous("X", -0.1f, 10.0f, 0.0f).skew(1.0f)},
        {"skew curve above half the max misses a negative min",
         ParamSpec::continuous("X", -1.0f, 10.0f, 0.0f).skew(6.0f)},
        {"skew centre NaN", ParamSpec::continuous("X", 1.0f, 10.0f, 2.0f).skew(NaN)},
        {"bipolar skew centre NaN", ParamSpec::continuous("X", -1.0f, 1.0f, 0.0f).bipolar_skew(NaN)},
        {"half a display pair", ParamSpec::continuous("X", 0.0f, 1.0f, 0.0f).display(identity, nullptr)},
        {"toggle with another range", ParamSpec::toggle("X", 0.0f).range(0.0f, 2.0f)},
    };
    for (const FaultCase& c : unsound) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.row.fault().empty());
        // The sound MIX comes first, so the message has to say index 1; an index stuck at 0 would
        // be noticed.
        const ParamSpec table[] = {MIX, c.row};
        const auto checked = check_table(table);
        ASSERT_FALSE(checked.has_value());
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(checked.error().rfind("param 1 (\"X\") ", 0), 0u) << checked.error();
    }
    const ParamSpec table[] = {MIX, ParamSpec::continuous("Bad", 1.0f, 0.0f, 0.5f)};
    EXPECT_EQ(check_table(table).error(), "param 1 (\"Bad\") has a minimum above its maximum");
    EXPECT_TRUE(check_table(SOUND_TABLE).has_value());
    // A skew centre below half the maximum, or between it and the maximum, is fine.
    EXPECT_TRUE(ParamSpec::continuous("X", 0.0f, 10.0f, 1.0f).skew(7.0f).fault().empty());
    EXPECT_TRUE(ParamSpec::continuous("X", 0.0f, 10.0f, 1.0f).skew(4.0f).fault().empty());
}

}  // namespace

/*
 * Reads every built-in preset's text back through the parser and holds the result to tables
 * written out here. `parsed` turns one row into a preset, `sound` finds a preset by name and lays
 * its values out in parameter order, and `Sound` then answers by parameter name, as a number or as
 * display text. The tests move from the list's order and identity, through the exact text layout
 * and a rewrite round trip, to the settings that each comment promises. ROWS and the summary table
 * are matched to the preset list by position, so a preset that is added or moved needs the same
 * change in both.
 */
#include "instrument/factory/factory_presets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/params.hpp"
#include "instrument/params.hpp"
#include "model/decimal.hpp"
#include "model/preset.hpp"

namespace {

using loomwright_model::FactoryPreset;
using loomwright_model::Preset;
using quorlander::FACTORY_PRESETS;
using quorlander::PARAMS;

// What the list should say about one preset; the views point at string literals, so a row owns
// nothing.
struct Row {
    std::string_view category, name, comment;
};

// Compared index by index with the preset list, so the order matters as much as the wording. Init
// sits at index 8, after the eight Bass rows, and another test reads it by that number.
const Row ROWS[] = {
    {"Bass", "Cellar Door",
     "A soft square with a sub sine, opened a little by velocity through the mod envelope. Two lanes, barely "
     "detuned."},
    {"Bass", "Gristle",
     "A narrow pulse widening and narrowing on LFO 1, synced to eighths, through drive. Hold a note and let it "
     "chew."},
    {"Bass", "Iron Lung",
     "A falling saw that dulls to a triangle as the envelope closes, driven hard. The high-pass keeps the bottom "
     "tight."},
    {"Bass", "Knuckle",
     "A three-step staircase that smooths into a ramp as the note dies: a knocking attack, a round tail."},
    {"Bass", "Low Hum",
     "A triangle whose points wander slowly and widely, with a little drift: a bass that never quite repeats. "
     "Poly, for held lines."},
    {"Bass", "Pocket Sub",
     "A sine with a quiet triangle an octave up to carry it on small speakers. Dry, short release."},
    {"Bass", "Rubber Floor",
     "A rounded square that plucks bright and closes fast, a sine an octave down beneath it. Solo, legato."},
    {"Bass", "Tar Ribbon",
     "Three detuned lanes of rounded saw spread along the morph, through a little drive. Thick and slow to "
     "speak."},
    {"Init", "Init", "The init patch, generated from the engine's table."},
    {"Keys", "Brass Tack",
     "The mod envelope opens a dull curve to a bright one over the first fifth of a second, as a brass section "
     "speaks. Three lanes."},
    {"Keys", "Felt Mallet",
     "Bright at the strike, a sine by the time it rings out, with a faint tine two octaves up. Exponential "
     "envelopes."},
    {"Keys", "Night Piano",
     "A triangle rounding to a sine as it decays, velocity-sensitive, long release into a small room."},
    {"Keys", "Sprocket",
     "A stepped curve plucked bright and smoothed in a tenth of a second: a hard little pluck with an "
     "eighth-note echo."},
    {"Keys", "Toy Organ",
     "Squares an octave apart, keyed on and off like stops, with a quick shallow warble."},
    {"Lead", "Copper Wire",
     "A saw that bends at the strike and settles rounder. Solo, legato slides; vibrato arrives after half a "
     "second, and the wheel adds more."},
    {"Lead", "Glass Whistle",
     "Close to a sine, with a faint partial two octaves up. Vibrato fades in late. For slow, singing lines."},
    {"Lead", "Moth Wing",
     "Triangle to sine with fast, shallow walks: a flutter in the timbre rather than the pitch. Through the "
     "phaser."},
    {"Lead", "Sprung",
     "A pitch blip of an octave at each strike, and a morph that snaps from spiky to round. Poly, for stabs and "
     "hooks."},
    {"Lead", "Squarehead",
     "A square whose duty swings on each lane's LFO 1, driven through the dynamics' saturation. Solo."},
    {"Lead", "Twin Engine",
     "Two saws seven cents apart, each a pair of lanes, brightening as the mod envelope rises. A big unison "
     "lead, solo and legato."},
    {"Pad", "Amber Glass",
     "Stepped and smooth segments in one curve: the steps give it glint, the weight walks shimmer it. Four "
     "lanes, gently detuned."},
    {"Pad", "Frost Choir",
     "Six points shaped into a pair of humps, the second moving between curves like a vowel. Five lanes spread "
     "across the morph make a section of it."},
    {"Pad", "Long Exposure",
     "Four seconds in, eight out, into a long hall. The morph follows LFO 2 locked to the bar, one sweep every "
     "two."},
    {"Pad", "Paper Lantern",
     "Triangle to soft square, its points wandering slowly on their walks so no two chords glow alike. A slow "
     "phaser turns behind it."},
    {"Pad", "Slow Tide",
     "A sine swelling into a rounded saw and back on LFO 2, four lanes spread along the morph so each sits at a "
     "different brightness. Hold chords; the tide turns every fourteen seconds."},
    {"Pad", "Undertow",
     "Dark and slow: an octave down, rounded curves, eight lanes tightly detuned with drift pulling each its own "
     "way."},
    {"Pad", "Velvet Rope",
     "Two oscillators a fifth apart, each lane's LFO 1 running free so the morph breathes out of step across "
     "the stack. Ping-pong delay keeps it moving."},
    {"Pad", "Weathervane",
     "The mod envelope opens the morph over three seconds, dull triangle to bright stepped saw, across six "
     "detuned lanes panned wide. Let each chord bloom before changing."},
    {"Texture", "Clockwork",
     "LFO 2's sample-and-hold, synced to sixteenths, throws the morph between two stepped curves: a rhythm in "
     "the timbre. Delay on the dotted eighth."},
    {"Texture", "Ghost Engine",
     "Six points walking very slowly, a morph on a ninety-second cycle, drift beneath: a drone to leave "
     "running."},
    {"Texture", "Mercury",
     "Smooth curves whose weights walk hard and fast: the shape pours from side to side. Six lanes spread across "
     "the morph."},
    {"Texture", "Signal Lost",
     "A stepped square falling on a slow saw LFO, drift pulling the lanes apart by a quarter-tone. Into a long, "
     "dark hall."},
    {"Texture", "Static Garden",
     "Six stepped points walking fast and far: the timbre crackles and reseeds itself. Four lanes, each its own "
     "walk."},
    {"Texture", "Tin Rain",
     "Each lane's LFO 1 is sample-and-hold at its own pace, flicking its morph about. With a high partial two "
     "octaves up and the phaser."},
};
// A preset count that differs from this table stops the build, before any test pairs the two by
// index.
static_assert(std::size(ROWS) == quorlander::FACTORY_PRESET_COUNT);

// Linear search by exact name. An unknown name records a failure without ending the test and
// returns 0, a valid index, so the caller carries on with the value of parameter 0; later
// mismatches in the same test may then only be echoes of the misspelt name.
std::size_t index_of(std::string_view name) {
    for (std::size_t i = 0; i < PARAMS.size(); ++i)
        if (PARAMS[i].name() == name) return i;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

// One preset's values by parameter, as its text says.
struct Sound {
    std::string name;
    // Holds one entry for each parameter, so an index from index_of fits both this and PARAMS.
    std::vector<float> values;  // in table order

    // Searches the table on each call and returns the plain number, which suits continuous
    // settings and arithmetic such as the interval between oscillators.
    float operator[](std::string_view param) const { return values[index_of(param)]; }
    // The display text of a stepped or toggle value ("Solo", "On", "+7").
    std::string label(std::string_view param) const {
        // One index picks both the formatter and the value, so a label is produced by the
        // parameter's own rules and not by a second list kept here.
        const std::size_t i = index_of(param);
        return PARAMS[i].format(values[i]);
    }
};

// Parses one row and reports a bad text under the preset's name. It always returns a preset, so
// callers need no check of their own.
Preset parsed(const FactoryPreset& row) {
    auto p = Preset::parse(row.text);
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // successful parse.
    EXPECT_TRUE(p.has_value()) << row.name << ": " << p.error();
    // After a failed parse the caller gets an empty preset and the test runs on, instead of
    // reading a value that is not there.
    return p.value_or(Preset{});
}

// Finds the row by name and parses it afresh on each call, so a test that reads several settings
// of one preset does better to keep the result.
Sound sound(std::string_view name) {
    for (const FactoryPreset& row : FACTORY_PRESETS)
        if (row.name == name) return {std::string(name), parsed(row).values_for(PARAMS)};
    ADD_FAILURE() << "no factory preset " << name;
    // The zeros fill the whole table, so lookups by parameter stay in range after the failure has
    // been recorded.
    return {std::string(name), std::vector<float>(PARAMS.size(), 0.0f)};
}

TEST(FactoryPresets, RowsInBrowsingOrderWithTheirNamesAndComments) {
    // This must be fatal: the loops below index both lists up to the size of ROWS.
    ASSERT_EQ(FACTORY_PRESETS.size(), std::size(ROWS));
    for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        SCOPED_TRACE(ROWS[i].name);
        EXPECT_EQ(FACTORY_PRESETS[i].category, ROWS[i].category);
        EXPECT_EQ(FACTORY_PRESETS[i].name, ROWS[i].name);
        const Preset p = parsed(FACTORY_PRESETS[i]);
        EXPECT_EQ(p.name, ROWS[i].name);
        EXPECT_EQ(p.category, std::string(ROWS[i].category));
        EXPECT_EQ(p.author, std::string("Orvane Labs"));
        EXPECT_EQ(p.comment, std::string(ROWS[i].comment));
        // Product and version are optional in a preset, and the factory texts leave both out; the
        // header rebuilt in the next test has no line for them either.
        EXPECT_FALSE(p.product.has_value());
        EXPECT_FALSE(p.version.has_value());
    }
    // Categories alphabetically, names alphabetically within each.
    for (std::size_t i = 1; i < std::size(ROWS); ++i) {
        const auto& a = FACTORY_PRESETS[i - 1];
        const auto& b = FACTORY_PRESETS[i];
        // The comparison is strict, so a name repeated within a category fails as well as one out
        // of order. Sprung comes before Squarehead because p sorts before q.
        EXPECT_TRUE(a.category < b.category || (a.category == b.category && a.name < b.name)) << b.name;
    }
    // The list is built once: every read sees the same storage, also as the span the shell hands on.
    const std::span<const FactoryPreset> list = FACTORY_PRESETS;
    // Addresses are compared here, not contents: equal pointers show that the span looks at the
    // stored rows and not at a copy.
    EXPECT_EQ(list.data(), FACTORY_PRESETS.begin());
    EXPECT_EQ(list.size(), std::size(ROWS));
    EXPECT_EQ(FACTORY_PRESETS.begin(), quorlander::factory_presets().data());
    // The same holds for the characters of a text, tried on row 3: both routes to the row must
    // reach one buffer.
    EXPECT_EQ(FACTORY_PRESETS[3].text.data(), quorlander::factory_presets()[3].text.data());
}

// Rebuilds each text from its parsed values and compares the whole string, so a stray space, a
// missing line or a changed order fails even where the parser would accept it.
TEST(FactoryPresets, EveryTextIsWholeLineForLine) {
    for (const FactoryPreset& row : FACTORY_PRESETS) {
        SCOPED_TRACE(row.name);
        std::string expected = "# loomwright preset\nformat = 1\nname = " + std::string(row.name) +
                               "\ncategory = " + std::string(row.category) + "\nauthor = Orvane Labs\n";
        const Preset p = parsed(row);
        // The wording comes from the parsed preset itself, so only its place in the layout is
        // tested here; the words are held to ROWS in the test above. A preset without a comment
        // would be expected to have an empty one.
        expected += "comment = " + p.comment.value_or("") + "\n";
        // Fatal, because the loop indexes PARAMS by position and the check after it reads entry
        // 63.
        ASSERT_EQ(p.values.size(), PARAMS.size());
        for (std::size_t i = 0; i < p.values.size(); ++i) {
            const auto [id, v] = p.values[i];
            // The id must equal the position, which together with the size check means that each
            // parameter appears once, in table order, with no gaps.
            EXPECT_EQ(id, i);
            const auto& row_spec = PARAMS[i];
            // Both ends of the range are allowed.
            EXPECT_TRUE(v >= row_spec.min() && v <= row_spec.max()) << row_spec.name() << " = " << v;
            // Stepped and toggle settings are stored as floats too, so a fraction could slip in;
            // rounding must leave them unchanged.
            if (row_spec.is_whole()) {
                EXPECT_EQ(v, std::round(v)) << row_spec.name();
            }
            // The number must be spelt exactly as `shortest` spells it. Init's Amp Shape reads `p4
            // = 0`, so a text with `0.0` there would not match.
            expected += "p" + std::to_string(i) + " = " + loomwright_model::decimal::shortest(v) + "  # " +
                        std::string(row_spec.name()) + "\n";
        }
        // The header, the shortest decimal of each value, the bare name as comment, LF after every line.
        EXPECT_EQ(row.text, expected);
        // Seed is found by number here, so a parameter inserted ahead of it in the table means
        // changing this index as well.
        EXPECT_EQ(p.values[63].value, 1.0f) << "Seed";
    }
}

TEST(FactoryPresets, ReadTheSameAsTheProgramsOwnWriterWouldWriteThem) {
    // Stepped and toggle lines carry the bare name; the program's writer adds
    // the label. Comments are not read, so both forms load the same values.
    const std::string_view init = FACTORY_PRESETS[8].text;
    // The leading newline ties the match to the start of a line, and the trailing one shows that
    // nothing follows the bare name.
    EXPECT_NE(init.find("\np4 = 0  # Amp Shape\n"), std::string_view::npos);
    EXPECT_NE(init.find("\np26 = 0  # Width\n"), std::string_view::npos);
    for (const FactoryPreset& row : FACTORY_PRESETS) {
        const Preset p = parsed(row);
        const std::string rewritten = p.to_text(PARAMS);
        // Shows that the rewritten text really has the labelled form; without this the round trip
        // could compare two identical texts and prove little.
        EXPECT_NE(rewritten.find("  # Amp Shape: "), std::string::npos) << row.name;
        const auto again = Preset::parse(rewritten);
        // Fatal, since the next line reads through `again`.
        ASSERT_TRUE(again.has_value()) << row.name;
        // The floats are compared exactly, so the writer must print enough digits for each value
        // to come back unchanged.
        EXPECT_EQ(again->values_for(PARAMS), p.values_for(PARAMS)) << row.name;
    }
}

// Checks Init against the parameter table and the engine's defaults, then looks for duplicates.
// Each pair is compared once, because j starts above i; with 34 presets that makes 561
// comparisons, each of which parses both texts again.
TEST(FactoryPresets, InitHoldsTheTableDefaultsAndNoOtherPresetDoes) {
    const Sound init = sound("Init");
    for (std::size_t i = 0; i < PARAMS.size(); ++i) {
        EXPECT_EQ(init.values[i], PARAMS[i].default_value()) << i;
        EXPECT_EQ(init.values[i], quorlander_engine::params::defaults()[i]) << i;  // the engine's own
    }
    for (const FactoryPreset& row : FACTORY_PRESETS) {
        // Init would only be compared with itself here.
        if (row.name == "Init") continue;
        EXPECT_NE(parsed(row).values_for(PARAMS), init.values) << row.name;
    }
    // Whole texts differ pairwise, so no two presets share a sound either.
    for (std::size_t i = 0; i < FACTORY_PRESETS.size(); ++i)
        for (std::size_t j = i + 1; j < FACTORY_PRESETS.size(); ++j)
            EXPECT_NE(parsed(FACTORY_PRESETS[i]).values_for(PARAMS),
                      parsed(FACTORY_PRESETS[j]).values_for(PARAMS))
                << FACTORY_PRESETS[i].name << " and " << FACTORY_PRESETS[j].name;
}

TEST(FactoryPresets, SummaryOfEveryPreset) {
    // The text fields hold display labels, so width "8" or semitone "+7" must match what the
    // formatter prints; level2 and volume are compared as numbers.
    struct Summary {
        const char *width, *mode, *legato, *points1, *points2, *octave2, *semi2;
        float level2;
        const char* on;  // which of D(yn), P(haser), E(cho delay), R(everb), L(imiter) are on
        float volume;
    };
    // The rows carry no names and follow the preset list. The second row is Gristle: width 1, solo
    // with legato, three points on oscillator 1 and one on oscillator 2, dynamics as its only
    // effect, volume -9.5.
    const Summary table[] = {
        {"2", "Solo", "Off", "3", "3", "-1", "0", 0.35f, "", -7.5f},
        {"1", "Solo", "On", "3", "1", "+1", "0", 0, "D", -9.5f},
        {"1", "Solo", "Off", "3", "1", "+1", "0", 0, "D", -7.5f},
        {"1", "Solo", "Off", "3", "1", "+1", "0", 0, "", 0},
        {"1", "Poly", "Off", "3", "1", "+1", "0", 0, "R", -3.5f},
        {"1", "Solo", "On", "3", "3", "+1", "0", 0.2f, "", -5.5f},
        {"1", "Solo", "On", "3", "3", "-1", "0", 0.5f, "", -5.5f},
        {"3", "Solo", "On", "3", "1", "+1", "0", 0, "D", -3.5f},
        {"1", "Poly", "Off", "3", "1", "+1", "0", 0.35f, "R", -20},
        {"3", "Poly", "Off", "3", "1", "+1", "0", 0, "R", -3.5f},
        {"1", "Poly", "Off", "3", "3", "+2", "0", 0.12f, "R", -5},
        {"1", "Poly", "Off", "3", "3", "+1", "0", 0.15f, "R", -3},
        {"2", "Poly", "Off", "3", "1", "+1", "0", 0, "ER", -2},
        {"1", "Poly", "Off", "3", "3", "+1", "0", 0.45f, "R", -16},
        {"2", "Solo", "On", "3", "1", "+1", "0", 0, "ER", -7.5f},
        {"1", "Solo", "On", "3", "3", "+2", "0", 0.08f, "ER", -12.5f},
        {"1", "Solo", "On", "3", "1", "+1", "0", 0, "PR", -1},
        {"1", "Poly", "Off", "3", "1", "+1", "0", 0, "ER", -0.5f},
        {"2", "Solo", "Off", "3", "1", "+1", "0", 0, "DR", -11.5f},
        {"2", "Solo", "On", "3", "3", "0", "0", 0.8f, "ER", -11},
        {"4", "Poly", "Off", "3", "1", "+1", "0", 0, "R", -13},
        {"5", "Poly", "Off", "6", "1", "+1", "0", 0, "R", -12},
        {"4", "Poly", "Off", "3", "3", "-1", "0", 0.2f, "R", -16.5f},
        {"3", "Poly", "Off", "3", "1", "+1", "0", 0, "PR", -8},
        {"4", "Poly", "Off", "3", "3", "+1", "0", 0.18f, "R", -15.5f},
        {"8", "Poly", "Off", "3", "3", "0", "0", 0.25f, "R", -17.5f},
        {"3", "Poly", "Off", "3", "3", "0", "+7", 0.45f, "ER", -14},
        {"6", "Poly", "Off", "3", "1", "+1", "0", 0, "R", -14.5f},
        {"1", "Poly", "Off", "3", "1", "+1", "0", 0, "ER", -7.5f},
        {"6", "Poly", "Off", "6", "3", "0", "+7", 0.3f, "R", -7.5f},
        {"6", "Poly", "Off", "3", "1", "+1", "0", 0, "R", -12},
        {"5", "Poly", "Off", "3", "1", "+1", "0", 0, "R", -14},
        {"4", "Poly", "Off", "6", "1", "+1", "0", 0, "R", -8.5f},
        {"4", "Poly", "Off", "3", "3", "+2", "0", 0.2f, "PR", -9.5f},
    };
    // Fatal, because the rows below are paired by index.
    ASSERT_EQ(std::size(table), FACTORY_PRESETS.size());
    // Maps each letter of `on` to its parameter. A letter that is absent demands "Off", so an
    // effect switched on by mistake is caught too. No row has an L, which means the limiter must
    // be off in every preset.
    const std::pair<char, const char*> switches[] = {
        {'D', "Dyn On"}, {'P', "Phaser On"}, {'E', "Delay On"}, {'R', "Reverb On"}, {'L', "Limiter"}};
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const Summary& t = table[i];
        const Sound s = sound(FACTORY_PRESETS[i].name);
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.label("Width"), t.width);
        EXPECT_EQ(s.label("Mode"), t.mode);
        EXPECT_EQ(s.label("Legato"), t.legato);
        EXPECT_EQ(s.label("Osc 1 Points"), t.points1);
        EXPECT_EQ(s.label("Osc 2 Points"), t.points2);
        EXPECT_EQ(s.label("Osc 2 Octave"), t.octave2);
        EXPECT_EQ(s.label("Osc 2 Semi"), t.semi2);
        // Exact equality works because the literal and the decimal in the text both become the
        // nearest float.
        EXPECT_EQ(s["Osc 2 Level"], t.level2);
        for (const auto& [letter, param] : switches)
            EXPECT_EQ(s.label(param),
                      std::string_view(t.on).find(letter) != std::string_view::npos ? "On" : "Off")
                << param;
        EXPECT_EQ(s["Volume"], t.volume);
    }
}

// Octaves and semitones of oscillator 2 above oscillator 1.
float interval(const Sound& s) {
    // Pocket Sub has octave +1 against 0 and equal semitones, so (1 - 0) * 12 + 0 = 12. Fine
    // tuning is left out, so Twin Engine gives 0 here and its cents are checked separately.
    return (s["Osc 2 Octave"] - s["Osc 1 Octave"]) * 12 + (s["Osc 2 Semi"] - s["Osc 1 Semi"]);
}

// Ties the words of the comments to settings, so a preset cannot be retuned away from its
// description unnoticed. Figures named outright are matched exactly, and looser words by a bound
// or by comparison with another preset.
TEST(FactoryPresets, CommentsKeepTheirWord) {
    // Settings a comment states outright.
    struct Exact {
        const char* preset;
        const char* param;
        const char* label;  // for stepped and toggle rows, else empty
        float value;
    };
    // Each row fills either the label or the value. A 0 beside a label is only a filler and is
    // never compared, while a 0 beside an empty label is a real expectation, as for Sprocket's
    // sustain.
    const Exact exact[] = {
        {"Gristle", "LFO 1 Sync", "On", 0},
        {"Gristle", "LFO 1 Division", "1/8", 0},  // synced to eighths
        {"Knuckle", "Osc 1 A Seg 1 Shape", "Step", 0},
        {"Knuckle", "Osc 1 A Seg 4 Shape", "Step", 0},
        {"Pocket Sub", "Osc 1 Octave", "0", 0},
        {"Brass Tack", "Mod Env Attack", "", 0.2f},  // the first fifth of a second
        {"Felt Mallet", "Amp Shape", "Exp", 0},
        {"Felt Mallet", "Mod Env Shape", "Exp", 0},
        {"Sprocket", "Mod Env Decay", "", 0.1f},  // smoothed in a tenth of a second
        {"Sprocket", "Mod Env Sustain", "", 0},
        {"Sprocket", "Delay Sync", "On", 0},
        {"Sprocket", "Delay Division", "1/8", 0},  // an eighth-note echo
        {"Copper Wire", "LFO 1 Delay", "", 0.5f},  // vibrato after half a second
        {"Sprung", "Mod Env Pitch", "", 12},       // a blip of an octave
        {"Long Exposure", "Amp Attack", "", 4},    // four seconds in
        {"Long Exposure", "Amp Release", "", 8},   // eight out
        {"Long Exposure", "Amp Sustain", "", 1},
        {"Long Exposure", "Amp Shape", "Lin", 0},
        {"Long Exposure", "LFO 2 Sync", "On", 0},
        {"Long Exposure", "LFO 2 Division", "1/1", 0},  // locked to the bar
        {"Undertow", "Osc 1 Octave", "-1", 0},          // an octave down
        {"Velvet Rope", "LFO 1 Free", "On", 0},
        {"Velvet Rope", "Delay Ping-Pong", "On", 0},
        {"Weathervane", "Mod Env Attack", "", 3},  // over three seconds
        {"Clockwork", "LFO 2 Shape", "S&H", 0},
        {"Clockwork", "LFO 2 Sync", "On", 0},
        {"Clockwork", "LFO 2 Division", "1/16", 0},
        {"Clockwork", "Delay Sync", "On", 0},
        {"Clockwork", "Delay Division", "1/8.", 0},  // the dotted eighth
        {"Ghost Engine", "LFO 2 Sync", "Off", 0},
        {"Signal Lost", "Drift", "", 50},  // a quarter-tone
        {"Signal Lost", "LFO 1 Shape", "Saw-", 0},
        {"Tin Rain", "LFO 1 Shape", "S&H", 0},
    };
    for (const Exact& e : exact) {
        const Sound s = sound(e.preset);
        // A non-empty label selects the comparison by display text; otherwise the stored number
        // must match exactly.
        if (*e.label)
            EXPECT_EQ(s.label(e.param), e.label) << e.preset << ": " << e.param;
        else
            EXPECT_EQ(s[e.param], e.value) << e.preset << ": " << e.param;
    }

    // Intervals between the oscillators, in semitones.
    const std::pair<const char*, float> intervals[] = {
        {"Cellar Door", -12}, {"Pocket Sub", 12},    {"Rubber Floor", -12}, {"Felt Mallet", 24},
        {"Toy Organ", 12},    {"Glass Whistle", 24}, {"Twin Engine", 0},    {"Velvet Rope", 7},
        {"Ghost Engine", 7},  {"Tin Rain", 24},
    };
    for (const auto& [name, semitones] : intervals) EXPECT_EQ(interval(sound(name)), semitones) << name;

    const Sound twin = sound("Twin Engine");  // seven cents apart
    // The difference is compared exactly, so the two fine tunings must be exactly 7 apart.
    EXPECT_EQ(twin["Osc 2 Fine"] - twin["Osc 1 Fine"], 7);

    // Slow Tide's triangle turns every 14 s (half its period); Ghost Engine's cycle is 90 s.
    EXPECT_NEAR(0.5f / sound("Slow Tide")["LFO 2 Rate"], 14, 0.01);
    // The period is one over the rate. The stored decimal can only come near 1/90, hence the
    // tolerance: a rate of 0.011111 gives 90.0009, which passes.
    EXPECT_NEAR(1 / sound("Ghost Engine")["LFO 2 Rate"], 90, 0.01);
    // The fourteen seconds are worked out from the rate, so this LFO must not be synced to the
    // tempo. Ghost Engine's sync is checked in the exact table above.
    EXPECT_EQ(sound("Slow Tide").label("LFO 2 Sync"), "Off");

    // Morph modulation each comment names.
    const std::pair<const char*, const char*> morphs[] = {
        {"Cellar Door", "Osc 1 Morph Env"},    {"Gristle", "Osc 1 Morph LFO 1"},
        {"Iron Lung", "Osc 1 Morph Env"},      {"Knuckle", "Osc 1 Morph Env"},
        {"Brass Tack", "Osc 1 Morph Env"},     {"Twin Engine", "Osc 2 Morph Env"},
        {"Squarehead", "Osc 1 Morph LFO 1"},   {"Long Exposure", "Osc 1 Morph LFO 2"},
        {"Slow Tide", "Osc 1 Morph LFO 2"},    {"Velvet Rope", "Osc 1 Morph LFO 1"},
        {"Weathervane", "Osc 1 Morph Env"},    {"Clockwork", "Osc 1 Morph LFO 2"},
        {"Ghost Engine", "Osc 1 Morph LFO 2"}, {"Signal Lost", "Osc 1 Morph LFO 1"},
        {"Tin Rain", "Osc 1 Morph LFO 1"},
    };
    // Only a depth other than zero is required, so a negative amount passes as well; how far the
    // morph moves is not tested here.
    for (const auto& [name, param] : morphs) EXPECT_NE(sound(name)[param], 0.0f) << name << ": " << param;

    // Lanes spread along the morph.
    for (const char* name : {"Tar Ribbon", "Frost Choir", "Slow Tide", "Mercury"})
        EXPECT_GT(sound(name)["Osc 1 Morph Spread"], 0.0f) << name;

    // Drift where the comment promises it, none where the flutter must stay out of the pitch.
    for (const char* name : {"Low Hum", "Undertow", "Ghost Engine", "Signal Lost", "Static Garden"})
        EXPECT_GT(sound(name)["Drift"], 0.0f) << name;
    const Sound moth = sound("Moth Wing");
    EXPECT_EQ(moth["Drift"], 0.0f);
    EXPECT_EQ(moth["LFO 1 Pitch"], 0.0f);
    EXPECT_GE(moth["Osc 1 Walk Rate"], 4.0f);         // fast walks
    EXPECT_LE(moth["Osc 1 A Point 1 Y Walk"], 0.1f);  // shallow ones

    // "Dry": no effect at all.
    const Sound sub = sound("Pocket Sub");
    // The limiter is not in this list, but Pocket Sub's empty entry in the summary table already
    // requires it to be off.
    for (const char* fx : {"Dyn On", "Phaser On", "Delay On", "Reverb On"})
        EXPECT_EQ(sub.label(fx), "Off") << fx;
    EXPECT_LE(sub["Amp Release"], 0.1f);  // short release

    // The remaining words give no figure, so these checks set one-sided limits and leave room for
    // retuning within them.
    EXPECT_GT(sound("Iron Lung")["HP Cutoff"], 20.0f);  // the high-pass keeps the bottom tight
    // The two drives are compared with each other, so changing either preset can break this line.
    EXPECT_GT(sound("Iron Lung")["Dyn Drive"], sound("Tar Ribbon")["Dyn Drive"]);  // hard versus a little
    EXPECT_GT(sound("Copper Wire")["Wheel Vibrato"], 0.0f);
    EXPECT_NE(sound("Copper Wire")["Mod Env Pitch"], 0.0f);  // bends at the strike
    EXPECT_GE(sound("Weathervane")["Stack Pan"], 0.8f);      // panned wide
    EXPECT_GE(sound("Night Piano")["Amp Release"], 1.5f);    // long release
    EXPECT_LE(sound("Night Piano")["Reverb Size"], 0.3f);    // a small room
    EXPECT_GE(sound("Signal Lost")["Reverb Decay"], 8.0f);   // a long hall
    EXPECT_GE(sound("Long Exposure")["Reverb Decay"], 8.0f);
}

}  // namespace

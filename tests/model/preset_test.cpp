/*
 * Fixes the preset text format from both sides: what parsing accepts or refuses, and what writing
 * produces. Parsing keeps the value lines as they stand, in order and with duplicates; matching
 * them to a parameter table, with defaults and clamping, happens later in values_for. The writer
 * is checked against one exact layout and then by sending random presets through to_text and
 * parse. The remaining tests cover capturing current values and deciding whether a preset's
 * product and version suit the running application. Most tests share TABLE, whose ids have gaps so
 * that an id cannot pass for a row index.
 */
#include "model/preset.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/numeric.hpp"

namespace {

using loomwright_model::AppVersion;
using loomwright_model::ParamSpec;
using loomwright_model::Preset;
using loomwright_model::PresetValue;
namespace preset = loomwright_model::preset;

constexpr std::string_view WAVES[] = {"Sine", "Saw", "Square"};

const ParamSpec TABLE[] = {
    ParamSpec::continuous("Volume", 0.0f, 1.0f, 0.7f).id(0),
    ParamSpec::continuous("Velocity", 0.0f, 1.0f, 0.5f).id(5),
    ParamSpec::stepped("Wave", WAVES, 0.0f).id(7),
    ParamSpec::toggle("Sync", 0.0f).id(9),
    ParamSpec::continuous("Cutoff", 20.0f, 18000.0f, 1000.0f).skew(1000.0f).id(12),
};

// The error is streamed only when the check fails, so it is not read from a successful result.
// After a failure the caller gets an empty preset and the test can carry on.
Preset parsed(std::string_view text) {
    auto p = Preset::parse(text);
    EXPECT_TRUE(p.has_value()) << p.error();
    return p.value_or(Preset{});
}

// An unexpected success gives an empty string, so the caller's comparison with the expected
// message fails as well instead of reading an error that is not there.
std::string parse_error(std::string_view text) {
    const auto p = Preset::parse(text);
    EXPECT_FALSE(p.has_value()) << text;
    return p ? std::string() : p.error();
}

TEST(PresetParse, EveryErrorTextByteForByte) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Blank and comment lines count towards the line number, and a value line is quoted after
    // trimming and without its comment. Two numbers guard against 32-bit wrap-around: 4294967297
    // would become format 1, and p4294967296 would become p0. A missing name is found only after
    // the last line, so that message has no line number.
    const Case cases[] = {
        {"name = x\n\nhello world\n", "line 3: expected `key = value`, found \"hello world\""},
        {"name = x\n  p5 0.5  # Velocity\n", "line 2: expected `key = value`, found \"p5 0.5\""},
        {"# loomwright preset\nformat = 2\nname = x\n",
         "line 2: preset format \"2\" is not supported (this build reads format 1)"},
        {"format = 1.0\n", "line 1: preset format \"1.0\" is not supported (this build reads format 1)"},
        {"format =\n", "line 1: preset format \"\" is not supported (this build reads format 1)"},
        {"format = 4294967297\n",
         "line 1: preset format \"4294967297\" is not supported (this build reads format 1)"},
        {"name = x\np7 = fast\n", "line 2: \"fast\" is not a number"},
        {"p7 = 0x10\n", "line 1: \"0x10\" is not a number"},
        {"p7 = 0x1p3\n", "line 1: \"0x1p3\" is not a number"},
        {"p7 = 1.5abc\n", "line 1: \"1.5abc\" is not a number"},
        {"p7 = 1.5 dB\n", "line 1: \"1.5 dB\" is not a number"},
        {"p7 = nan(1)\n", "line 1: \"nan(1)\" is not a number"},
        {"p7 = 1e\n", "line 1: \"1e\" is not a number"},
        {"p7 = 1.2.3\n", "line 1: \"1.2.3\" is not a number"},
        {"p7 = .\n", "line 1: \".\" is not a number"},
        {"p7 = ++1\n", "line 1: \"++1\" is not a number"},
        {"p7 =   # nothing\n", "line 1: \"\" is not a number"},
        {"Name = Pad\n",
         "line 1: unknown key \"Name\" (expected `format`, `product`, `version`, `name`, `category`, "
         "`author`, `comment` or `p<id>`)"},
        {"\r\n\r\np-7 = 1\r\n",
         "line 3: unknown key \"p-7\" (expected `format`, `product`, `version`, `name`, `category`, "
         "`author`, `comment` or `p<id>`)"},
        {"p = 1\n",
         "line 1: unknown key \"p\" (expected `format`, `product`, `version`, `name`, `category`, "
         "`author`, `comment` or `p<id>`)"},
        {"px = 1\n",
         "line 1: unknown key \"px\" (expected `format`, `product`, `version`, `name`, `category`, "
         "`author`, `comment` or `p<id>`)"},
        {"p4294967296 = 1\n",
         "line 1: unknown key \"p4294967296\" (expected `format`, `product`, `version`, `name`, "
         "`category`, `author`, `comment` or `p<id>`)"},
        {" = 1\n",
         "line 1: unknown key \"\" (expected `format`, `product`, `version`, `name`, `category`, "
         "`author`, `comment` or `p<id>`)"},
        {"# loomwright preset\nformat = 1\np0 = 1\n", "no `name = ...` line"},
        {"", "no `name = ...` line"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(PresetParse, TheFirstFailingLineEndsTheParse) {
    EXPECT_EQ(parse_error("p1 = x\nformat = 3\n"), "line 1: \"x\" is not a number");
}

TEST(PresetParse, KeysValuesAndComments) {
    // Text fields keep a # and what follows, while value lines drop it as a comment. A repeated
    // text key replaces the earlier one, so name ends as "Bright # lead". Only the first = splits
    // the line, which leaves "one = two" whole.
    const Preset p = parsed(
        "# loomwright preset\r\n"
        "format = +1\r\n"
        "name = First\n"
        "  name   =  Bright # lead  \n"
        "product=Quorlander\n"
        "version = 0.1.7\n"
        "category = Lead\n"
        "author = A # B\n"
        "comment = one = two\n"
        "p5 = 0.5  # Velocity\n"
        "p+7 = 2\n"
        "p5 = 0.25\n"
        "p12=1e3\n"
        "p0 = -INF\n"
        "p9 = Infinity\n"
        "p1 = nan\n"
        "p2 = -0\n"
        "p3 = .5E-1");  // the last line has no LF
    EXPECT_EQ(p.name, "Bright # lead");
    EXPECT_EQ(p.product, "Quorlander");
    EXPECT_EQ(p.version, "0.1.7");
    EXPECT_EQ(p.category, "Lead");
    EXPECT_EQ(p.author, "A # B");
    EXPECT_EQ(p.comment, "one = two");
    // Id 5 is listed twice and the order is that of the text, since parsing neither merges nor
    // sorts.
    const std::vector<std::uint32_t> ids = {5, 7, 5, 12, 0, 9, 1, 2, 3};
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(p.values.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(p.values[i].id, ids[i]);
    EXPECT_EQ(p.values[0].value, 0.5f);
    EXPECT_EQ(p.values[1].value, 2.0f);
    EXPECT_EQ(p.values[2].value, 0.25f);
    EXPECT_EQ(p.values[3].value, 1000.0f);
    EXPECT_EQ(p.values[4].value, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.values[5].value, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(p.values[6].value));
    // -0 equals 0 in a comparison, so only the sign bit shows that it was kept.
    EXPECT_TRUE(std::signbit(p.values[7].value));
    EXPECT_EQ(p.values[8].value, 0.05f);
}

// Lines end in LF, CR LF or a CR alone, in any mix: each text reads the
// same preset, its values and text fields whole, and names a failing line
// by the same number.
TEST(PresetParse, EveryLineEndReadsTheSame) {
    // The first line is a comment. If a lone CR did not end a line, that comment would swallow the
    // whole text in the CR cases and no name would be found.
    const std::vector<std::string> lines = {"# loomwright preset",
                                            "format = 1",
                                            "name = Soft # pad",
                                            "comment = warm",
                                            "p5 = 0.5  # Velocity",
                                            "",
                                            "p7 = 2",
                                            "p12 = 500"};
    // The case that turns from LF to CR, and the mixed one, fail a parser that settles on one line
    // end from the first line it meets.
    const struct Case {
        const char* name;
        std::vector<std::string> ends;  // one a line; the last line's may be empty
    } cases[] = {
        {"LF", {"\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n"}},
        {"CR LF", {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n"}},
        {"CR", {"\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r"}},
        {"CR, the last line open", {"\r", "\r", "\r", "\r", "\r", "\r", "\r", ""}},
        {"LF, then CR after the head", {"\n", "\n", "\n", "\r", "\r", "\r", "\r", "\r"}},
        {"mixed", {"\n", "\r\n", "\r", "\r\n", "\r\n", "\r", "\n", "\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text, failing;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += lines[i] + c.ends[i];
            // Index 6 is the p7 line, the seventh when counted from 1. The empty line before it
            // has to be counted under every line end, and a CR LF pair must count once.
            failing += (i == 6 ? std::string("p7 = fast") : lines[i]) + c.ends[i];
        }
        const Preset p = parsed(text);
        EXPECT_EQ(p.name, "Soft # pad");
        EXPECT_EQ(p.comment, "warm");
        ASSERT_EQ(p.values.size(), 3u);
        EXPECT_EQ(p.values[0].id, 5u);
        EXPECT_EQ(p.values[0].value, 0.5f);
        EXPECT_EQ(p.values[1].id, 7u);
        EXPECT_EQ(p.values[1].value, 2.0f);
        EXPECT_EQ(p.values[2].id, 12u);
        EXPECT_EQ(p.values[2].value, 500.0f);
        EXPECT_EQ(parse_error(failing), "line 7: \"fast\" is not a number");
    }
}

TEST(PresetParse, NumbersBeyondTheFloatRangeRoundToTheNearest) {
    // 1e39 is above the largest float and becomes infinity, -1e-50 shrinks to -0, and 1e-45 rounds
    // to the smallest positive float, about 1.4e-45. The very long exponent exceeds a signed
    // 64-bit integer, so it has to be handled without overflowing.
    const Preset p = parsed(
        "name = x\np1 = 1e39\np1 = -1e-50\np1 = 1e-45\np1 = 3.4028235e38\n"
        "p1 = 1e99999999999999999999\np1 = 0.0000000000000000000000000000000000000000000000001\n");
    ASSERT_EQ(p.values.size(), 6u);
    EXPECT_EQ(p.values[0].value, std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.values[1].value, 0.0f);
    EXPECT_TRUE(std::signbit(p.values[1].value));
    EXPECT_EQ(p.values[2].value, std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(p.values[3].value, std::numeric_limits<float>::max());
    EXPECT_EQ(p.values[4].value, std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.values[5].value, 0.0f);
}

TEST(PresetParse, UnicodeSpaceIsTrimmed) {
    // No-break, ideographic and em spaces and a paragraph separator surround the keys and values.
    // All are several bytes long in UTF-8, so trimming single ASCII characters would leave them in
    // place.
    const Preset p = parsed(
        "\xC2\xA0name\xE3\x80\x80=\xE2\x80\x83Pad\xE2\x80\xA9\np5\xC2\xA0=\xC2\xA0"
        "0.5\xC2\xA0\n");
    EXPECT_EQ(p.name, "Pad");
    ASSERT_EQ(p.values.size(), 1u);
    EXPECT_EQ(p.values[0].value, 0.5f);
}

TEST(PresetParse, ALeadingByteOrderMarkIsSkipped) {
    // A preset file saved by an editor that marks UTF-8 files.
    const Preset p = parsed("\xEF\xBB\xBFname = Pad\np5 = 0.5\n");
    EXPECT_EQ(p.name, "Pad");
    ASSERT_EQ(p.values.size(), 1u);
    // Here the mark stands before a comment line, which must still be recognised as one.
    EXPECT_EQ(parsed("\xEF\xBB\xBF# loomwright preset\nformat = 1\nname = Pad\n").name, "Pad");
    // Only at the very start: anywhere else the mark is text like any other.
    EXPECT_EQ(parsed("name = \xEF\xBB\xBFPad\n").name, "\xEF\xBB\xBFPad");
    EXPECT_EQ(parse_error("name = Pad\n\xEF\xBB\xBFp5 = 1\n"),
              "line 2: unknown key \"\xEF\xBB\xBFp5\" (expected `format`, `product`, `version`, "
              "`name`, `category`, `author`, `comment` or `p<id>`)");
}

TEST(PresetValues, MatchTheTable) {
    EXPECT_TRUE(parsed("name = Pad").values.empty());
    // A preset without values gives each row its default, in table order.
    EXPECT_EQ(parsed("name = Pad").values_for(TABLE), (std::vector<float>{0.7f, 0.5f, 0.0f, 0.0f, 1000.0f}));

    // Row by row: 99 is clamped to 1, the first of the two p5 lines wins with 0.25, 1.5 rounds to
    // step 2, NaN falls back to the default 0, and minus infinity is clamped to 20. Id 99 has no
    // row and is left out.
    const Preset p =
        parsed("name = x\np5 = 0.25\np5 = 0.75\np0 = 99\np7 = 1.5\np9 = nan\np12 = -inf\np99 = 3\n");
    EXPECT_EQ(p.values_for(TABLE), (std::vector<float>{1.0f, 0.25f, 2.0f, 0.0f, 20.0f}));
    // A NaN counts as missing, even when a later line holds a number.
    EXPECT_EQ(parsed("name = x\np9 = nan\np9 = 1\n").values_for(TABLE)[3], 0.0f);
    EXPECT_EQ(parsed("name = x\np7 = 2.6\n").values_for(TABLE)[2], 2.0f);  // clamped to the last label
}

TEST(PresetText, WritesTheDocumentedLayout) {
    Preset p;
    p.name = "Glass\r\n  Pad ";
    p.product = "  \t ";
    p.version = "0.1.7";
    p.comment = "Soft attack,\r\n\r\n   slow release.\r\n";
    p.author = "";
    // Values are written in this order, not the table's, and a repeated id keeps both lines. Id 40
    // has no row, so its line gets no comment. Large and tiny floats are written without an
    // exponent, using just enough digits to read back the same float: 1e20f is really
    // 100000002004087734272 but is written as 1 and twenty zeros.
    p.values = {{0, 0.35f}, {7, 2.0f}, {9, 1.0f}, {12, 16777215.0f}, {40, -24.0f}, {5, 1e20f}, {5, 1e-45f}};
    // The product is blank and the author empty, so neither gets a line.
    EXPECT_EQ(p.to_text(TABLE),
              "# loomwright preset\n"
              "format = 1\n"
              "version = 0.1.7\n"
              "name = Glass Pad\n"
              "comment = Soft attack, slow release.\n"
              "p0 = 0.35  # Volume\n"
              "p7 = 2  # Wave: Square\n"
              "p9 = 1  # Sync: On\n"
              "p12 = 16777215  # Cutoff\n"
              "p40 = -24\n"
              "p5 = 100000000000000000000  # Velocity\n"
              "p5 = 0.000000000000000000000000000000000000000000001  # Velocity\n");
    Preset empty;
    // The name line is written even when empty, because parsing refuses a text that has none.
    EXPECT_EQ(empty.to_text(TABLE), "# loomwright preset\nformat = 1\nname = \n");
    EXPECT_EQ(parsed(empty.to_text(TABLE)).name, "");
}

// Joins 0 to 11 pieces picked to upset the format: line ends, # and =, things that look like keys,
// and Unicode spaces. Multi-byte characters are whole pieces, so the text stays valid UTF-8.
std::string random_text(std::mt19937_64& rng) {
    static const char* const pieces[] = {
        "a",    "Z", "0",  "7",    " ",           "\t",       "\r",           "\n",           "\r\n",
        "#",    "=", "p5", "name", "\xC3\xA9",    "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\xA8", "\xC2\x85",
        "\x0B", "-", ".",  "\"",   "\xE2\x9C\x93"};
    std::string out;
    const std::size_t n = rng() % 12;
    for (std::size_t i = 0; i < n; ++i) out += pieces[rng() % std::size(pieces)];
    return out;
}

std::optional<std::string> random_field(std::mt19937_64& rng) {
    if (rng() % 3 == 0) return std::nullopt;
    return random_text(rng);
}

// Predicts an optional field after writing and reading: joined to one line, and absent if nothing
// is left. A field holding only spaces therefore comes back as absent, not as an empty string.
std::optional<std::string> reduced(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string line = preset::one_line(*text);
    if (line.empty()) return std::nullopt;
    return line;
}

TEST(PresetText, RandomPresetsRoundTripBitForBit) {
    // A fixed seed gives the same presets in each run, so a failure can be repeated.
    std::mt19937_64 rng(0x5eed'2026);
    for (int n = 0; n < 10000; ++n) {
        Preset p;
        p.name = random_text(rng);
        p.product = random_field(rng);
        p.version = random_field(rng);
        p.category = random_field(rng);
        p.author = random_field(rng);
        p.comment = random_field(rng);
        const std::size_t count = rng() % 16;
        for (std::size_t i = 0; i < count; ++i) {
            // Half of the ids fall in 0 to 13, where the table's ids lie, so lines with and
            // without a row comment both occur often. The rest may be any 32-bit number.
            const std::uint32_t id =
                rng() % 2 ? static_cast<std::uint32_t>(rng() % 14) : static_cast<std::uint32_t>(rng());
            // Raw bits reach each kind of float, including NaN, infinities, -0 and denormals. Such
            // values are rarely round, so a quarter are replaced by eighths from -12.5 to 12.375.
            float value = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
            if (rng() % 4 == 0) value = static_cast<float>(static_cast<int>(rng() % 200) - 100) / 8.0f;
            p.values.push_back({id, value});
        }
        const std::string text = p.to_text(TABLE);
        const auto back = Preset::parse(text);
        ASSERT_TRUE(back.has_value()) << back.error() << "\n" << text;
        // The name is compared without reduced(), as an empty name is still written and comes back
        // as an empty string.
        ASSERT_EQ(back->name, preset::one_line(p.name)) << text;
        ASSERT_EQ(back->product, reduced(p.product)) << text;
        ASSERT_EQ(back->version, reduced(p.version)) << text;
        ASSERT_EQ(back->category, reduced(p.category)) << text;
        ASSERT_EQ(back->author, reduced(p.author)) << text;
        ASSERT_EQ(back->comment, reduced(p.comment)) << text;
        ASSERT_EQ(back->values.size(), p.values.size()) << text;
        for (std::size_t i = 0; i < p.values.size(); ++i) {
            ASSERT_EQ(back->values[i].id, p.values[i].id);
            // A NaN is only required to come back as some NaN, because its bits are not preserved
            // in the text. All other values must match bit for bit, which also tells -0 from 0.
            if (std::isnan(p.values[i].value))
                ASSERT_TRUE(std::isnan(back->values[i].value)) << text;
            else
                ASSERT_TRUE(common::same_bits(back->values[i].value, p.values[i].value)) << text;
        }
    }
}

TEST(PresetText, OneLineJoinsTrimmedPieces) {
    // Each line is trimmed, blank ones are dropped and the rest are joined by one space. Spaces
    // inside a line stay as they are, as the last case shows.
    EXPECT_EQ(preset::one_line("a\r\n\r\n  b  \n\nc"), "a b c");
    EXPECT_EQ(preset::one_line("x\ry"), "x y");
    EXPECT_EQ(preset::one_line(" \t\r\n "), "");
    EXPECT_EQ(preset::one_line("\xC2\xA0 inner  space \xE3\x80\x80"), "inner  space");
}

TEST(PresetCapture, TakesEveryRowInOrder) {
    const float values[] = {0.1f, 0.2f, 2.0f, 1.0f, 440.0f};
    const Preset p = Preset::capture("Now", TABLE, values);
    EXPECT_EQ(p.name, "Now");
    ASSERT_EQ(p.values.size(), 5u);
    EXPECT_EQ(p.values[2].id, 7u);
    EXPECT_EQ(p.values[4].value, 440.0f);
    EXPECT_FALSE(p.product || p.version || p.category || p.author || p.comment);
    // The captured values lie within their ranges and on whole steps, so clamping changes none of
    // them and the result must be equal.
    EXPECT_EQ(p.values_for(TABLE), std::vector<float>(std::begin(values), std::end(values)));
    // Four values for five rows is a caller's mistake and throws instead of capturing part of the
    // table.
    EXPECT_THROW(Preset::capture("Short", TABLE, std::span<const float>(values, 4)), common::Broken);
}

TEST(PresetVersion, MajorMinor) {
    using MM = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
    // The patch number is not returned but must be there and be numeric: "1.2" and "1.2.x" are
    // both refused. Parts may also be divided by - or +, so "3-4+5" gives 3 and 4.
    EXPECT_EQ(preset::major_minor("1.2.3-beta"), MM({1, 2}));
    EXPECT_EQ(preset::major_minor(" 0.1.7 "), MM({0, 1}));
    EXPECT_EQ(preset::major_minor("3-4+5"), MM({3, 4}));
    // This is the largest 64-bit number; one more, in the list below, must be refused and not wrap
    // to 0.
    EXPECT_EQ(preset::major_minor("18446744073709551615.0.0"), MM({18446744073709551615ull, 0}));
    for (const char* bad :
         {"1.2", "1.2.x", "1..3", "", "a.b.c", "1.2.", "18446744073709551616.0.0", "1.+2.3"})
        EXPECT_EQ(preset::major_minor(bad), std::nullopt) << bad;
}

TEST(PresetVersion, AcceptsTheSameProductAndMinorVersion) {
    const AppVersion app{"Quorlander", "0.1.7"};
    using S = std::optional<std::string>;
    // The product is compared without regard to ASCII case or outer spaces. Major and minor must
    // match, while the patch may be newer than the application's own.
    EXPECT_TRUE(app.accepts(S("quorLANDER"), S("0.1.99")).has_value());
    EXPECT_TRUE(app.accepts(S("  Quorlander "), S(" 0.1.3-beta ")).has_value());
    EXPECT_TRUE(app.accepts(std::nullopt, std::nullopt).has_value());  // counts as 0.1.0
    EXPECT_EQ(app.accepts(S("Quorlander"), S("0.2.0")).error(),
              "it was made by Quorlander 0.2.0; this is 0.1.7, which reads 0.1.x");
    EXPECT_EQ(app.accepts(S(" Other "), S("0.1.7")).error(), "it is a Other preset, not Quorlander");
    // The expected text is split after \x9C because a hex escape takes in all hex digits that
    // follow, so the 1 of "1.2" would become part of it.
    EXPECT_EQ(app.accepts(std::nullopt, S("1.2")).error(),
              "its version \xE2\x80\x9C"
              "1.2\xE2\x80\x9D isn't major.minor.patch");
    // The same missing version, counted as 0.1.0, is refused once the application has moved on to
    // 0.2.
    const AppVersion later{"Quorlander", "0.2.3"};
    EXPECT_EQ(later.accepts(std::nullopt, std::nullopt).error(),
              "it was made by Quorlander 0.1.0; this is 0.2.3, which reads 0.2.x");
}

}  // namespace

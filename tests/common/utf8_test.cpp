// UTF-8 text: validity, lossy repair, decoding, boundaries, white space and case folding.
#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace u8 = common::utf8;

namespace {
std::string lossy(std::string_view bytes) {
    return u8::decode_lossy({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}
const std::string R = "\xEF\xBF\xBD";  // U+FFFD
}  // namespace

TEST(Utf8, ValidityFollowsTheEncodingRules) {
    const struct {
        std::string_view text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9\xE2\x80\x9C\xF0\x9F\x8E\xB9", true},  // é “ 🎹
        {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
        {"\xC0\xAF", false},                             // overlong "/"
        {"\xE0\x80\xAF", false},                         // overlong
        {"\xED\xA0\x80", false},                         // surrogate
        {"\xF4\x90\x80\x80", false},                     // above U+10FFFF
        {"\xC3", false},                                 // cut short
        {"\x80", false},                                 // lone continuation
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(u8::is_valid(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8, LossyDecodingReplacesEachBrokenPiece) {
    EXPECT_EQ(lossy("ok \xC3\xA9"), "ok \xC3\xA9");
    EXPECT_EQ(lossy("a\xF0\x9F\x8E"
                    "b"),
              "a" + R + "b");             // a cut four-byte sequence is one replacement
    EXPECT_EQ(lossy("\xE0\x80"), R + R);  // E0 80 is no sequence's start
    EXPECT_EQ(lossy("\xFF\xFE"), R + R);
    EXPECT_EQ(lossy("\xED\xA0\x80"), R + R + R);
}

TEST(Utf8, PrefixesEndOnCharacterBoundaries) {
    const std::string text = "a\xC3\xA9\xE2\x80\x9C";  // a é “ : 1 + 2 + 3 bytes
    EXPECT_EQ(u8::prefix_length(text, 100), 6u);
    EXPECT_EQ(u8::prefix_length(text, 6), 6u);
    EXPECT_EQ(u8::prefix_length(text, 5), 3u);
    EXPECT_EQ(u8::prefix_length(text, 4), 3u);
    EXPECT_EQ(u8::prefix_length(text, 2), 1u);
    EXPECT_EQ(u8::prefix_length(text, 0), 0u);
}

TEST(Utf8, DecodingStepsOverCharactersAndBrokenBytes) {
    const std::string text = "a\xC3\xA9\xFF\xF0\x9F\x8E\xB9";  // a é <stray> 🎹
    std::vector<char32_t> got;
    std::vector<std::size_t> ends;
    for (std::size_t pos = 0; pos < text.size();) {
        got.push_back(u8::decode(text, pos));
        ends.push_back(pos);
    }
    EXPECT_EQ(got, (std::vector<char32_t>{U'a', 0xE9, u8::REPLACEMENT, 0x1F3B9}));
    EXPECT_EQ(ends, (std::vector<std::size_t>{1, 3, 4, 8}));
    EXPECT_EQ(u8::count(text), 4u);
    EXPECT_EQ(u8::offset_of(text, 2), 3u);
    EXPECT_EQ(u8::offset_of(text, 9), text.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        EXPECT_EQ(u8::next_boundary(text, start), ends[i]);
        EXPECT_EQ(u8::prev_boundary(text, ends[i]), start);
    }
    EXPECT_EQ(u8::prev_boundary(text, 0), 0u);
    EXPECT_EQ(u8::next_boundary(text, text.size()), text.size());
}

TEST(Utf8, AppendWritesTheShortestFormAndRefusesNonCharacters) {
    std::string out;
    for (char32_t c : {char32_t{'/'}, char32_t{0xE9}, char32_t{0x201C}, char32_t{0x1F3B9}})
        u8::append(out, c);
    EXPECT_EQ(out, "/\xC3\xA9\xE2\x80\x9C\xF0\x9F\x8E\xB9");
    out.clear();
    u8::append(out, 0xD800);
    u8::append(out, 0x110000);
    EXPECT_EQ(out, R + R);
}

TEST(Utf8, TrimmingRemovesEveryUnicodeSpaceAndNothingElse) {
    EXPECT_EQ(u8::trim("\xC2\xA0 foo\tbar \xE3\x80\x80"), "foo\tbar");  // no-break and ideographic spaces
    EXPECT_EQ(u8::trim("\xE2\x80\xAF"
                       "x\xE2\x80\xA8"),
              "x");  // U+202F and U+2028
    EXPECT_EQ(u8::trim("\xE2\x80\x8B"
                       "x"),
              "\xE2\x80\x8B"
              "x");                                 // U+200B is not White_Space
    EXPECT_EQ(u8::trim("\xC0\xA0x"), "\xC0\xA0x");  // an overlong blank is no space
    EXPECT_EQ(u8::trim_start("  x "), "x ");
    EXPECT_EQ(u8::trim_end("  x "), "  x");
    EXPECT_EQ(u8::trim(" \n\r\x0B\x0C "), "");
}

TEST(Utf8, LowerCaseMapping) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"ABC xyz 123", "abc xyz 123"},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                // Été
        {"\xC4\xB0", "i\xCC\x87"},                                 // İ lowers to two code points
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                  // ΣΑ
        {"\xD0\x96\xD0\xB6", "\xD0\xB6\xD0\xB6"},                  // Жж
        {"\xC4\x80\xC4\x81\xC4\x82", "\xC4\x81\xC4\x81\xC4\x83"},  // alternating upper/lower block
        {"\xE2\x84\xAA", "k"},                                     // Kelvin sign
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret, beyond the BMP
        {"\xC3\x9F", "\xC3\x9F"},                                  // ß has no lower-case change
        {"a\xFF"
         "B",
         "a\xFF"
         "b"},  // a stray byte passes through
    };
    for (const Case& c : cases) EXPECT_EQ(u8::lower(c.in), c.out) << c.in;
}

TEST(Utf8, AsciiCaseComparisons) {
    EXPECT_TRUE(u8::equal_ignoring_ascii_case("NaN", "nan"));
    EXPECT_FALSE(u8::equal_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));  // only ASCII folds
    EXPECT_TRUE(u8::starts_with_ignoring_ascii_case("Infinity", "inf"));
    EXPECT_FALSE(u8::starts_with_ignoring_ascii_case("in", "inf"));
}

// Names quoted in messages: short ones exactly as they are, long ones cut in
// the middle to QUOTED_MOST characters, whole characters kept on both sides.
TEST(Utf8, QuotedNamesAreShortenedInTheMiddleWhenLong) {
    const std::string digits = "0123456789";
    std::string ascii65;
    for (int i = 0; i < 7; ++i) ascii65 += digits;
    ascii65.resize(65);
    const std::string kanji = "\xE6\xBC\xA2";     // 漢, three bytes
    const std::string keys = "\xF0\x9F\x8E\xB9";  // 🎹, four bytes
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += i % 2 ? kanji : keys;
    const std::string ellipsis = "\xE2\x80\xA6";
    const struct {
        const char* what;
        std::string name, shortened;
    } cases[] = {
        {"empty", "", ""},
        {"short", "Pad", "Pad"},
        {"exactly the bound", ascii65.substr(0, 64), ascii65.substr(0, 64)},
        {"64 characters of many bytes", wide.substr(0, 32 * 7), wide.substr(0, 32 * 7)},
        {"one over", ascii65, ascii65.substr(0, 42) + ellipsis + ascii65.substr(44)},
        {"wide characters", wide,
         wide.substr(0, 21 * 7) + ellipsis + wide.substr(wide.size() - 11 * 3 - 10 * 4)},
        {"ill-formed bytes count one each", std::string(70, '\xFF'),
         std::string(42, '\xFF') + ellipsis + std::string(21, '\xFF')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(u8::shortened(c.name), c.shortened);
        EXPECT_LE(u8::count(u8::shortened(c.name)), u8::QUOTED_MOST);
        EXPECT_EQ(u8::curly_quoted(c.name), "\xE2\x80\x9C" + c.shortened + "\xE2\x80\x9D");
        EXPECT_EQ(u8::straight_quoted(c.name), "\"" + c.shortened + "\"");
    }
    // A megabyte-long name costs no more than the part that is kept.
    const std::string huge(std::size_t{1} << 20, 'x');
    EXPECT_EQ(u8::shortened(huge), std::string(42, 'x') + ellipsis + std::string(21, 'x'));
}

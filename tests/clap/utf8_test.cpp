// UTF-8 checks: validity, lossy repair of host bytes, cutting on character boundaries.
#include "clap/utf8.hpp"

#include <gtest/gtest.h>

namespace u8 = loomwright_clap::utf8;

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
    EXPECT_EQ(lossy("a\xF0\x9F\x8E" "b"), "a" + R + "b");  // a cut four-byte sequence is one replacement
    EXPECT_EQ(lossy("\xE0\x80"), R + R);                    // E0 80 is no sequence's start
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

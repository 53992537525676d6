#include "toolkit/unicode.hpp"

#include <gtest/gtest.h>

namespace uc = loomwright::unicode;

namespace {

TEST(Unicode, LowerTable) {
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
        {"a\xFF" "B", "a\xFF" "b"},                                // a stray byte passes through
    };
    for (const Case& c : cases) EXPECT_EQ(uc::lower(c.in), c.out) << c.in;
}

TEST(Unicode, Utf8Validity) {
    EXPECT_TRUE(uc::valid_utf8("plain"));
    EXPECT_TRUE(uc::valid_utf8("\xC3\xA9\xF0\x9F\x8E\xB9\xEF\xBF\xBD"));
    EXPECT_FALSE(uc::valid_utf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(uc::valid_utf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(uc::valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(uc::valid_utf8("ab\xC3"));            // cut short
    EXPECT_FALSE(uc::valid_utf8("\x80"));
}

}  // namespace

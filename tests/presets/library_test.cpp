#include <gtest/gtest.h>

#include "presets/library.hpp"
#include "presets/store_helpers.hpp"

namespace lp = loomwright_presets;
namespace library = loomwright_presets::library;
using store_helpers::in;
using store_helpers::top;

namespace {

std::string parse_error(std::string_view text) {
    auto parsed = library::parse_library(text);
    return parsed ? std::string("(ok)") : parsed.error();
}

TEST(LibraryText, IsLibrary) {
    struct Case {
        const char* text;
        bool yes;
    };
    const Case cases[] = {
        {"# loomwright preset library\nlibrary = 1\n", true},
        {"\n  \r\n  # loomwright preset library  \r\nlibrary = 1", true},
        {"# loomwright preset\nname = Pad\n", false},
        {"# loomwright preset library, more\n", false},
        {"library = 1\n# loomwright preset library\n", false},
        {"", false},
        {"\n\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(library::is_library(c.text), c.yes) << c.text;
}

TEST(LibraryText, ParseSectionsAndHeader) {
    const char* text =
        "# loomwright preset library\r\n"
        "library = +01   # a comment\r\n"
        "product = Quorlander\n"
        "version = 0.1.0\n"
        "version = 0.1.7\n"
        "\n"
        "[Pad]\n"
        "# loomwright preset\n"
        "name = Pad\n"
        "\n"
        "p1 = 0.5\n"
        "\n"
        "\n"
        "[Keys/]\n"
        "product = Other\n"
        "\n"
        "[Bass/Sub/Low]\n"
        "name = Sub\r\n"
        "[]\n"
        "[/]\n"
        "[ Spaced / Name ]   \n"
        "text";
    auto parsed = library::parse_library(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->product, "Other");  // a key line after an empty-folder section is read again
    EXPECT_EQ(parsed->version, "0.1.7");
    EXPECT_EQ(parsed->empty_folders, (std::vector<std::string>{"Keys", ""}));
    ASSERT_EQ(parsed->presets.size(), 3u);
    EXPECT_EQ(parsed->presets[0].first, top("Pad"));
    EXPECT_EQ(parsed->presets[0].second, "# loomwright preset\nname = Pad\n\np1 = 0.5\n");
    EXPECT_EQ(parsed->presets[1].first, in("Bass", "Sub/Low"));
    EXPECT_EQ(parsed->presets[1].second, "name = Sub\n");
    EXPECT_EQ(parsed->presets[2].first, in(" Spaced ", " Name "));
    EXPECT_EQ(parsed->presets[2].second, "text\n");
}

TEST(LibraryText, ParseErrors) {
    const std::string head = "# loomwright preset library\n";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"# loomwright preset\nname = Pad\n",
         "not a preset library (its first line isn't \"# loomwright preset library\")"},
        {head, "no `library = ...` line"},
        {head + "[Pad]\nname = Pad\n", "no `library = ...` line"},
        {head + "library = 2\n", "line 2: preset library version \"2\" is not supported (this build reads version 1)"},
        {head + "\nlibrary = one\n", "line 3: preset library version \"one\" is not supported (this build reads version 1)"},
        {head + "library = -1\n", "line 2: preset library version \"-1\" is not supported (this build reads version 1)"},
        {head + "library =\n", "line 2: preset library version \"\" is not supported (this build reads version 1)"},
        {head + "library = 4294967297\n",
         "line 2: preset library version \"4294967297\" is not supported (this build reads version 1)"},
        {head + "library = 1\nauthor = me # who\n",
         "line 3: expected `library = 1` or a `[folder/name]` section, found \"author = me\""},
        {head + "library = 1\n[Keys/]\njunk\n",
         "line 4: expected `library = 1` or a `[folder/name]` section, found \"junk\""},
        {head + "Library = 1\n",
         "line 2: expected `library = 1` or a `[folder/name]` section, found \"Library = 1\""},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
    EXPECT_EQ(parse_error(head + "library = 1\n"), "(ok)");
    EXPECT_EQ(parse_error(head + "library = 001\n"), "(ok)");
}

TEST(LibraryText, Summary) {
    struct Case {
        lp::LibraryImport import;
        const char* text;
    };
    const Case cases[] = {
        {{{}, 1, 0}, "Imported 1 preset"},
        {{{}, 0, 0}, "Imported 0 presets"},
        {{{}, 3, 1}, "Imported 3 presets (1 renamed)"},
        {{{"\xE2\x80\x9C" "A\xE2\x80\x9D: bad", "\xE2\x80\x9C" "B\xE2\x80\x9D: worse"}, 0, 0},
         "Imported 0 presets (2 skipped: \xE2\x80\x9C" "A\xE2\x80\x9D: bad)"},
        {{{"x"}, 2, 2}, "Imported 2 presets (2 renamed, 1 skipped: x)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.import.summary(), c.text);
}

}  // namespace

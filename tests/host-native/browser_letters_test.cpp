// Names of other scripts as the preset browser shows them through the editor
// window in the tests' own X server: a Hebrew and an Arabic name drawn in
// reading order, the Arabic letters joined, each row's pixels on the screen
// against a reference row whose name holds the same glyphs in the order the
// reader sees them (forced left to right, the Arabic letters in their joined
// forms); and an emoji drawn as a glyph in colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sample_window.hpp"

namespace {

constexpr std::string_view HEBREW = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";  // שלום עולם
constexpr std::string_view ARABIC = "\u0645\u0631\u062D\u0628\u0627";                     // مرحبا
constexpr std::string_view EMOJI = "\U0001F525 Lead";                                     // 🔥 Lead
// The same names as their readers see them, left to right, kept in that
// order by a left-to-right override: the Hebrew reversed, the Arabic in its
// joined forms (alef final, beh medial, hah initial, reh final, meem initial).
constexpr std::string_view HEBREW_SEEN = "\u202D\u05DD\u05DC\u05D5\u05E2 \u05DD\u05D5\u05DC\u05E9\u202C";
constexpr std::string_view ARABIC_SEEN = "\u202D\uFE8E\uFE92\uFEA3\uFEAE\uFEE3\u202C";

struct Letters : test_support::SampleWindow {
    std::unique_ptr<ps::MemoryStore> presets() override {
        auto store = std::make_unique<ps::MemoryStore>();
        for (const std::string_view name : {HEBREW, ARABIC, EMOJI}) {
            (void)store->write(ps::PresetPath("Letters", std::string(name)),
                               test_support::preset_text(name, 0.5f));
        }
        for (const std::string_view name : {HEBREW_SEEN, ARABIC_SEEN}) {
            (void)store->write(ps::PresetPath("Mirror", std::string(name)),
                               test_support::preset_text(name, 0.5f));
        }
        return store;
    }

    // The browser showing a user folder, the pointer resting in the places
    // column; the window's pixels of each name's row, by name.
    std::vector<std::pair<std::string, test_host::x11::Pixels>> rows_of(const std::string& folder) {
        click(place_row(*top<ed::PresetBrowser>(), ed::Place::user(folder)));
        const ed::PresetBrowser& b = *top<ed::PresetBrowser>();
        const auto shown = screen();
        std::vector<std::pair<std::string, test_host::x11::Pixels>> out;
        for (std::size_t i = 0; i < b.entries().size(); ++i) {
            const core::Rect r = ed::PresetBrowser::row_rect(b.presets(), i);
            test_host::x11::Pixels crop{static_cast<std::uint32_t>(r.w), static_cast<std::uint32_t>(r.h), {}};
            for (std::uint32_t y = 0; y < crop.height; ++y) {
                for (std::uint32_t x = 0; x < crop.width; ++x) {
                    crop.words.push_back(
                        shown.at(static_cast<std::uint32_t>(r.x) + x, static_cast<std::uint32_t>(r.y) + y));
                }
            }
            out.emplace_back(b.entries()[i].name, std::move(crop));
        }
        return out;
    }
    static const test_host::x11::Pixels& row(
        const std::vector<std::pair<std::string, test_host::x11::Pixels>>& rows, std::string_view name) {
        const auto at =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == name; });
        EXPECT_NE(at, rows.end()) << name;
        return at->second;
    }
};

TEST_F(Letters, HebrewAndArabicNamesReadInReadingOrderAndAnEmojiInColour) {
    open_browser();
    ASSERT_NE(top<ed::PresetBrowser>(), nullptr);
    const auto letters = rows_of("Letters");
    const auto mirror = rows_of("Mirror");
    ASSERT_EQ(letters.size(), 3u);
    ASSERT_EQ(mirror.size(), 2u);

    for (const auto& [name, seen] : {std::pair{HEBREW, HEBREW_SEEN}, std::pair{ARABIC, ARABIC_SEEN}}) {
        SCOPED_TRACE(name);
        const auto& drawn = row(letters, name);
        const auto& reference = row(mirror, seen);
        ASSERT_EQ(drawn.words.size(), reference.words.size());
        EXPECT_TRUE(drawn.words == reference.words) << "the row as its reader sees it";
        const std::uint32_t background = drawn.words.front();
        EXPECT_GT(std::count_if(drawn.words.begin(), drawn.words.end(),
                                [&](std::uint32_t p) { return p != background; }),
                  40)
            << "and something drawn";
    }

    // The emoji: pixels whose channels differ widely, as no text colour has.
    const auto& emoji = row(letters, EMOJI);
    const auto coloured = std::count_if(emoji.words.begin(), emoji.words.end(), [](std::uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return std::max({r, g, b}) - std::min({r, g, b}) > 40;
    });
    EXPECT_GT(coloured, 20) << "drawn from the emoji font, in colour";
}

}  // namespace

// Lines of scripts other than Latin, as their readers read them, from the
// fonts scripts/setup.sh installs: Hebrew and Arabic runs in reading order,
// Arabic letters joined, emoji in colour from the desktop's emoji font,
// carets and selections that keep to the characters' stored order, and the
// same lines without FriBidi, HarfBuzz or FreeType.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "text/scripts.hpp"
#include "text/text.hpp"

namespace {

using namespace loomwright_text;
using loomwright_core::Pixmap;
using loomwright_core::PixmapRef;

constexpr std::string_view HEBREW = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";  // שלום עולם
constexpr std::string_view ARABIC = "\u0645\u0631\u062D\u0628\u0627";                     // مرحبا
// The same word as its reader sees it, left to right, each letter in the
// form it takes beside its neighbours (Arabic Presentation Forms-B): alef
// final, beh medial, hah initial, reh final, meem initial.
constexpr char32_t ARABIC_SEEN[] = {0xFE8E, 0xFE92, 0xFEA3, 0xFEAE, 0xFEE3};
constexpr char32_t ARABIC_ALONE[] = {0x0627, 0x0628, 0x062D, 0x0631, 0x0645};  // the same letters, unjoined

std::shared_ptr<Fallback> system_fonts() { return std::make_shared<Fallback>(fontconfig_finder()); }

// No FriBidi, HarfBuzz or FreeType: libraries of names no machine has.
Engines missing() {
    static const std::unique_ptr<Bidi> bidi = Bidi::open("libfribidi-absent.so.0");
    static const std::unique_ptr<Shaper> shaper = Shaper::open("libharfbuzz-absent.so.0");
    static const std::unique_ptr<FreeType> freetype = FreeType::open("libfreetype-absent.so.6");
    return Engines{bidi.get(), shaper.get(), freetype.get()};
}

Pixmap black(std::uint32_t w, std::uint32_t h) {
    Pixmap p = *Pixmap::create(w, h);
    p.fill(Colour{0, 0, 0, 1});
    return p;
}

std::string utf8_of(char32_t c) {
    std::string s;
    common::utf8::append(s, c);
    return s;
}

// Draws the characters one at a time from x = 10, left to right in the
// order given, each where the one before it ended: the line as a reader
// sees it, built without the line's own layout.
Pixmap one_by_one(Text& text, const Face& face, std::span<const char32_t> visual, float px) {
    Pixmap p = black(400, 60);
    float pen = 0;
    for (const char32_t c : visual) {
        const std::string one = utf8_of(c);
        (void)text.draw(p.as_mut(), one, TextStyle{face, Colour{1, 1, 1, 1}, px}, Transform::identity(),
                        10 + pen, 40);
        pen += text.width(face, one, px, 1);
    }
    return p;
}

Pixmap whole(Text& text, const Face& face, std::string_view s, float px) {
    Pixmap p = black(400, 60);
    (void)text.draw(p.as_mut(), s, TextStyle{face, Colour{1, 1, 1, 1}, px}, Transform::identity(), 10, 40);
    return p;
}

bool same(const Pixmap& a, const Pixmap& b) { return std::ranges::equal(a.words(), b.words()); }

std::vector<char32_t> chars_of(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t at = 0; at < s.size();) out.push_back(common::utf8::decode(s, at));
    return out;
}

TEST(Layout, HebrewIsDrawnRightToLeft) {
    const Face face(JOST_MEDIUM, 40, system_fonts());
    ASSERT_NE(face.fallback()->engines().bidi, nullptr)
        << "scripts/setup.sh installs FriBidi (libfribidi-dev)";
    Text text;
    std::vector<char32_t> reversed = chars_of(HEBREW);
    std::reverse(reversed.begin(), reversed.end());
    for (const float px : {11.0f, 22.0f}) {
        SCOPED_TRACE(px);
        const Pixmap drawn = whole(text, face, HEBREW, px);
        EXPECT_TRUE(same(drawn, one_by_one(text, face, reversed, px))) << "the last letter leftmost";
        EXPECT_FALSE(same(drawn, one_by_one(text, face, chars_of(HEBREW), px))) << "not in stored order";
    }
}

TEST(Layout, ArabicLettersAreJoinedAndDrawnRightToLeft) {
    const Face face(JOST_MEDIUM, 41, system_fonts());
    ASSERT_NE(face.fallback()->engines().shaper, nullptr)
        << "scripts/setup.sh installs HarfBuzz (libharfbuzz0b)";
    Text text;
    for (const float px : {11.0f, 22.0f}) {
        SCOPED_TRACE(px);
        const Pixmap drawn = whole(text, face, ARABIC, px);
        EXPECT_TRUE(same(drawn, one_by_one(text, face, ARABIC_SEEN, px)))
            << "each letter in its joined form, the first rightmost";
        EXPECT_FALSE(same(drawn, one_by_one(text, face, ARABIC_ALONE, px))) << "not the letters alone";
    }
}

TEST(Layout, RunsOfEitherDirectionKeepTheirOwnOrder) {
    // In a left-to-right line, a Hebrew word and the number after it read
    // right to left as one stretch; the Latin before them stays first.
    const Face face(JOST_MEDIUM, 42, system_fonts());
    Text text;
    const std::string line = "Pad " + std::string(HEBREW.substr(0, 8)) + " 2";  // Pad שלום 2
    std::vector<char32_t> visual = {U'P', U'a', U'd', U' ', U'2', U' ', 0x05DD, 0x05D5, 0x05DC, 0x05E9};
    // The face's own letters kern; drawn alone they would not: compare the
    // Hebrew and the digit, right of "Pad ".
    const float latin = text.width(face, "Pad ", 14, 1);
    Pixmap drawn = whole(text, face, line, 14);
    Pixmap expected = black(400, 60);
    (void)text.draw(expected.as_mut(), "Pad ", TextStyle{face, Colour{1, 1, 1, 1}, 14}, Transform::identity(),
                    10, 40);
    float pen = latin;
    for (std::size_t i = 4; i < visual.size(); ++i) {
        const std::string one = utf8_of(visual[i]);
        (void)text.draw(expected.as_mut(), one, TextStyle{face, Colour{1, 1, 1, 1}, 14},
                        Transform::identity(), 10 + pen, 40);
        pen += text.width(face, one, 14, 1);
    }
    EXPECT_TRUE(same(drawn, expected));
}

TEST(Layout, EmojiAreDrawnInColourFromTheEmojiFont) {
    const Face face(JOST_MEDIUM, 43, system_fonts());
    ASSERT_NE(face.fallback()->engines().freetype, nullptr) << "FreeType reads colour fonts";
    Text text;
    const Face boxed(JOST_MEDIUM, 44, std::make_shared<Fallback>(nullptr));
    for (const std::string_view emoji :
         {"\U0001F3B9", "\u2615", "\U0001F44D\U0001F3FD", "\U0001F1EB\U0001F1F7"}) {
        SCOPED_TRACE(emoji);
        const Pixmap drawn = whole(text, face, emoji, 22);
        // Coloured ink: pixels whose channels differ, as no grey text has.
        int coloured = 0, inked = 0;
        for (std::uint32_t y = 0; y < drawn.height(); ++y) {
            for (std::uint32_t x = 0; x < drawn.width(); ++x) {
                const Rgba8 p = drawn.pixel(x, y);
                inked += p != Rgba8{0, 0, 0, 255} ? 1 : 0;
                coloured += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 40 ? 1 : 0;
            }
        }
        EXPECT_GT(coloured, 40) << "drawn in colour";
        EXPECT_FALSE(same(drawn, whole(text, boxed, emoji, 22))) << "a glyph, not the box";
        // About an em wide, one glyph even for a sequence.
        const float w = text.width(face, emoji, 22, 1);
        EXPECT_GT(w, 16);
        EXPECT_LT(w, 32);
        EXPECT_LT(inked, 32 * 32);
    }
    // Under the text's opacity: half-transparent text draws a fainter emoji.
    Pixmap faint = black(400, 60);
    (void)text.draw(faint.as_mut(), "\U0001F3B9", TextStyle{face, Colour{1, 1, 1, 0.5f}, 22},
                    Transform::identity(), 10, 40);
    const Pixmap full = whole(text, face, "\U0001F3B9", 22);
    int fainter = 0;
    for (std::uint32_t y = 0; y < full.height(); ++y) {
        for (std::uint32_t x = 0; x < full.width(); ++x) {
            const Rgba8 a = full.pixel(x, y), b = faint.pixel(x, y);
            EXPECT_LE(b.r, a.r);
            fainter += b.r + b.g + b.b < a.r + a.g + a.b ? 1 : 0;
        }
    }
    EXPECT_GT(fainter, 100);
}

TEST(Layout, CaretsAndSelectionsKeepToStoredOrder) {
    const Face face(JOST_MEDIUM, 45, system_fonts());
    Text text;
    const float s = 1.5f;
    const std::string hebrew(HEBREW.substr(0, 8));  // שלום
    const std::string line = "Pad " + hebrew;
    const float pad = text.width(face, "Pad ", 11, s);
    const float total = text.width(face, line, 11, s);
    std::vector<float> c;
    text.carets(face, line, 11, s, c);
    ASSERT_EQ(c.size(), 9u);
    std::vector<float> latin;
    text.prefix_widths(face, "Pad ", 11, s, latin);
    for (std::size_t i = 0; i <= 4; ++i)
        EXPECT_FLOAT_EQ(c[i], latin[i]) << "the Latin's carets are its prefixes";
    // After each Hebrew letter the caret stands on its left: from the line's
    // right end leftwards to the end of "Pad ".
    EXPECT_GT(c[5], c[6]);
    EXPECT_GT(c[6], c[7]);
    EXPECT_GT(c[7], c[8]);
    EXPECT_FLOAT_EQ(c[8], pad);
    EXPECT_NEAR(c[5], total - text.width(face, hebrew.substr(0, 2), 11, s), 0.01f);

    std::vector<std::pair<float, float>> spans;
    text.spans(face, line, 11, s, 4, 8, spans);  // the Hebrew word
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].first, pad, 0.01f);
    EXPECT_NEAR(spans[0].second, total, 0.01f);
    text.spans(face, line, 11, s, 2, 5, spans);  // "d ש": two stretches apart
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(spans[0].first, latin[2], 0.01f);
    EXPECT_NEAR(spans[0].second, pad, 0.01f);
    EXPECT_NEAR(spans[1].first, c[5], 0.01f);
    EXPECT_NEAR(spans[1].second, total, 0.01f);
    // Latin text: one stretch, the prefixes' difference.
    text.spans(face, "Pad ", 11, s, 1, 3, spans);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0], (std::pair{latin[1], latin[3]}));
}

TEST(Layout, WithoutTheLibrariesLatinIsExactAndTheRestStillDrawn) {
    const Face with(JOST_MEDIUM, 46, system_fonts());
    const Face without(JOST_MEDIUM, 47, std::make_shared<Fallback>(fontconfig_finder(), missing()));
    ASSERT_EQ(without.fallback()->engines().bidi, nullptr);
    Text text;
    for (const std::string_view latin :
         {"Cutoff 1.25 kHz \u201CWavy\u201D AV", "\u00DCn\u00EFc\u00F6d\u00E9 Pad"}) {
        EXPECT_TRUE(same(whole(text, with, latin, 11), whole(text, without, latin, 11))) << latin;
        EXPECT_EQ(text.width(with, latin, 11, 2), text.width(without, latin, 11, 2));
    }
    // Hebrew in stored order, letter by letter, from the outline fonts.
    EXPECT_TRUE(same(whole(text, without, HEBREW, 11), one_by_one(text, without, chars_of(HEBREW), 11)));
    // Emoji: an outline font's, or the box, but something of their width.
    EXPECT_GT(text.width(without, "\u2615", 11, 1), 4);
}

TEST(FreeType, ReadsAnOutlineFontAsStbTruetypeDoes) {
    // The path of a font stb_truetype refuses: the same letters, advances
    // and sizes as stb's for one it reads.
    const FreeType* ft = FreeType::system();
    ASSERT_NE(ft, nullptr);
    const std::optional<FontFile> file = fontconfig_finder()->find(U'A');
    ASSERT_TRUE(file);
    std::ifstream in(file->path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto stb = parse_truetype(bytes, file->index);
    auto free = ft->parse(bytes, file->index);
    ASSERT_TRUE(stb && free) << file->path;
    EXPECT_EQ((*free)->units_per_em(), (*stb)->units_per_em());
    for (const char32_t c : {U'A', U'g', U'\u05E9'}) {
        const std::uint16_t g = (*stb)->glyph_index(c);
        ASSERT_EQ((*free)->glyph_index(c), g);
        for (const float px : {11.0f, 22.5f}) {
            SCOPED_TRACE(px);
            const GlyphBitmap a = (*stb)->rasterize(g, px), b = (*free)->rasterize(g, px);
            EXPECT_FLOAT_EQ(b.advance, a.advance);
            EXPECT_NEAR(b.width, a.width, 1.0);
            EXPECT_NEAR(b.height, a.height, 1.0);
            EXPECT_NEAR(b.ymin, a.ymin, 1.0);
            EXPECT_EQ(b.coverage.size(), std::size_t{b.width} * b.height);
            EXPECT_TRUE(b.colour.empty());
        }
    }
    EXPECT_FALSE(ft->parse(std::span<const std::uint8_t>(bytes).first(100), 0)) << "a font cut short";
}

TEST(Layout, OnlyLinesOfOtherScriptsAreLaidOut) {
    const struct {
        std::string_view text;
        bool laid_out;
    } cases[] = {
        {"Cutoff 1.25 kHz", false},
        {"\u00DCn\u00EFc\u00F6d\u00E9 \u201CPad\u201D \u2026", false},
        {"\u0391\u03B8\u03AE\u03BD\u03B1 \u041C\u043E\u0441\u043A\u0432\u0430", false},  // Greek, Cyrillic
        {"\u591C\u306E\u6D77", false},
        {"\u2615 \U0001F3B9", false},  // lone emoji: one glyph each
        {HEBREW, true},
        {ARABIC, true},
        {"Pad \u200D", true},            // a joiner
        {"\u2615\uFE0F", true},          // emoji presentation asked for
        {"\U0001F44D\U0001F3FD", true},  // a skin tone
        {"\U0001F1EB\U0001F1F7", true},  // a flag
        {"\u0915\u094D\u0937", true},    // Devanagari
        {"a\u202Eb", true},              // a direction override
        // After ASCII of any length: the letter read right to left found
        // wherever it starts, across the eight bytes read at a time.
        {"abcdefg\u05E9", true},
        {"abcdefgh\u05E9", true},
        {"Filter cutoff 1.25 kHz, Q 0.707! \u05E9", true},
        {"Filter cutoff 1.25 kHz, Q 0.707! \u00E9\u2026", false},
    };
    for (const auto& c : cases) EXPECT_EQ(needs_layout(c.text), c.laid_out) << c.text;
}

TEST(Bidi, LevelsOfALine) {
    const Bidi* bidi = Bidi::system();
    ASSERT_NE(bidi, nullptr);
    const struct {
        std::string_view text;
        std::vector<std::uint8_t> levels;
    } cases[] = {
        {"ab", {0, 0}},
        {"\u05E9\u05DC", {1, 1}},
        {"a \u05E9\u05DC b", {0, 0, 1, 1, 0, 0}},
        {"\u05E9 a", {1, 1, 2}},           // a right-to-left line: the Latin is embedded
        {"a \u05E9 2", {0, 0, 1, 1, 2}},   // a number after Hebrew goes with it
        {"\u05E9\u05DC  ", {1, 1, 1, 1}},  // white space at the end: the line's level
        {"ab  ", {0, 0, 0, 0}},
        {"", {}},
    };
    std::vector<std::uint8_t> out;
    for (const auto& c : cases) {
        bidi->levels(chars_of(c.text), out);
        EXPECT_EQ(out, c.levels) << c.text;
    }
    EXPECT_EQ(bidi->mirror(U'('), U')');
    EXPECT_EQ(bidi->mirror(U'\u00AB'), U'\u00BB');
    EXPECT_EQ(bidi->mirror(U'a'), U'a');
}

}  // namespace

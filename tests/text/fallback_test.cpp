// Characters the embedded typeface lacks: lettered from a system font (the
// fonts scripts/setup.sh installs), or, where no font has them, as the
// replacement box; measured exactly as they are drawn.
#include "text/fallback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "text/finders.hpp"
#include "text/text.hpp"

namespace {

using namespace loomwright_text;
using loomwright_core::Pixmap;
using loomwright_core::PixmapRef;
using text_test::Counting;
using text_test::Nothing;

constexpr std::string_view JAPANESE = "\u591C\u306E\u6D77";                               // 夜の海
constexpr std::string_view HEBREW = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";  // שלום עולם
constexpr std::string_view EMOJI = "Caf\u00E9 \u2615 \U0001F3B9";                         // Café ☕ 🎹
constexpr std::string_view ACCENTS = "\u00DCn\u00EFc\u00F6d\u00E9 Pad";                   // Ünïcödé Pad

// The system's fonts, in a fallback of the test's own (not the process's,
// so that what it loads and asks is the test's to count).
std::shared_ptr<Fallback> system_fonts() { return std::make_shared<Fallback>(fontconfig_finder()); }

// The ways of having no font for a character: no finder, a finder that knows
// none, and fontconfig missing from the machine.
struct NoFonts {
    const char* name;
    std::shared_ptr<Fallback> fallback;
};
std::vector<NoFonts> no_fonts() {
    return {
        {"no finder", std::make_shared<Fallback>(nullptr)},
        {"a finder that finds nothing", std::make_shared<Fallback>(std::make_unique<Nothing>())},
        {"no fontconfig", std::make_shared<Fallback>(fontconfig_finder("libfontconfig-absent.so.1"))},
    };
}

Pixmap black(std::uint32_t w, std::uint32_t h) {
    Pixmap p = *Pixmap::create(w, h);
    p.fill(Colour{0, 0, 0, 1});
    return p;
}

bool lit(PixmapRef p, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= std::int64_t{p.width} || y >= std::int64_t{p.height}) return false;
    return p.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) != Rgba8{0, 0, 0, 255};
}

// A glyph's pixel rectangle as draw places it: left, top, right, bottom.
struct Box {
    std::int64_t x0, y0, x1, y1;
};

// Draws `s` in white at size `px` (scale 1) from x = 10 on the baseline
// y = 50 and checks that every character with a bitmap inks pixels inside
// its own glyph's rectangle, at the pen where the line puts it (spans), and
// that no pixel is inked outside all of them. Answers the rectangles.
std::vector<Box> check_glyph_boxes(Text& text, const Face& face, std::string_view s, float px) {
    Pixmap p = black(40 + static_cast<std::uint32_t>(px) * 12, 100);
    const float end =
        text.draw(p.as_mut(), s, TextStyle{face, Colour{1, 1, 1, 1}, px}, Transform::identity(), 10, 50);
    std::vector<float> pens;
    text.prefix_widths(face, s, px, 1, pens);
    EXPECT_FLOAT_EQ(end - 10, pens.back()) << s;
    std::vector<Box> boxes;
    std::vector<std::pair<float, float>> at_pen;
    std::size_t i = 0;
    for (std::size_t at = 0; at < s.size(); ++i) {
        const char32_t c = common::utf8::decode(s, at);
        const GlyphBitmap& g = text.glyph(face, c, px);
        if (g.width == 0) continue;
        text.spans(face, s, px, 1, i, i + 1, at_pen);
        EXPECT_EQ(at_pen.size(), 1u);
        const std::int64_t left = common::round_to<std::int32_t>(10 + at_pen.at(0).first) + g.xmin;
        const std::int64_t top = 50 - (std::int64_t{g.ymin} + g.height);
        const Box b{left, top, left + g.width, top + g.height};
        int inside = 0;
        for (std::int64_t y = b.y0; y < b.y1; ++y) {
            for (std::int64_t x = b.x0; x < b.x1; ++x) inside += lit(p.view(), x, y) ? 1 : 0;
        }
        EXPECT_GE(inside, 6) << "character " << i << " of " << s << " is not inked in its box";
        boxes.push_back(b);
    }
    for (std::int64_t y = 0; y < p.height(); ++y) {
        for (std::int64_t x = 0; x < p.width(); ++x) {
            if (!lit(p.view(), x, y)) continue;
            bool in_one = false;
            for (const Box& b : boxes) in_one = in_one || (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);
            EXPECT_TRUE(in_one) << "a pixel outside every glyph at " << x << "," << y << " of " << s;
        }
    }
    return boxes;
}

bool lacks(std::string_view s) {
    static const Face jost(JOST_MEDIUM, 0);
    for (std::size_t at = 0; at < s.size();) {
        if (jost.font().glyph_index(common::utf8::decode(s, at)) != 0) return false;
    }
    return true;
}

TEST(Fallback, JapaneseAndHebrewAreLetteredFromASystemFont) {
    ASSERT_TRUE(lacks("\u591C\u306E\u6D77\u05E9\u05DC\u05D5\u05DD\u05E2"))
        << "the embedded face has them itself";
    const Face face(JOST_MEDIUM, 20, system_fonts());
    const Face boxed(JOST_MEDIUM, 21, std::make_shared<Fallback>(nullptr));
    Text text;
    for (const std::string_view name : {JAPANESE, HEBREW}) {
        for (const float px : {11.0f, 22.0f}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(px));
            (void)check_glyph_boxes(text, face, name, px);
            const LineMetrics m = face.line_metrics(px);
            for (std::size_t at = 0; at < name.size();) {
                const char32_t c = common::utf8::decode(name, at);
                if (c == U' ') continue;
                const GlyphBitmap& g = text.glyph(face, c, px);
                EXPECT_NE(g.coverage, text.glyph(boxed, c, px).coverage) << "the box, not a letter";
                // On the face's baseline, at its size: within its ascent and
                // descent, and neither a dot nor a giant.
                EXPECT_LE(g.ymin + static_cast<std::int64_t>(g.height), m.ascent + 1);
                EXPECT_GE(g.ymin, m.descent - 1);
                EXPECT_GE(static_cast<float>(g.height), 0.35f * px);
                EXPECT_GT(g.advance, 0.2f * px);
                EXPECT_LT(g.advance, 1.3f * px);
            }
        }
    }
}

TEST(Fallback, WithoutAFontTheBoxStandsIn) {
    const Face jost(JOST_MEDIUM, 0);
    const float cap = *jost.font().cap_height() / jost.font().units_per_em();
    for (const NoFonts& none : no_fonts()) {
        SCOPED_TRACE(none.name);
        const Face face(JOST_MEDIUM, 22, none.fallback);
        Text text;
        struct Case {
            float px;
            std::uint32_t line;  // the box's line width in pixels
            std::int32_t side;   // its side bearing
        };
        for (const Case k : {Case{11, 1, 1}, Case{22, 2, 2}}) {
            SCOPED_TRACE(k.px);
            const auto h = common::round_to<std::uint32_t>(cap * k.px);
            const auto w = common::round_to<std::uint32_t>(static_cast<float>(h) * 0.6f);
            for (const char32_t c : {U'\u591C', U'\u05E9', U'\U0001F3B9'}) {
                const GlyphBitmap& g = text.glyph(face, c, k.px);
                ASSERT_EQ(g.height, h);
                ASSERT_EQ(g.width, w);
                EXPECT_EQ(g.xmin, k.side);
                EXPECT_EQ(g.ymin, 0) << "stands on the baseline";
                EXPECT_FLOAT_EQ(g.advance, static_cast<float>(w + 2 * k.side));
                // Hollow: full coverage on its lines, none inside.
                for (std::uint32_t y = 0; y < h; ++y) {
                    for (std::uint32_t x = 0; x < w; ++x) {
                        const bool on_line = x < k.line || y < k.line || x >= w - k.line || y >= h - k.line;
                        ASSERT_EQ(g.coverage[y * w + x], on_line ? 255 : 0) << x << "," << y;
                    }
                }
            }
            for (const std::string_view name : {JAPANESE, HEBREW}) {
                const std::vector<Box> boxes = check_glyph_boxes(text, face, name, k.px);
                EXPECT_EQ(boxes.size(), common::utf8::count(name) - (name == HEBREW ? 1 : 0));
            }
        }
    }
}

TEST(Fallback, InvisibleFormattingCharactersLetterAsNothing) {
    // An emoji's variation selector, a zero-width joiner, a right-to-left
    // mark: no width and no ink, with fonts or without.
    for (const auto& fallback : {system_fonts(), std::make_shared<Fallback>(nullptr)}) {
        const Face face(JOST_MEDIUM, 23, fallback);
        Text text;
        for (const char32_t c : {U'\uFE0F', U'\u200D', U'\u200F'}) {
            const GlyphBitmap& g = text.glyph(face, c, 22);
            EXPECT_FLOAT_EQ(g.advance, 0);
            EXPECT_TRUE(g.coverage.empty());
        }
        EXPECT_FLOAT_EQ(text.width(face, "\u2615\uFE0F", 11, 1), text.width(face, "\u2615", 11, 1));
    }
}

TEST(Fallback, WidthsAndPrefixesAreWhatDrawingAdvances) {
    const std::string_view samples[] = {JAPANESE, HEBREW, EMOJI, ACCENTS, "AV\u591CAV", "Pad \u05E9 2"};
    std::vector<std::pair<const char*, std::shared_ptr<Fallback>>> fallbacks{
        {"system fonts", system_fonts()}};
    for (NoFonts& none : no_fonts()) fallbacks.emplace_back(none.name, none.fallback);
    for (const auto& [name, fallback] : fallbacks) {
        const Face face(JOST_MEDIUM, 24, fallback);
        Text text;
        for (const float scale : {0.75f, 1.0f, 1.5f, 2.0f}) {
            Pixmap p = black(500, 60);
            for (const std::string_view s : samples) {
                SCOPED_TRACE(std::string(name) + ": " + std::string(s) + " at " + std::to_string(scale));
                const Transform t = Transform::scale_translate(scale, 3, 2);
                const float end =
                    text.draw(p.as_mut(), s, TextStyle{face, Colour{1, 1, 1, 1}, 11}, t, 10, 20);
                EXPECT_FLOAT_EQ(end - 10, text.width(face, s, 11, scale));
                std::vector<float> prefixes;
                text.prefix_widths(face, s, 11, scale, prefixes);
                ASSERT_EQ(prefixes.size(), common::utf8::count(s) + 1);
                for (std::size_t i = 0; i < prefixes.size(); ++i) {
                    EXPECT_EQ(prefixes[i],
                              text.width(face, s.substr(0, common::utf8::offset_of(s, i)), 11, scale));
                }
            }
        }
        // Only the face's own neighbours kern: "AV" keeps its kerning beside
        // a borrowed letter, and nothing kerns across one.
        const float av = text.width(face, "AV", 20, 1);
        const float a = text.width(face, "A", 20, 1), v = text.width(face, "V", 20, 1);
        const float night = text.width(face, "\u591C", 20, 1);
        EXPECT_LT(av, a + v);
        EXPECT_FLOAT_EQ(text.width(face, "AV\u591C", 20, 1), av + night);
        EXPECT_FLOAT_EQ(text.width(face, "A\u591CV", 20, 1), a + night + v);
    }
}

TEST(Fallback, LatinDrawsExactlyAsWithTheFaceAlone) {
    const Face alone(JOST_MEDIUM, 0);
    const Face with(JOST_MEDIUM, 25, system_fonts());
    Text text;
    for (const std::string_view s : {ACCENTS, std::string_view("Cutoff 1.25 kHz \u201CWavy\u201D AV")}) {
        Pixmap a = black(300, 40), b = black(300, 40);
        const Transform t = Transform::scale_translate(1.5f, 0, 0);
        (void)text.draw(a.as_mut(), s, TextStyle{alone, Colour{1, 1, 1, 1}, 11}, t, 4, 18);
        (void)text.draw(b.as_mut(), s, TextStyle{with, Colour{1, 1, 1, 1}, 11}, t, 4, 18);
        EXPECT_TRUE(std::ranges::equal(a.words(), b.words())) << s;
        EXPECT_EQ(text.width(alone, s, 11, 1.5f), text.width(with, s, 11, 1.5f));
    }
    EXPECT_EQ(with.fallback()->files(), 0u) << "Latin text loads no other font";
}

TEST(Fallback, AFileLoadsOnceAndACharacterIsAskedForOnce) {
    int asked = 0;
    const auto fallback = std::make_shared<Fallback>(std::make_unique<Counting>(fontconfig_finder(), asked));
    const Face face(JOST_MEDIUM, 26, fallback);
    const Face other(JOST_MEDIUM, 27, fallback);  // another face over the same fonts
    Text text, another;
    for (const float size : {11.0f, 14.0f, 22.0f}) {
        (void)text.width(face, JAPANESE, size, 1);
        (void)text.width(face, "\u591C\u591C", size, 2);
        (void)another.width(other, JAPANESE, size, 1);
    }
    EXPECT_EQ(asked, 3) << "once per distinct character";
    EXPECT_EQ(fallback->files(), 1u) << "the three come from one font file";
    const Font* night = fallback->font_for(U'\u591C');
    ASSERT_NE(night, nullptr);
    EXPECT_EQ(fallback->font_for(U'\u6D77'), night);
    // An answer is remembered whatever it was (a private character: most
    // likely none).
    const Font* private_use = fallback->font_for(U'\U0010FFFD');
    EXPECT_EQ(fallback->font_for(U'\U0010FFFD'), private_use);
    EXPECT_EQ(asked, 4);
}

TEST(Fallback, ThreadsShareItsFonts) {
    // Each thread its own glyph cache (as each thread has its own kit), all
    // over one fallback: every thread measures what one thread alone does.
    const auto fallback = system_fonts();
    const Face face(JOST_MEDIUM, 29, fallback);
    const std::string both = std::string(JAPANESE) + " " + std::string(HEBREW);
    const float alone = Text().width(Face(JOST_MEDIUM, 30, system_fonts()), both, 13, 1.5f);
    std::vector<float> widths(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        threads.emplace_back([&, i] {
            Text text;
            widths[i] = text.width(face, both, 13, 1.5f);
        });
    }
    for (std::thread& t : threads) t.join();
    for (const float w : widths) EXPECT_EQ(w, alone);
}

TEST(Fallback, TheProcessSharesOneOverTheSystemsFonts) {
    EXPECT_EQ(Fallback::system(), Fallback::system());
    EXPECT_NE(Fallback::system(), nullptr);
}

TEST(FontconfigFinder, FindsAFontPerScriptOrNothingWithoutTheLibrary) {
    auto finder = fontconfig_finder();
    const std::optional<FontFile> night = finder->find(U'\u591C');
    const std::optional<FontFile> sea = finder->find(U'\u6D77');
    const std::optional<FontFile> shin = finder->find(U'\u05E9');
    ASSERT_TRUE(night && sea && shin) << "scripts/setup.sh installs fonts for Japanese and Hebrew";
    EXPECT_EQ(*night, *sea);
    EXPECT_FALSE(night->path.empty());
    EXPECT_FALSE(fontconfig_finder("libfontconfig-absent.so.1")->find(U'\u591C'));
}

TEST(Fallback, FilesThatAreMissingOrNoFontLetterWithTheBox) {
    struct Fixed final : FontFinder {
        FontFile file;
        explicit Fixed(FontFile f) : file(std::move(f)) {}
        std::optional<FontFile> find(char32_t) override { return file; }
    };
    const FontFile files[] = {
        {"/nonexistent/font.ttf", 0},
        {"/dev/null", 0},            // empty
        {std::string(__FILE__), 0},  // not a font
    };
    for (const FontFile& file : files) {
        SCOPED_TRACE(file.path);
        const auto fallback = std::make_shared<Fallback>(std::make_unique<Fixed>(file));
        const Face face(JOST_MEDIUM, 28, fallback);
        Text text;
        EXPECT_EQ(fallback->font_for(U'\u591C'), nullptr);
        EXPECT_EQ(fallback->font_for(U'\u6D77'), nullptr);
        EXPECT_EQ(fallback->files(), 1u) << "a bad file is tried once";
        const GlyphBitmap& g = text.glyph(face, U'\u591C', 11);
        EXPECT_GT(g.width, 0u);
        EXPECT_EQ(g.ymin, 0);  // the box
    }
}

}  // namespace

/*
 * Checks how text is parsed, measured, coloured and blended, using the embedded Jost font for real
 * outlines and a made-up font whose numbers can be worked out by hand. A test wraps a font in a
 * Face with an id, and a Text then turns characters into cached glyph bitmaps, adds up advances
 * and kerning, and blends coverage into a Pixmap. Drawing tests start from a pixmap of one known
 * colour and count or probe the pixels that differ afterwards. Positions and widths are in the
 * caller's units, while glyphs are rasterised at size times scale, so many expected values
 * multiply by the scale or divide by it again.
 */
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/utf8.hpp"

namespace {

using namespace loomwright_text;
using loomwright_core::Pixmap;
using loomwright_core::PixmapRef;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// The face is built on first use and then shared by the tests, so the reference stays valid
// throughout. A font that fails to parse throws inside the test that asks first, not before the
// tests start.
const Face& jost() {
    static const Face face(JOST_MEDIUM, 0);
    return face;
}

// A font of fixed metrics: 1000 units per em; 'A' is glyph 1, 'V' glyph 2,
// everything else glyph 0. Every glyph advances 500 units and is a solid
// block of full coverage, (advance / 2) wide and px / 2 high, standing on
// the baseline one pixel right of the pen. The pair A, V kerns by −100.
class FixedFont final : public Font {
public:
    // With false the font reports no line metrics, which makes Face supply its own.
    explicit FixedFont(bool metrics = true) : metrics_(metrics) {}
    float units_per_em() const override { return 1000; }
    std::optional<FontLineMetrics> line_metrics() const override {
        if (!metrics_) return std::nullopt;
        return FontLineMetrics{800, -200};
    }
    // Only A and V have glyphs of their own; any other character shares glyph 0 and is told apart
    // by its character alone.
    std::uint16_t glyph_index(char32_t c) const override { return c == U'A' ? 1 : c == U'V' ? 2 : 0; }
    // The pair is ordered: A then V kerns, V then A does not.
    std::int16_t kerning(std::uint16_t left, std::uint16_t right) const override {
        return left == 1 && right == 2 ? -100 : 0;
    }
    // The glyph index is ignored, so the bitmap depends on the size alone. At 16 pixels it
    // advances 8 and is 4 wide and 8 high; fractions are cut off, so at 11 it is 2 wide and 5
    // high.
    GlyphBitmap rasterize(std::uint16_t, float px) const override {
        ++rasterised;
        GlyphBitmap g;
        g.advance = px / 2;
        g.xmin = 1;
        g.ymin = 0;
        g.width = static_cast<std::uint32_t>(px / 4);
        g.height = static_cast<std::uint32_t>(px / 2);
        // Full coverage makes an opaque text colour land unmixed, so tests can compare pixels
        // exactly.
        g.coverage.assign(std::size_t{g.width} * g.height, 255);
        return g;
    }
    // Counts the calls of rasterize, which is const, hence mutable. It lets a test tell a cached
    // glyph from one made again.
    mutable int rasterised = 0;

private:
    bool metrics_;
};

Pixmap filled(std::uint32_t w, std::uint32_t h, Rgba8 p) {
    Pixmap pixmap = *Pixmap::create(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) pixmap.as_mut().set_pixel(x, y, p);
    }
    return pixmap;
}

// Counts pixels that differ from the background in any channel, alpha included. Text drawn in the
// background's own colour would count as nothing.
int changed(PixmapRef p, Rgba8 background) {
    int n = 0;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x) n += p.pixel(x, y) != background ? 1 : 0;
    }
    return n;
}

TEST(Face, ParsesTheEmbeddedFonts) {
    // The constructor throws on bytes it cannot parse, so building the face is the whole check.
    // The id 3 serves no further purpose here.
    for (const auto& [name, bytes] : FONTS) {
        EXPECT_NO_THROW(Face(*bytes, 3)) << name;
    }
    const LineMetrics m = jost().line_metrics(10);
    EXPECT_GT(m.ascent, 5);
    // Descent is measured upwards from the baseline, so a depth below it is negative.
    EXPECT_LT(m.descent, 0);
    EXPECT_EQ(jost().id(), 0u);
}

TEST(Face, BytesThatDoNotParseAreBroken) {
    const std::vector<std::uint8_t> garbage(500, 0x5a);
    // 300 bytes keep the table record of GDEF but not the data it points to, so the parser gets
    // past the header before it fails.
    const std::vector<std::uint8_t> truncated(JOST_MEDIUM.begin(), JOST_MEDIUM.begin() + 300);
    // The 12 bytes are the font header without table records. Its table count, in bytes 4 and 5,
    // is zeroed below, so the directory itself is sound and the failure is the missing tables.
    std::vector<std::uint8_t> no_tables(JOST_MEDIUM.begin(), JOST_MEDIUM.begin() + 12);
    no_tables[4] = 0;  // a directory of zero tables
    no_tables[5] = 0;
    const std::vector<std::uint8_t> empty;
    struct Case {
        const std::vector<std::uint8_t>* bytes;
        std::string message;
    };
    const Case cases[] = {
        {&garbage, "embedded font 7 won't parse: not a TrueType or OpenType font"},
        {&truncated, "embedded font 7 won't parse: table GDEF runs past the end of the data"},
        {&no_tables,
         "embedded font 7 won't parse: a required table (cmap, head, hhea, hmtx, loca with glyf) is missing"},
        {&empty, "embedded font 7 won't parse: the data is too short for a font"},
    };
    for (const Case& c : cases) {
        try {
            const Face face(*c.bytes, 7);
            // Without this a font that parsed would pass the case silently, since the message is
            // compared only in the handler.
            ADD_FAILURE() << "parsed: " << c.message;
        } catch (const common::Broken& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// A collection of two fonts, both the embedded one: a collection header,
// then Jost with its table offsets moved by the header's length (offsets
// count from the start of the file).
std::vector<std::uint8_t> collection_of_two() {
    // Tag, version and font count take 4 bytes each and the two font offsets 4 each: 12 + 8 = 20.
    // Both offsets hold 20, so fonts 0 and 1 are the same bytes.
    constexpr std::uint32_t header = 20;
    std::vector<std::uint8_t> out;
    const auto put32 = [&](std::uint32_t v) {
        // Font files are big-endian, so the highest byte goes first. The shift is signed because
        // the loop ends when it drops below zero.
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    put32(0x74746366);  // "ttcf"
    put32(0x00010000);
    put32(2);
    put32(header);
    put32(header);
    out.insert(out.end(), JOST_MEDIUM.begin(), JOST_MEDIUM.end());
    // The table count is the 16-bit number at byte 4 of the font's own header, which now starts
    // after the collection header.
    const std::size_t tables = std::size_t{out[header + 4]} << 8 | out[header + 5];
    for (std::size_t i = 0; i < tables; ++i) {
        // Table records of 16 bytes follow the 12-byte font header, each with its offset at byte
        // 8, after tag and checksum. For record 1 that is 20 + 12 + 16 + 8 = 56.
        std::uint8_t* at = out.data() + header + 12 + i * 16 + 8;
        std::uint32_t offset =
            std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
        // Without this shift each table would be looked for 20 bytes too early.
        offset += header;
        for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(offset >> (24 - 8 * k));
    }
    return out;
}

TEST(ParseTrueType, ReadsTheChosenFontOfACollection) {
    const std::vector<std::uint8_t> two = collection_of_two();
    for (const std::uint32_t index : {0u, 1u}) {
        auto font = parse_truetype(two, index);
        ASSERT_TRUE(font) << font.error();
        EXPECT_EQ((*font)->glyph_index(U'A'), jost().font().glyph_index(U'A'));
        EXPECT_EQ((*font)->rasterize((*font)->glyph_index(U'g'), 20).coverage,
                  jost().font().rasterize(jost().font().glyph_index(U'g'), 20).coverage);
    }
    std::vector<std::uint8_t> beyond = two;
    // Font 0's offset is in bytes 12 to 15 and font 1's in 16 to 19, so this changes the top byte
    // of font 1's offset and leaves font 0 readable.
    beyond[16] = 0xff;  // font 1 starts past the end
    struct Case {
        std::span<const std::uint8_t> bytes;
        std::uint32_t index;
        std::string message;
    };
    const Case cases[] = {
        {two, 2, "the collection has no font 2"},
        {beyond, 1, "font 1 of the collection is missing"},
        {JOST_MEDIUM, 1, "the data holds one font, not font 1"},
    };
    for (const Case& c : cases) {
        const auto font = parse_truetype(c.bytes, c.index);
        ASSERT_FALSE(font) << c.message;
        EXPECT_EQ(font.error(), c.message);
    }
}

TEST(ParseTrueType, TheCapHeightIsTheTopOfH) {
    const Font& font = jost().font();
    const std::optional<float> cap = font.cap_height();
    ASSERT_TRUE(cap);
    // Rasterised at as many pixels as there are units in an em, one pixel is one font unit, so the
    // bitmap's top edge can be compared with the cap height directly. The tolerance allows for
    // edges rounded to whole pixels.
    const GlyphBitmap h = font.rasterize(font.glyph_index(U'H'), font.units_per_em());
    EXPECT_NEAR(*cap, static_cast<float>(h.ymin + static_cast<std::int32_t>(h.height)), 1.5f);
    EXPECT_FALSE(FixedFont().cap_height()) << "a font that does not tell";
}

TEST(Face, LineMetricsScaleOrFallBack) {
    const Face with(std::make_unique<FixedFont>(true), 1);
    const Face without(std::make_unique<FixedFont>(false), 2);
    EXPECT_FLOAT_EQ(with.line_metrics(20).ascent, 16);
    EXPECT_FLOAT_EQ(with.line_metrics(20).descent, -4);
    EXPECT_FLOAT_EQ(without.line_metrics(20).ascent, 16);
    EXPECT_FLOAT_EQ(without.line_metrics(20).descent, -4);
}

// Channels are clamped to 0..1, multiplied by alpha and rounded: red at alpha 0.5 gives 127.5,
// stored as 128. Infinity becomes 0, whereas a finite 2 is clamped to 255. A NaN alpha counts as 0
// and so clears the colour channels too.
TEST(TextColour, PremultipliesAndCountsNonFiniteAsZero) {
    struct Case {
        Colour colour;
        Rgba8 expected;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, {255, 255, 255, 255}},  {{1, 0, 0, 0.5f}, {128, 0, 0, 128}},
        {{NaN, 1, 0, 1}, {0, 255, 0, 255}},  // NaN with alpha exactly 1
        {{INF, 0.5f, 0, 1}, {0, 128, 0, 255}}, {{1, 1, 1, NaN}, {0, 0, 0, 0}},
        {{2, -1, 0.2f, 1}, {255, 0, 51, 255}}, {{1, 1, 1, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_colour(c.colour), c.expected)
            << c.colour.r << " " << c.colour.g << " " << c.colour.b << " " << c.colour.a;
    }
}

// Coverage v scales the colour, and the pixel keeps the share that the scaled alpha leaves. Opaque
// red at 128 over opaque black gives red 128 and alpha 128 + 127 = 255.
TEST(TextBlend, IntegerSourceOver) {
    struct Case {
        Rgba8 pixel;
        Rgba8 colour;
        std::uint8_t v;
        Rgba8 expected;
    };
    const Case cases[] = {
        // Full coverage of opaque white over anything is opaque white.
        {{0, 0, 0, 255}, {255, 255, 255, 255}, 255, {255, 255, 255, 255}},
        {{0, 0, 0, 0}, {255, 255, 255, 255}, 255, {255, 255, 255, 255}},
        {{10, 200, 30, 200}, {255, 255, 255, 255}, 255, {255, 255, 255, 255}},
        // Alpha 0 leaves the pixel as it was.
        {{10, 200, 30, 200}, {0, 0, 0, 0}, 255, {10, 200, 30, 200}},
        {{0, 0, 0, 255}, {0, 0, 0, 0}, 128, {0, 0, 0, 255}},
        // Coverage 128 of opaque red over opaque black.
        {{0, 0, 0, 255}, {255, 0, 0, 255}, 128, {128, 0, 0, 255}},
        // Over transparent: a premultiplied half red.
        {{0, 0, 0, 0}, {255, 0, 0, 255}, 128, {128, 0, 0, 128}},
        // Rounding never lifts a channel above alpha.
        {{255, 255, 255, 255}, {128, 128, 128, 128}, 255, {255, 255, 255, 255}},
        {{0, 0, 0, 1}, {1, 1, 1, 1}, 255, {1, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        const Rgba8 got = blend_coverage(c.pixel, c.colour, c.v);
        // The casts print numbers; 8-bit channels would be streamed as characters.
        EXPECT_EQ(got, c.expected) << int(got.r) << " " << int(got.g) << " " << int(got.b) << " "
                                   << int(got.a);
    }
}

TEST(Text, GlyphCacheGrowsByDistinctKeysOnly) {
    auto font = std::make_unique<FixedFont>();
    // Taken before the font is moved into the face. The move hands over ownership but not the
    // object, so the reference holds as long as the face lives.
    const FixedFont& counted = *font;
    const Face face(std::move(font), 4);
    Text text;
    (void)text.width(face, "hello", 11, 1);
    // All four letters are glyph 0 in this font and still take four entries, because the cache is
    // keyed by character rather than by glyph index.
    EXPECT_EQ(text.cached_glyphs(), 4u);  // h, e, l, o
    (void)text.width(face, "hole", 11, 1);
    (void)text.width(face, "hello", 11.1f, 1);  // 44.4 quarter pixels round to 44
    EXPECT_EQ(text.cached_glyphs(), 4u);
    EXPECT_EQ(counted.rasterised, 4);
    (void)text.width(face, "hello", 11.2f, 1);  // 44.8 rounds to 45
    EXPECT_EQ(text.cached_glyphs(), 8u);
    (void)text.width(face, "hello", 11, 1.25f);  // 13.75 pixels
    (void)text.width(face, "hello", 11, 1.3f);   // 14.3 pixels, rasterised at 14.25
    // 13.75 pixels are 55 quarters and 14.3 pixels are 57.2, rounded to 57. Both are new sizes, so
    // four letters each bring 8 entries to 16.
    EXPECT_EQ(text.cached_glyphs(), 16u);
    EXPECT_FLOAT_EQ(text.glyph(face, U'h', 14.3f).advance, 14.25f / 2);
    const Face other(std::make_unique<FixedFont>(), 5);  // another face id, other glyphs
    (void)text.width(other, "h", 11, 1);
    // The same letter at the same size is already cached for the first face, so the extra entry
    // comes from the face alone. The glyph lookup above added none, its size having been cached by
    // the width call.
    EXPECT_EQ(text.cached_glyphs(), 17u);
    EXPECT_FLOAT_EQ(text.width(face, "", 11, 1), 0);
}

TEST(Text, KerningOfAPair) {
    // The fixed font: A and V advance 5.5 pixels each at 11, and kern by
    // −100 / 1000 em = −1.1 pixels.
    const Face fixed(std::make_unique<FixedFont>(), 6);
    Text text;
    EXPECT_FLOAT_EQ(text.width(fixed, "AV", 11, 1), 5.5f + 5.5f - 1.1f);
    EXPECT_FLOAT_EQ(text.width(fixed, "VA", 11, 1), 11.0f);
    // At scale 2 the glyphs are rasterised at 22 pixels and the sum is divided by 2, so the width
    // comes back in unscaled units: 19.8 / 2 = 9.9.
    EXPECT_FLOAT_EQ(text.width(fixed, "AV", 11, 2), (11.0f + 11.0f - 2.2f) / 2);

    // Jost's kerning lives only in GPOS pair adjustments.
    const float a = text.width(jost(), "A", 20, 1);
    const float v = text.width(jost(), "V", 20, 1);
    const float av = text.width(jost(), "AV", 20, 1);
    EXPECT_LT(av, a + v - 1.0f);
    const std::uint16_t ga = jost().font().glyph_index(U'A');
    const std::uint16_t gv = jost().font().glyph_index(U'V');
    EXPECT_LT(jost().font().kerning(ga, gv), 0);
    // Kerning is in font units; size over units per em turns it into pixels.
    EXPECT_FLOAT_EQ(av, a + v + jost().font().kerning(ga, gv) * 20.0f / jost().font().units_per_em());
}

TEST(Text, WidthIsWhatDrawingAdvances) {
    const char* samples[] = {"", "A", "AV", "Cutoff 1.25 kHz", "Wavy Tower", "Ünïcödé ✓", "\xff ill-formed"};
    const float scales[] = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
    Text text;
    // Size 11 times any of these scales is a whole number of quarter pixels, such as 8.25 or
    // 13.75, so glyph sizes are not rounded here.
    for (const float scale : scales) {
        Pixmap p = *Pixmap::create(400, 60);
        for (const char* s : samples) {
            const TextStyle style{jost(), Colour{1, 1, 1, 1}, 11};
            const Transform t = Transform::scale_translate(scale, 3, 2);
            const float end = text.draw(p.as_mut(), s, style, t, 10, 20);
            // The draw starts at 10 and returns where the pen stopped, in the same untransformed
            // units, so the translation by 3 and 2 must not show in the difference.
            EXPECT_FLOAT_EQ(end - 10, text.width(jost(), s, 11, scale)) << s << " at " << scale;
        }
    }
}

TEST(Text, PrefixWidthsAreTheWidthsOfThePrefixes) {
    // Kerned pairs, multi-byte characters and an ill-formed byte (one character).
    const std::string_view s = "AVAWay Ünï\xff ✓";
    Text text;
    for (const float scale : {1.0f, 1.5f}) {
        // A leftover value shows that the call replaces the vector's contents instead of appending
        // to them.
        std::vector<float> widths{42.0f};
        text.prefix_widths(jost(), s, 11, scale, widths);
        // One entry per character plus the empty prefix at index 0. The last entry is the width of
        // the whole string.
        ASSERT_EQ(widths.size(), common::utf8::count(s) + 1);
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::string_view prefix = s.substr(0, common::utf8::offset_of(s, i));
            // Compared exactly, not nearly, so the running sum must add advances and kerning just
            // as width does.
            EXPECT_EQ(widths[i], text.width(jost(), prefix, 11, scale)) << i << " at " << scale;
        }
    }
    std::vector<float> none{1.0f, 2.0f};
    text.prefix_widths(jost(), "", 11, 1, none);
    EXPECT_EQ(none, std::vector<float>{0.0f});
}

TEST(Text, DrawsGlyphCoverageAtThePen) {
    const Face fixed(std::make_unique<FixedFont>(), 8);
    Text text;
    const Rgba8 black{0, 0, 0, 255};
    Pixmap p = filled(40, 20, black);
    // Size 16: glyph blocks 4 wide, 8 high, from pen + 1, standing on the
    // baseline at y = 12; the pen advances 8 per character.
    const float end =
        text.draw(p.as_mut(), "xx", TextStyle{fixed, Colour{1, 1, 1, 1}, 16}, Transform::identity(), 2, 12);
    EXPECT_FLOAT_EQ(end, 18);
    const Rgba8 white{255, 255, 255, 255};
    EXPECT_EQ(p.pixel(3, 4), white);
    EXPECT_EQ(p.pixel(6, 11), white);
    EXPECT_EQ(p.pixel(7, 11), black);
    EXPECT_EQ(p.pixel(3, 12), black);  // the baseline row is below the glyph
    EXPECT_EQ(p.pixel(3, 3), black);
    EXPECT_EQ(p.pixel(11, 4), white);  // second glyph at pen 10
    // Two blocks of 32 pixels, in columns 3 to 6 and 11 to 14, rows 4 to 11. The exact count shows
    // that nothing else was touched.
    EXPECT_EQ(changed(p.view(), black), 2 * 4 * 8);
}

TEST(Text, MissingCharactersUseGlyphZero) {
    Text text;
    const GlyphBitmap& missing = text.glyph(jost(), U'\uE000', 20);
    const GlyphBitmap notdef = jost().font().rasterize(0, 20);
    EXPECT_EQ(jost().font().glyph_index(U'\uE000'), 0);
    EXPECT_GT(missing.advance, 0);
    EXPECT_FLOAT_EQ(missing.advance, notdef.advance);
    EXPECT_EQ(missing.coverage, notdef.coverage);
    EXPECT_FLOAT_EQ(text.width(jost(), "\xee\x80\x80", 20, 1), missing.advance);
}

TEST(Text, ClipAndBandBoundWhatIsWritten) {
    Text text;
    const Rgba8 black{0, 0, 0, 255};
    const TextStyle style{jost(), Colour{1, 1, 1, 1}, 14};
    const Transform t = Transform::scale_translate(1.5f, 0, 0);
    // Measured at the transform's scale, since glyphs are rasterised at 14 × 1.5 = 21 pixels and a
    // width at scale 1 could differ slightly.
    const float full = text.width(jost(), "Tempo sync", 14, 1.5f);

    // A clip left of the text writes nothing and still advances fully.
    Pixmap left = filled(300, 60, black);
    // The clip is in the same units as the position: it ends at 15 × 1.5 = 22.5 pixels, while the
    // text starts at 30.
    EXPECT_FLOAT_EQ(text.draw_clipped(left.as_mut(), "Tempo sync", style, t, 20, 25, Rect{0, 0, 15, 40}) - 20,
                    full);
    EXPECT_EQ(changed(left.view(), black), 0);

    // Text wholly below the pixmap or above the clip: measured, not blended.
    Pixmap below = filled(300, 60, black);
    // The baseline lands at 200 × 1.5 = 300, far below the 60 rows.
    EXPECT_FLOAT_EQ(text.draw(below.as_mut(), "Tempo sync", style, t, 20, 200) - 20, full);
    EXPECT_EQ(changed(below.view(), black), 0);
    EXPECT_FLOAT_EQ(
        text.draw_clipped(below.as_mut(), "Tempo sync", style, t, 20, 25, Rect{0, 30, 200, 5}) - 20, full);
    EXPECT_EQ(changed(below.view(), black), 0);

    // A clip through the middle: pixels only inside it.
    Pixmap cut = filled(300, 60, black);
    // Rect holds x, y, width and height. The scaled edges round to whole pixels: 19 × 1.5 = 28.5
    // goes to 29 and 23 × 1.5 = 34.5 to 35.
    const Rect clip{30, 19, 40, 4};  // pixels [45, 105) × [29, 35): through the lower case
    (void)text.draw_clipped(cut.as_mut(), "Tempo sync", style, t, 20, 25, clip);
    int inside = 0;
    for (std::uint32_t y = 0; y < 60; ++y) {
        for (std::uint32_t x = 0; x < 300; ++x) {
            if (cut.pixel(x, y) == black) continue;
            const bool in = x >= 45 && x < 105 && y >= 29 && y < 35;
            EXPECT_TRUE(in) << x << "," << y;
            inside += in ? 1 : 0;
        }
    }
    // Keeps the loop from passing when nothing at all was drawn.
    EXPECT_GT(inside, 20);

    // Text hanging over every edge of the pixmap stays inside it.
    Pixmap small = filled(12, 10, black);
    (void)text.draw(small.as_mut(), "WWW", TextStyle{jost(), Colour{1, 1, 1, 1}, 30}, Transform::identity(),
                    -8, 14);
    EXPECT_GT(changed(small.view(), black), 0);
}

TEST(Text, SizesBeyondReasonMeasureWithoutBitmaps) {
    Text text;
    EXPECT_EQ(text.width(jost(), "", 11, 0), 0);
    // Such a glyph still reports its advance, so measuring works, but carries no coverage to store
    // or blend.
    const GlyphBitmap& huge = text.glyph(jost(), U'W', 1e12f);
    EXPECT_TRUE(huge.coverage.empty());
    EXPECT_GT(huge.advance, 1e8f);
    EXPECT_TRUE(text.glyph(jost(), U'W', NaN).coverage.empty());
    // A negative size counts as no size: the pen does not move.
    EXPECT_EQ(text.glyph(jost(), U'W', -5).advance, 0);
    Pixmap p = filled(20, 20, Rgba8{0, 0, 0, 255});
    (void)text.draw(p.as_mut(), "W", TextStyle{jost(), Colour{1, 1, 1, 1}, 5e4f}, Transform::identity(), 0,
                    10);
    EXPECT_EQ(changed(p.view(), Rgba8{0, 0, 0, 255}), 0);
}

// Alpha 0 premultiplies to a colour of zeros, which leaves the grey untouched. The second draw,
// opaque and in the same place, shows that text there does leave marks.
TEST(Text, ColourAlphaZeroLeavesPixelsAlone) {
    Text text;
    const Rgba8 grey{90, 90, 90, 255};
    Pixmap p = filled(100, 30, grey);
    (void)text.draw(p.as_mut(), "Hidden", TextStyle{jost(), Colour{1, 1, 1, 0}, 14}, Transform::identity(), 2,
                    20);
    EXPECT_EQ(changed(p.view(), grey), 0);
    (void)text.draw(p.as_mut(), "Shown", TextStyle{jost(), Colour{1, 1, 1, 1}, 14}, Transform::identity(), 2,
                    20);
    EXPECT_GT(changed(p.view(), grey), 30);
}

}  // namespace

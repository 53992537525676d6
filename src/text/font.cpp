// The TrueType reader: stb_truetype, compiled here and nowhere else.
#include "text/font.hpp"

#include <algorithm>
#include <cmath>
#include <string>

// Static functions: none of stb's symbols leaves this file. The library is
// third-party C; its unused functions and casts are not ours to warn about.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace loomwright_text {

namespace {

// Turns raw font bytes into a Font that answers metric, kerning and bitmap queries through
// stb_truetype. parse_truetype runs check_directory first, then lets stb locate and initialise the
// font, reads the units per em from the head table and passes the results to a TrueTypeFont. That
// object keeps stb's state and a view of the bytes, not a copy. Metrics and kerning come back in
// font units; rasterize alone works in pixels. The big-endian readers do no bounds check, so the
// range has to be proved before each call.
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 8 | b[at + 1];
}
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}

// Goes from the top byte down, so 0x68656164 reads "head" in the error message.
std::string tag_text(std::uint32_t tag) {
    std::string t;
    for (int shift = 24; shift >= 0; shift -= 8) t += static_cast<char>((tag >> shift) & 0xff);
    return t;
}

// stb_truetype trusts the offsets it reads, so the header and the table
// directory of the chosen font are checked against the data's length first;
// the tables' insides are not (the fonts read are the program's own and the
// system's installed ones).
common::Status check_directory(std::span<const std::uint8_t> b, std::uint32_t index) {
    // This also keeps b.size() - 12 below from wrapping round.
    if (b.size() < 12) return common::fail("the data is too short for a font");
    std::size_t at = 0;
    if (be32(b, 0) == 0x74746366) {  // "ttcf": a collection
        if (b.size() < 16 || be32(b, 8) == 0) return common::fail("the font collection is empty");
        if (index >= be32(b, 8)) {
            return common::fail("the collection has no font " + std::to_string(index));
        }
        // Entry i sits at 12 + 4i: font 2 takes bytes 20 to 23, so 24 bytes are needed. The index
        // is widened first so that the product cannot wrap in 32 bits.
        if (12 + std::size_t{index} * 4 + 4 > b.size()) {
            return common::fail("the collection's font list runs past the end of the data");
        }
        at = be32(b, 12 + std::size_t{index} * 4);
        // Leaves at least 12 bytes from `at` on, enough for the version and the table count read
        // next.
        if (at > b.size() - 12)
            return common::fail("font " + std::to_string(index) + " of the collection is missing");
    } else if (index != 0) {
        return common::fail("the data holds one font, not font " + std::to_string(index));
    }
    const std::uint32_t version = be32(b, at);
    if (version != 0x00010000 && version != 0x74727565 && version != 0x4f54544f) {
        return common::fail("not a TrueType or OpenType font");
    }
    const std::uint32_t tables = be16(b, at + 4);
    // An entry takes 16 bytes: a plain font with 10 tables needs 12 + 160 = 172.
    if (at + 12 + std::size_t{tables} * 16 > b.size()) {
        return common::fail("the table directory runs past the end of the data");
    }
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t entry = at + 12 + std::size_t{i} * 16;
        // Added in 64 bits: in 32, offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 and pass.
        // Offsets count from the start of the data, even within a collection.
        const std::uint64_t offset = be32(b, entry + 8);
        const std::uint64_t length = be32(b, entry + 12);
        if (offset + length > b.size()) {
            return common::fail("table " + tag_text(be32(b, entry)) + " runs past the end of the data");
        }
    }
    return {};
}

class TrueTypeFont final : public Font {
public:
    TrueTypeFont(const stbtt_fontinfo& info, float units_per_em, FontData data)
        : info_(info), units_per_em_(units_per_em), data_(data) {}

    FontData data() const override { return data_; }

    float units_per_em() const override { return units_per_em_; }

    // The line gap is read but not passed on.
    std::optional<FontLineMetrics> line_metrics() const override {
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&info_, &ascent, &descent, &gap);
        return FontLineMetrics{static_cast<float>(ascent), static_cast<float>(descent)};
    }

    std::optional<float> cap_height() const override {
        // The top of the capital H, the letter type designers measure it on.
        const int h = stbtt_FindGlyphIndex(&info_, 'H');
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Glyph 0 is the missing-glyph shape, whose height says nothing about capitals.
        if (h == 0 || !stbtt_GetGlyphBox(&info_, h, &x0, &y0, &x1, &y1) || y1 <= 0) return std::nullopt;
        return static_cast<float>(y1);
    }

    std::uint16_t glyph_index(char32_t c) const override {
        // Past Unicode's last code point; it also keeps the cast to int from turning negative.
        if (c > 0x10FFFF) return 0;
        return static_cast<std::uint16_t>(stbtt_FindGlyphIndex(&info_, static_cast<int>(c)));
    }

    std::int16_t kerning(std::uint16_t left, std::uint16_t right) const override {
        const int k = stbtt_GetGlyphKernAdvance(&info_, left, right);
        // Clamped before narrowing: 40000 becomes 32767 instead of wrapping to -25536.
        return static_cast<std::int16_t>(std::clamp(k, -32768, 32767));
    }

    GlyphBitmap rasterize(std::uint16_t glyph, float px) const override {
        GlyphBitmap g;
        // Written as a negation so that NaN is turned away too.
        if (!(px > 0)) return g;
        // At 16 px and 2048 units per em the scale is 1/128, so an advance of 1024 units is 8
        // pixels.
        const float scale = px / units_per_em_;
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&info_, glyph, &advance, &bearing);
        g.advance = static_cast<float>(advance) * scale;
        if (px > MAX_RASTER_PX) return g;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&info_, glyph, scale, scale, &x0, &y0, &x1, &y1);
        // A glyph without ink, such as a space, keeps its advance and gets no bitmap.
        if (x1 <= x0 || y1 <= y0) return g;
        g.xmin = x0;
        g.ymin = -y1;  // stb's y grows downwards
        g.width = static_cast<std::uint32_t>(x1 - x0);
        g.height = static_cast<std::uint32_t>(y1 - y0);
        g.coverage.assign(std::size_t{g.width} * g.height, 0);
        // The stride equals the width, so rows are packed without padding, and the scale is the
        // one the box was measured with.
        stbtt_MakeGlyphBitmap(&info_, g.coverage.data(), x1 - x0, y1 - y0, x1 - x0, scale, scale, glyph);
        return g;
    }

private:
    stbtt_fontinfo info_;
    float units_per_em_;
    FontData data_;
};

}  // namespace

common::Result<std::unique_ptr<Font>> parse_truetype(std::span<const std::uint8_t> bytes,
                                                     std::uint32_t index) {
    // Has to come before any stb call, since stb follows the offsets unchecked.
    if (common::Status ok = check_directory(bytes, index); !ok) return common::fail(ok.error());
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), static_cast<int>(index));
    stbtt_fontinfo info{};
    if (offset < 0 || !stbtt_InitFont(&info, bytes.data(), offset)) {
        return common::fail("a required table (cmap, head, hhea, hmtx, loca with glyf) is missing");
    }
    const auto head = static_cast<std::size_t>(info.head);
    // The units per em are the two bytes at offset 18 of the table.
    if (head + 20 > bytes.size()) return common::fail("the head table is too short");
    const std::uint32_t units = be16(bytes, head + 18);
    // rasterize divides by this number.
    if (units == 0) return common::fail("the font has 0 units per em");
    return std::make_unique<TrueTypeFont>(info, static_cast<float>(units), FontData{bytes, index});
}

}  // namespace loomwright_text

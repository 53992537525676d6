#pragma once
// What text asks of a font: glyph lookup, advances, line metrics, pair
// kerning and coverage bitmaps at a pixel size. TrueType fonts are read by
// parse_truetype; tests give Face fonts of their own.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/error.hpp"

namespace loomwright_text {

// Glyphs larger than this many pixels per em get no bitmap (only their
// advance): the rasteriser's integer arithmetic and memory would give out
// long before such a size could be meant.
inline constexpr float MAX_RASTER_PX = 2048;

// A glyph's coverage at one pixel size. xmin and ymin place the bitmap's
// left and bottom edges relative to the pen and the baseline (ymin counts
// upwards); coverage holds width × height bytes, rows from the top, 0 empty
// and 255 full. A colour glyph (an emoji's bitmap) holds width × height
// premultiplied pixels in `colour` instead (as core/pixmap.hpp packs them),
// and no coverage; it is drawn in its own colours, under the text's alpha.
struct GlyphBitmap {
    std::int32_t xmin = 0;
    std::int32_t ymin = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float advance = 0;  // pixels
    std::vector<std::uint8_t> coverage;
    std::vector<std::uint32_t> colour;
};

// The bytes a font was read from and its index in them, for a shaper that
// reads the font's own tables.
struct FontData {
    std::span<const std::uint8_t> bytes;
    std::uint32_t index = 0;
};

// Ascent and descent in font units (descent negative, below the baseline).
struct FontLineMetrics {
    float ascent = 0;
    float descent = 0;
};

class Font {
public:
    virtual ~Font() = default;
    virtual float units_per_em() const = 0;
    // The horizontal line metrics, when the font has them.
    virtual std::optional<FontLineMetrics> line_metrics() const = 0;
    // The height of the capital letters above the baseline in font units,
    // when the font tells it.
    virtual std::optional<float> cap_height() const { return std::nullopt; }
    // The glyph of a character; 0 (the missing-glyph shape) when unmapped.
    virtual std::uint16_t glyph_index(char32_t c) const = 0;
    // The pair adjustment between two glyphs in font units, 0 without one.
    virtual std::int16_t kerning(std::uint16_t left, std::uint16_t right) const = 0;
    // The glyph at `px` pixels per em.
    virtual GlyphBitmap rasterize(std::uint16_t glyph, float px) const = 0;
    // The bytes it was read from; empty for a font of no file.
    virtual FontData data() const { return {}; }
};

// Font `index` of TrueType or OpenType bytes (a collection holds several,
// a plain font file only font 0), which must outlive it. Outlines may be
// TrueType or CFF. Pair kerning comes from the `kern` table and from GPOS
// pair adjustments. The error says what is wrong with the bytes.
common::Result<std::unique_ptr<Font>> parse_truetype(std::span<const std::uint8_t> bytes,
                                                     std::uint32_t index = 0);

}  // namespace loomwright_text

#pragma once
// Text on the embedded typeface: a Face (a parsed font with an identity in
// glyph cache keys, and the fallback fonts it borrows from), and Text, which
// measures and draws UTF-8 lines through a glyph cache.
//
// Glyphs are rasterised once per (character, face, size in quarter pixels)
// and blended into premultiplied pixels with exact integer arithmetic. A
// character the face's font lacks comes, when the face has a Fallback, from
// the fallback font that has it, at the same pixels per em on the same
// baseline; where no font has it, a replacement box stands in (a hollow
// rectangle of the face's cap height, advanced like a glyph); the invisible
// default-ignorable characters (joiners, variation selectors, bidi marks)
// letter as nothing. Emoji come from the desktop's emoji font, in colour.
// Either is cached like any glyph: drawing known text asks no font for
// anything and allocates nothing.
//
// Latin, Greek, Cyrillic and CJK text is drawn one character after another
// in stored order, kerned between the face's own letters. A line with
// characters read right to left, or of scripts whose letters join or
// change with their neighbours (needs_layout), is laid out once per (text,
// face, size): its runs are put in reading order by the bidirectional
// algorithm (Bidi), and the runs of a fallback font are shaped by its own
// tables (Shaper: joined Arabic letters, marks, emoji sequences); the layout
// is cached beside the glyphs. Positions in such a line stay logical for its
// callers: carets() and spans() map character indices to where they are
// drawn. There is no line breaking: callers place every line themselves.
// Editor thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "text/fallback.hpp"
#include "text/font.hpp"
#include "text/font_data.hpp"  // JOST_MEDIUM: the editor's typeface, Jost Medium (TrueType)

namespace loomwright_text {

using loomwright_core::Colour;
using loomwright_core::PixmapMut;
using loomwright_core::Rect;
using loomwright_core::Rgba8;
using loomwright_core::Transform;

// Pixels above (ascent) and below (descent, negative) the baseline.
struct LineMetrics {
    float ascent = 0;
    float descent = 0;
};

class Face {
public:
    // Parses TrueType bytes that live for the whole run (JOST_MEDIUM).
    // Bytes that do not parse are Broken: "embedded font {id} won't parse: {error}".
    // Characters the font lacks come from `fallback` (or the replacement
    // box); without one they are the font's glyph 0, as for a face that must
    // letter with its own font alone.
    Face(std::span<const std::uint8_t> bytes, std::uint32_t id, std::shared_ptr<Fallback> fallback = nullptr);
    Face(std::unique_ptr<Font> font, std::uint32_t id, std::shared_ptr<Fallback> fallback = nullptr);

    std::uint32_t id() const noexcept { return id_; }
    const Font& font() const noexcept { return *font_; }
    Fallback* fallback() const noexcept { return fallback_.get(); }
    // At `size` pixels: the font's ascent and descent scaled to it, or
    // 0.8 × size and −0.2 × size when the font has no line metrics.
    LineMetrics line_metrics(float size) const;

private:
    std::unique_ptr<Font> font_;
    std::uint32_t id_;
    std::shared_ptr<Fallback> fallback_;
};

// How a run of text is drawn: face, straight (not premultiplied) colour, and
// size in logical units (the pixel size at scale 1).
struct TextStyle {
    const Face& face;
    Colour colour;
    float size;
};

// The colour as 8-bit premultiplied channels, as text blends it: each of
// r·a, g·a, b·a and a clamped to 0..1 (a NaN or infinite value counts as 0),
// then clamp(v × 255 + 0.5, 0, 255) truncated.
Rgba8 text_colour(const Colour& colour) noexcept;

// A premultiplied colour `src` blended over a premultiplied pixel at
// coverage v / 255: source-over of src scaled by v / 255, in integers
// rounded to 8 bits, no channel above alpha. Lettering blends the text's
// colour (from text_colour) at a glyph's coverage, and a colour glyph's
// pixels at the text colour's alpha.
constexpr Rgba8 blend_coverage(Rgba8 pixel, Rgba8 src, std::uint8_t v) noexcept {
    const auto scaled = [v](std::uint8_t c) { return (unsigned{c} * v + 127) / 255; };
    const unsigned sa = scaled(src.a);
    const unsigned inv = 255 - sa;
    const unsigned a = sa + (unsigned{pixel.a} * inv + 127) / 255;
    const unsigned alpha = a < 255 ? a : 255;
    const auto channel = [&](std::uint8_t target, std::uint8_t c) {
        const unsigned out = scaled(c) + (unsigned{target} * inv + 127) / 255;
        const unsigned capped = out < 255 ? out : 255;
        return static_cast<std::uint8_t>(capped < alpha ? capped : alpha);
    };
    return Rgba8{channel(pixel.r, src.r), channel(pixel.g, src.g), channel(pixel.b, src.b),
                 static_cast<std::uint8_t>(alpha)};
}

class Text {
public:
    // The glyph of `c` at `px` pixels per em, rasterised at round(px × 4) / 4
    // pixels on first use and cached. A character the face's font lacks:
    // with a fallback, the fallback font's glyph, nothing for a
    // default-ignorable character, else the replacement box; without one,
    // the font's glyph 0.
    const GlyphBitmap& glyph(const Face& face, char32_t c, float px);

    // The advance of `text` in logical units at pixel scale `scale`:
    // kerning and glyph advances measured at size × scale pixels, divided by
    // scale. Equal to what draw advances at that scale; 0 for "". Only two
    // neighbours that are both the face's own glyphs kern.
    float width(const Face& face, std::string_view text, float size, float scale);
    // The width of every prefix of `text` that ends on a character boundary,
    // from the empty one (0) to the whole text, each exactly what width()
    // answers for that prefix, in one pass: out[i] is the width of the first
    // i characters. `out` is replaced.
    void prefix_widths(const Face& face, std::string_view text, float size, float scale,
                       std::vector<float>& out);

    // Where the caret stands before each character (i = 0 to the number of
    // characters), in logical units from the text's start at pixel scale
    // `scale`: after the character before it (on that character's side of
    // its reading direction), the first boundary on the first character's
    // leading side. Text drawn in stored order gets its prefix widths.
    // `out` is replaced.
    void carets(const Face& face, std::string_view text, float size, float scale, std::vector<float>& out);
    // The stretches (left, right), in logical units from the text's start,
    // that the characters [from, to) are drawn on, left to right, touching
    // ones merged: one for text drawn in stored order, several where a
    // selection crosses a change of direction. `out` is replaced.
    void spans(const Face& face, std::string_view text, float size, float scale, std::size_t from,
               std::size_t to, std::vector<std::pair<float, float>>& out);

    // draw_clipped without a clip.
    float draw(PixmapMut pixmap, std::string_view text, const TextStyle& style, const Transform& transform,
               float x, float y);

    // Draws `text` with its baseline starting at the logical point (x, y)
    // and returns the logical x of the pen after the last character. The
    // transform must be a uniform scale and a translation; its sx is the pixel
    // scale. Nothing is written outside `clip` (logical units) or the pixmap;
    // text wholly above or below them is measured but not blended.
    float draw_clipped(PixmapMut pixmap, std::string_view text, const TextStyle& style,
                       const Transform& transform, float x, float y, const std::optional<Rect>& clip);

    // Glyphs in the cache (one per distinct character, face and size).
    std::size_t cached_glyphs() const noexcept { return cache_.size(); }
    // Lines laid out and kept (at most LAYOUTS; the cache starts again when
    // full).
    std::size_t cached_layouts() const noexcept { return layouts_.size(); }
    static constexpr std::size_t LAYOUTS = 1024;

private:
    struct Key {
        char32_t c;
        std::uint32_t face;
        std::uint32_t quarter_px;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Cached {
        GlyphBitmap glyph;
        std::uint16_t index;  // the face's glyph, for kerning
        bool own;             // the face's font drew it (it kerns with its neighbours)
    };
    const Cached& cached(const Face& face, char32_t c, float px);
    // The glyph of `c` at exactly `px` pixels per em, not cached.
    static Cached letter(const Face& face, char32_t c, float px);
    // The pen's advance in pixels after each character of `text`, handed to
    // `each` in order; answers the advance after the last.
    template <class Each>
    float advance(const Face& face, std::string_view text, float px, Each&& each);
    static float kerning(const Face& face, std::uint16_t left, std::uint16_t right, float px);

    // A line laid out in reading order, in pixels from its start at one
    // size: its glyphs left to right, with their pens and vertical offsets
    // (up), and for each character its place (left, right), what it adds to
    // the line's width (its kerning with the character before it, then its
    // advance) and its direction.
    struct Placed {
        const GlyphBitmap* glyph;
        float x;
        float y;
    };
    struct Layout {
        std::vector<Placed> glyphs;
        std::vector<float> left, right, kern, advance;
        std::vector<std::uint8_t> rtl;
        float width = 0;  // kerning and advances summed in stored order
    };
    const Layout& layout(const Face& face, std::string_view text, float px);
    // Lays a line out in stages: its characters' levels (Bidi), the runs of
    // one level and one way of drawing, their reading order, and each run
    // placed in turn, shaped or glyph by glyph.
    Layout lay_out(const Face& face, std::string_view text, float px);
    struct Run;
    // The runs of one level and one way of drawing, in stored order.
    static std::vector<Run> level_runs(const Face& face, std::span<const char32_t> chars,
                                       std::span<const std::uint8_t> levels);
    // The runs' indices in reading order.
    static std::vector<std::size_t> reading_order(std::span<const Run> runs);
    // Each places a run's glyphs from `pen` on, gives its characters their
    // stretches, kerning and advances, and answers the pen after it.
    float place_shaped(const Face& face, std::span<const char32_t> chars, const Run& run, float px, float pen,
                       Layout& line, std::vector<ShapedGlyph>& shaped);
    float place_glyphs(const Face& face, std::span<const char32_t> chars, const Run& run, const Bidi* bidi,
                       float px, float pen, Layout& line);
    // A glyph of a fallback font by its index (a shaped run's), cached.
    const GlyphBitmap& shaped_glyph(const Face& face, const Font& font, std::uint32_t glyph, float px);
    void draw_glyph(PixmapMut pixmap, const GlyphBitmap& g, std::int64_t left, std::int64_t top, Rgba8 colour,
                    std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1) const;

    // Node-based: references to glyphs stay valid as the cache grows.
    std::unordered_map<Key, Cached, KeyHash> cache_;
    struct ShapedKey {
        const Font* font;
        std::uint32_t face;
        std::uint32_t glyph;
        std::uint32_t quarter_px;
        friend bool operator==(const ShapedKey&, const ShapedKey&) = default;
    };
    struct ShapedHash {
        std::size_t operator()(const ShapedKey& k) const noexcept;
    };
    std::unordered_map<ShapedKey, GlyphBitmap, ShapedHash> shaped_;
    // Laid-out lines by (text, face, quarter pixels), looked up by a view of
    // the text without a copy.
    struct LineKey {
        std::string text;
        std::uint32_t face;
        std::uint32_t quarter_px;
    };
    struct LineView {
        std::string_view text;
        std::uint32_t face;
        std::uint32_t quarter_px;
    };
    struct LineHash {
        using is_transparent = void;
        std::size_t operator()(const LineView& k) const noexcept;
        std::size_t operator()(const LineKey& k) const noexcept {
            return (*this)(LineView{k.text, k.face, k.quarter_px});
        }
    };
    struct LineEqual {
        using is_transparent = void;
        static LineView view(const LineKey& k) noexcept { return LineView{k.text, k.face, k.quarter_px}; }
        static LineView view(const LineView& k) noexcept { return k; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const noexcept {
            const LineView x = view(a), y = view(b);
            return x.text == y.text && x.face == y.face && x.quarter_px == y.quarter_px;
        }
    };
    std::unordered_map<LineKey, Layout, LineHash, LineEqual> layouts_;
    std::vector<float> span_scratch_;
};

}  // namespace loomwright_text

/*
 * Measures and draws single lines of text from cached glyph bitmaps. Text that needs no layout is
 * walked one character at a time through `cached`. Other text is split into runs of one level and
 * one font, placed in reading order and kept as a Layout. Measuring and drawing choose between the
 * two paths by the same test, `needs_layout`, so carets and spans match what is drawn. A Layout
 * points into the glyph caches, so cached bitmaps must keep their addresses for as long as a
 * layout refers to them. The caches are filled without a lock, so one Text serves one thread at a
 * time.
 */
#include "text/text.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/error.hpp"
#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "core/canvas.hpp"
#include "text/scripts.hpp"

namespace loomwright_text {

namespace {

// Turns a parse failure into an exception carrying the font's id and the parser's message, so a
// Face built from bytes never exists without a font.
std::unique_ptr<Font> parsed(std::span<const std::uint8_t> bytes, std::uint32_t id) {
    common::Result<std::unique_ptr<Font>> font = parse_truetype(bytes);
    if (!font) {
        throw common::Broken("embedded font " + std::to_string(id) + " won't parse: " + font.error());
    }
    return std::move(*font);
}

// One premultiplied channel: non-finite values count as 0.
float unit(float v) { return std::isfinite(v) ? common::clamp_nan_lo(v, 0.0f, 1.0f) : 0.0f; }

// Adding 0.5 before the cast, which truncates, rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The
// clamp keeps the cast within a byte's range.
std::uint8_t to8(float v) { return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); }

// Rounds into 32 bits, then widens to 64, so that later sums with bitmap offsets and sizes cannot
// overflow.
std::int64_t rounded(float v) { return common::round_to<std::int32_t>(v); }

// Glyphs are rasterised, and lines laid out and kept, at their size rounded
// to the nearest quarter pixel: `quarters` keys the caches, `px` is drawn.
struct Quantised {
    std::uint32_t quarters;
    float px;
};
// 13.3 px gives 53.2, so 53 quarters and a drawn size of 13.25. Quantising 13.25 again gives 53
// once more, so a size that is already quantised may be passed through safely.
Quantised quantise(float px) {
    const std::uint32_t q = common::round_to<std::uint32_t>(px * 4.0f);
    return Quantised{q, static_cast<float>(q) / 4.0f};
}

// Unicode's default-ignorable code points: formatting characters that show
// nothing unless a font has a glyph for them (joiners, variation selectors
// after emoji, bidi marks, tags).
bool ignorable(char32_t c) noexcept {
    struct Range {
        char32_t from, to;
    };
    // Must stay sorted by `from` and free of overlaps, because the search below stops at the first
    // range that starts after the character.
    static constexpr Range RANGES[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const Range& r : RANGES) {
        // U+0041 stops at the first entry, so Latin letters cost one comparison. U+200D passes the
        // ranges up to 0x180F and is found in 0x200B to 0x200F.
        if (c < r.from) return false;
        if (c <= r.to) return true;
    }
    return false;
}

// The replacement box at `px` pixels per em: a hollow rectangle as tall as
// the font's capitals (0.7 em when the font does not say), 0.6 of that wide,
// with lines of about px / 11 (one pixel at size 11 and scale 1) and a side
// bearing of 0.08 em, standing on the baseline. Drawn once through the
// canvas; its coverage is the drawing's alpha.
GlyphBitmap replacement_box(const Font& font, float px) {
    GlyphBitmap g;
    // Written as a negation so that a NaN size also returns the empty bitmap.
    if (!(px > 0)) return g;
    const float em = font.units_per_em();
    const float cap = font.cap_height().value_or(0.7f * em) * px / em;
    // The minimums here and below keep the box recognisable at tiny sizes. With 1000 units per em,
    // capitals of 700 and 20 px: h = 14, w = round(8.4) = 8, side = 2, line = 2, and the advance
    // is 8 + 4 = 12.
    const float h = std::max(std::round(cap), 3.0f);
    const float w = std::max(std::round(h * 0.6f), 2.0f);
    const float side = std::max(std::round(px * 0.08f), 1.0f);
    const float line = std::max(std::round(px / 11), 1.0f);
    g.advance = w + 2 * side;
    // Beyond the raster limit only the advance is returned. The line is still measured, and
    // drawing skips the glyph because its bitmap has no width.
    if (px > MAX_RASTER_PX) return g;
    const auto width = common::saturating_cast<std::uint32_t>(w);
    const auto height = common::saturating_cast<std::uint32_t>(h);
    std::optional<loomwright_core::Pixmap> ink = loomwright_core::Pixmap::create(width, height);
    // The outline is inset by half a line because a stroke spreads to both sides of its path. For
    // the 8 by 14 box with lines of 2, the path runs from 1 to 7 and from 1 to 13, and its stroke
    // reaches the pixmap's edges without being cut.
    const std::optional<loomwright_core::Path> outline =
        loomwright_core::PathBuilder::rect(Rect{line / 2, line / 2, w - line, h - line});
    if (!ink || !outline) return g;
    loomwright_core::Stroke stroke;
    stroke.width = line;
    loomwright_core::stroke_path(ink->as_mut(), *outline, loomwright_core::Paint::solid(Colour{1, 1, 1, 1}),
                                 stroke, Transform::identity());
    g.xmin = common::saturating_cast<std::int32_t>(side);
    g.ymin = 0;
    g.width = width;
    g.height = height;
    g.coverage.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) g.coverage[std::size_t{y} * width + x] = ink->pixel(x, y).a;
    }
    return g;
}

}  // namespace

Face::Face(std::span<const std::uint8_t> bytes, std::uint32_t id, std::shared_ptr<Fallback> fallback)
    : font_(parsed(bytes, id)), id_(id), fallback_(std::move(fallback)) {}

Face::Face(std::unique_ptr<Font> font, std::uint32_t id, std::shared_ptr<Fallback> fallback)
    : font_(std::move(font)), id_(id), fallback_(std::move(fallback)) {
    // The other methods dereference the font without a test, so a null one is refused here.
    if (!font_) throw common::Broken("a face needs a font");
}

// Font units become pixels as value * size / em: an ascent of 800 in an em of 1000 gives 8 at size
// 10. The descent is negative below the baseline, as in the fallback values, which give 8 and -2
// at that size.
LineMetrics Face::line_metrics(float size) const {
    if (const std::optional<FontLineMetrics> m = font_->line_metrics()) {
        const float em = font_->units_per_em();
        return LineMetrics{m->ascent * size / em, m->descent * size / em};
    }
    return LineMetrics{0.8f * size, -0.2f * size};
}

Rgba8 text_colour(const Colour& c) noexcept {
    // A product that is not finite counts as 0, also where alpha is exactly
    // 1 and the product is the channel itself.
    return Rgba8{to8(unit(c.r * c.a)), to8(unit(c.g * c.a)), to8(unit(c.b * c.a)), to8(unit(c.a))};
}

// The face id and the size fill separate halves of one 64-bit word, so they cannot overlap. The
// last shift folds high bits into the low ones, which pick the bucket or are all that a narrower
// size_t keeps.
std::size_t Text::KeyHash::operator()(const Key& k) const noexcept {
    std::uint64_t h = std::uint64_t{k.c} * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t{k.face} << 32 | k.quarter_px) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 29));
}

const Text::Cached& Text::cached(const Face& face, char32_t c, float px) {
    const Quantised size = quantise(px);
    // The face enters the key by its id alone, so two different faces used with one Text must not
    // share an id, or one would be drawn with the other's glyphs.
    const Key key{c, face.id(), size.quarters};
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    return cache_.emplace(key, letter(face, c, size.px)).first->second;
}

// Tries the face's own glyph, then nothing for an ignorable character, then a fallback font, then
// the box. The last member tells callers whether the index belongs to the face and may be used for
// kerning.
Text::Cached Text::letter(const Face& face, char32_t c, float px) {
    const Font& font = face.font();
    const std::uint16_t index = font.glyph_index(c);
    Fallback* fallback = face.fallback();
    // Without a fallback, a character the face lacks is drawn as the face's glyph 0, and it counts
    // as the face's own.
    if (index != 0 || !fallback) return Cached{font.rasterize(index, px), index, true};
    // Tested before the fallback fonts are asked, so a joiner or variation selector left on its
    // own does not become a visible box.
    if (ignorable(c)) return Cached{GlyphBitmap{}, 0, false};
    if (const Font* other = fallback->font_for(c))
        return Cached{other->rasterize(other->glyph_index(c), px), 0, false};
    return Cached{replacement_box(font, px), 0, false};
}

const GlyphBitmap& Text::glyph(const Face& face, char32_t c, float px) { return cached(face, c, px).glyph; }

// Font units to pixels: a pair value of -50 in an em of 1000 at 20 px moves the pen by -1 px.
float Text::kerning(const Face& face, std::uint16_t left, std::uint16_t right, float px) {
    const Font& font = face.font();
    const std::int16_t k = font.kerning(left, right);
    return k == 0 ? 0.0f : static_cast<float>(k) * px / font.units_per_em();
}

// Adds up kerning and advance, and hands `each` the running sum after every character. `decode`
// moves `at` past the character it reads, which is what ends the loop. Empty text gives 0 and no
// calls.
template <class Each>
float Text::advance(const Face& face, std::string_view text, float px, Each&& each) {
    float sum = 0;
    std::optional<std::uint16_t> previous;
    for (std::size_t at = 0; at < text.size();) {
        const Cached& g = cached(face, common::utf8::decode(text, at), px);
        if (previous && g.own) sum += kerning(face, *previous, g.index, px);
        sum += g.glyph.advance;
        // A borrowed glyph or a box clears `previous`, so no kerning is looked up across it: its
        // index would mean nothing in the face's own tables.
        previous = g.own ? std::optional(g.index) : std::nullopt;
        each(sum);
    }
    return sum;
}

// Measures at the pixel size that is drawn, size * scale, then divides the scale back out. The
// result is in the caller's units but carries the rounding of the real glyph size, so `scale` must
// not be 0.
float Text::width(const Face& face, std::string_view text, float size, float scale) {
    if (text.empty()) return 0;
    if (needs_layout(text)) return layout(face, text, size * scale).width / scale;
    return advance(face, text, size * scale, [](float) {}) / scale;
}

// Gives one entry more than there are characters: entry i is the width of the first i characters,
// counted as code points and not bytes, and entry 0 is 0.
void Text::prefix_widths(const Face& face, std::string_view text, float size, float scale,
                         std::vector<float>& out) {
    out.assign(1, 0.0f);
    if (needs_layout(text)) {
        // The characters' advances summed in stored order, as width sums them.
        const Layout& line = layout(face, text, size * scale);
        float sum = 0;
        for (std::size_t i = 0; i < line.advance.size(); ++i) {
            sum += line.kern[i];
            sum += line.advance[i];
            out.push_back(sum / scale);
        }
        return;
    }
    advance(face, text, size * scale, [&](float sum) { out.push_back(sum / scale); });
}

// Entry i is the caret before character i, and the last entry is the one after the line's end.
// Unlike prefix widths, these positions need not increase where text runs right to left.
void Text::carets(const Face& face, std::string_view text, float size, float scale, std::vector<float>& out) {
    if (!needs_layout(text)) return prefix_widths(face, text, size, scale, out);
    const Layout& line = layout(face, text, size * scale);
    const std::size_t n = line.advance.size();
    out.clear();
    if (n == 0) {
        out.push_back(0);
        return;
    }
    // The first caret stands at the edge where the first character begins: its right edge if it is
    // read right to left.
    out.push_back((line.rtl[0] ? line.right[0] : line.left[0]) / scale);
    // The caret after a character stands at the edge where its reading ends. A right-to-left
    // character between 10 and 18 puts the caret at 10, a left-to-right one at 18.
    for (std::size_t i = 0; i < n; ++i) out.push_back((line.rtl[i] ? line.left[i] : line.right[i]) / scale);
}

// Stretches covered by the characters [from, to), in the caller's units. A selection that is
// contiguous in storage can be several separate stretches on screen when directions mix.
void Text::spans(const Face& face, std::string_view text, float size, float scale, std::size_t from,
                 std::size_t to, std::vector<std::pair<float, float>>& out) {
    out.clear();
    if (!needs_layout(text)) {
        std::vector<float>& prefixes = span_scratch_;
        prefix_widths(face, text, size, scale, prefixes);
        // `prefix_widths` leaves at least the leading 0, so this does not underflow, and it equals
        // the number of characters.
        const std::size_t last = prefixes.size() - 1;
        from = std::min(from, last);
        to = std::min(to, last);
        if (from < to) out.emplace_back(prefixes[from], prefixes[to]);
        return;
    }
    const Layout& line = layout(face, text, size * scale);
    to = std::min(to, line.left.size());
    for (std::size_t i = from; i < to; ++i) out.emplace_back(line.left[i] / scale, line.right[i] / scale);
    // Characters come in stored order, and the merge below looks only at the last stretch kept, so
    // they must first be ordered by their left edge.
    std::sort(out.begin(), out.end());
    // Stretches that touch (within a hundredth of a pixel) become one.
    const float touch = 0.01f / scale;
    // Merges in place: `kept` never passes `i`, so no unread stretch is overwritten. At scale 1,
    // (0, 5), (5.005, 9) and (12, 15) become (0, 9) and (12, 15).
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (kept > 0 && out[i].first <= out[kept - 1].second + touch) {
            // The maximum matters when a stretch lies inside the one before it, whose end must not
            // move back.
            out[kept - 1].second = std::max(out[kept - 1].second, out[i].second);
        } else {
            out[kept++] = out[i];
        }
    }
    out.resize(kept);
}

// ---- lines laid out in reading order ------------------------------------------------------

std::size_t Text::ShapedHash::operator()(const ShapedKey& k) const noexcept {
    // The font counts by its address, so a fallback font must outlive the entries made from it.
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.font) * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t{k.glyph} << 32 | k.quarter_px) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= k.face + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// Works on a view, so that `layout` can search with the caller's text; the string is copied only
// when a new line is stored.
std::size_t Text::LineHash::operator()(const LineView& k) const noexcept {
    const std::size_t h = std::hash<std::string_view>{}(k.text);
    return h ^ ((std::size_t{k.face} << 32 | k.quarter_px) * 0x9E3779B97F4A7C15ull);
}

const GlyphBitmap& Text::shaped_glyph(const Face& face, const Font& font, std::uint32_t glyph, float px) {
    const Quantised size = quantise(px);
    const ShapedKey key{&font, face.id(), glyph, size.quarters};
    if (const auto it = shaped_.find(key); it != shaped_.end()) return it->second;
    // `rasterize` takes a 16-bit index. Capping keeps a larger number from wrapping round to an
    // unrelated glyph.
    const auto index = static_cast<std::uint16_t>(std::min<std::uint32_t>(glyph, 0xFFFF));
    return shaped_.emplace(key, font.rasterize(index, size.px)).first->second;
}

const Text::Layout& Text::layout(const Face& face, std::string_view text, float px) {
    const std::uint32_t q = quantise(px).quarters;
    if (const auto it = layouts_.find(LineView{text, face.id(), q}); it != layouts_.end()) return it->second;
    // A full cache is emptied at once. This ends every Layout reference handed out earlier, so
    // callers must finish with one before they ask for another line.
    if (layouts_.size() >= LAYOUTS) layouts_.clear();
    Layout line = lay_out(face, text, px);
    return layouts_.emplace(LineKey{std::string(text), face.id(), q}, std::move(line)).first->second;
}

// Characters [start, end) in stored order, of one level and one way of
// drawing: shaped as a whole by a fallback font (font and shaping set), or
// through the glyph cache one character at a time (both null).
struct Text::Run {
    std::size_t start, end;
    std::uint8_t level;
    const Font* font;
    const ShapingFont* shaping;
    bool rtl() const noexcept { return level % 2 == 1; }
};

std::vector<Text::Run> Text::level_runs(const Face& face, std::span<const char32_t> chars,
                                        std::span<const std::uint8_t> levels) {
    const std::size_t n = chars.size();
    // Who draws each character: a fallback font's run, shaped as a whole
    // (font set), or the glyph cache one character at a time (font null:
    // the face's own letters, borrowed letters without a shaper, boxes).
    std::vector<const Font*> font(n, nullptr);
    std::vector<const ShapingFont*> shaping(n, nullptr);
    Fallback* fallback = face.fallback();
    // Without a fallback the loop does not run, and every character keeps null entries and goes
    // through the glyph cache.
    for (std::size_t i = 0; fallback && i < n; ++i) {
        const char32_t c = chars[i];
        const char32_t next = i + 1 < n ? chars[i + 1] : 0;
        // A mark stays with the fallback font of its base, even if the face has a glyph for the
        // mark, because the shaper can only place it within the same run. Ignorable characters
        // follow without a glyph, since fonts often lack one for joiners and selectors.
        if (i > 0 && font[i - 1] && joins_previous(c) && (ignorable(c) || font[i - 1]->glyph_index(c) != 0)) {
            font[i] = font[i - 1];
            shaping[i] = shaping[i - 1];
            continue;
        }
        const Font* f = nullptr;
        // U+FE0F asks for the emoji form of the character before it, so the emoji font is tried
        // even where the face has its own glyph. U+FE0E below asks for the text form.
        if (next == 0xFE0F) {
            f = fallback->font_for(c, Presentation::Emoji);
        } else if (face.font().glyph_index(c) == 0 && !ignorable(c)) {
            f = fallback->font_for(c, next == 0xFE0E ? Presentation::Text : Presentation::Default);
        }
        const ShapingFont* shaper = fallback->shaping(f);
        // Without a shaper the character keeps null entries, and `letter` finds its glyph when it
        // is placed.
        if (shaper) {
            font[i] = f;
            shaping[i] = shaper;
        }
    }

    std::vector<Run> runs;
    for (std::size_t i = 0; i < n; ++i) {
        // A run ends where the level or the font changes. Two face letters at level 0 followed by
        // two shaped letters at level 1 give [0, 2) and [2, 4). A non-empty `runs` also means that
        // i - 1 exists.
        if (!runs.empty() && runs.back().level == levels[i] && font[i] == font[i - 1]) {
            runs.back().end = i + 1;
        } else {
            runs.push_back(Run{i, i + 1, levels[i], font[i], shaping[i]});
        }
    }
    return runs;
}

// Returns run indices from left to right. Whole runs are moved, not characters, since each run
// puts its own characters in visual order when it is placed.
std::vector<std::size_t> Text::reading_order(std::span<const Run> runs) {
    // From the highest level down to the lowest odd one, each stretch of
    // runs at that level or above is reversed.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) order[r] = r;
    std::uint8_t highest = 0, lowest_odd = 255;
    for (const Run& r : runs) {
        highest = std::max(highest, r.level);
        if (r.rtl()) lowest_odd = std::min(lowest_odd, r.level);
    }
    // For runs at levels 0, 1, 2, 1, 0, level 2 reverses a single run and changes nothing, then
    // level 1 reverses the middle three, giving 0, 3, 2, 1, 4. Without an odd level the loop does
    // not run and the stored order stands.
    for (int level = highest; level >= lowest_odd && level > 0; --level) {
        for (std::size_t r = 0; r < order.size();) {
            if (runs[order[r]].level < level) {
                ++r;
                continue;
            }
            std::size_t end = r;
            while (end < order.size() && runs[order[end]].level >= level) ++end;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(r),
                         order.begin() + static_cast<std::ptrdiff_t>(end));
            r = end;
        }
    }
    return order;
}

// Shapes one run, appends its glyphs from `pen` on, and shares each cluster's stretch among its
// characters. Returns the pen after the run, where the next one starts.
float Text::place_shaped(const Face& face, std::span<const char32_t> chars, const Run& run, float px,
                         float pen, Layout& line, std::vector<ShapedGlyph>& shaped) {
    const std::size_t n = chars.size();
    const bool rtl = run.rtl();
    const Font& f = *run.font;
    const float quantised = quantise(px).px;
    // Uses the quantised size so that advances fit the bitmaps, which are rasterised at that size.
    const float k = quantised / f.units_per_em();
    // The whole line is passed as context, so the clusters that come back index the line and not
    // the run.
    run.shaping->shape(chars, run.start, run.end - run.start, rtl, shaped);
    // Each cluster's stretch and advance; its characters are those from its
    // first up to the next cluster's first, and share them.
    std::vector<std::uint32_t> firsts;
    for (const ShapedGlyph& g : shaped) firsts.push_back(g.cluster);
    // Right-to-left glyphs come in visual order, with their clusters descending, and one cluster
    // may have several glyphs. Sorting and removing duplicates gives each cluster one slot and
    // makes the next slot its end.
    std::sort(firsts.begin(), firsts.end());
    firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
    std::vector<float> lo(firsts.size(), 0), hi(firsts.size(), 0);
    std::vector<std::int64_t> units(firsts.size(), 0);
    std::vector<bool> seen(firsts.size(), false);
    for (const ShapedGlyph& g : shaped) {
        const auto c = static_cast<std::size_t>(std::lower_bound(firsts.begin(), firsts.end(), g.cluster) -
                                                firsts.begin());
        // Offsets shift only where the glyph is drawn; the pen moves by the advance alone.
        const float x = pen + static_cast<float>(g.x_offset) * k;
        line.glyphs.push_back(
            Placed{&shaped_glyph(face, f, g.glyph, quantised), x, static_cast<float>(g.y_offset) * k});
        const float after = pen + static_cast<float>(g.x_advance) * k;
        // Taking both ends of each step keeps lo <= hi even if an advance is negative.
        lo[c] = seen[c] ? std::min(lo[c], std::min(pen, after)) : std::min(pen, after);
        hi[c] = seen[c] ? std::max(hi[c], std::max(pen, after)) : std::max(pen, after);
        seen[c] = true;
        units[c] += g.x_advance;
        pen = after;
    }
    for (std::size_t c = 0; c < firsts.size(); ++c) {
        const std::size_t from = std::max<std::size_t>(firsts[c], run.start);
        const std::size_t to = c + 1 < firsts.size() ? firsts[c + 1] : run.end;
        // Skips a cluster whose range is empty or reaches past the line, which would write outside
        // the arrays.
        if (from >= to || to > n) continue;
        const float count = static_cast<float>(to - from);
        const float share = (hi[c] - lo[c]) / count;
        for (std::size_t i = from; i < to; ++i) {
            const float m = static_cast<float>(i - from);
            // A ligature of two characters from 10 to 18 gives each a share of 4. Left to right,
            // the first gets 10 to 14; right to left, it gets 14 to 18.
            line.left[i] = rtl ? hi[c] - (m + 1) * share : lo[c] + m * share;
            line.right[i] = line.left[i] + share;
            line.advance[i] = static_cast<float>(units[c]) * k / count;
        }
    }
    return pen;
}

float Text::place_glyphs(const Face& face, std::span<const char32_t> chars, const Run& run, const Bidi* bidi,
                         float px, float pen, Layout& line) {
    // In stored order left to right, reversed and mirrored right to left;
    // only a left-to-right run kerns.
    const bool rtl = run.rtl();
    std::optional<std::uint16_t> previous;
    for (std::size_t j = 0; j < run.end - run.start; ++j) {
        // A right-to-left run [3, 6) visits 5, 4, 3, so the pen still moves from left to right
        // while results are stored under each character's own index.
        const std::size_t i = rtl ? run.end - 1 - j : run.start + j;
        const char32_t c = rtl && bidi ? bidi->mirror(chars[i]) : chars[i];
        const Cached& g = cached(face, c, px);
        if (!rtl && previous && g.own) line.kern[i] = kerning(face, *previous, g.index, px);
        previous = g.own ? std::optional(g.index) : std::nullopt;
        pen += line.kern[i];
        line.left[i] = pen;
        // Keeps the address of the cached bitmap, not a copy, so the glyph cache may not drop or
        // move entries while layouts exist.
        line.glyphs.push_back(Placed{&g.glyph, pen, 0});
        pen += g.glyph.advance;
        line.right[i] = pen;
        line.advance[i] = g.glyph.advance;
    }
    return pen;
}

Text::Layout Text::lay_out(const Face& face, std::string_view text, float px) {
    std::vector<char32_t> chars;
    for (std::size_t at = 0; at < text.size();) chars.push_back(common::utf8::decode(text, at));
    const std::size_t n = chars.size();
    // Each character's embedding level: the bidirectional algorithm's, or
    // 0 for all without it.
    const Bidi* bidi = face.fallback() ? face.fallback()->engines().bidi : nullptr;
    std::vector<std::uint8_t> levels;
    if (bidi) {
        bidi->levels(chars, levels);
    } else {
        levels.assign(n, 0);
    }
    const std::vector<Run> runs = level_runs(face, chars, levels);

    Layout line;
    line.left.assign(n, 0);
    line.right.assign(n, 0);
    line.kern.assign(n, 0);
    line.advance.assign(n, 0);
    line.rtl.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) line.rtl[i] = levels[i] % 2;
    // The runs in reading order, each character given what it adds in
    // stored order: its kerning with the one before it (both the face's own,
    // in one left-to-right run), then its advance.
    std::vector<ShapedGlyph> shaped;
    float pen = 0;
    for (const std::size_t r : reading_order(runs)) {
        const Run& run = runs[r];
        pen = run.shaping ? place_shaped(face, chars, run, px, pen, line, shaped)
                          : place_glyphs(face, chars, run, bidi, px, pen, line);
    }
    // The width is summed in stored order and not taken from the pen. Float sums depend on their
    // order, and this one repeats the additions of `prefix_widths`, so its last entry equals
    // `width` exactly.
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += line.kern[i];
        sum += line.advance[i];
    }
    line.width = sum;
    return line;
}

float Text::draw(PixmapMut pixmap, std::string_view text, const TextStyle& style, const Transform& transform,
                 float x, float y) {
    return draw_clipped(pixmap, text, style, transform, x, y, std::nullopt);
}

// Inlined into both loops of draw_clipped: a label of known glyphs costs
// only their blending.
[[gnu::always_inline]] inline void Text::draw_glyph(PixmapMut pixmap, const GlyphBitmap& g, std::int64_t left,
                                                    std::int64_t top, Rgba8 colour, std::int64_t x0,
                                                    std::int64_t x1, std::int64_t y0, std::int64_t y1) const {
    // The glyph's rows and columns that land inside the window.
    const std::int64_t k0 = std::max<std::int64_t>(x0 - left, 0);
    // The window's edges are taken relative to the bitmap. A glyph 8 wide at left = -3 in a window
    // from 0 draws its columns 3 to 7; one wholly outside gives an empty range. The window must
    // already lie within the pixmap, as no pixel is checked again.
    const std::int64_t k1 = std::min<std::int64_t>(x1 - left, g.width);
    const std::int64_t i0 = std::max<std::int64_t>(y0 - top, 0);
    const std::int64_t i1 = std::min<std::int64_t>(y1 - top, g.height);
    // A colour glyph brings its own colours, so the text colour adds only its alpha.
    if (!g.colour.empty()) {
        for (std::int64_t i = i0; i < i1; ++i) {
            const std::uint32_t* src = g.colour.data() + i * g.width;
            std::uint32_t* row = pixmap.row(static_cast<std::uint32_t>(top + i)) + left;
            for (std::int64_t k = k0; k < k1; ++k) {
                if (src[k] == 0) continue;
                row[k] = loomwright_core::pack(blend_coverage(loomwright_core::unpack(row[k]),
                                                              loomwright_core::unpack(src[k]), colour.a));
            }
        }
        return;
    }
    // Packed once per glyph, so fully covered pixels of opaque text are plain stores without
    // blending.
    const std::uint32_t solid = loomwright_core::pack(colour);
    for (std::int64_t i = i0; i < i1; ++i) {
        const std::uint8_t* cov = g.coverage.data() + i * g.width;
        std::uint32_t* row = pixmap.row(static_cast<std::uint32_t>(top + i)) + left;
        for (std::int64_t k = k0; k < k1; ++k) {
            const std::uint8_t v = cov[k];
            if (v == 0) continue;
            // Full coverage of an opaque colour is the colour itself.
            if (v == 255 && colour.a == 255) {
                row[k] = solid;
                continue;
            }
            row[k] = loomwright_core::pack(blend_coverage(loomwright_core::unpack(row[k]), colour, v));
        }
    }
}

float Text::draw_clipped(PixmapMut pixmap, std::string_view text, const TextStyle& style,
                         const Transform& transform, float x, float y, const std::optional<Rect>& clip) {
    const float s = transform.sx;
    const float tx = transform.tx;
    const float ty = transform.ty;
    const Rgba8 colour = text_colour(style.colour);

    // The pixel window: the pixmap, cut down to the clip.
    std::int64_t x0 = 0, x1 = pixmap.width, y0 = 0, y1 = pixmap.height;
    if (clip) {
        // Both edges are rounded, not the width, so clips that share an edge neither overlap nor
        // leave a gap. At scale 1 without an offset, x = 2.4 and w = 3 give the columns 2 to 4.
        x0 = std::max<std::int64_t>(rounded(clip->x * s + tx), 0);
        x1 = std::min<std::int64_t>(rounded((clip->x + clip->w) * s + tx), pixmap.width);
        y0 = std::max<std::int64_t>(rounded(clip->y * transform.sy + ty), 0);
        y1 = std::min<std::int64_t>(rounded((clip->y + clip->h) * transform.sy + ty), pixmap.height);
    }

    const float px = style.size * s;
    float pen = x * s + tx;
    // Rounded once for the whole line, so that glyphs share one pixel row as their baseline.
    const std::int64_t baseline = rounded(y * s + ty);
    // A cheap vertical test: the line counts as visible only if the window meets one text size
    // above or below the baseline. At 12.3 px with the baseline at 100, that is 87 to 113.
    const std::int64_t band = common::saturating_cast<std::int32_t>(std::ceil(px));
    // Colour alpha 0 writes nothing either, but the glyphs are still measured.
    const bool visible =
        x0 < x1 && y0 < y1 && y0 < baseline + band && baseline - band < y1 && pixmap.data != nullptr;

    if (needs_layout(text)) {
        const Layout& line = layout(style.face, text, px);
        for (const Placed& p : line.glyphs) {
            const GlyphBitmap& g = *p.glyph;
            if (!visible || g.width == 0) continue;
            // The exact position is rounded for each glyph while the pen stays fractional, so
            // rounding errors do not build up along the line.
            const std::int64_t left = rounded(pen + p.x) + g.xmin;
            // Offsets and `ymin` count upwards but rows count downwards, hence the subtractions.
            // With the baseline at 20, no offset, ymin = -2 and a height of 10, the top row is 12.
            const std::int64_t top = baseline - rounded(p.y) - (std::int64_t{g.ymin} + g.height);
            draw_glyph(pixmap, g, left, top, colour, x0, x1, y0, y1);
        }
        // Returns where the line ends in the caller's units, which is x + width / s, so a
        // following piece of text can start there.
        return (pen + line.width - tx) / s;
    }

    std::optional<std::uint16_t> previous;
    for (std::size_t at = 0; at < text.size();) {
        const Cached& entry = cached(style.face, common::utf8::decode(text, at), px);
        if (previous && entry.own) pen += kerning(style.face, *previous, entry.index, px);
        previous = entry.own ? std::optional(entry.index) : std::nullopt;
        const GlyphBitmap& g = entry.glyph;
        if (visible && g.width > 0) {
            const std::int64_t left = rounded(pen) + g.xmin;
            const std::int64_t top = baseline - (std::int64_t{g.ymin} + g.height);
            draw_glyph(pixmap, g, left, top, colour, x0, x1, y0, y1);
        }
        // Runs for hidden glyphs too, because the returned end position must not depend on the
        // clip.
        pen += g.advance;
    }
    return (pen - tx) / s;
}

}  // namespace loomwright_text

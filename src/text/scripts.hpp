#pragma once
// What scripts other than Latin ask of a line of text, through the desktop's
// own libraries opened at run time (dlopen): the order in which its runs are
// read (the Unicode bidirectional algorithm, FriBidi) and the glyphs that a
// font substitutes and places for them (joined Arabic letters, marks over
// Hebrew letters, emoji sequences: HarfBuzz, over the font's own tables).
//
// Each is optional: without FriBidi a line is drawn in the order it is
// stored; without HarfBuzz each character is drawn on its own, as the font
// maps it. Latin text needs neither.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "text/font.hpp"

namespace loomwright_text {

class Bidi {
public:
    // The process's, opened on the first call; null without FriBidi.
    static const Bidi* system();
    // `library` opened now (tests name one that is missing); null when it
    // or one of its functions is missing.
    static std::unique_ptr<Bidi> open(const char* library);
    ~Bidi();
    Bidi(const Bidi&) = delete;
    Bidi& operator=(const Bidi&) = delete;

    // The embedding level of each character of one line, a paragraph of its
    // own whose direction is that of its first strong character (left to
    // right without one); white space at its end takes the paragraph's
    // level. Odd levels read right to left. `out` is replaced; all 0 when
    // FriBidi fails.
    void levels(std::span<const char32_t> text, std::vector<std::uint8_t>& out) const;
    // The mirror image of a character drawn right to left ("(" for ")"),
    // or the character itself.
    char32_t mirror(char32_t c) const;

    struct Functions;

private:
    Bidi() = default;
    std::unique_ptr<Functions> f_;
};

// One glyph of a shaped run: the font's glyph, the index (into the text
// handed to the shaper) of the first character of its cluster, and its
// advance and offsets in font units (y up).
struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0;
    std::int32_t x_advance = 0;
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;
};

class ShapingFont {
public:
    virtual ~ShapingFont() = default;
    // Shapes the characters [start, start + count) of `text`, the rest of it
    // being their context (Arabic letters join across the ends of a run), in
    // the direction given. `out` is replaced by the glyphs in visual order,
    // left to right.
    virtual void shape(std::span<const char32_t> text, std::size_t start, std::size_t count, bool rtl,
                       std::vector<ShapedGlyph>& out) const = 0;
};

class Shaper {
public:
    // The process's, opened on the first call; null without HarfBuzz.
    static const Shaper* system();
    static std::unique_ptr<Shaper> open(const char* library);
    ~Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    // A shaping font over a font's bytes (which must outlive it), its
    // positions in font units; null for a font of no bytes. Shaping fonts
    // may be used from any thread.
    std::unique_ptr<ShapingFont> font(const FontData& data) const;

    struct Functions;

private:
    Shaper() = default;
    std::unique_ptr<Functions> f_;
};

// Whether a character joins the character before it into one cluster that
// its font must draw: marks that combine (accents, Hebrew points, Arabic
// vowels), the joiners, variation selectors, emoji skin tones, the keycap
// and tag characters.
bool joins_previous(char32_t c) noexcept;

// Whether a character has the emoji presentation by default (Unicode's
// Emoji_Presentation property): it is drawn from the emoji font first.
bool emoji_presentation(char32_t c) noexcept;

// Whether `text` (UTF-8) may need more than one glyph after another in
// stored order: a character read right to left, one of a script whose
// letters change with their neighbours, a mark, a joiner or an emoji
// sequence. False for Latin, Greek, Cyrillic, CJK, punctuation, symbols and
// lone emoji, which are drawn one character at a time.
bool needs_layout(std::string_view text) noexcept;

}  // namespace loomwright_text

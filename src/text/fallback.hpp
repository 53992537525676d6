#pragma once
// Fonts for the characters a face's own font lacks (Japanese, Hebrew, most
// symbols: the embedded typeface has Latin letters only).
//
// A Fallback asks its FontFinder which font file has a character, maps and
// parses each such file once (parse_truetype) and remembers the answer for
// every character it was asked about, so each character costs one question
// for the Fallback's life, and a font file is read once. One Fallback serves
// the whole process (Fallback::system): the faces of every thread share it,
// and it locks around its tables. The glyph caches above it (Text) ask it
// only for glyphs they have not rasterised yet, so drawing known text never
// reaches it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/font.hpp"
#include "text/freetype.hpp"
#include "text/scripts.hpp"

namespace loomwright_text {

// A font inside a file: its path and its index in a collection (0 for a
// plain font file), and whether its glyphs are in colour (an emoji font of
// bitmaps or colour layers, which FreeType reads).
struct FontFile {
    std::string path;
    std::uint32_t index = 0;
    bool colour = false;
    friend bool operator==(const FontFile&, const FontFile&) = default;
};

// Where fonts come from: the system's (fontconfig_finder) or, in tests,
// a list of one's own.
class FontFinder {
public:
    virtual ~FontFinder() = default;
    // An outline font file that has `c`, or none. Called one call at a time.
    virtual std::optional<FontFile> find(char32_t c) = 0;
    // A font file that has `c` among the desktop's emoji fonts first, colour
    // fonts included, or none.
    virtual std::optional<FontFile> find_emoji(char32_t) { return std::nullopt; }
};

// The system's fonts through fontconfig, which is opened at run time (dlopen
// of `library`) on the first question, not before: a process that letters
// nothing but Latin never loads it. For `find`, the candidates are the fonts
// fontconfig ranks for "sans-serif", in its order, less colour fonts, bitmap
// fonts and fonts that add no character to those before them; for
// `find_emoji`, those it ranks for "emoji" (the desktop's emoji font first),
// colour fonts included. A character goes to the first that has it. Without
// the library, or when it fails, every answer is none.
std::unique_ptr<FontFinder> fontconfig_finder(const char* library = "libfontconfig.so.1");

// The libraries a fallback reads fonts and lays out text with (each null
// when missing): the bidirectional order, shaping, and colour fonts.
struct Engines {
    const Bidi* bidi = nullptr;
    const Shaper* shaper = nullptr;
    const FreeType* freetype = nullptr;
    // The process's: FriBidi, HarfBuzz and FreeType, each where present.
    static Engines system();
};

// How a character asks to be shown: as its Emoji_Presentation property says,
// as an emoji (after U+FE0F) or as text (after U+FE0E).
enum class Presentation : std::uint8_t { Default, Emoji, Text };

class Fallback {
public:
    explicit Fallback(std::unique_ptr<FontFinder> finder, Engines engines = Engines::system());
    ~Fallback();
    Fallback(const Fallback&) = delete;
    Fallback& operator=(const Fallback&) = delete;

    // The process's fallback over the system's fonts (fontconfig_finder),
    // made on the first call and shared by every caller.
    static std::shared_ptr<Fallback> system();

    // The font that has `c`, or null when no font has it: the finder's font,
    // when it parses and maps `c` to a glyph. A character shown as an emoji
    // comes from the emoji fonts first (colour ones only with FreeType), any
    // other from the outline fonts first and from the emoji fonts when they
    // have none. The font lives as long as the Fallback. Safe to call from
    // any thread.
    const Font* font_for(char32_t c, Presentation presentation = Presentation::Default);
    // What shapes runs of a font that font_for answered: null without
    // HarfBuzz or for a font it cannot read.
    const ShapingFont* shaping(const Font* font) const;

    const Engines& engines() const noexcept { return engines_; }

    // The font files loaded so far, one per distinct file and index (files
    // that failed to load or parse count too: they are not tried again).
    std::size_t files() const;

private:
    struct Loaded;
    const Font* load(const FontFile& file);
    const Font* found(const std::optional<FontFile>& file, char32_t c);

    mutable std::mutex mutex_;
    std::unique_ptr<FontFinder> finder_;
    Engines engines_;
    std::vector<std::unique_ptr<Loaded>> files_;
    // By character, the emoji answers with EMOJI_KEY added.
    std::unordered_map<std::uint32_t, const Font*> chars_;
};

}  // namespace loomwright_text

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

namespace loomwright_text {

// A font inside a file: its path and its index in a collection (0 for a
// plain font file).
struct FontFile {
    std::string path;
    std::uint32_t index = 0;
    friend bool operator==(const FontFile&, const FontFile&) = default;
};

// Where fonts come from: the system's (fontconfig_finder) or, in tests,
// a list of one's own.
class FontFinder {
public:
    virtual ~FontFinder() = default;
    // A font file that has `c`, or none. Called one call at a time.
    virtual std::optional<FontFile> find(char32_t c) = 0;
};

// The system's fonts through fontconfig, which is opened at run time (dlopen
// of `library`) on the first question, not before: a process that letters
// nothing but Latin never loads it. The candidates are the fonts fontconfig
// ranks for "sans-serif", in its order, less colour fonts (emoji bitmaps,
// which stb_truetype cannot draw), bitmap fonts and fonts that add no
// character to those before them; a character goes to the first that has
// it. Without the library, or when it fails, every answer is none.
std::unique_ptr<FontFinder> fontconfig_finder(const char* library = "libfontconfig.so.1");

class Fallback {
public:
    explicit Fallback(std::unique_ptr<FontFinder> finder);
    ~Fallback();
    Fallback(const Fallback&) = delete;
    Fallback& operator=(const Fallback&) = delete;

    // The process's fallback over the system's fonts (fontconfig_finder),
    // made on the first call and shared by every caller.
    static std::shared_ptr<Fallback> system();

    // The font that has `c`, or null when no font has it: the finder's font,
    // when it parses and maps `c` to a glyph. The font lives as long as the
    // Fallback. Safe to call from any thread.
    const Font* font_for(char32_t c);

    // The font files loaded so far, one per distinct file and index (files
    // that failed to load or parse count too: they are not tried again).
    std::size_t files() const;

private:
    struct Loaded;
    const Font* load(const FontFile& file);

    mutable std::mutex mutex_;
    std::unique_ptr<FontFinder> finder_;
    std::vector<std::unique_ptr<Loaded>> files_;
    std::unordered_map<char32_t, const Font*> chars_;
};

}  // namespace loomwright_text

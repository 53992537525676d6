#pragma once
// Colour fonts through FreeType, opened at run time (dlopen).
//
// The desktop's emoji font is most often a font of colour bitmaps (Noto
// Color Emoji: PNG strikes of 109 pixels per em, no outlines), which
// stb_truetype cannot read. FreeType loads such a font and its glyphs in
// colour (FT_LOAD_COLOR: bitmap strikes, and the layered glyphs of COLR
// fonts); a strike is then scaled to the size asked for by cairo
// (core/canvas.hpp, bicubic). A glyph FreeType gives as coverage (an
// outline) is coverage as stb's are.
//
// Without the library there are no colour fonts: the fonts that have no
// outlines are skipped, and emoji come from an outline font or the box.
#include <cstdint>
#include <memory>
#include <span>

#include "common/error.hpp"
#include "text/font.hpp"

namespace loomwright_text {

class FreeType {
public:
    // The library's table, opened once per process; null without it.
    static const FreeType* system();
    // `library` opened now (tests name one that is missing); null when it
    // or one of its functions is missing.
    static std::unique_ptr<FreeType> open(const char* library);

    ~FreeType();
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;

    // Font `index` of the bytes (which must outlive it), as FreeType reads
    // it; the error says what FreeType refused. The font locks around its
    // face: glyphs are loaded one at a time, from any thread.
    common::Result<std::unique_ptr<Font>> parse(std::span<const std::uint8_t> bytes,
                                                std::uint32_t index) const;

    struct Functions;

private:
    FreeType() = default;
    std::unique_ptr<Functions> f_;
};

}  // namespace loomwright_text

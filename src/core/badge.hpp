#pragma once
// The version badge: a dark plate in the faceplate's bottom-left corner,
// lettered in a built-in font of 3 by 5 dots. Letters take capital shapes
// whatever their case; characters the font lacks take their place blank.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core {

// The plate of a badge of `chars` characters on a faceplate `layout_height`
// units high, in logical units: 1.5 units per dot, 3 dots per glyph and one
// between glyphs, 3 units of margin on every side.
Rect badge_plate(std::size_t chars, float layout_height) noexcept;

// Where the badge's first glyph starts and how large a dot is, in logical units.
inline constexpr float BADGE_TEXT_X = 7;
inline constexpr float BADGE_TEXT_DROP = 14.5f;  // the text's top lies this far above the bottom
inline constexpr float BADGE_DOT = 1.5f;

namespace text {

// The five rows of a glyph, top first; in each row 4 is the left dot, 2 the
// middle one, 1 the right one. None for a character without dots. Capital
// letters look up their lower-case glyph.
std::optional<std::array<std::uint8_t, 5>> glyph(char32_t c) noexcept;

// Paints the text in the dot font: glyph k (counting every character,
// drawable or not) starts at x + 4·k·d, its dots are squares of side d
// from the top edge y, filled in the colour without anti-aliasing through
// the transform. All positions are in the transform's input units.
void draw(PixmapMut pixmap, std::string_view text, const Colour& colour, const Transform& transform, float x,
          float y, float d);

}  // namespace text

}  // namespace loomwright_core

/*
 * Sizes the badge's plate and paints text as square dots. The glyph list is expanded at compile
 * time into a table indexed by character code, so a lookup is a range check and one array access.
 * The drawing loop decodes the text one character at a time, asks for its rows, gathers the lit
 * dots of the whole string into a single path and fills that once.
 */
#include "core/badge.hpp"

#include "common/utf8.hpp"
#include "core/canvas.hpp"
#include "core/path.hpp"

namespace loomwright_core {

Rect badge_plate(std::size_t chars, float layout_height) noexcept {
    // The last glyph has no gap after it, hence the minus 1: 5 characters span 19 dots, giving 6 +
    // 28.5 = 34.5. Zero characters are handled apart, since the formula would give 4.5, less than
    // the two margins.
    const float width = chars > 0 ? 6.0f + 1.5f * (4.0f * static_cast<float>(chars) - 1.0f) : 6.0f;
    return Rect{4.0f, layout_height - 17.5f, width, 13.5f};
}

namespace text {

namespace {

struct Glyph {
    char c;
    std::array<std::uint8_t, 5> rows;
};

// The font: 41 glyphs between "+" and "z"; every other code is blank.
constexpr Glyph GLYPHS[] = {
    {'+', {0, 2, 7, 2, 0}}, {'-', {0, 0, 7, 0, 0}}, {'.', {0, 0, 0, 0, 2}}, {'/', {1, 1, 2, 4, 4}},
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {':', {0, 2, 0, 2, 0}}, {'a', {2, 5, 7, 5, 5}},
    {'b', {6, 5, 6, 5, 6}}, {'c', {3, 4, 4, 4, 3}}, {'d', {6, 5, 5, 5, 6}}, {'e', {7, 4, 6, 4, 7}},
    {'f', {7, 4, 6, 4, 4}}, {'g', {3, 4, 5, 5, 3}}, {'h', {5, 5, 7, 5, 5}}, {'i', {7, 2, 2, 2, 7}},
    {'j', {1, 1, 1, 5, 2}}, {'k', {5, 5, 6, 5, 5}}, {'l', {4, 4, 4, 4, 7}}, {'m', {5, 7, 7, 5, 5}},
    {'n', {6, 5, 5, 5, 5}}, {'o', {2, 5, 5, 5, 2}}, {'p', {6, 5, 6, 4, 4}}, {'q', {2, 5, 5, 6, 3}},
    {'r', {6, 5, 6, 5, 5}}, {'s', {3, 4, 2, 1, 6}}, {'t', {7, 2, 2, 2, 2}}, {'u', {5, 5, 5, 5, 7}},
    {'v', {5, 5, 5, 5, 2}}, {'w', {5, 5, 7, 7, 5}}, {'x', {5, 5, 2, 5, 5}}, {'y', {5, 5, 2, 2, 2}},
    {'z', {7, 1, 2, 4, 7}},
};
static_assert(std::size(GLYPHS) == 41);

constexpr char32_t FIRST = U'+';
constexpr char32_t LAST = U'z';

struct Table {
    std::array<std::array<std::uint8_t, 5>, LAST - FIRST + 1> rows{};
    // Tells a code without a glyph, such as the comma, from one in the list; both would otherwise
    // be read as rows.
    std::array<bool, LAST - FIRST + 1> present{};
};

// Evaluated by the compiler, so a glyph listed outside FIRST to LAST fails the build instead of
// writing past the arrays.
constexpr Table TABLE = [] {
    Table t;
    for (const Glyph& g : GLYPHS) {
        t.rows[static_cast<std::size_t>(g.c - FIRST)] = g.rows;
        t.present[static_cast<std::size_t>(g.c - FIRST)] = true;
    }
    return t;
}();

}  // namespace

std::optional<std::array<std::uint8_t, 5>> glyph(char32_t c) noexcept {
    // Folding comes before the lookup because the capitals lie inside the range but have no
    // entries of their own.
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    if (c < FIRST || c > LAST) return std::nullopt;
    const auto i = static_cast<std::size_t>(c - FIRST);
    if (!TABLE.present[i]) return std::nullopt;
    return TABLE.rows[i];
}

void draw(PixmapMut pixmap, std::string_view text, const Colour& colour, const Transform& transform, float x,
          float y, float d) {
    // Every dot is a square of one path: the squares never overlap, so one
    // fill without anti-aliasing paints exactly the pixels the squares
    // would paint one by one.
    PathBuilder dots;
    std::size_t pos = 0;
    // The loop relies on decode to advance pos; k counts characters, not bytes, and also advances
    // past blanks, which keeps their place.
    for (std::size_t k = 0; pos < text.size(); ++k) {
        const std::optional<std::array<std::uint8_t, 5>> rows = glyph(common::utf8::decode(text, pos));
        if (!rows) continue;
        const float left = x + 4.0f * static_cast<float>(k) * d;
        for (int i = 0; i < 5; ++i) {
            for (int column = 0; column < 3; ++column) {
                // The mask runs 4, 2, 1 from left to right, so a row of 6 lights the left and
                // middle dots.
                if (((*rows)[static_cast<std::size_t>(i)] & (4 >> column)) == 0) continue;
                dots.push_rect(
                    Rect{left + static_cast<float>(column) * d, y + static_cast<float>(i) * d, d, d});
            }
        }
    }
    const std::optional<Path> path = dots.finish();
    if (!path) return;
    Paint paint = Paint::solid(colour);
    paint.anti_alias = false;
    fill_path(pixmap, *path, paint, transform);
}

}  // namespace text

}  // namespace loomwright_core

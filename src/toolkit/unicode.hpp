#pragma once
// The Unicode rules that user-visible names need beyond white space (which
// model/unicode.hpp trims): full lower-case mapping for case-insensitive
// comparisons, and UTF-8 decoding and validation. Texts are UTF-8 bytes;
// bytes that do not decode are passed through unchanged where a text is
// transformed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace loomwright::unicode {

// Whether the text is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool valid_utf8(std::string_view text) noexcept;

// The full lower-case mapping of a text, code point by code point
// (U+0130 becomes "i" followed by U+0307).
std::string lower(std::string_view text);

// Decodes the code point at `pos` and advances `pos`; an ill-formed
// sequence yields U+FFFD and advances by one byte.
char32_t decode(std::string_view text, std::size_t& pos) noexcept;

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t c);

namespace detail {
struct LowerRun {
    std::uint32_t first;
    std::uint32_t last;
    std::int32_t delta;
    std::uint32_t stride;
};
extern const LowerRun LOWER_RUNS[];
extern const std::size_t LOWER_RUN_COUNT;
}  // namespace detail

}  // namespace loomwright::unicode

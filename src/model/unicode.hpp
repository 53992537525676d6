#pragma once
// White space as Unicode defines it (the White_Space property), on UTF-8 text.
//
// Typed values and preset lines are trimmed of every Unicode space, not only
// ASCII blanks: a value pasted from a word processor may end in a no-break
// space (U+00A0) or an ideographic space (U+3000). Bytes that do not form a
// valid UTF-8 sequence are never space.
#include <cstddef>
#include <string_view>

namespace loomwright_model::unicode {

// Length in bytes of the white-space character that starts `text`, or 0.
std::size_t space_at_start(std::string_view text) noexcept;

// Length in bytes of the white-space character that ends `text`, or 0.
std::size_t space_at_end(std::string_view text) noexcept;

std::string_view trim_start(std::string_view text) noexcept;
std::string_view trim_end(std::string_view text) noexcept;
std::string_view trim(std::string_view text) noexcept;

// ASCII letters A to Z folded to lower case; every other byte unchanged.
constexpr char ascii_lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal length in bytes and equal after folding ASCII letters.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

// Whether `text` begins with `prefix` (lower-case ASCII) in any letter case.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) noexcept;

}  // namespace loomwright_model::unicode

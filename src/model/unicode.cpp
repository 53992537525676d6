#include "model/unicode.hpp"

#include <cstdint>

namespace loomwright_model::unicode {
namespace {

// The code points with the White_Space property.
constexpr bool is_space(std::uint32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

constexpr std::uint8_t byte(std::string_view s, std::size_t i) noexcept {
    return static_cast<std::uint8_t>(s[i]);
}

// Decodes the UTF-8 sequence of exactly `n` bytes at the start of `s`; 0 when
// it is not a well-formed sequence of that length (White_Space holds no code
// point 0, so 0 doubles as "no character").
std::uint32_t decode(std::string_view s, std::size_t n) noexcept {
    if (s.size() < n) return 0;
    const std::uint8_t b0 = byte(s, 0);
    std::uint32_t c = 0;
    if (n == 1) return b0 < 0x80 ? b0 : 0;
    if (n == 2 && (b0 & 0xE0) == 0xC0) c = b0 & 0x1F;
    else if (n == 3 && (b0 & 0xF0) == 0xE0) c = b0 & 0x0F;
    else return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint8_t b = byte(s, i);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Reject overlong forms: every space above U+007F needs its full length.
    if ((n == 2 && c < 0x80) || (n == 3 && c < 0x800)) return 0;
    return c;
}

}  // namespace

std::size_t space_at_start(std::string_view text) noexcept {
    // Every white-space character is one to three bytes long in UTF-8.
    for (std::size_t n = 1; n <= 3; ++n)
        if (is_space(decode(text, n))) return n;
    return 0;
}

std::size_t space_at_end(std::string_view text) noexcept {
    for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n)
        if (is_space(decode(text.substr(text.size() - n), n))) return n;
    return 0;
}

std::string_view trim_start(std::string_view text) noexcept {
    while (const std::size_t n = space_at_start(text)) text.remove_prefix(n);
    return text;
}

std::string_view trim_end(std::string_view text) noexcept {
    while (const std::size_t n = space_at_end(text)) text.remove_suffix(n);
    return text;
}

std::string_view trim(std::string_view text) noexcept { return trim_end(trim_start(text)); }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() &&
           equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace loomwright_model::unicode

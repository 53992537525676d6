#pragma once
// UTF-8 text: validation, decoding, repair, character boundaries, the Unicode
// White_Space set, case folding for comparisons.
//
// Every component that looks inside a text goes through these functions, so
// that all of them agree on what a character is. A well-formed sequence has
// no overlong form, no surrogate and no value above U+10FFFF; an ill-formed
// byte decodes as U+FFFD and counts as one character of one byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace common::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

// Length of the well-formed sequence that starts at byte `at`, or 0 when none
// does (also when `at` is at or past the end).
std::size_t sequence_length(std::string_view text, std::size_t at) noexcept;

// Decodes the character at `pos` and moves `pos` past it; an ill-formed byte
// gives U+FFFD and moves `pos` by one.
char32_t decode(std::string_view text, std::size_t& pos) noexcept;

// True when the bytes are well-formed UTF-8.
bool is_valid(std::string_view text) noexcept;

// The bytes as well-formed UTF-8: every maximal ill-formed prefix of a
// sequence becomes one U+FFFD.
std::string decode_lossy(std::span<const std::uint8_t> bytes);

// The most characters a name quoted in a message keeps. Messages are shown
// in narrow places (the preset field, whose flash bubble holds about 35
// lines of 468 units at size 11; the browser's status line) and their reason
// comes after the names they quote, so a name may take only a few lines
// however it is written: 64 characters are at most two lines of the widest
// letters of any script (11 to 14 units each), and even of the widest glyph
// there is (U+FDFD, about 80 units) two such names leave room for the reason.
inline constexpr std::size_t QUOTED_MOST = 64;
// A name as a message quotes it: the name itself when it has at most
// QUOTED_MOST characters, else its first and last characters with "…"
// between them, QUOTED_MOST characters in all (the end of a name, "Pad 12"
// or ".preset", tells it from its neighbours as often as its start does).
std::string shortened(std::string_view text);
// `text` between curly double quotes, as messages name things: “text”
// (shortened when long).
std::string curly_quoted(std::string_view text);
// `text` between ASCII double quotes, as wiring messages name things: "text"
// (shortened when long).
std::string straight_quoted(std::string_view text);

// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value
// above U+10FFFF).
void append(std::string& out, char32_t c);

// The number of characters (decoding steps) in the text.
std::size_t count(std::string_view text) noexcept;

// The byte offset of character `index`; the text's size when it has no more.
std::size_t offset_of(std::string_view text, std::size_t index) noexcept;

// The boundary after the character at byte `pos` (the size at the end).
std::size_t next_boundary(std::string_view text, std::size_t pos) noexcept;

// The boundary before byte `pos` (0 at the start). For well-formed text this
// is the start of the character that ends at `pos`.
std::size_t prev_boundary(std::string_view text, std::size_t pos) noexcept;

// The length of the longest prefix of at most `limit` bytes that does not
// end inside a character.
std::size_t prefix_length(std::string_view text, std::size_t limit) noexcept;

// The code points with the Unicode White_Space property.
constexpr bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length in bytes of the white-space character that starts or ends `text`,
// or 0. Ill-formed bytes are never space.
std::size_t space_at_start(std::string_view text) noexcept;
std::size_t space_at_end(std::string_view text) noexcept;

std::string_view trim_start(std::string_view text) noexcept;
std::string_view trim_end(std::string_view text) noexcept;
std::string_view trim(std::string_view text) noexcept;

// The full lower-case mapping, character by character (U+0130 becomes "i"
// followed by U+0307); ill-formed bytes are kept as they are.
std::string lower(std::string_view text);

// ASCII letters A to Z folded to lower case; every other byte unchanged.
constexpr char ascii_lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal length in bytes and equal after folding ASCII letters.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

// Whether `text` begins with `prefix` in any ASCII letter case.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) noexcept;

namespace detail {
// The lower-case mapping as runs: code points first..last (every `stride`-th)
// map to themselves plus `delta`.
struct LowerRun {
    std::uint32_t first;
    std::uint32_t last;
    std::int32_t delta;
    std::uint32_t stride;
};
extern const LowerRun LOWER_RUNS[];
extern const std::size_t LOWER_RUN_COUNT;
}  // namespace detail

}  // namespace common::utf8

#pragma once
// UTF-8 checks and repairs for texts that cross the host boundary.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace loomwright_clap::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid(std::string_view text) noexcept;

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD (one per maximal invalid prefix).
std::string decode_lossy(std::span<const std::uint8_t> bytes);

// The length of the longest prefix of at most `limit` bytes that does not end inside a character.
std::size_t prefix_length(std::string_view text, std::size_t limit) noexcept;

}  // namespace loomwright_clap::utf8

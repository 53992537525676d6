#pragma once
// PNG files decoded once and shared by every editor of the process.
//
// Every editor of a process draws the same embedded art, and decoding it is
// most of what opening an editor and a new zoom step cost. Here each file is
// decoded at most once while its pixels are kept; the pixels are immutable
// and shared read-only by whoever asks for the same bytes, on any thread
// (instances of one plug-in may live on different threads in some hosts).
// Files are known by their contents, so equal bytes anywhere share one
// decoding.
//
// Memory: the cache keeps what it decoded up to BUDGET bytes of pixels.
// Past that, files that only the cache still holds go, least recently used
// first; what an editor holds stays until it lets go.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/error.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core::decoded {

// Room for the faceplate and the page layers at the two largest variants.
inline constexpr std::size_t BUDGET = std::size_t{64} << 20;

using Pixels = std::shared_ptr<const Pixmap>;

// The file's pixels, decoded now or earlier. A file that does not decode
// answers the decoder's text, and nothing is kept for it. A second thread
// asking for a file being decoded waits for that decoding.
common::Result<Pixels> png(std::span<const std::uint8_t> bytes);

// The file's pixels when the cache holds them, else none: decodes nothing,
// and does not wait for a decoding that another thread runs.
Pixels find(std::span<const std::uint8_t> bytes);

// How many times the cache has run the decoder in this process.
std::uint64_t decodes() noexcept;

// Bytes of pixels the cache holds now.
std::size_t held_bytes();

}  // namespace loomwright_core::decoded

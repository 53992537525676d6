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
// What is made of a file at one size (the whole image, or an area of it
// such as a page layer's crop) is shared the same way, once exact: a second
// editor showing the same scale takes the first one's pixels, with nothing
// to decode or resample.
//
// Memory: the cache itself keeps nothing. Pixels stay while somebody holds
// them (each editor holds what its shown scale shows) and go with the last
// holder; asked for again later, a file is decoded again. So a decoded file
// that only served to make an image of another size goes once it is made.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/error.hpp"
#include "core/geom.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core::decoded {

using Pixels = std::shared_ptr<const Pixmap>;

// The file's pixels, decoded now or earlier. A file that does not decode
// answers the decoder's text, and nothing is kept for it. A second thread
// asking for a file being decoded waits for that decoding.
common::Result<Pixels> png(std::span<const std::uint8_t> bytes);

// The file's pixels when the cache holds them, else none: decodes nothing,
// and does not wait for a decoding that another thread runs.
Pixels find(std::span<const std::uint8_t> bytes);

// Shares `pixels`, the file's pixels decoded elsewhere (a strip at a time,
// core/png_strips.hpp), as the file's and answers them; when somebody holds
// the file's pixels already, answers theirs (and `pixels` go). Counts as a
// decoding.
Pixels publish(std::span<const std::uint8_t> bytes, Pixmap pixels);

// An image made of a file: the file's contents, the image's size, the area
// of the image the pixels are.
struct MadeKey {
    std::size_t file_size = 0;
    std::size_t file_hash = 0;
    FrameSize image{};
    PixelRect area{};
    friend bool operator==(const MadeKey&, const MadeKey&) = default;
};
MadeKey made_key(std::span<const std::uint8_t> file, FrameSize image, const PixelRect& area);

// The exact pixels of that image somebody holds, else none.
Pixels find_made(const MadeKey& key);
// Shares `pixels` (exact) as that image and answers them; when somebody
// holds that image already, answers theirs (and `pixels` go).
Pixels keep_made(const MadeKey& key, Pixmap pixels);

// How many times the cache has run the decoder in this process.
std::uint64_t decodes() noexcept;

// Bytes of pixels of the files somebody holds now.
std::size_t held_bytes();

}  // namespace loomwright_core::decoded

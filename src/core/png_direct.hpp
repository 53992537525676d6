#pragma once
// A PNG reader for the common form of file, the form of the program's own
// art: 8-bit RGBA or RGB, not interlaced, without a transparent colour. It
// inflates the image data itself (runs of repeated bytes, most of what
// filtered art is, become fills instead of byte-by-byte copies), reverses the
// row filters and premultiplies each row as it comes straight into the
// pixmap, with the rasteriser's rounding: the pixels are exactly those of the
// rasteriser's own decoder. decode_png (core/pixmap.hpp) uses it and hands
// every other form of file to the rasteriser.
#include <optional>
#include <span>

#include "common/error.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core::png_direct {

// The pixels, or the reason the file is broken; none when the file is of
// another form (or has a chunk this reader does not judge), for the
// rasteriser to read.
std::optional<common::Result<Pixmap>> decode(std::span<const std::uint8_t> png);

}  // namespace loomwright_core::png_direct

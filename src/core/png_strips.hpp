#pragma once
// PNG files whose pixels can be decoded a strip of rows at a time.
//
// The editor's large art files take longer to decode whole than the host's
// main thread can be held, and one decoding cannot be cut. The art is
// therefore written so that each strip of rows can be decoded on its own:
// the rows are unfiltered (no row depends on the one above), the deflate
// stream is flushed fully after every strip (no strip refers to bytes of an
// earlier one), and a private ancillary chunk, the strip table, lists each
// strip's rows, where its bytes lie in the stream and the Adler-32 of its raw
// rows. The file stays a standard PNG that any decoder reads whole; a reader
// that knows the table makes each strip a small PNG file of its own (the
// header with the strip's height, the strip's bytes closed as a zlib stream)
// and decodes that.
//
// The table's chunk, "stRp" (ancillary, private, safe to copy), comes before
// the image data: a u32 strip count, then for each strip its row count, the
// offset and length of its bytes in the zlib stream (the IDAT chunk's data)
// and the Adler-32 of its rows as the stream holds them (each row's filter
// byte, then its pixels), every number big-endian. The strips are contiguous
// from the end of the zlib header on, and their rows add up to the height.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/geom.hpp"

namespace loomwright_core::png_strips {

inline constexpr char TABLE_CHUNK[5] = "stRp";

// The most pixels a writer puts in one strip: a strip's decoding is a few
// milliseconds at most.
inline constexpr std::uint32_t STRIP_PIXELS = 1u << 18;

// The CRC-32 of PNG chunks (and of zlib), continued from `crc`.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0) noexcept;

// Appends a PNG chunk of `type` with `data` (length, type, data, CRC).
void append_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data);

struct Strip {
    std::uint32_t rows = 0;
    std::uint32_t offset = 0;  // in the zlib stream
    std::uint32_t length = 0;
    std::uint32_t adler = 0;  // of the strip's raw rows
    friend bool operator==(const Strip&, const Strip&) = default;
};

// The strip table chunk's data.
std::vector<std::uint8_t> table_data(std::span<const Strip> strips);

// A file's strips, as its table gives them.
struct Plan {
    FrameSize size{};
    std::array<std::uint8_t, 13> header{};  // the IHDR chunk's data
    std::span<const std::uint8_t> stream;   // the one IDAT chunk's data
    std::vector<Strip> strips;
};

// The strips of `png` when it carries a table that fits the file: an 8-bit
// RGBA, non-interlaced image in one IDAT chunk whose CRC holds, the table's
// CRC holding too, its strips contiguous inside the stream and their rows
// adding up to the height. None for anything else, which is then decoded
// whole (and a corrupt file is found corrupt by that decoding).
std::optional<Plan> plan(std::span<const std::uint8_t> png);

// Strip `i` of the plan as a PNG file of its own, its height the strip's.
std::vector<std::uint8_t> strip_file(const Plan& plan, std::size_t i);

}  // namespace loomwright_core::png_strips

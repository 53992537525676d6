/*
 * Splits a PNG into small PNGs that can be decoded one at a time, and supplies the pieces for
 * writing such files. The reading side goes through plan, which walks the chunks, checks the strip
 * table against the header and the stream, and returns a Plan; strip_file then wraps one strip's
 * compressed bytes in a new file. Nothing is inflated here, so a table whose row counts or
 * checksums don't match the pixels shows up when a strip is decoded. On the writing side,
 * table_data lays out what read_table parses, and append_chunk frames it.
 */
#include "core/png_strips.hpp"

#include <algorithm>
#include <cstring>

namespace loomwright_core::png_strips {

namespace {

constexpr std::array<std::uint8_t, 8> SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Each entry is the CRC remainder of one byte value, worked out low bit first, so crc32 can take a
// byte per step. For n = 128, seven shifts bring c to 1 and the eighth gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> CRC_TABLE = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Reads without a bounds check: the caller makes sure that at + 4 bytes are there.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
           std::uint32_t{b[at + 3]};
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The data comes in up to three pieces so that strip_file can put a zlib head and tail around a
// strip without first joining them in a buffer.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> head,
               std::span<const std::uint8_t> body = {}, std::span<const std::uint8_t> tail = {}) {
    put32(out, static_cast<std::uint32_t>(head.size() + body.size() + tail.size()));
    // Taken after the length is written, because a PNG chunk's CRC covers the type and the data
    // but not the length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), tail.begin(), tail.end());
    put32(out, crc32(std::span(out).subspan(start)));
}

bool is_type(std::span<const std::uint8_t> type, const char* name) noexcept {
    return std::memcmp(type.data(), name, 4) == 0;
}

// The table's strips when they fit the header and the stream, else none.
std::optional<std::vector<Strip>> read_table(std::span<const std::uint8_t> data, std::uint32_t height,
                                             std::size_t stream_size) {
    if (data.size() < 4) return std::nullopt;
    const std::uint32_t count = be32(data, 0);
    // The exact size test comes before the vector is made, so a huge count cannot cause a huge
    // allocation. Two strips need 4 + 2 * 16 = 36 bytes.
    if (count == 0 || count > height || data.size() != 4 + std::size_t{count} * 16) return std::nullopt;
    std::vector<Strip> strips(count);
    std::uint64_t rows = 0;
    // Both sums are 64-bit, so 32-bit lengths and row counts from the file cannot wrap round to a
    // value that passes.
    std::uint64_t next = 2;  // after the zlib header
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 4 + std::size_t{i} * 16;
        Strip& s = strips[i];
        s = Strip{be32(data, at), be32(data, at + 4), be32(data, at + 8), be32(data, at + 12)};
        // Each strip must start where the one before ended: after offset 2 and length 100, the
        // next offset must be 102. This rules out gaps and overlaps.
        if (s.rows == 0 || s.length == 0 || s.offset != next) return std::nullopt;
        rows += s.rows;
        next += s.length;
    }
    // The stream goes on with at least its Adler-32 after the last strip.
    if (rows != height || next + 4 > stream_size) return std::nullopt;
    return strips;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) noexcept {
    // Inverting on entry undoes the inversion on return, so passing an earlier result as `crc`
    // continues it as if the bytes were one run.
    crc = ~crc;
    for (const std::uint8_t b : bytes) crc = CRC_TABLE[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

void append_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
    put_chunk(out, type, data);
}

std::vector<std::uint8_t> table_data(std::span<const Strip> strips) {
    std::vector<std::uint8_t> out;
    out.reserve(4 + strips.size() * 16);
    put32(out, static_cast<std::uint32_t>(strips.size()));
    for (const Strip& s : strips) {
        // The order of the fields must stay that of read_table, which takes them from offsets 0,
        // 4, 8 and 12 of each entry.
        for (const std::uint32_t v : {s.rows, s.offset, s.length, s.adler}) put32(out, v);
    }
    return out;
}

std::optional<Plan> plan(std::span<const std::uint8_t> png) {
    if (png.size() < SIGNATURE.size() || !std::equal(SIGNATURE.begin(), SIGNATURE.end(), png.begin()))
        return std::nullopt;
    Plan out;
    std::span<const std::uint8_t> table;
    bool header = false, stream = false, end = false;
    std::size_t at = SIGNATURE.size();
    while (!end) {
        // Length, type and CRC take 12 bytes even when a chunk has no data. `at` never passes the
        // end, so the subtraction cannot wrap.
        if (png.size() - at < 12) return std::nullopt;
        const std::uint32_t length = be32(png, at);
        // Compared with the room left rather than added to `at`, so a very large length cannot
        // overflow.
        if (length > png.size() - at - 12) return std::nullopt;
        const std::span<const std::uint8_t> type = png.subspan(at + 4, 4);
        const std::span<const std::uint8_t> data = png.subspan(at + 8, length);
        const std::span<const std::uint8_t> typed = png.subspan(at + 4, std::size_t{length} + 4);
        const bool first = at == SIGNATURE.size();
        // From here `at` is the start of the next chunk, which puts this chunk's stored CRC at at
        // - 4.
        at += std::size_t{length} + 12;
        if (is_type(type, "IHDR")) {
            // Only the first chunk, 8-bit RGBA, deflate, filter method 0, not interlaced.
            if (!first || length != 13 || data[8] != 8 || data[9] != 6 || data[10] != 0 || data[11] != 0 ||
                data[12] != 0)
                return std::nullopt;
            std::copy(data.begin(), data.end(), out.header.begin());
            out.size = FrameSize{be32(data, 0), be32(data, 4)};
            header = true;
        } else if (!header) {
            return std::nullopt;
        } else if (is_type(type, "IDAT")) {
            if (stream) return std::nullopt;  // the image data in one chunk only
            if (crc32(typed) != be32(png, at - 4)) return std::nullopt;
            // A view into `png`, not a copy: the file's bytes must outlive the plan and each
            // strip_file call on it.
            out.stream = data;
            stream = true;
        } else if (is_type(type, "IEND")) {
            end = true;
        } else if (is_type(type, TABLE_CHUNK)) {
            // A table after the image data, or a second one, makes the whole file unfit for
            // strips.
            if (stream || !table.empty() || crc32(typed) != be32(png, at - 4)) return std::nullopt;
            table = data;
        }
    }
    if (!stream || table.empty() || out.size.width == 0 || out.size.height == 0) return std::nullopt;
    // A zlib stream of deflate with a 32 KiB window at most and no preset dictionary.
    if (out.stream.size() < 2 || (out.stream[0] & 0x0Fu) != 8 || (out.stream[0] >> 4) > 7 ||
        (out.stream[1] & 0x20u) != 0 || (out.stream[0] * 256u + out.stream[1]) % 31 != 0)
        return std::nullopt;
    std::optional<std::vector<Strip>> strips = read_table(table, out.size.height, out.stream.size());
    if (!strips) return std::nullopt;
    out.strips = std::move(*strips);
    return out;
}

std::vector<std::uint8_t> strip_file(const Plan& plan, std::size_t i) {
    // An index past the end throws. The subspan below has no such check and relies on the ranges
    // read_table has verified.
    const Strip& s = plan.strips.at(i);
    std::array<std::uint8_t, 13> header = plan.header;
    // Bytes 4 to 7 of the header are the height; 300 rows become 0, 0, 1, 44. Width and format
    // stay the file's.
    for (int k = 0; k < 4; ++k) header[4 + k] = static_cast<std::uint8_t>(s.rows >> (24 - 8 * k));
    // A zlib header (deflate, 32 KiB window, no dictionary), the strip's
    // blocks, an empty final block, the strip's Adler-32.
    constexpr std::array<std::uint8_t, 2> zlib_head = {0x78, 0x01};
    // The first two bytes are a final deflate block with no data, which ends the stream. They are
    // read as a block only if the strip's own blocks end on a byte boundary, as a full flush
    // leaves them.
    const std::array<std::uint8_t, 6> zlib_tail = {0x03,
                                                   0x00,
                                                   static_cast<std::uint8_t>(s.adler >> 24),
                                                   static_cast<std::uint8_t>(s.adler >> 16),
                                                   static_cast<std::uint8_t>(s.adler >> 8),
                                                   static_cast<std::uint8_t>(s.adler)};
    std::vector<std::uint8_t> out(SIGNATURE.begin(), SIGNATURE.end());
    // Signature 8, header chunk 12 + 13, image chunk 12 + 2 + 6 plus the strip, end chunk 12: a
    // strip of 1000 bytes makes a file of 1065, in one allocation.
    out.reserve(8 + 25 + 12 + 8 + s.length + 12);
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", zlib_head, plan.stream.subspan(s.offset, s.length), zlib_tail);
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace loomwright_core::png_strips

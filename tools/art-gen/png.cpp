// PNG files of 8-bit RGBA with straight alpha, whatever the pixels hold (an
// opaque image stays RGBA), compressed with zlib: no row filtered, then
// deflate at its best level. The art's flat fields compress as well that way
// as with filters, and unfiltered rows halve what the editor's decoding of
// the large images costs (a zoom step decodes them). Same pixels, same bytes.
//
// An image of more than one strip of core/png_strips.hpp's STRIP_PIXELS is
// deflated a strip at a time, the stream flushed fully after each, and
// carries the strip table, so that the editor can decode it a strip per
// slice of work.
#include <zlib.h>

#include <algorithm>
#include <string>

#include "art_gen.hpp"
#include "common/error.hpp"

namespace art_gen {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
    core::png_strips::append_chunk(out, type, data);
}

// The straight channel of a premultiplied one, rounded.
std::uint8_t straight(std::uint8_t c, std::uint8_t a) {
    if (a == 255) return c;
    if (a == 0) return 0;
    return static_cast<std::uint8_t>((unsigned{c} * 255 + a / 2u) / a);
}

// The rows (each with its filter byte) as a zlib stream, deflated a strip of
// `strip_rows` rows at a time and flushed fully after each strip; `strips`
// gets each strip's place in the stream.
std::vector<std::uint8_t> deflate_strips(const std::vector<std::uint8_t>& rows, std::size_t row_bytes,
                                         std::uint32_t strip_rows,
                                         std::vector<core::png_strips::Strip>& strips) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw common::Broken("zlib cannot compress an image");
    const std::size_t height = rows.size() / row_bytes;
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(rows.size())) +
                                  64 * (height / strip_rows + 1));
    // Deflates `size` bytes with `flush`, growing `out` while zlib fills it.
    const auto run = [&](const std::uint8_t* in, std::size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(size);
        for (;;) {
            if (out.size() == z.total_out) out.resize(out.size() * 2);
            z.next_out = out.data() + z.total_out;
            z.avail_out = static_cast<uInt>(out.size() - z.total_out);
            const int status = deflate(&z, flush);
            if (status == Z_STREAM_END) return;
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw common::Broken("zlib cannot compress an image");
            if (flush != Z_FINISH && z.avail_in == 0 && z.avail_out != 0) return;
        }
    };
    for (std::size_t y = 0; y < height; y += strip_rows) {
        const std::size_t count = std::min<std::size_t>(strip_rows, height - y);
        const std::uint8_t* in = rows.data() + y * row_bytes;
        // The first strip's bytes start after the zlib header.
        const auto offset = static_cast<std::uint32_t>(y == 0 ? 2 : z.total_out);
        run(in, count * row_bytes, Z_FULL_FLUSH);
        strips.push_back(core::png_strips::Strip{
            static_cast<std::uint32_t>(count), offset, static_cast<std::uint32_t>(z.total_out) - offset,
            static_cast<std::uint32_t>(adler32(1, in, static_cast<uInt>(count * row_bytes)))});
    }
    run(nullptr, 0, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::vector<std::uint8_t> encode(const core::Pixmap& pixels, std::uint32_t strip_pixels) {
    const std::uint32_t w = pixels.width(), h = pixels.height();
    const std::size_t stride = std::size_t{w} * 4;
    std::vector<std::uint8_t> rows((stride + 1) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t* words = pixels.view().row(y);
        std::uint8_t* row = rows.data() + y * (stride + 1);
        row[0] = 0;  // no filter
        for (std::uint32_t x = 0; x < w; ++x) {
            const core::Rgba8 p = core::unpack(words[x]);
            row[1 + 4 * x] = straight(p.r, p.a);
            row[2 + 4 * x] = straight(p.g, p.a);
            row[3 + 4 * x] = straight(p.b, p.a);
            row[4 + 4 * x] = p.a;
        }
    }

    std::vector<std::uint8_t> deflated;
    std::vector<core::png_strips::Strip> strips;
    if (std::size_t{w} * h > strip_pixels) {
        deflated = deflate_strips(rows, stride + 1, std::max(strip_pixels / w, 1u), strips);
    } else {
        uLongf size = compressBound(static_cast<uLong>(rows.size()));
        deflated.resize(size);
        if (compress2(deflated.data(), &size, rows.data(), static_cast<uLong>(rows.size()),
                      Z_BEST_COMPRESSION) != Z_OK)
            throw common::Broken("zlib cannot compress an image");
        deflated.resize(size);
    }

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, w);
    put32(header, h);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter method 0, no interlace
    chunk(out, "IHDR", header);
    if (strips.size() > 1) chunk(out, core::png_strips::TABLE_CHUNK, core::png_strips::table_data(strips));
    chunk(out, "IDAT", deflated);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace art_gen

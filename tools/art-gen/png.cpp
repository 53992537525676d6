// PNG files of 8-bit RGBA with straight alpha, whatever the pixels hold (an
// opaque image stays RGBA), compressed with zlib: no row filtered, then
// deflate at its best level. The art's flat fields compress as well that way
// as with filters, and unfiltered rows halve what the editor's decoding of
// the large images costs (a zoom step decodes them). Same pixels, same bytes.
#include <zlib.h>

#include <string>

#include "art_gen.hpp"
#include "common/error.hpp"

namespace art_gen {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const auto crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put32(out, static_cast<std::uint32_t>(crc));
}

// The straight channel of a premultiplied one, rounded.
std::uint8_t straight(std::uint8_t c, std::uint8_t a) {
    if (a == 255) return c;
    if (a == 0) return 0;
    return static_cast<std::uint8_t>((unsigned{c} * 255 + a / 2u) / a);
}

}  // namespace

std::vector<std::uint8_t> encode(const core::Pixmap& pixels) {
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

    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> deflated(size);
    if (compress2(deflated.data(), &size, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw common::Broken("zlib cannot compress an image");
    deflated.resize(size);

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, w);
    put32(header, h);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter method 0, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", deflated);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace art_gen

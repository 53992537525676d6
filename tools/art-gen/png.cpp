// PNG files of 8-bit RGBA with straight alpha, whatever the pixels hold (an
// opaque image stays RGBA), compressed with zlib: per row the filter whose
// bytes sum smallest as signed numbers, then deflate at its best level. Same
// pixels, same bytes.
#include <zlib.h>

#include <array>
#include <cstdlib>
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

std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

}  // namespace

std::vector<std::uint8_t> encode(const core::Pixmap& pixels) {
    const std::uint32_t w = pixels.width(), h = pixels.height();
    const std::size_t stride = std::size_t{w} * 4;
    std::vector<std::uint8_t> rows((stride + 1) * h);
    std::vector<std::uint8_t> previous(stride, 0), current(stride);
    std::array<std::vector<std::uint8_t>, 5> filtered;
    for (auto& f : filtered) f.resize(stride);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t* words = pixels.view().row(y);
        for (std::uint32_t x = 0; x < w; ++x) {
            const core::Rgba8 p = core::unpack(words[x]);
            current[4 * x] = straight(p.r, p.a);
            current[4 * x + 1] = straight(p.g, p.a);
            current[4 * x + 2] = straight(p.b, p.a);
            current[4 * x + 3] = p.a;
        }
        // The five filters; the first pixel has no left neighbours.
        const std::uint8_t* c = current.data();
        const std::uint8_t* b = previous.data();
        std::uint8_t* f0 = filtered[0].data();
        std::uint8_t* f1 = filtered[1].data();
        std::uint8_t* f2 = filtered[2].data();
        std::uint8_t* f3 = filtered[3].data();
        std::uint8_t* f4 = filtered[4].data();
        for (std::size_t i = 0; i < stride; ++i) {
            const bool first = i < 4;
            const std::uint8_t left = first ? 0 : c[i - 4], up_left = first ? 0 : b[i - 4];
            f0[i] = c[i];
            f1[i] = static_cast<std::uint8_t>(c[i] - left);
            f2[i] = static_cast<std::uint8_t>(c[i] - b[i]);
            f3[i] = static_cast<std::uint8_t>(c[i] - (left + b[i]) / 2);
            f4[i] = static_cast<std::uint8_t>(c[i] - paeth(left, b[i], up_left));
        }
        std::size_t best = 0;
        unsigned long best_sum = ~0ul;
        for (std::size_t f = 0; f < 5; ++f) {
            unsigned long sum = 0;
            for (const std::uint8_t v : filtered[f]) sum += v < 128 ? v : 256u - v;
            if (sum < best_sum) {
                best_sum = sum;
                best = f;
            }
        }
        std::uint8_t* row = rows.data() + y * (stride + 1);
        row[0] = static_cast<std::uint8_t>(best);
        std::copy(filtered[best].begin(), filtered[best].end(), row + 1);
        std::swap(previous, current);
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
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", deflated);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace art_gen

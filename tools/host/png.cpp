/*
 * Writes pixels as an uncompressed PNG and reads such files back. write_png lays the image out as
 * rows, wraps them in stored deflate blocks inside a zlib stream and frames that with chunks; the
 * helpers supply byte order, checksums and framing. read_png peels off the same layers: it walks
 * the chunks, joins the image data, unwraps the blocks and rebuilds the words. Both sides depend
 * on the same signature and row layout, so a layout change must be made in both.
 */
#include "png.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

namespace test_host::png {

namespace {

constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t STORED_MAX = 65535;

// Passing an earlier result as crc continues it over more bytes, since the final inversion is
// undone at the start. Each table entry holds eight single-bit steps, so the loop needs one lookup
// per byte.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const auto TABLE = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = TABLE[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t d : data) {
        // Reducing at every step keeps both sums below 65521, so each fits its 16 bits of the
        // result. A single byte 5 gives 0x00060006.
        a = (a + d) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    // The length field counts the data alone, while the CRC covers type and data, so start is
    // taken after the length is written.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

common::Status write_png(const std::string& path, const Image& image) {
    // Widening comes before the product: in 32 bits, 65536 x 65536 would wrap to 0.
    if (image.width == 0 || image.height == 0 || image.words.size() != std::size_t{image.width} * image.height)
        return common::fail("an image needs at least one pixel and a word for every pixel");
    std::vector<std::uint8_t> raw;  // filter byte 0, then r g b per pixel
    raw.reserve(std::size_t{image.height} * (1 + 3 * std::size_t{image.width}));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint32_t w = image.words[std::size_t{y} * image.width + x];
            raw.push_back(static_cast<std::uint8_t>(w >> 16));
            raw.push_back(static_cast<std::uint8_t>(w >> 8));
            raw.push_back(static_cast<std::uint8_t>(w));
        }
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // A stored block's length has 16 bits, hence the split. A 200 x 200 image has 120200 raw
    // bytes: a block of 65535 with flag 0, then one of 54665 with flag 1, which marks the last.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += STORED_MAX) {
        const std::size_t n = std::min(STORED_MAX, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        // The complement of the length follows it, low byte first: n = 4 gives 04 00 FB FF.
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        if (n == 0) break;
    }
    put32(z, adler32(raw));

    std::vector<std::uint8_t> out(std::begin(SIGNATURE), std::end(SIGNATURE));
    std::vector<std::uint8_t> header;
    put32(header, image.width);
    put32(header, image.height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) return common::fail("could not write " + path);
    return {};
}

common::Result<Image> read_png(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields no bytes, so it is reported as not being a PNG file.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), SIGNATURE, 8) != 0) return common::fail(path + " is not a PNG file");
    Image image;
    std::vector<std::uint8_t> z;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = get32(&bytes[at]);
        if (at + 12 + length > bytes.size()) return common::fail(path + " is cut short");
        const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        const std::uint8_t* data = &bytes[at + 8];
        if (type == "IHDR") {
            image.width = get32(data);
            image.height = get32(data + 4);
            if (data[8] != 8 || data[9] != 2) return common::fail(path + " is not 8-bit RGB");
        } else if (type == "IDAT") {
            // One zlib stream may be spread over several IDAT chunks, so they are joined before
            // any block is parsed.
            z.insert(z.end(), data, data + length);
        }
        at += 12 + length;
    }
    std::vector<std::uint8_t> raw;
    // Starts past the two zlib header bytes; five bytes are a block's flag, length and complement.
    for (std::size_t at = 2; at + 5 <= z.size();) {
        const bool last = z[at] & 1;
        if ((z[at] >> 1) != 0) return common::fail(path + " holds compressed blocks, which this reader does not read");
        const std::size_t n = z[at + 1] | std::size_t(z[at + 2]) << 8;
        at += 5;
        if (at + n > z.size()) return common::fail(path + " is cut short");
        raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(at), z.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    const std::size_t row = 1 + 3 * std::size_t{image.width};
    // The loop below indexes raw by row and column without further tests, so this has to come
    // first.
    if (raw.size() != row * image.height) return common::fail(path + " has the wrong amount of pixel data");
    image.words.resize(std::size_t{image.width} * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // The 1 steps past the row's filter byte. With width 2 a row is 7 bytes, and pixel (1,
            // 1) starts at 7 + 1 + 3 = 11.
            const std::uint8_t* p = &raw[y * row + 1 + 3 * std::size_t{x}];
            image.words[std::size_t{y} * image.width + x] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        }
    return image;
}

}  // namespace test_host::png

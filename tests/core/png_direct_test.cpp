// decode_png's own reader (8-bit RGBA and RGB, not interlaced) against the
// rasteriser's decoder: every row filter at both pixel sizes, every kind of
// deflate block, image data split over chunks, files it hands over to the
// rasteriser, and broken files, which both refuse.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/pixmap.hpp"
#include "support/cairo_png.hpp"
#include "support/png_file.hpp"

namespace {

using namespace loomwright_core;

struct Image {
    std::uint32_t w = 0, h = 0;
    std::uint8_t type = 6;  // 6 RGBA, 2 RGB, 0 grey
    std::uint8_t depth = 8;
    std::vector<std::uint8_t> bytes;  // rows of unfiltered samples
    // Bytes per pixel, which is how far back the filters reach: 16-bit RGBA gives 4 × 16 / 8 = 8.
    // A grey depth below 8 would divide to 0, so images here need whole bytes per pixel.
    std::size_t bpp() const { return (type == 6 ? 4u : type == 2 ? 3u : 1u) * depth / 8; }
    std::size_t stride() const { return std::size_t{w} * bpp(); }
};

Image noise(std::uint32_t w, std::uint32_t h, std::uint8_t type, std::uint32_t seed, std::uint8_t depth = 8) {
    Image im{w, h, type, depth, {}};
    std::mt19937 rng(seed);
    im.bytes.resize(im.stride() * h);
    // Smooth ramps with noise and flat stretches, so every filter has work.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::size_t i = 0; i < im.stride(); ++i) {
            // Three rows in every six have a flat left half: rows 0 to 2, 6 to 8 and so on. The
            // other bytes are a ramp plus 0 to 8 of noise, wrapping at 256; a fixed seed repeats
            // the same image on each run.
            const auto flat = (y / 3) % 2 == 0 && i < im.stride() / 2;
            im.bytes[y * im.stride() + i] = flat ? 7 : static_cast<std::uint8_t>(i * 3 + y * 5 + (rng() % 9));
        }
    return im;
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 15 the estimate is 15, so c wins. Encoder and decoder must break ties alike or the pixels drift
// apart.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The filtered rows, row y with filter filter_of(y).
template <class Filter>
std::vector<std::uint8_t> filtered(const Image& im, Filter filter_of) {
    std::vector<std::uint8_t> out;
    const std::size_t n = im.stride(), bpp = im.bpp();
    for (std::uint32_t y = 0; y < im.h; ++y) {
        const std::uint8_t f = filter_of(y);
        out.push_back(f);
        const std::uint8_t* row = im.bytes.data() + y * n;
        const std::uint8_t* up = y ? row - n : nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            // Predictions use the unfiltered bytes: a is one pixel to the left, b above, c above
            // and to the left. Neighbours outside the image count as 0, which covers the first row
            // and the first pixel of each row.
            const int a = i >= bpp ? row[i - bpp] : 0, b = up ? up[i] : 0, c = up && i >= bpp ? up[i - bpp] : 0;
            const int pred = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paeth(a, b, c);
            // The difference wraps at 256 and the decoder's addition wraps back: 3 - 5 is stored
            // as 254, and 254 + 5 gives 3.
            out.push_back(static_cast<std::uint8_t>(row[i] - pred));
        }
    }
    return out;
}

// Wraps already filtered rows in a complete PNG with valid checksums, so faults placed in `rows`
// reach the decoder's later stages. `split` is the most bytes per IDAT chunk and must not be 0, or
// the loop below would not advance.
std::vector<std::uint8_t> file(const Image& im, const std::vector<std::uint8_t>& rows, int level, std::size_t split) {
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> z(size);
    EXPECT_EQ(compress2(z.data(), &size, rows.data(), static_cast<uLong>(rows.size()), level), Z_OK);
    // compress2 has replaced the upper bound in `size` with the length it wrote; the unused tail
    // must not end up in the chunks.
    z.resize(size);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    png_file::put32(header, im.w);
    png_file::put32(header, im.h);
    header.insert(header.end(), {im.depth, im.type, 0, 0, 0});
    png_file::chunk(out, "IHDR", header);
    png_file::chunk(out, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});  // passed over
    for (std::size_t at = 0; at < z.size(); at += split)
        png_file::chunk(out, "IDAT", std::vector<std::uint8_t>(z.begin() + static_cast<std::ptrdiff_t>(at),
                                                               z.begin() + static_cast<std::ptrdiff_t>(std::min(z.size(), at + split))));
    png_file::chunk(out, "IEND", {});
    return out;
}

// The two decoders agree pixel for pixel.
void expect_same(const std::vector<std::uint8_t>& png, const std::string& what) {
    const cairo_png::Decoded reference = cairo_png::decode(png);
    ASSERT_FALSE(reference.words.empty()) << what;
    const common::Result<Pixmap> got = decode_png(png);
    ASSERT_TRUE(got) << what << ": " << got.error();
    ASSERT_EQ(got->width(), reference.width) << what;
    ASSERT_EQ(got->height(), reference.height) << what;
    // This form of std::equal reads as many words from the second range as the first holds, so the
    // sizes have to be compared beforehand.
    EXPECT_TRUE(std::equal(reference.words.begin(), reference.words.end(), got->words().begin())) << what;
}

TEST(PngDirect, EveryFilterAndBlockKindGivesTheRasterisersPixels) {
    for (const std::uint8_t type : {std::uint8_t{6}, std::uint8_t{2}}) {
        const Image im = noise(37, 23, type, type);
        for (int f = 0; f <= 5; ++f) {  // 5: each row a filter of its own
            const auto rows = filtered(im, [f](std::uint32_t y) { return static_cast<std::uint8_t>(f < 5 ? f : y % 5); });
            for (const int level : {0, 1, 6, 9}) {  // stored, fixed and dynamic blocks
                expect_same(file(im, rows, level, 1 << 20),
                            "type " + std::to_string(type) + " filter " + std::to_string(f) + " level " + std::to_string(level));
            }
            // Chunk ends now fall at arbitrary points of the compressed stream, so decoding has to
            // carry its state from one chunk to the next.
            expect_same(file(im, rows, 9, 7), "image data in 7-byte chunks");
        }
    }
    // Long runs (matches of every distance) in a larger image.
    Image flat{300, 200, 6, 8, std::vector<std::uint8_t>(300 * 200 * 4, 0)};
    // The value steps every 4000 bytes, or 1000 pixels, while a row is 1200 bytes, so runs cross
    // row ends and the steps fall at shifting columns. Each fourth byte, the alpha, is raised by
    // 200; sums wrap at 256.
    for (std::size_t i = 0; i < flat.bytes.size(); ++i) flat.bytes[i] = static_cast<std::uint8_t>((i / 4000) * 17 + (i % 4 == 3 ? 200 : 0));
    expect_same(file(flat, filtered(flat, [](std::uint32_t y) { return static_cast<std::uint8_t>(y % 5); }), 9, 8192),
                "runs");
}

TEST(PngDirect, OtherFormsGoToTheRasteriser) {
    const Image grey = noise(20, 10, 0, 3);
    expect_same(file(grey, filtered(grey, [](std::uint32_t) { return std::uint8_t{1}; }), 6, 1 << 20), "grey");
    const Image deep = noise(20, 10, 6, 4, 16);
    expect_same(file(deep, filtered(deep, [](std::uint32_t) { return std::uint8_t{4}; }), 6, 1 << 20), "16-bit RGBA");
}

TEST(PngDirect, BrokenFilesAreRefusedAsTheRasteriserRefusesThem) {
    const Image im = noise(40, 30, 6, 9);
    const auto rows = filtered(im, [](std::uint32_t y) { return static_cast<std::uint8_t>(y % 5); });
    const std::vector<std::uint8_t> good = file(im, rows, 9, 1 << 20);
    std::vector<std::vector<std::uint8_t>> broken;
    // The cuts fall in turn inside the text chunk, inside the image data, 2 bytes before the end
    // of the last IDAT's checksum (IEND takes the final 12 bytes), and one byte short of the whole
    // file.
    for (const std::size_t keep : {std::size_t{40}, good.size() / 2, good.size() - 14, good.size() - 1})
        broken.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));  // cut short
    broken.push_back(good);
    broken.back()[good.size() / 2] ^= 0x40;  // a byte of the image data: its chunk's checksum fails
    auto bad_filter = rows;
    // The first byte of `rows` is row 0's filter number, and PNG defines 0 to 4. The file is built
    // afterwards, so its checksums match and the filter is the sole fault.
    bad_filter[0] = 7;
    broken.push_back(file(im, bad_filter, 9, 1 << 20));
    auto too_little = rows;
    // A row takes 1 + 160 bytes, so the last one keeps 111 of its 161. The compressed stream is
    // itself complete and ends properly; it just holds too few bytes for the height in the header.
    too_little.resize(rows.size() - 50);
    broken.push_back(file(im, too_little, 9, 1 << 20));
    for (std::size_t i = 0; i < broken.size(); ++i) {
        const common::Result<Pixmap> got = decode_png(broken[i]);
        EXPECT_FALSE(got) << i;
        if (!got) {
            EXPECT_FALSE(got.error().empty()) << i;
        }
        EXPECT_TRUE(cairo_png::decode(broken[i]).words.empty()) << i;
    }
}

}  // namespace

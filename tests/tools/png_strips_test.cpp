// Art files decoded a strip of rows at a time: the art generator's strip
// table read back, each strip decoded on its own and an image made exact a
// strip a slice, against the same file decoded whole; tables that do not fit
// their file, and files without one, decode whole.
#include "core/png_strips.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "art_gen.hpp"
#include "core/decoded.hpp"
#include "core/pixmap.hpp"
#include "core/raster.hpp"

namespace {

namespace core = loomwright_core;
namespace strips = loomwright_core::png_strips;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t W = 37, H = 29;
constexpr std::uint32_t STRIP = 370;  // ten rows a strip: strips of 10, 10 and 9 rows

// Pixels of every alpha and of differing rows, premultiplied.
core::Pixmap pattern(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    core::Pixmap p = *core::Pixmap::create(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t v = (x * 7 + y * 13 + seed) * 2654435761u;
            const auto a = static_cast<std::uint8_t>(v >> 24);
            const auto c = [&](int shift) {
                return static_cast<std::uint8_t>(((v >> shift) & 0xFFu) * a / 255);
            };
            p.words()[std::size_t{y} * w + x] = core::pack(core::Rgba8{c(0), c(8), c(16), a});
        }
    }
    return p;
}

const Bytes& striped() {
    static const Bytes png = art_gen::encode(pattern(W, H, 1), STRIP);
    return png;
}

core::Pixmap whole(const Bytes& png) { return *core::decode_png(png); }

bool same(core::PixmapRef a, core::PixmapRef b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (std::uint32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), std::size_t{a.width} * 4) != 0) return false;
    return true;
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
           b[at + 3];
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// Where chunk `type` starts (its length field), or none.
std::optional<std::size_t> chunk_at(const Bytes& png, const char* type) {
    for (std::size_t at = 8; at + 12 <= png.size(); at += be32(png, at) + 12)
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    return std::nullopt;
}

// The chunk at `at` with its CRC made to hold again.
void seal(Bytes& png, std::size_t at) {
    const std::uint32_t length = be32(png, at);
    put32(png, at + 8 + length, strips::crc32(std::span(png).subspan(at + 4, length + 4)));
}

// The file with the strip table's `field` (0 rows, 1 offset, 2 length, 3
// Adler-32) of strip `strip` changed by `delta`, the table's CRC holding.
Bytes with_table_changed(std::size_t strip, std::size_t field, std::int64_t delta) {
    Bytes png = striped();
    const std::size_t at = *chunk_at(png, strips::TABLE_CHUNK);
    const std::size_t where = at + 8 + 4 + strip * 16 + field * 4;
    put32(png, where, static_cast<std::uint32_t>(be32(png, where) + delta));
    seal(png, at);
    return png;
}

TEST(PngStrips, EachStripDecodesToItsRowsOfTheWholeFile) {
    const std::string check = "123456789";
    EXPECT_EQ(strips::crc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
              0xCBF43926u);

    const core::Pixmap all = whole(striped());
    const core::Pixmap drawn = pattern(W, H, 1);
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
            EXPECT_TRUE(core::unpack(all.view().row(y)[x]) == core::unpack(drawn.view().row(y)[x]) ||
                        core::unpack(drawn.view().row(y)[x]).a < 255)
                << x << "," << y;  // straight alpha rounds what is not opaque

    const std::optional<strips::Plan> plan = strips::plan(striped());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->size, (core::FrameSize{W, H}));
    ASSERT_EQ(plan->strips.size(), 3u);
    std::uint32_t y = 0;
    for (std::size_t i = 0; i < plan->strips.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan->strips[i].rows, i < 2 ? 10u : 9u);
        const core::Pixmap strip = whole(strips::strip_file(*plan, i));
        EXPECT_TRUE(same(strip.view(), all.view().region(core::PixelRect{
                                           0, static_cast<std::int32_t>(y), static_cast<std::int32_t>(W),
                                           static_cast<std::int32_t>(strip.height())})));
        y += strip.height();
    }
    EXPECT_EQ(y, H);

    // Small images, and one strip's worth, carry no table.
    EXPECT_FALSE(strips::plan(art_gen::encode(pattern(W, H, 1))));
    EXPECT_FALSE(strips::plan(art_gen::encode(pattern(W, H, 1), W * H)));
    // One row a strip at the least.
    const std::optional<strips::Plan> rows = strips::plan(art_gen::encode(pattern(W, 3, 2), 5));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->strips.size(), 3u);
}

TEST(PngStrips, ATableThatDoesNotFitItsFileIsNotUsed) {
    const auto changed = [](auto&& change) {
        Bytes png = striped();
        change(png);
        return png;
    };
    struct Case {
        const char* what;
        Bytes png;
    };
    const std::size_t table = *chunk_at(striped(), strips::TABLE_CHUNK);
    const std::size_t idat = *chunk_at(striped(), "IDAT");
    const Case cases[] = {
        {"rows short of the height", with_table_changed(2, 0, -1)},
        {"rows beyond the height", with_table_changed(0, 0, 1)},
        {"a strip not after the last", with_table_changed(1, 1, 1)},
        {"the first strip not after the zlib header", with_table_changed(0, 1, -2)},
        {"the last strip past the stream", with_table_changed(2, 2, 1 << 20)},
        {"a strip of no bytes",
         with_table_changed(1, 2, -std::int64_t{be32(striped(), table + 12 + 16 + 8)})},
        {"the table's CRC", changed([&](Bytes& p) { p[table + 9] ^= 1; })},
        {"the image data's CRC", changed([&](Bytes& p) { p[idat + 20] ^= 1; })},
        {"an interlaced header", changed([&](Bytes& p) {
             p[8 + 8 + 12] = 1;
             seal(p, 8);
         })},
        {"a table after the image data", changed([&](Bytes& p) {
             const std::size_t length = be32(p, table) + 12;
             const Bytes chunk(p.begin() + static_cast<std::ptrdiff_t>(table),
                               p.begin() + static_cast<std::ptrdiff_t>(table + length));
             p.erase(p.begin() + static_cast<std::ptrdiff_t>(table),
                     p.begin() + static_cast<std::ptrdiff_t>(table + length));
             const std::size_t end = *chunk_at(p, "IEND");
             p.insert(p.begin() + static_cast<std::ptrdiff_t>(end), chunk.begin(), chunk.end());
         })},
        {"cut short", Bytes(striped().begin(), striped().end() - 20)},
    };
    for (const Case& c : cases) EXPECT_FALSE(strips::plan(c.png)) << c.what;
    // A wrong Adler-32 passes the table's checks: the strip itself fails to decode.
    const Bytes adler = with_table_changed(1, 3, 1);
    const std::optional<strips::Plan> plan = strips::plan(adler);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(core::decode_png(strips::strip_file(*plan, 1)));
    EXPECT_TRUE(core::decode_png(strips::strip_file(*plan, 0)));
}

core::VariantFile variant(const Bytes& png) { return core::VariantFile{2.0f, "embedded", png, std::nullopt}; }

// Every slice of a refinement into `into`: what each answered.
std::vector<std::optional<core::Rows>> slices(core::Refinement& r, core::PixmapMut into) {
    std::vector<std::optional<core::Rows>> out;
    while (!r.done() && out.size() < 100) out.push_back(r.step(into));
    return out;
}

TEST(PngStrips, ARefinementDecodesAStripASliceAndMakesTheWholeDecodesPixels) {
    const Bytes plain = art_gen::encode(pattern(W, H, 1));
    const Bytes lying = with_table_changed(1, 3, 1);  // strip 1 does not decode
    const core::PixelRect all{0, 0, W, H};
    const core::PixelRect part{3, 4, 20, 20};
    using R = std::optional<core::Rows>;
    const R none = core::Rows{};
    struct Case {
        const char* what;
        const Bytes* png;
        core::PixelRect area;
        std::vector<R> slices;
        bool in_place;
    };
    const Case cases[] = {
        // The whole image of the file's size: the strips are its rows.
        {"in place", &striped(), all, {core::Rows{0, 10}, core::Rows{10, 10}, core::Rows{20, 9}}, true},
        // A part: strips into the file's block, then one band copied.
        {"a part", &striped(), part, {none, none, none, core::Rows{0, 20}}, false},
        // No table: the file decodes whole in one slice.
        {"no table", &plain, all, {none, core::Rows{0, H}}, false},
        // A strip that does not decode: the rest of the file is decoded
        // whole, and the rows after the first strip are copied.
        {"a strip that fails", &lying, all, {core::Rows{0, 10}, none, core::Rows{10, 19}}, false},
    };
    const core::Pixmap exact = whole(striped());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::Pixmap into =
            *core::Pixmap::create(static_cast<std::uint32_t>(c.area.w), static_cast<std::uint32_t>(c.area.h));
        core::Refinement r(variant(*c.png), nullptr, core::FrameSize{W, H}, c.area);
        EXPECT_EQ(slices(r, into.as_mut()), c.slices);
        EXPECT_EQ(r.decoded_in_place(), c.in_place);
        EXPECT_TRUE(same(into.view(), exact.view().region(c.area)));
        // A file decoded into a block of its own is shared as the file's pixels.
        if (!c.in_place) {
            ASSERT_TRUE(r.file());
            EXPECT_EQ(core::decoded::find(*c.png), r.file());
        }
    }
    // finish() after a strip: the rest at once, the same pixels.
    for (const core::PixelRect& area : {all, part}) {
        core::Pixmap into =
            *core::Pixmap::create(static_cast<std::uint32_t>(area.w), static_cast<std::uint32_t>(area.h));
        core::Refinement r(variant(striped()), nullptr, core::FrameSize{W, H}, area);
        (void)r.step(into.as_mut());
        r.finish(into.as_mut());
        EXPECT_TRUE(r.done());
        EXPECT_TRUE(same(into.view(), exact.view().region(area)));
    }
}

// A part decodes only the strips that hold the rows it is made from, at the
// file's size and resampled (the filter's reach taken in), with the pixels
// the whole file gives; a file decoded in part is not shared as the file.
TEST(PngStrips, APartDecodesOnlyTheStripsThatHoldItsRows) {
    using R = std::optional<core::Rows>;
    const R none = core::Rows{};
    struct Case {
        const char* what;
        std::uint32_t seed;
        core::FrameSize size;
        core::PixelRect area;
        std::vector<R> slices;
    };
    const Case cases[] = {
        // Rows 11 to 17: the second strip alone.
        {"in the middle", 5, {W, H}, {3, 11, 20, 7}, {none, core::Rows{0, 7}}},
        // Rows 0 to 9: the first strip alone.
        {"at the top", 6, {W, H}, {0, 0, W, 10}, {none, core::Rows{0, 10}}},
        // Twice the size, rows 24 to 29: file rows 10 to 16 and the cubic's
        // reach, all in the second strip.
        {"resampled", 7, {2 * W, 2 * H}, {5, 24, 40, 6}, {none, core::Rows{0, 6}}},
        // Rows 36 to 41 reach file rows 16 to 22: two strips.
        {"resampled across strips", 8, {2 * W, 2 * H}, {0, 36, 2 * W, 6}, {none, none, core::Rows{0, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes png = art_gen::encode(pattern(W, H, c.seed), STRIP);
        const auto file = std::make_shared<const core::Pixmap>(whole(png));
        core::Pixmap into =
            *core::Pixmap::create(static_cast<std::uint32_t>(c.area.w), static_cast<std::uint32_t>(c.area.h));
        core::Refinement r(variant(png), nullptr, c.size, c.area);
        EXPECT_EQ(slices(r, into.as_mut()), c.slices);
        core::Pixmap expected =
            *core::Pixmap::create(static_cast<std::uint32_t>(c.area.w), static_cast<std::uint32_t>(c.area.h));
        core::Refinement from_whole(variant(png), file, c.size, c.area);
        from_whole.finish(expected.as_mut());
        EXPECT_TRUE(same(into.view(), expected.view()));
        EXPECT_FALSE(core::decoded::find(png));
    }
}

TEST(PngStrips, ACorruptStripedFileIsFoundCorrupt) {
    Bytes png = striped();
    png[*chunk_at(png, "IDAT") + 30] ^= 0x55;  // the CRC no longer holds: no strips
    core::Pixmap into = *core::Pixmap::create(W, H);
    core::Refinement r(variant(png), nullptr, core::FrameSize{W, H}, core::PixelRect{0, 0, W, H});
    try {
        (void)r.step(into.as_mut());
        FAIL() << "a corrupt file decoded";
    } catch (const common::Broken& e) {
        EXPECT_NE(std::string(e.what()).find("faceplate PNG for scale 2 (embedded) is corrupt"),
                  std::string::npos)
            << e.what();
    }
}

TEST(PngStrips, AnImageRefinedInPlaceIsSharedAsTheDecodedFile) {
    const Bytes small = art_gen::encode(pattern(19, 15, 3));
    const std::vector<core::ScaledPng> variants{{1.0f, small}, {2.0f, striped()}};
    const core::Raster raster{0, variants, W / 2.0f, H / 2.0f};
    core::EmbeddedRaster source(raster, core::Colour{0, 0, 0, 0}, core::Refine::Slices);
    ASSERT_TRUE(source.shown(2.0f).rough);
    std::vector<std::optional<core::Rows>> rows;
    while (source.shown(2.0f).rough && rows.size() < 100) rows.push_back(source.refine(2.0f));
    EXPECT_EQ(rows, (std::vector<std::optional<core::Rows>>{core::Rows{0, 10}, core::Rows{10, 10},
                                                            core::Rows{20, 9}}));
    const core::PixmapRef shown = source.faceplate(2.0f);
    EXPECT_TRUE(same(shown, whole(striped()).view()));
    const core::decoded::Pixels file = core::decoded::find(striped());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->view().data, shown.data);
}

}  // namespace

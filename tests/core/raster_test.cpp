#include "core/raster.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets.hpp"
#include "core/decoded.hpp"
#include "core_test/swatches.hpp"
#include "support/png_file.hpp"

namespace {

using namespace loomwright_core;

const Colour FACEPLATE_BACKGROUND = Colour::rgba8(32, 32, 36, 255);

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool near(Rgba8 a, Rgba8 b) {
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 &&
           std::abs(a.a - b.a) <= 1;
}

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override { store() = assets::Store{}; }
    void TearDown() override { store() = assets::Store{}; }
    static assets::Store& store() { return *assets::STORE.write(); }
};

// The faceplate's three variants, each one colour so that the result shows
// which variant it came from.
struct Faceplate {
    std::vector<std::uint8_t> one = png_file::solid(1120, 570, {255, 0, 0, 255});
    std::vector<std::uint8_t> one_half = png_file::solid(1680, 855, {0, 255, 0, 255});
    std::vector<std::uint8_t> two = png_file::solid(2240, 1140, {0, 0, 255, 255});
    std::vector<ScaledPng> variants{{1.0f, one}, {1.5f, one_half}, {2.0f, two}};
    Raster raster{0, variants, 1120, 570};
};

const Faceplate& faceplate() {
    static const Faceplate f;
    return f;
}

TEST_F(RasterTest, PicksTheVariantNearestAboveAndResamplesToTheExactSize) {
    struct Case {
        float scale;
        std::uint32_t width, height;
        Rgba8 colour;  // names the variant used
    };
    const Case cases[] = {
        {1.25f, 1400, 713, {0, 255, 0, 255}},  // 570 × 1.25 = 712.5 rounds up
        {0.75f, 840, 428, {255, 0, 0, 255}},  {2.5f, 2800, 1425, {0, 0, 255, 255}},
        {1.5f, 1680, 855, {0, 255, 0, 255}},  {1.0f, 1120, 570, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        EmbeddedRaster source(faceplate().raster, FACEPLATE_BACKGROUND);
        const RasterImage image = source.image(c.scale);
        EXPECT_FALSE(image.provisional);
        ASSERT_EQ(image.pixels.width, c.width) << c.scale;
        ASSERT_EQ(image.pixels.height, c.height) << c.scale;
        EXPECT_TRUE(near(image.pixels.pixel(c.width / 2, c.height / 2), c.colour)) << c.scale;
        // Resampling pads the edges: no transparent fringe at the corners.
        EXPECT_TRUE(near(image.pixels.pixel(0, 0), c.colour)) << c.scale;
        EXPECT_TRUE(near(image.pixels.pixel(c.width - 1, c.height - 1), c.colour)) << c.scale;
    }
    EmbeddedRaster source(faceplate().raster, FACEPLATE_BACKGROUND);
    EXPECT_EQ(source.size().w, 1120);
    EXPECT_EQ(source.size().h, 570);
    EXPECT_EQ(source.faceplate(1.25f).width, 1400u);
}

TEST_F(RasterTest, KeepsTheLastTwoScales) {
    struct Case {
        std::vector<float> scales;
        std::uint64_t decodes;
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 1.0f}, 2},
        {{1.0f, 2.0f, 1.5f, 1.0f}, 4},  // 1.0 was dropped when 1.5 came
        {{1.0f, 2.0f, 2.0f, 1.0f, 2.0f}, 2},
        {{1.0f, 1.0000001f}, 2},  // scales match by their bits
    };
    for (const Case& c : cases) {
        EmbeddedRaster source(faceplate().raster, FACEPLATE_BACKGROUND);
        for (float s : c.scales) (void)source.faceplate(s);
        EXPECT_EQ(source.decodes(), c.decodes) << c.scales.size();
    }
}

// Sources of the same image share it: at a scale the file has exactly, its
// decoded pixels; at another, the resampling the first one made, which
// needs no file decoded. Once nobody shows it, it goes.
TEST_F(RasterTest, SourcesOfOneImageShareItsDecodedFileAndItsResampling) {
    auto a = std::make_unique<EmbeddedRaster>(faceplate().raster, FACEPLATE_BACKGROUND);
    const PixmapRef at_two = a->faceplate(2.0f);
    const PixmapRef first = a->faceplate(1.25f);
    const std::uint64_t decodes = decoded::decodes();
    EmbeddedRaster b(faceplate().raster, FACEPLATE_BACKGROUND);
    EXPECT_EQ(b.faceplate(2.0f).data, at_two.data);
    const PixmapRef resampled = b.faceplate(1.25f);
    EXPECT_EQ(decoded::decodes(), decodes);
    EXPECT_EQ(resampled.data, first.data);

    a.reset();
    EmbeddedRaster c(faceplate().raster, FACEPLATE_BACKGROUND);
    EXPECT_EQ(c.faceplate(1.25f).data, resampled.data) << "b still shows it";
    const std::size_t images = decoded::held_bytes();
    b = EmbeddedRaster(faceplate().raster, FACEPLATE_BACKGROUND);
    c = EmbeddedRaster(faceplate().raster, FACEPLATE_BACKGROUND);
    EXPECT_LT(decoded::held_bytes(), images) << "nobody shows scale 2: its file went";
}

// A picture with detail everywhere, so that any sampling off by a phase
// shows; `seed` makes files of other bytes (not decoded yet in the process).
std::vector<std::uint8_t> detailed(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
    return png_file::rgba(w, h, [seed](std::uint32_t x, std::uint32_t y) {
        return png_file::Straight{
            static_cast<std::uint8_t>(x * 37 + y * 11 + seed), static_cast<std::uint8_t>((x ^ y) * 23),
            static_cast<std::uint8_t>(y * 53 + seed), static_cast<std::uint8_t>(96 + (x * y) % 160)};
    });
}

void expect_same(PixmapRef got, PixmapRef want, std::uint32_t x0, std::uint32_t y0, const std::string& what) {
    for (std::uint32_t y = 0; y < got.height; ++y)
        for (std::uint32_t x = 0; x < got.width; ++x)
            ASSERT_EQ(got.pixel(x, y), want.pixel(x + x0, y + y0)) << what << " at " << x << ", " << y;
}

// Runs a part's refinement to the end a slice at a time: each band is
// whole rows of at most BAND_PIXELS pixels, in order from the top.
void refine_all(Refinement& r, PixmapMut into) {
    std::uint32_t next = 0;
    while (const std::optional<Rows> rows = r.step(into)) {
        if (rows->count == 0) continue;  // the decoding
        ASSERT_EQ(rows->y, next);
        ASSERT_LE(rows->count, r.band_rows());
        ASSERT_LE(std::size_t{rows->count} * into.width, std::max<std::size_t>(BAND_PIXELS, into.width));
        next += rows->count;
    }
    EXPECT_EQ(next, into.height);
    EXPECT_TRUE(r.done());
}

// A part of the image at a scale (a page layer's region) is exactly that
// part of the whole image, decoded as it is, resampled or blank: at once
// when nothing needs to be made, else from a stand-in refined band by band,
// wherever the part lies (the rasteriser lays its sampling grid from the
// middle of what it draws, so a part drawn on its own would be off).
TEST_F(RasterTest, APartHasTheWholeImagesPixels) {
    const std::vector<std::uint8_t> png = detailed(40, 20, 1);
    const ScaledPng variants[] = {{1.0f, png}};
    const Raster raster{0, variants, 40, 20};
    const Raster empty{0, {}, 40, 20};
    for (const Raster* r : {&raster, &empty}) {
        for (const float s : {1.0f, 1.25f, 0.75f, 3.0f}) {
            EmbeddedRaster whole(*r, FACEPLATE_BACKGROUND);
            const RasterImage image = whole.image(s);
            const auto w = static_cast<std::int32_t>(image.pixels.width);
            const auto h = static_cast<std::int32_t>(image.pixels.height);
            // Inside, along the top, in the far corner, and the whole image.
            const PixelRect areas[] = {{7, 3, 11, 9}, {0, 0, w, 4}, {w - 11, h - 4, 11, 4}, {0, 0, w, h}};
            for (const PixelRect& area : areas) {
                const std::string what = std::to_string(s) + " part at " + std::to_string(area.x) + ", " +
                                         std::to_string(area.y) + " " + std::to_string(area.w);
                Pixmap part =
                    *Pixmap::create(static_cast<std::uint32_t>(area.w), static_cast<std::uint32_t>(area.h));
                ImagePart made = EmbeddedRaster(*r, FACEPLATE_BACKGROUND).copy_part(s, area, part.as_mut());
                EXPECT_EQ(made.provisional, image.provisional);
                // The whole image resampled was made by `whole`: shared as it is.
                const bool shared = area == PixelRect{0, 0, w, h} && r == &raster && s != 1.0f;
                EXPECT_EQ(made.shared != nullptr, shared) << what;
                // Only a resampling is refined; the file is decoded already.
                EXPECT_EQ(made.refinement.has_value(), r == &raster && s != 1.0f && !shared) << what;
                if (made.refinement) refine_all(*made.refinement, part.as_mut());
                expect_same(made.shared ? made.shared->view() : part.view(), image.pixels,
                            static_cast<std::uint32_t>(area.x), static_cast<std::uint32_t>(area.y), what);
            }
        }
    }
    Pixmap wrong = *Pixmap::create(11, 9);
    EXPECT_THROW(EmbeddedRaster(raster, Colour{}).copy_part(1.0f, PixelRect{35, 3, 11, 9}, wrong.as_mut()),
                 common::Broken);
}

// A source that refines answers a new scale with a stand-in and makes it
// exact slice by slice: the final pixels are those of the image made at
// once, at every scale, from a file decoded already or not.
TEST_F(RasterTest, AStandInIsRefinedToTheExactImage) {
    const std::vector<std::uint8_t> one = detailed(120, 60, 2), two = detailed(240, 120, 3);
    const ScaledPng variants[] = {{1.0f, one}, {2.0f, two}};
    const Raster raster{0, variants, 120, 60};
    struct Case {
        float scale;
        bool rough;  // a stand-in first
    };
    // In this order: 2.0 comes from a file not decoded yet, drawn from the
    // 1.0 file meanwhile; 2.5 then resamples the decoded 2.0 file.
    const Case cases[] = {{1.0f, false}, {2.0f, true},  {2.5f, true},
                          {0.75f, true}, {1.0f, false}, {1.5f, true}};
    for (const Case& c : cases) {
        EmbeddedRaster sliced(raster, FACEPLATE_BACKGROUND, Refine::Slices);
        const RasterImage shown = sliced.shown(c.scale);
        EXPECT_EQ(shown.rough, c.rough) << c.scale;
        int slices = 0;
        std::uint32_t next = 0;
        while (const std::optional<Rows> rows = sliced.refine(c.scale)) {
            ++slices;
            if (rows->count == 0) continue;
            ASSERT_EQ(rows->y, next) << c.scale;
            next += rows->count;
        }
        EXPECT_EQ(slices > 0, c.rough) << c.scale;
        EmbeddedRaster at_once(raster, FACEPLATE_BACKGROUND);
        const RasterImage exact = at_once.image(c.scale);
        const RasterImage done = sliced.shown(c.scale);
        EXPECT_FALSE(done.rough);
        ASSERT_EQ(done.pixels.width, exact.pixels.width);
        expect_same(done.pixels, exact.pixels, 0, 0, "scale " + std::to_string(c.scale));
    }
}

// The stand-in is drawn from the nearest variant decoded already; with
// none decoded, the smallest variant is decoded for it, and the exact
// file is the refinement's first slice. image() finishes a stand-in.
TEST_F(RasterTest, AStandInComesFromWhatIsDecodedOrTheSmallestFile) {
    const std::vector<std::uint8_t> one = png_file::solid(8, 4, {200, 0, 0, 255});
    const std::vector<std::uint8_t> half = png_file::solid(12, 6, {0, 200, 0, 255});
    const std::vector<std::uint8_t> two = png_file::solid(16, 8, {0, 0, 200, 255});
    const ScaledPng variants[] = {{1.0f, one}, {1.5f, half}, {2.0f, two}};
    const Raster raster{0, variants, 8, 4};
    EmbeddedRaster source(raster, FACEPLATE_BACKGROUND, Refine::Slices);

    std::uint64_t before = decoded::decodes();
    RasterImage shown = source.shown(2.0f);  // nothing decoded: the 1.0 file stands in
    EXPECT_TRUE(shown.rough);
    EXPECT_EQ(shown.pixels.width, 16u);
    EXPECT_EQ(shown.pixels.pixel(9, 5), (Rgba8{200, 0, 0, 255}));
    EXPECT_EQ(decoded::decodes(), before + 1);
    // The 2.0 file's decoding: the file has the image's size, so it is the
    // exact image, every row at once.
    EXPECT_EQ(source.refine(2.0f), (Rows{0, 8}));
    EXPECT_EQ(decoded::decodes(), before + 2);
    EXPECT_EQ(source.refine(2.0f), std::nullopt);
    EXPECT_EQ(source.shown(2.0f).pixels.data, decoded::find(two)->view().data) << "the file itself is shown";
    shown = source.shown(2.0f);
    EXPECT_FALSE(shown.rough);
    EXPECT_EQ(shown.pixels.pixel(9, 5), (Rgba8{0, 0, 200, 255}));

    // 1.25 wants the 1.5 file (not decoded): drawn from the nearest decoded
    // one above, the 2.0 file, rather than the 1.0 file.
    before = decoded::decodes();
    shown = source.shown(1.25f);
    EXPECT_TRUE(shown.rough);
    EXPECT_TRUE(near(shown.pixels.pixel(5, 2), Rgba8{0, 0, 200, 255}));
    EXPECT_EQ(decoded::decodes(), before);
    shown = source.image(1.25f);  // finished at once
    EXPECT_FALSE(shown.rough);
    EXPECT_TRUE(near(shown.pixels.pixel(5, 2), Rgba8{0, 200, 0, 255}));
    EXPECT_EQ(decoded::decodes(), before + 1);
    EXPECT_EQ(source.refine(1.25f), std::nullopt);
}

// A corrupt exact file breaks the slice that decodes it, with the message
// of a corrupt variant; a source that does not refine answers nothing.
TEST_F(RasterTest, RefiningACorruptFileIsABrokenBuild) {
    const std::vector<std::uint8_t> good = png_file::solid(4, 2, {1, 2, 7, 255});
    std::vector<std::uint8_t> corrupt = png_file::solid(8, 4, {1, 2, 7, 255});
    corrupt.resize(corrupt.size() / 2);
    const ScaledPng variants[] = {{1.0f, good}, {2.0f, corrupt}};
    const Raster raster{0, variants, 4, 2};
    EmbeddedRaster source(raster, Colour{}, Refine::Slices);
    EXPECT_TRUE(source.shown(2.0f).rough);
    try {
        (void)source.refine(2.0f);
        ADD_FAILURE() << "no error";
    } catch (const common::Broken& e) {
        EXPECT_EQ(std::string(e.what()),
                  "faceplate PNG for scale 2 (embedded) is corrupt: " + decode_png(corrupt).error());
    }
    EmbeddedRaster at_once(raster, Colour{});
    (void)at_once.faceplate(0.5f);
    EXPECT_EQ(at_once.refine(0.5f), std::nullopt);
}

TEST_F(RasterTest, ViewsStayPutWhileTheCacheTurnsOver) {
    EmbeddedRaster source(faceplate().raster, FACEPLATE_BACKGROUND);
    const PixmapRef at_one = source.faceplate(1.0f);
    (void)source.faceplate(2.0f);
    // The 1.0 result moved within the cache, its pixels did not.
    const PixmapRef again = source.faceplate(1.0f);
    EXPECT_EQ(again.data, at_one.data);
    EXPECT_EQ(source.decodes(), 2u);
    // Another source's calls leave this view alone.
    EmbeddedRaster other(faceplate().raster, FACEPLATE_BACKGROUND);
    (void)other.faceplate(1.5f);
    EXPECT_EQ(again.pixel(5, 5), (Rgba8{255, 0, 0, 255}));
}

TEST_F(RasterTest, TinyAndNonsenseScalesGiveOnePixel) {
    const std::vector<std::uint8_t> png = png_file::solid(1, 1, {9, 9, 9, 255});
    const ScaledPng variants[] = {{1.0f, png}};
    const Raster tiny{0, variants, 1, 1};
    EmbeddedRaster source(tiny, Colour{});
    for (const float s : {0.1f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const PixmapRef p = source.faceplate(s);
        EXPECT_EQ(p.width, 1u) << s;
        EXPECT_EQ(p.height, 1u) << s;
    }
}

TEST_F(RasterTest, ACorruptVariantIsABrokenBuild) {
    const std::vector<std::uint8_t> good = png_file::solid(4, 2, {1, 2, 3, 255});
    std::vector<std::uint8_t> corrupt = png_file::solid(6, 3, {1, 2, 3, 255});
    corrupt.resize(corrupt.size() / 2);
    const ScaledPng variants[] = {{1.0f, good}, {1.5f, corrupt}};
    const Raster raster{0, variants, 4, 2};
    const std::string expected =
        "faceplate PNG for scale 1.5 (embedded) is corrupt: " + decode_png(corrupt).error();
    EmbeddedRaster source(raster, Colour{});
    for (int attempt = 0; attempt < 2; ++attempt) {  // nothing was cached for it
        try {
            (void)source.faceplate(1.25f);
            ADD_FAILURE() << "no error";
        } catch (const common::Broken& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
    EXPECT_EQ(source.decodes(), 2u);
    EXPECT_EQ(source.faceplate(1.0f).width, 4u);
}

TEST_F(RasterTest, NoVariantGivesTheBackground) {
    const Raster empty{0, {}, 10, 5};
    EmbeddedRaster source(empty, FACEPLATE_BACKGROUND);
    const RasterImage image = source.image(2.0f);
    EXPECT_TRUE(image.provisional);
    EXPECT_EQ(image.pixels.width, 20u);
    EXPECT_EQ(image.pixels.height, 10u);
    EXPECT_EQ(image.pixels.pixel(19, 9), (Rgba8{32, 32, 36, 255}));
    EXPECT_EQ(source.decodes(), 0u);
}

TEST_F(RasterTest, KeyedVariantsComeFromTheAssetStore) {
    constexpr std::string_view KEY_1 = "faceplate@1";
    constexpr std::string_view KEY_2 = "faceplate@2";
    const ScaledPng variants[] = {{1.0f, bytes_of(KEY_1)}, {2.0f, bytes_of(KEY_2)}};
    const Raster keyed{1, variants, 4, 2};
    EmbeddedRaster source(keyed, FACEPLATE_BACKGROUND);

    // Missing: the background, provisional; the key is queued once.
    for (int i = 0; i < 3; ++i) {
        const RasterImage image = source.image(1.0f);
        EXPECT_TRUE(image.provisional);
        EXPECT_EQ(image.pixels.pixel(0, 0), (Rgba8{32, 32, 36, 255}));
    }
    source.want(1.0f);
    source.want(2.0f);  // announces without decoding
    ASSERT_EQ(store().requested().size(), 2u);
    EXPECT_EQ(store().requested()[0], KEY_1);
    EXPECT_EQ(store().requested()[1], KEY_2);
    EXPECT_EQ(source.decodes(), 0u);

    // Only the 2.0 variant arrives: the 1.0 image is made from it, still
    // provisional (its own variant is missing), and rebuilt at the new generation.
    store().insert(std::string(KEY_2), std::make_shared<const std::vector<std::uint8_t>>(
                                           png_file::solid(8, 4, {0, 0, 255, 255})));
    RasterImage image = source.image(1.0f);
    EXPECT_TRUE(image.provisional);
    EXPECT_EQ(image.pixels.width, 4u);
    EXPECT_TRUE(near(image.pixels.pixel(1, 1), Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(source.decodes(), 1u);
    (void)source.image(1.0f);
    EXPECT_EQ(source.decodes(), 1u);  // same generation: kept

    store().insert(std::string(KEY_1), std::make_shared<const std::vector<std::uint8_t>>(
                                           png_file::solid(4, 2, {255, 0, 0, 255})));
    image = source.image(1.0f);
    EXPECT_FALSE(image.provisional);
    EXPECT_EQ(image.pixels.pixel(1, 1), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(store().requested().size(), 2u);
}

TEST_F(RasterTest, ABusyStoreIsBroken) {
    const auto held = assets::STORE.write();
    EmbeddedRaster source(faceplate().raster, FACEPLATE_BACKGROUND);
    try {
        (void)source.faceplate(1.0f);
        ADD_FAILURE() << "no error";
    } catch (const common::Broken& e) {
        EXPECT_STREQ(e.what(), "the asset store is busy");
    }
}

TEST_F(RasterTest, SkinsAreSharedByRecordNotByContents) {
    const std::vector<std::uint8_t> png = png_file::solid(2, 2, {1, 1, 1, 255});
    const ScaledPng variants[] = {{1.0f, png}};
    const Raster frames[] = {{0, variants, 2, 2}, {0, variants, 2, 2}};
    const Skin knob{"knob", frames, 270, 360};
    const Skin twin{"knob", frames, 270, 360};
    SkinCache cache;
    const common::Shared<SkinRaster> a = cache.get(knob);
    const common::Shared<SkinRaster> b = cache.get(knob);
    const common::Shared<SkinRaster> c = cache.get(twin);
    EXPECT_TRUE(a.same_as(b));
    EXPECT_FALSE(a.same_as(c));
    const auto skin = a.write();
    EXPECT_EQ(skin->skin, &knob);
    EXPECT_FALSE(skin->prepared_scale);
    ASSERT_EQ(skin->frames.size(), 2u);
    EXPECT_EQ(skin->frames[1].faceplate(1.0f).pixel(0, 0), (Rgba8{1, 1, 1, 255}));
}

TEST_F(RasterTest, EmbeddedPngsDecode) {
    for (const auto& [name, bytes] : swatches::ALL) {
        const common::Result<Pixmap> decoded = decode_png(*bytes);
        EXPECT_TRUE(decoded) << name << ": " << decoded.error();
    }
    const ScaledPng variants[] = {{1.0f, swatches::SWATCH_1X}, {2.0f, swatches::SWATCH_2X}};
    const Raster swatch{0, variants, 4, 2};
    EmbeddedRaster source(swatch, Colour{});
    EXPECT_EQ(source.faceplate(1.0f).pixel(3, 1), (Rgba8{200, 40, 20, 255}));
    const PixmapRef two = source.faceplate(2.0f);
    EXPECT_EQ(two.width, 8u);
    EXPECT_EQ(two.pixel(7, 3), decode_png(swatches::SWATCH_2X)->pixel(7, 3));
}

}  // namespace

// The compiled-in art: what the editor's drawing relies on in every image.
#include "instrument/faceplate/art.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/raster.hpp"
#include "instrument/faceplate/art_files.hpp"
#include "instrument/faceplate/faceplate.hpp"

namespace {

namespace core = loomwright_core;
namespace art = quorlander::art;
namespace fp = quorlander::faceplate;

core::Pixmap decoded(std::size_t image) {
    auto pixels = core::decode_png(art::png(image));
    if (!pixels) throw std::runtime_error(art::file_name(image) + ": " + pixels.error());
    return std::move(*pixels);
}

core::Pixmap decoded(std::uint16_t picture, std::uint8_t scale) {
    return decoded(art::image_of(picture, scale));
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
           b[at + 3];
}

TEST(Art, HundredAndThreeDistinctRgbaFilesAtTheirPixelSizes) {
    ASSERT_EQ(art::files::PNGS.size(), art::IMAGES.size());
    std::set<std::vector<std::uint8_t>> distinct;
    for (std::size_t i = 0; i < art::IMAGES.size(); ++i) {
        SCOPED_TRACE(art::file_name(i));
        EXPECT_EQ(art::files::PNGS[i].first, art::file_name(i));
        const std::span<const std::uint8_t> png = art::png(i);
        // The header: signature, then IHDR with width, height, bit depth 8 and colour type 6 (RGBA).
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(be32(png, 0), 0x89504E47u);
        EXPECT_EQ(be32(png, 12), 0x49484452u);  // "IHDR"
        EXPECT_EQ(be32(png, 16), art::IMAGES[i].width);
        EXPECT_EQ(be32(png, 20), art::IMAGES[i].height);
        EXPECT_EQ(png[24], 8);
        EXPECT_EQ(png[25], 6);
        const core::Pixmap pixels = decoded(i);
        EXPECT_EQ(pixels.width(), art::IMAGES[i].width);
        EXPECT_EQ(pixels.height(), art::IMAGES[i].height);
        distinct.emplace(png.begin(), png.end());
    }
    EXPECT_EQ(distinct.size(), 103u);
}

TEST(Art, RastersReadTheFilesAndSharedPicturesAreOneFile) {
    for (std::uint16_t p = 0; p < art::PICTURE_COUNT; ++p)
        for (std::uint8_t s = 0; s < 3; ++s) {
            const auto png = art::RASTERS[p].variants[s].png;
            EXPECT_EQ(png.data(), art::png(art::image_of(p, s)).data()) << art::PICTURES[p].name;
            EXPECT_EQ(png.size(), art::png(art::image_of(p, s)).size());
        }
    // The 32-unit knob at 1.5 is the 24-unit knob at 2.0; the fader's first two frames are one picture.
    EXPECT_EQ(art::RASTERS[art::KNOB_32_BODY].variants[1].png.data(),
              art::RASTERS[art::KNOB_24_BODY].variants[2].png.data());
    EXPECT_EQ(art::RASTERS[art::KNOB_32_POINTER].variants[1].png.data(),
              art::RASTERS[art::KNOB_24_POINTER].variants[2].png.data());
    const auto& fader = fp::skins::FADER_18X62.frames;
    EXPECT_EQ(fader[0].variants[0].png.data(), fader[1].variants[0].png.data());
    EXPECT_NE(fader[0].variants[0].png.data(), fader[2].variants[0].png.data());
}

TEST(Art, EveryKeysOnAndOffFramesDiffer) {
    for (const core::Skin* skin : fp::skins::ALL) {
        if (skin->frames.size() != 2 || skin->period != 0) continue;  // keys only
        for (std::uint8_t s = 0; s < 3; ++s) {
            core::EmbeddedRaster off(skin->frames[0], {0, 0, 0, 0}), on(skin->frames[1], {0, 0, 0, 0});
            const auto first = off.faceplate(art::SCALES[s]);
            const auto second = on.faceplate(art::SCALES[s]);
            ASSERT_EQ(first.width, second.width);
            bool differ = false;
            for (std::uint32_t y = 0; y < first.height && !differ; ++y)
                differ = !std::equal(first.row(y), first.row(y) + first.width, second.row(y));
            EXPECT_TRUE(differ) << skin->name << " at " << art::SCALES[s];
        }
    }
}

// The compositor copies a page's crop of its region over the faceplate as it
// is, so inside the region a layer must be opaque at every zoom step, and
// outside it a layer must add nothing: transparent, or (in the band around
// the region that resampling reads) the faceplate itself.
TEST(Art, PageLayersEqualTheFaceplateOutsideTheirRegions) {
    for (std::uint8_t s = 0; s < 3; ++s) {
        const core::Pixmap face = decoded(art::FACEPLATE, s);
        for (std::uint16_t g = 0; g < fp::PAGES.size(); ++g) {
            const core::PixelRect region = fp::PAGES[g].region.to_physical(art::SCALES[s]);
            for (std::uint16_t p = 0; p < fp::PAGES[g].pages.size(); ++p) {
                const std::uint16_t picture =
                    static_cast<std::uint16_t>(&fp::PAGES[g].pages[p] - art::RASTERS.data());
                SCOPED_TRACE(std::string(art::PICTURES[picture].name) + " at " +
                             std::to_string(art::SCALES[s]));
                const core::Pixmap layer = decoded(picture, s);
                ASSERT_EQ(layer.width(), face.width());
                std::size_t foreign = 0, holes = 0, shown = 0, differing = 0;
                for (std::uint32_t y = 0; y < layer.height(); ++y)
                    for (std::uint32_t x = 0; x < layer.width(); ++x) {
                        const core::Rgba8 l = layer.pixel(x, y);
                        const auto ix = static_cast<std::int32_t>(x), iy = static_cast<std::int32_t>(y);
                        const bool inside = ix >= region.x && ix < region.x + region.w && iy >= region.y &&
                                            iy < region.y + region.h;
                        if (inside) {
                            holes += l.a != 255;
                            differing += l != face.pixel(x, y);
                        } else if (l.a != 0) {
                            foreign += l != face.pixel(x, y);
                            ++shown;
                        }
                    }
                EXPECT_EQ(foreign, 0u);
                EXPECT_EQ(holes, 0u);
                EXPECT_GT(shown, 0u);      // the band around the region
                EXPECT_GT(differing, 0u);  // the page's own art
            }
        }
    }
}

// Between the variants' scales the editor resamples a layer and cuts its
// region's pixels out; the band around the region keeps those crops opaque.
TEST(Art, PageCropsAreOpaqueAtEveryZoomStep) {
    for (const float zoom : {0.75f, 1.25f}) {
        for (const core::PageGroup& group : fp::PAGES) {
            const core::PixelRect region = group.region.to_physical(zoom);
            for (const core::Raster& page : group.pages) {
                core::EmbeddedRaster source(page, {0, 0, 0, 0});
                const core::PixmapRef pixels = source.faceplate(zoom);
                std::size_t holes = 0;
                for (std::int32_t y = region.y; y < region.y + region.h; ++y)
                    for (std::int32_t x = region.x; x < region.x + region.w; ++x)
                        holes +=
                            pixels.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)).a !=
                            255;
                EXPECT_EQ(holes, 0u) << group.name << " at " << zoom;
            }
        }
    }
}

// The fader's track is drawn twice (as its track and as the fill below the
// cap), which changes nothing only when it is opaque.
TEST(Art, FaderTrackIsOpaque) {
    for (std::uint8_t s = 0; s < 3; ++s) {
        const core::Pixmap track = decoded(art::FADER_TRACK, s);
        EXPECT_TRUE(std::all_of(track.words().begin(), track.words().end(),
                                [](std::uint32_t w) { return core::unpack(w).a == 255; }));
    }
}

// A knob's pointer frame points straight up (its value 0.5, the widget's zero
// angle) from the centre; the body is round and centred, so turning the
// pointer about the frame's centre turns it over the body.
TEST(Art, KnobPointersPointStraightUpFromTheCentre) {
    for (const std::uint16_t pointer : {art::KNOB_24_POINTER, art::KNOB_32_POINTER, art::KNOB_52_POINTER})
        for (std::uint8_t s = 0; s < 3; ++s) {
            const core::Pixmap p = decoded(pointer, s);
            double sum = 0, mx = 0, my = 0;
            for (std::uint32_t y = 0; y < p.height(); ++y)
                for (std::uint32_t x = 0; x < p.width(); ++x) {
                    const double a = p.pixel(x, y).a;
                    sum += a;
                    mx += a * (x + 0.5);
                    my += a * (y + 0.5);
                }
            ASSERT_GT(sum, 0) << art::PICTURES[pointer].name;
            const double w = p.width();
            EXPECT_NEAR(mx / sum, w / 2, 0.02 * w) << art::PICTURES[pointer].name;
            EXPECT_LT(my / sum, 0.4 * w) << art::PICTURES[pointer].name;
            EXPECT_EQ(p.pixel(p.width() / 2, p.height() - 2).a, 0);  // nothing below the centre
        }
}

}  // namespace

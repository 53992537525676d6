#pragma once
// Images as pixels at the drawing's pixel scale.
//
// An embedded image (a Raster of core/layout.hpp) comes as PNG files at a
// few scales. EmbeddedRaster picks the variant nearest above the wanted
// scale, decodes it, resamples it to the exact pixel size and keeps the last
// two results; SkinCache gives every control of one skin the same frames.
// Everything here runs on the editor thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/shared.hpp"
#include "core/layout.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core {

// Writes the pixels of `area` of the image `file` brought to the size of
// `whole` with the rasteriser's bicubic filter into that area of `whole`
// (pixel (0, 0) is the image's): exactly the pixels a draw of the whole
// image at that size gives there. Besides the area it writes two pixels of
// `whole`; nothing else of it is read or written. `area` must lie inside
// `whole`, and `file` must not be empty.
void resample_exact(PixmapRef file, PixmapMut whole, const PixelRect& area);

// A source of one image's pixels.
class RasterSource {
public:
    virtual ~RasterSource() = default;
    // The image's logical width and height.
    virtual Size size() const = 0;
    // The image at `scale` pixels per unit: exactly max(round(width × scale), 1)
    // by max(round(height × scale), 1) pixels. The view stays valid until
    // the next call on the same source.
    virtual PixmapRef faceplate(float scale) = 0;
};

// The pixels of an image at one scale, and whether they stand in for an
// asset the store did not hold yet (see core/assets.hpp).
struct RasterImage {
    PixmapRef pixels{};
    bool provisional = false;
};

class EmbeddedRaster : public RasterSource {
public:
    // `raster` must outlive the source (layout data is static). The
    // background colours the blank image returned when no variant exists.
    EmbeddedRaster(const Raster& raster, const Colour& background);

    Size size() const override;
    PixmapRef faceplate(float scale) override { return image(scale).pixels; }

    // faceplate with the provisional flag. A variant that does not decode
    // is Broken: "faceplate PNG for scale {} ({}) is corrupt: {}".
    RasterImage image(float scale);

    // Announces that the image will be wanted at `scale`: when the best
    // variant for it is a key the asset store lacks, the key is requested.
    // Decodes nothing.
    void want(float scale);

    // The part `area` of the image at `scale` (inside its size), written
    // into `into` (the area's size): the pixels image(scale) has there,
    // without making the rest of the image or keeping anything. Answers
    // whether it stands in for an asset the store did not hold.
    bool copy_part(float scale, const PixelRect& area, PixmapMut into);

    // How many times this source has needed a PNG file's pixels for a scale
    // it did not keep. The file itself is decoded once in the process
    // (core/decoded.hpp) and shared with every other source of the same bytes.
    std::uint64_t decodes() const noexcept { return decodes_; }

private:
    struct Entry {
        // The file's shared pixels when they have the exact size, else an
        // image of this entry's own. Either block stays put when entries move.
        std::shared_ptr<const Pixmap> shared;
        Pixmap own;
        float scale = 0;
        bool provisional = false;
        std::uint64_t generation = 0;

        PixmapRef view() const noexcept { return shared ? shared->view() : own.view(); }
    };

    // The pixels a scale is made from: the best available variant's file,
    // none for the blank, and whether that stands in for a missing asset.
    struct Chosen {
        std::shared_ptr<const Pixmap> file;
        bool provisional = false;
    };
    Chosen choose(float scale);

    std::vector<Entry> cache_;  // at most two, most recently used last
    const Raster* raster_;
    Colour background_;
    std::uint64_t decodes_ = 0;
};

// The frames of one skin, shared by every sprite widget drawing it.
struct SkinRaster {
    std::vector<EmbeddedRaster> frames;  // one per frame of the skin, background transparent
    std::optional<float> prepared_scale;  // the scale the frames were last prepared for
    const Skin* skin = nullptr;

    explicit SkinRaster(const Skin& skin);
};

// At most one SkinRaster per distinct Skin record (by identity, not by
// contents). Lives while the editor view builds its widgets.
class SkinCache {
public:
    common::Shared<SkinRaster> get(const Skin& skin);

private:
    // The record beside its frames, so that a lookup borrows none of them.
    std::vector<std::pair<const Skin*, common::Shared<SkinRaster>>> skins_;
};

}  // namespace loomwright_core

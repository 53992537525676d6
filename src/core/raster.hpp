#pragma once
// Images as pixels at the drawing's pixel scale.
//
// An embedded image (a Raster of core/layout.hpp) comes as PNG files at a
// few scales. EmbeddedRaster picks the variant nearest above the wanted
// scale, decodes it, resamples it to the exact pixel size and keeps the last
// two results; SkinCache gives every control of one skin the same frames.
// Everything here runs on the editor thread.
//
// Decoding a large file and resampling a large image take longer than the
// host's main thread can be held, so an image can also be had at once as a
// stand-in and made exact in slices afterwards: the stand-in is the best
// variant that is decoded already (or the smallest one, decoded now) drawn
// with the rasteriser's fast filter, and a Refinement then decodes the
// variant the exact image comes from (a strip of rows a slice when the file
// carries a strip table, core/png_strips.hpp, else the whole file in one
// slice) and writes the exact pixels in bands of rows (a slice each). The
// exact pixels are those that making the image at once gives, pixel for
// pixel.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/shared.hpp"
#include "core/assets.hpp"
#include "core/decoded.hpp"
#include "core/layout.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "core/png_strips.hpp"
#include "core/resample.hpp"

namespace loomwright_core {

// The most pixels one band of a refinement writes: whole rows of its part,
// at least one. A band is one resampling (core/resample.hpp) or one copy,
// a few milliseconds at most at the slowest scales on a slow machine.
inline constexpr std::uint32_t BAND_PIXELS = 1u << 16;

// Rows [y, y + count) that a slice of work changed.
struct Rows {
    std::uint32_t y = 0;
    std::uint32_t count = 0;
    friend bool operator==(const Rows&, const Rows&) = default;
};

// A variant's PNG file as an image at a scale is made from it.
struct VariantFile {
    float scale = 0;                          // the variant's scale
    std::string name;                         // "embedded", or the asset key
    std::span<const std::uint8_t> png;        // the file's bytes
    std::optional<assets::SharedBytes> held;  // the asset store's bytes, kept while needed
};

// The exact pixels of a part of an image at one size, made a slice at a
// time once a stand-in shows: first the decoding of the variant's file
// unless it was decoded already, then bands of at most BAND_PIXELS pixels,
// top to bottom, each copied from the file (of the image's size) or
// resampled from it (core/resample.hpp).
//
// A file with a strip table is decoded a strip a slice. When the part is a
// whole image of the file's size, the strips are decoded straight into the
// part (each slice makes the strip's rows exact, and the exact part is the
// file's pixels: decoded_in_place()); otherwise into a block of the file's
// own, shared through core/decoded.hpp once the last strip is in. A strip
// that does not decode has the file decoded whole at that slice (and a
// corrupt file is found corrupt there).
class Refinement {
public:
    // `file` is the variant's decoded pixels, or none when the first slice
    // is to decode them. `area` lies inside `size`.
    Refinement(VariantFile variant, std::shared_ptr<const Pixmap> file, FrameSize size,
               const PixelRect& area);

    // One slice, into `into` (the part's pixels: the area's size; the same
    // pixels at every slice). Answers the rows of the part it made exact
    // (none for a decoding into the file's own block), or nothing once the
    // part is exact. A file that does not decode is Broken: "faceplate PNG
    // for scale {} ({}) is corrupt: {}".
    std::optional<Rows> step(PixmapMut into);
    // Every slice that is left, at once.
    void finish(PixmapMut into);
    bool done() const noexcept { return rows_ >= static_cast<std::uint32_t>(area_.h); }
    // The decoded file, once decoded (none when decoded in place).
    const std::shared_ptr<const Pixmap>& file() const noexcept { return file_; }
    // Whether the file is decoded a strip at a time (decided at the first
    // slice, or when asked here).
    bool in_strips();
    // The file was decoded straight into the part, which is then the file's
    // pixels.
    bool decoded_in_place() const noexcept { return in_place_; }
    // The variant's file the exact part comes from.
    const VariantFile& variant() const noexcept { return variant_; }
    // The rows of each band of this part.
    std::uint32_t band_rows() const noexcept;
    // Keeps the decoded file the stand-in was drawn from until the exact
    // part's file is decoded: another editor opening at this scale
    // meanwhile draws its stand-ins from it rather than decoding one.
    void hold(std::shared_ptr<const Pixmap> stand_in) { stand_in_ = std::move(stand_in); }

private:
    void write(PixmapMut into, std::uint32_t rows);
    // Decodes the next strip; answers the rows of the part it made exact.
    std::optional<Rows> decode_strip(PixmapMut into);
    // The file's pixels decoded whole, at once.
    void decode_whole();

    VariantFile variant_;
    std::shared_ptr<const Pixmap> file_;
    FrameSize size_;
    PixelRect area_;
    std::uint32_t rows_ = 0;  // rows of the part made exact, from the top
    // What the bands are resampled with (made when the strips to decode are
    // chosen, or once the file is decoded).
    std::optional<Resampler> resampler_;
    std::shared_ptr<const Pixmap> stand_in_;
    // The file's strips while it is decoded a strip at a time, and the
    // block they go into (unless in place).
    struct Strips {
        png_strips::Plan plan;
        std::size_t next = 0;
        std::uint32_t y = 0;
        Pixmap pixels;
        // The rows of the file the part needs: the strips that hold none of
        // them are not decoded.
        std::uint32_t first_row = 0;
        std::uint32_t end_row = 0;
        bool passed = false;  // a strip was passed over
    };
    std::optional<Strips> strips_;
    bool planned_ = false;  // whether the file was looked at for a strip table
    bool in_place_ = false;
};

// A source of one image's pixels.
class RasterSource {
public:
    virtual ~RasterSource() = default;
    // The image's logical width and height.
    virtual Size size() const = 0;
    // The image at `scale` pixels per unit: exactly max(round(width × scale), 1)
    // by max(round(height × scale), 1) pixels. The view stays valid until
    // the next call on the same source. A source that refines (below) may
    // answer a stand-in.
    virtual PixmapRef faceplate(float scale) = 0;
    // One slice of work towards the exact image, when what faceplate(scale)
    // answered last is a stand-in: the rows of the image it changed (none
    // for a decoding). Nothing when the image at that scale is exact or was
    // not asked for.
    virtual std::optional<Rows> refine(float scale) {
        (void)scale;
        return std::nullopt;
    }
};

// The pixels of an image at one scale, and whether they stand in for an
// asset the store did not hold yet (see core/assets.hpp).
struct RasterImage {
    PixmapRef pixels{};
    bool provisional = false;
    // A stand-in that refine() is still making exact.
    bool rough = false;
};

// A part of an image as copy_part writes it.
struct ImagePart {
    bool provisional = false;  // as RasterImage's
    // What makes the part exact when a stand-in was written, else none.
    std::optional<Refinement> refinement;
    // The exact part as another editor made it: nothing was written.
    std::shared_ptr<const Pixmap> shared;
    // What the part is, to share it once exact (none for a provisional or
    // blank part).
    std::optional<decoded::MadeKey> key;
};

// How an EmbeddedRaster's faceplate answers a scale it has not kept.
enum class Refine : std::uint8_t {
    AtOnce,  // the exact image, whatever it takes
    Slices,  // a stand-in at once, made exact by refine()
    // As Slices where the exact image is resampled; a file of the image's
    // own size is decoded at once (small images: a sprite's frames).
    Resampled,
};

class EmbeddedRaster : public RasterSource {
public:
    // `raster` must outlive the source (layout data is static). The
    // background colours the blank image returned when no variant exists.
    EmbeddedRaster(const Raster& raster, const Colour& background, Refine refine = Refine::AtOnce);

    Size size() const override;
    PixmapRef faceplate(float scale) override { return drawn(scale).pixels; }
    std::optional<Rows> refine(float scale) override;

    // faceplate with the provisional flag, always exact: a stand-in kept
    // for the scale is finished first. A variant that does not decode is
    // Broken: "faceplate PNG for scale {} ({}) is corrupt: {}".
    RasterImage image(float scale);
    // The image at `scale` as soon as it can be had: the kept one (exact, or
    // a stand-in being refined), else a new stand-in when the exact image
    // would take a decoding or a resampling.
    RasterImage shown(float scale);
    // What faceplate(scale) answers, with its flags: shown(scale) when the
    // source refines, else image(scale).
    RasterImage drawn(float scale) { return refine_ == Refine::AtOnce ? image(scale) : shown(scale); }

    // Announces that the image will be wanted at `scale`: when the best
    // variant for it is a key the asset store lacks, the key is requested.
    // Decodes nothing.
    void want(float scale);

    // The part `area` of the image at `scale` (inside its size), written
    // into `into` (the area's size) without making the rest of the image
    // or keeping anything: the pixels image(scale) has there, or a stand-in
    // and the refinement that makes them exact.
    // `earlier`, when given, is the same part at another scale: with the
    // exact part's file not decoded, it is stretched into a stand-in rather
    // than any file decoded now.
    ImagePart copy_part(float scale, const PixelRect& area, PixmapMut into, PixmapRef earlier = {});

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
        std::optional<Refinement> refinement;  // while `own` is a stand-in
        std::optional<decoded::MadeKey> key;   // the image `own` is, shared once exact

        PixmapRef view() const noexcept { return shared ? shared->view() : own.view(); }
    };
    // `own` is exact: the entry shares it as the image of its key (or takes
    // the one another editor shares already).
    static void share(Entry& e);
    // The entry's refinement is done: a file of the image's size serves as
    // the image, else the exact `own` is shared.
    static void settle(Entry& e);

    // The best available variant for a scale (none: the blank), and whether
    // the image stands in for a missing asset.
    struct Chosen {
        std::optional<VariantFile> variant;
        bool provisional = false;
    };
    Chosen choose(float scale);
    // The pixels a stand-in for `best` is drawn from: those of the nearest
    // other available variant that is decoded already; else what was shown
    // at another scale (`earlier`, the part, or the image this source
    // keeps); else `best` itself, decoded now, when no variant is smaller;
    // else the smallest variant's, decoded now.
    struct StandIn {
        std::shared_ptr<const Pixmap> pixels;
        bool is_best = false;
        PixmapRef kept{};  // without pixels: this source's image at another scale
        PixmapRef part{};  // or the part at another scale (copy_part's `earlier`)
    };
    StandIn stand_in(float scale, const VariantFile& best, PixmapRef earlier);
    // The chosen variant's pixels when decoded already, or decoded now
    // (unless `rough`); when `rough` and they are not, the pixels of a
    // stand-in instead. Nothing for the blank.
    struct Fetched {
        std::shared_ptr<const Pixmap> file;
        std::shared_ptr<const Pixmap> stand_in;
        PixmapRef kept{};  // a stand-in's pixels kept by this source
        PixmapRef part{};  // a stand-in's pixels of the part alone
    };
    Fetched fetch(float scale, const Chosen& chosen, bool rough, PixmapRef earlier = {});
    // Writes `area` of the image at `scale` into `into` from the chosen
    // variant: exact, or (when `rough`) a stand-in and the refinement that
    // makes it exact where the exact pixels would need work.
    ImagePart make(float scale, const PixelRect& area, PixmapMut into, bool rough, Chosen chosen,
                   Fetched fetched);
    Entry* kept(float scale);
    RasterImage add(float scale, bool rough);
    RasterImage answer(const Entry& e) const noexcept {
        return RasterImage{e.view(), e.provisional, e.refinement.has_value()};
    }

    std::vector<Entry> cache_;  // at most two, most recently used last
    const Raster* raster_;
    Colour background_;
    Refine refine_;
    std::uint64_t decodes_ = 0;
};

// The frames of one skin, shared by every sprite widget drawing it. With
// Refine::Slices or Refine::Resampled a frame at a new scale may be drawn
// as a stand-in at once and made exact by refine(), as the faceplate is.
struct SkinRaster {
    std::vector<EmbeddedRaster> frames;   // one per frame of the skin, background transparent
    std::optional<float> prepared_scale;  // the scale the frames were last prepared for
    const Skin* skin = nullptr;

    explicit SkinRaster(const Skin& skin, Refine refine = Refine::AtOnce);

    // One slice of work towards the exact frames at `scale`: the frames'
    // own slices, in frame order, until they come to BAND_PIXELS pixels of
    // frame (a file decoded counts as its frame's pixels). False when no
    // frame at `scale` was left to make exact.
    bool refine(float scale);
};

// At most one SkinRaster per distinct Skin record (by identity, not by
// contents), its frames refined as `refine` says. Lives while the editor
// view builds its widgets.
class SkinCache {
public:
    explicit SkinCache(Refine refine = Refine::AtOnce) : refine_(refine) {}
    common::Shared<SkinRaster> get(const Skin& skin);

private:
    Refine refine_;
    // The record beside its frames, so that a lookup borrows none of them.
    std::vector<std::pair<const Skin*, common::Shared<SkinRaster>>> skins_;
};

}  // namespace loomwright_core

#include "core/raster.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "common/numeric.hpp"
#include "core/assets.hpp"
#include "core/canvas.hpp"
#include "core/decoded.hpp"
#include "core/path.hpp"
#include "core/png_strips.hpp"
#include "core/resample.hpp"

namespace loomwright_core {

namespace {

std::string number(float v) {
    std::array<char, 32> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), r.ptr);
}

std::string_view key_of(const ScaledPng& v) {
    return std::string_view(reinterpret_cast<const char*>(v.png.data()), v.png.size());
}

// The variant for scale s: the smallest scale >= s, else the largest; the
// first of equal scales. `usable` says which variants take part.
template <class Usable>
const ScaledPng* best_variant(const Raster& raster, float s, Usable&& usable) {
    const ScaledPng* above = nullptr;
    const ScaledPng* largest = nullptr;
    for (const ScaledPng& v : raster.variants) {
        if (!usable(v)) continue;
        if (v.scale >= s && (!above || v.scale < above->scale)) above = &v;
        if (!largest || v.scale > largest->scale) largest = &v;
    }
    return above ? above : largest;
}

std::uint64_t store_generation() { return assets::STORE.read()->generation(); }

template <class F>
void change_store(F&& f) {
    f(*assets::STORE.write());
}

// A transparent w by h pixmap, in `spare`'s block when it fits there.
Pixmap blank(Pixmap spare, std::uint32_t w, std::uint32_t h) {
    if (spare.refit(w, h)) return spare;
    spare = Pixmap{};  // its block goes before the new one comes
    std::optional<Pixmap> made = Pixmap::create(w, h);
    if (!made) throw common::Broken("faceplate has non-zero size");
    return std::move(*made);
}

std::uint32_t u32(std::int32_t v) noexcept { return static_cast<std::uint32_t>(v); }

float f32(std::int64_t v) noexcept { return static_cast<float>(v); }

PixelRect whole_of(FrameSize size) noexcept {
    return PixelRect{0, 0, static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height)};
}

bool has_size(const Pixmap& p, FrameSize size) noexcept {
    return p.width() == size.width && p.height() == size.height;
}

// The drawing's scale from a file to an image of `size`.
Transform fit(PixmapRef file, FrameSize size) noexcept {
    return Transform::scale(static_cast<float>(size.width) / static_cast<float>(file.width),
                            static_cast<float>(size.height) / static_cast<float>(file.height));
}

// Fills the pixel boxes `boxes` of `target` from `file` placed by
// `to_target`, with the filter, replacing what was there.
void fill_boxes(PixmapMut target, const Path& boxes, PixmapRef file, const Transform& to_target,
                FilterQuality filter) {
    Paint paint = Paint::image(Pattern{file, to_target, filter});
    paint.blend = BlendMode::Source;
    fill_path(target, boxes, paint, Transform::identity());
}

// A stand-in for `area` of `file` brought to `size`, in `into` (the area's
// size): the rasteriser's fast filter.
void draw_rough(PixmapRef file, FrameSize size, const PixelRect& area, PixmapMut into) {
    Transform t = fit(file, size);
    t.tx = -f32(area.x);
    t.ty = -f32(area.y);
    const std::optional<Path> box = PathBuilder::rect(Rect{0, 0, f32(into.width), f32(into.height)});
    if (!box) throw common::Broken("a stand-in is not empty");
    fill_boxes(into, *box, file, t, FilterQuality::Bilinear);
}

// A stand-in for a part from the same part at another scale, stretched to
// fill `into`.
void draw_stretched(PixmapRef part, PixmapMut into) {
    const Transform t = fit(part, FrameSize{into.width, into.height});
    const std::optional<Path> box = PathBuilder::rect(Rect{0, 0, f32(into.width), f32(into.height)});
    if (!box) throw common::Broken("a stand-in is not empty");
    fill_boxes(into, *box, part, t, FilterQuality::Bilinear);
}

// The pixel size a PNG file's header states, or none.
std::optional<FrameSize> png_size(std::span<const std::uint8_t> png) {
    // The signature (8 bytes), the header chunk's length and type (8), then
    // width and height, big-endian.
    if (png.size() < 24) return std::nullopt;
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
               std::uint32_t{png[at + 2]} << 8 | std::uint32_t{png[at + 3]};
    };
    return FrameSize{be32(16), be32(20)};
}

std::shared_ptr<const Pixmap> decode_variant(const VariantFile& v) {
    common::Result<decoded::Pixels> pixels = decoded::png(v.png);
    if (!pixels) {
        throw common::Broken("faceplate PNG for scale " + number(v.scale) + " (" + v.name +
                             ") is corrupt: " + pixels.error());
    }
    return std::move(*pixels);
}

}  // namespace

// ---- Refinement ------------------------------------------------------------------------

Refinement::Refinement(VariantFile variant, std::shared_ptr<const Pixmap> file, FrameSize size,
                       const PixelRect& area)
    : variant_(std::move(variant)), file_(std::move(file)), size_(size), area_(area) {
    const bool inside = area.x >= 0 && area.y >= 0 && !area.empty() &&
                        std::int64_t{area.x} + area.w <= size.width &&
                        std::int64_t{area.y} + area.h <= size.height;
    if (!inside) throw common::Broken("a refined part lies inside its image");
}

std::uint32_t Refinement::band_rows() const noexcept { return std::max(BAND_PIXELS / u32(area_.w), 1u); }

bool Refinement::in_strips() {
    if (planned_) return strips_.has_value();
    planned_ = true;
    if (file_) return false;
    std::optional<png_strips::Plan> plan = png_strips::plan(variant_.png);
    if (!plan || plan->strips.size() < 2) return false;
    // Straight into the part when it is the whole image and the file has its size.
    in_place_ = plan->size == size_ && area_ == whole_of(size_);
    Pixmap pixels;
    // The rows of the file the part is made from: only the strips that hold
    // them are decoded (a page's crop takes a band of the page).
    std::pair<std::uint32_t, std::uint32_t> rows{0, plan->size.height};
    if (!in_place_) {
        std::optional<Pixmap> made = Pixmap::create(plan->size.width, plan->size.height);
        if (!made) return false;  // decoded whole, which tells why
        pixels = std::move(*made);
        if (plan->size == size_) {
            rows = {u32(area_.y), u32(area_.y + area_.h)};
        } else {
            resampler_.emplace(pixels.view(), size_);
            rows = resampler_->file_rows(area_);
        }
    }
    strips_ = Strips{std::move(*plan), 0, 0, std::move(pixels), rows.first, rows.second};
    return true;
}

std::optional<Rows> Refinement::step(PixmapMut into) {
    if (done()) return std::nullopt;
    if (!file_) {
        // The file about to be decoded takes over from the stand-in's.
        stand_in_.reset();
        if (!planned_) {
            // Decoded meanwhile (by another editor): its pixels serve.
            if ((file_ = decoded::find(variant_.png))) planned_ = true;
        }
        if (!file_) {
            if (in_strips()) return decode_strip(into);
            decode_whole();
            return Rows{};
        }
    }
    const Rows rows{rows_, std::min(band_rows(), u32(area_.h) - rows_)};
    write(into, rows.count);
    return rows;
}

std::optional<Rows> Refinement::decode_strip(PixmapMut into) {
    if (in_place_ && (into.width != size_.width || into.height != size_.height)) {
        throw common::Broken("a refinement writes into a pixmap of its part's size");
    }
    Strips& s = *strips_;
    // Strips wholly above the rows the part needs are passed over.
    while (s.next + 1 < s.plan.strips.size() && s.y + s.plan.strips[s.next].rows <= s.first_row) {
        s.y += s.plan.strips[s.next].rows;
        ++s.next;
        s.passed = true;
    }
    const png_strips::Strip& strip = s.plan.strips[s.next];
    const PixelRect rows{0, static_cast<std::int32_t>(s.y), static_cast<std::int32_t>(s.plan.size.width),
                         static_cast<std::int32_t>(strip.rows)};
    const PixmapMut target = (in_place_ ? into : s.pixels.as_mut()).region(rows);
    if (!decode_png_into(png_strips::strip_file(s.plan, s.next), target)) {
        // The table does not hold for this file: it is decoded whole, the
        // rows made exact so far (in place) staying as they are.
        strips_.reset();
        resampler_.reset();
        in_place_ = false;
        decode_whole();
        return Rows{};
    }
    s.y += strip.rows;
    ++s.next;
    const bool last = s.next == s.plan.strips.size() || s.y >= s.end_row;
    if (in_place_) {
        const Rows made{rows_, strip.rows};
        rows_ += strip.rows;
        if (last) strips_.reset();
        return made;
    }
    if (last) {
        // Decoded whole, the file is every editor's; in part, this part's alone.
        const bool whole = !s.passed && s.next == s.plan.strips.size();
        file_ = whole ? decoded::publish(variant_.png, std::move(s.pixels))
                      : std::make_shared<const Pixmap>(std::move(s.pixels));
        strips_.reset();
    }
    return Rows{};
}

void Refinement::decode_whole() { file_ = decode_variant(variant_); }

void Refinement::finish(PixmapMut into) {
    if (done()) return;
    stand_in_.reset();
    // Strips begun go on; otherwise the file is decoded whole at once.
    while (strips_ && !done()) (void)decode_strip(into);
    if (done()) return;
    if (!file_) decode_whole();
    write(into, u32(area_.h) - rows_);
}

void Refinement::write(PixmapMut into, std::uint32_t rows) {
    if (into.width != u32(area_.w) || into.height != u32(area_.h)) {
        throw common::Broken("a refinement writes into a pixmap of its part's size");
    }
    const PixelRect band{area_.x, area_.y + static_cast<std::int32_t>(rows_), area_.w,
                         static_cast<std::int32_t>(rows)};
    const PixmapMut dest = into.region(PixelRect{0, static_cast<std::int32_t>(rows_), area_.w, band.h});
    if (has_size(*file_, size_)) {
        copy_pixels(dest, 0, 0, file_->view().region(band));
    } else {
        if (!resampler_) resampler_.emplace(file_->view(), size_);
        resampler_->write(band, dest);
    }
    rows_ += rows;
    if (done()) {
        resampler_.reset();
        stand_in_.reset();
    }
}

// ---- EmbeddedRaster --------------------------------------------------------------------

EmbeddedRaster::EmbeddedRaster(const Raster& raster, const Colour& background, Refine refine)
    : raster_(&raster), background_(background), refine_(refine) {
    // Room for the two kept results and the one being added: entries never
    // reallocate while the cache turns over.
    cache_.reserve(3);
}

Size EmbeddedRaster::size() const { return Size{raster_->width, raster_->height}; }

void EmbeddedRaster::want(float scale) {
    const ScaledPng* best = best_variant(*raster_, scale, [](const ScaledPng&) { return true; });
    if (!best || raster_->source_kind != 1) return;
    change_store([&](assets::Store& store) {
        if (!store.lookup(key_of(*best))) store.request(key_of(*best));
    });
}

EmbeddedRaster::Chosen EmbeddedRaster::choose(float scale) {
    // 4 to 6: the best variant overall decides whether this is a stand-in;
    // the best available one is made from.
    const bool keyed = raster_->source_kind == 1;
    Chosen out;
    std::optional<assets::SharedBytes> chosen_bytes;
    const ScaledPng* chosen = nullptr;
    change_store([&](assets::Store& store) {
        const ScaledPng* best = best_variant(*raster_, scale, [](const ScaledPng&) { return true; });
        if (best && keyed && !store.lookup(key_of(*best))) {
            store.request(key_of(*best));
            out.provisional = true;
        }
        chosen = best_variant(*raster_, scale, [&](const ScaledPng& v) {
            return !keyed || store.lookup(key_of(v)).has_value();
        });
        if (chosen && keyed) chosen_bytes = store.lookup(key_of(*chosen));
    });
    // 7. Nothing to decode: a blank in the background colour.
    if (!chosen) {
        out.provisional = true;
        return out;
    }
    const std::span<const std::uint8_t> png =
        chosen_bytes ? std::span<const std::uint8_t>(**chosen_bytes) : chosen->png;
    out.variant = VariantFile{chosen->scale, keyed ? std::string(key_of(*chosen)) : "embedded", png,
                              std::move(chosen_bytes)};
    return out;
}

EmbeddedRaster::StandIn EmbeddedRaster::stand_in(float scale, const VariantFile& best, PixmapRef earlier) {
    const bool keyed = raster_->source_kind == 1;
    // Every available variant but the best one, with its pixels when decoded.
    struct Other {
        const ScaledPng* variant;
        VariantFile file;
        decoded::Pixels pixels;
    };
    std::vector<Other> others;
    change_store([&](const assets::Store& store) {
        for (const ScaledPng& v : raster_->variants) {
            VariantFile f{v.scale, keyed ? std::string(key_of(v)) : "embedded", v.png, std::nullopt};
            if (keyed) {
                f.held = store.lookup(key_of(v));
                if (!f.held) continue;
                f.png = **f.held;
            }
            if (f.png.data() != best.png.data()) others.push_back(Other{&v, std::move(f), nullptr});
        }
    });
    for (Other& o : others) o.pixels = decoded::find(o.file.png);
    const auto of = [&](const ScaledPng& v) -> const Other* {
        for (const Other& o : others)
            if (o.variant == &v) return &o;
        return nullptr;
    };
    const ScaledPng* nearest = best_variant(*raster_, scale, [&](const ScaledPng& v) {
        const Other* o = of(v);
        return o && o->pixels;
    });
    if (nearest) return StandIn{of(*nearest)->pixels, false, {}, {}};
    // No other file is decoded: what was shown at another scale serves, the
    // same part or the image this source keeps (the last one shown), and
    // the file is decoded by the refinement, a strip a slice where it has
    // strips, rather than in this call.
    if (earlier.data) return StandIn{nullptr, false, {}, earlier};
    for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
        if (!common::same_bits(it->scale, scale) && !it->provisional)
            return StandIn{nullptr, false, it->view(), {}};
    }
    // Nothing is at hand. When no file is smaller, the best one is the
    // cheapest to decode, and the image is exact at once; else the smallest
    // one is the cheapest stand-in.
    const Other* smallest = nullptr;
    for (const Other& o : others)
        if (!smallest || o.variant->scale < smallest->variant->scale) smallest = &o;
    if (!smallest || smallest->variant->scale >= best.scale)
        return StandIn{decode_variant(best), true, {}, {}};
    return StandIn{decode_variant(smallest->file), false, {}, {}};
}

EmbeddedRaster::Fetched EmbeddedRaster::fetch(float scale, const Chosen& chosen, bool rough,
                                              PixmapRef earlier) {
    Fetched out;
    if (!chosen.variant) return out;
    // 8. Each file is decoded once in the process; its pixels are shared.
    ++decodes_;
    out.file = decoded::find(chosen.variant->png);
    if (out.file) return out;
    const bool own_size = png_size(chosen.variant->png) == pixel_size(raster_->width, raster_->height, scale);
    if (!rough || (refine_ == Refine::Resampled && own_size)) {
        out.file = decode_variant(*chosen.variant);
        return out;
    }
    StandIn s = stand_in(scale, *chosen.variant, earlier);
    (s.is_best ? out.file : out.stand_in) = std::move(s.pixels);
    out.kept = s.kept;
    out.part = s.part;
    return out;
}

ImagePart EmbeddedRaster::make(float scale, const PixelRect& area, PixmapMut into, bool rough, Chosen chosen,
                               Fetched fetched) {
    const FrameSize size = pixel_size(raster_->width, raster_->height, scale);
    ImagePart part{chosen.provisional, std::nullopt, nullptr, std::nullopt};
    if (!chosen.variant) {
        into.fill(background_);
        return part;
    }
    const std::shared_ptr<const Pixmap>& file = fetched.file;
    if (file && has_size(*file, size)) {
        copy_pixels(into, -area.x, -area.y, file->view());
        return part;
    }
    // 9. Resampled to the exact size, now or in slices.
    Refinement refinement(std::move(*chosen.variant), file, size, area);
    if (!rough) {
        refinement.finish(into);
        return part;
    }
    if (fetched.part.data) {
        draw_stretched(fetched.part, into);
    } else {
        const PixmapRef rough_from = fetched.stand_in ? fetched.stand_in->view()
                                     : file           ? file->view()
                                                      : fetched.kept;
        draw_rough(rough_from, size, area, into);
    }
    refinement.hold(std::move(fetched.stand_in));
    part.refinement = std::move(refinement);
    return part;
}

EmbeddedRaster::Entry* EmbeddedRaster::kept(float scale) {
    // 1. A kept result for exactly this scale, unless it is a stale stand-in.
    const std::uint64_t generation = store_generation();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (!common::same_bits(it->scale, scale)) continue;
        if (it->provisional && it->generation != generation) continue;
        std::rotate(it, it + 1, cache_.end());
        return &cache_.back();
    }
    return nullptr;
}

RasterImage EmbeddedRaster::add(float scale, bool rough) {
    const std::uint64_t generation = store_generation();
    // 2. Stale stand-ins for this scale go.
    std::erase_if(cache_, [scale](const Entry& e) { return common::same_bits(e.scale, scale); });
    // 3.
    const FrameSize size = pixel_size(raster_->width, raster_->height, scale);
    // 10. At most two scales are kept: the least recently used one makes
    // way, and lends the new one its block if it has one of its own (a
    // decoded file is shared, not owned).
    Pixmap spare;
    if (cache_.size() >= 2) {
        spare = std::move(cache_.front().own);
        cache_.erase(cache_.begin());
    }
    Entry entry{{}, {}, scale, false, generation, std::nullopt, std::nullopt};
    Chosen chosen = choose(scale);
    entry.provisional = chosen.provisional;
    if (chosen.variant && !chosen.provisional) {
        entry.key = decoded::made_key(chosen.variant->png, size, whole_of(size));
        // Made already by another editor at this scale: its pixels are shared.
        if ((entry.shared = decoded::find_made(*entry.key))) {
            cache_.push_back(std::move(entry));
            return answer(cache_.back());
        }
    }
    Fetched fetched = fetch(scale, chosen, rough);
    if (fetched.file && has_size(*fetched.file, size)) {
        // A decoded file of exactly the size is shared rather than copied.
        entry.shared = std::move(fetched.file);
    } else {
        entry.own = blank(std::move(spare), size.width, size.height);
        entry.refinement =
            make(scale, whole_of(size), entry.own.as_mut(), rough, std::move(chosen), std::move(fetched))
                .refinement;
        if (!entry.refinement && entry.key) share(entry);
    }
    cache_.push_back(std::move(entry));
    return answer(cache_.back());
}

void EmbeddedRaster::share(Entry& e) {
    e.shared = decoded::keep_made(*e.key, std::move(e.own));
    e.own = Pixmap{};
}

void EmbeddedRaster::settle(Entry& e) {
    const std::shared_ptr<const Pixmap> file = e.refinement->file();
    const bool in_place = e.refinement->decoded_in_place();
    const VariantFile variant = e.refinement->variant();  // its bytes kept while published
    e.refinement.reset();
    if (in_place) {
        // Decoded a strip at a time into the image: it is the file's pixels.
        e.shared = decoded::publish(variant.png, std::move(e.own));
        e.own = Pixmap{};
    } else if (file && has_size(*file, FrameSize{e.own.width(), e.own.height()})) {
        // Copied from a file of the image's size: the file serves as the image.
        e.shared = file;
        e.own = Pixmap{};
    } else if (e.key) {
        share(e);
    }
}

RasterImage EmbeddedRaster::image(float scale) {
    if (Entry* e = kept(scale)) {
        if (e->refinement) {
            e->refinement->finish(e->own.as_mut());
            settle(*e);
        }
        return answer(*e);
    }
    return add(scale, false);
}

RasterImage EmbeddedRaster::shown(float scale) {
    if (const Entry* e = kept(scale)) return answer(*e);
    return add(scale, true);
}

std::optional<Rows> EmbeddedRaster::refine(float scale) {
    const std::uint64_t generation = store_generation();
    for (Entry& e : cache_) {
        if (!common::same_bits(e.scale, scale) || !e.refinement) continue;
        if (e.provisional && e.generation != generation) return std::nullopt;  // rebuilt when next shown
        const FrameSize size{e.own.width(), e.own.height()};
        if (!e.refinement->file() && png_size(e.refinement->variant().png) == size &&
            !e.refinement->in_strips()) {
            // The file to decode is the exact image itself: it serves at once,
            // with no bands to copy. The stand-in goes first (the next render
            // takes the file), so that it and the file are never both held.
            // (A file decoded a strip at a time is decoded into the stand-in.)
            e.own = Pixmap{};
            (void)e.refinement->step(e.own.as_mut());
            e.shared = e.refinement->file();
            e.refinement.reset();
            return Rows{0, size.height};
        }
        const std::optional<Rows> rows = e.refinement->step(e.own.as_mut());
        if (e.refinement->done()) settle(e);
        return rows;
    }
    return std::nullopt;
}

ImagePart EmbeddedRaster::copy_part(float scale, const PixelRect& area, PixmapMut into, PixmapRef earlier) {
    const auto [w, h] = pixel_size(raster_->width, raster_->height, scale);
    const bool inside = area.x >= 0 && area.y >= 0 && !area.empty() && std::int64_t{area.x} + area.w <= w &&
                        std::int64_t{area.y} + area.h <= h;
    if (!inside || into.width != u32(area.w) || into.height != u32(area.h)) {
        throw common::Broken("a part of an image lies inside it and has the target's size");
    }
    Chosen chosen = choose(scale);
    std::optional<decoded::MadeKey> key;
    if (chosen.variant && !chosen.provisional) {
        key = decoded::made_key(chosen.variant->png, FrameSize{w, h}, area);
        // Made already by another editor at this scale: its pixels are shared.
        if (std::shared_ptr<const Pixmap> shared = decoded::find_made(*key))
            return ImagePart{false, std::nullopt, std::move(shared), key};
    }
    Fetched fetched = fetch(scale, chosen, true, earlier);
    ImagePart part = make(scale, area, into, true, std::move(chosen), std::move(fetched));
    part.key = key;
    return part;
}

SkinRaster::SkinRaster(const Skin& s, Refine refine) : skin(&s) {
    frames.reserve(s.frames.size());
    for (const Raster& frame : s.frames) frames.emplace_back(frame, Colour{0, 0, 0, 0}, refine);
}

bool SkinRaster::refine(float scale) {
    // Frames are small: one slice takes as many of their slices as one band
    // of a large image holds.
    std::uint64_t pixels = 0;
    bool worked = false;
    for (EmbeddedRaster& frame : frames) {
        const Size logical = frame.size();
        const FrameSize size = pixel_size(logical.w, logical.h, scale);
        while (const std::optional<Rows> rows = frame.refine(scale)) {
            worked = true;
            pixels += std::uint64_t{size.width} * (rows->count > 0 ? rows->count : size.height);
            if (pixels >= BAND_PIXELS) return true;
        }
    }
    return worked;
}

common::Shared<SkinRaster> SkinCache::get(const Skin& skin) {
    for (const auto& [record, frames] : skins_) {
        if (record == &skin) return frames;
    }
    skins_.emplace_back(&skin,
                        common::Shared<SkinRaster>::make_named("a skin's frames are busy", skin, refine_));
    return skins_.back().second;
}

}  // namespace loomwright_core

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

std::uint64_t store_generation() {
    auto store = assets::STORE.borrow();
    if (!store) throw common::Broken(store.error());
    return (*store)->generation();
}

template <class F>
void change_store(F&& f) {
    auto store = assets::STORE.borrow_mut();
    if (!store) throw common::Broken(store.error());
    f(**store);
}

// A transparent w by h pixmap, in `spare`'s block when it fits there.
Pixmap blank(Pixmap spare, std::uint32_t w, std::uint32_t h) {
    if (spare.refit(w, h)) return spare;
    spare = Pixmap{};  // its block goes before the new one comes
    std::optional<Pixmap> made = Pixmap::create(w, h);
    if (!made) throw common::Broken("faceplate has non-zero size");
    return std::move(*made);
}

}  // namespace

void resample_exact(PixmapRef file, PixmapMut whole, const PixelRect& area) {
    const bool inside = file.data != nullptr && file.width > 0 && file.height > 0 && area.x >= 0 && area.y >= 0 &&
                        !area.empty() && std::int64_t{area.x} + area.w <= whole.width &&
                        std::int64_t{area.y} + area.h <= whole.height;
    if (!inside) throw common::Broken("a resampled part lies inside the image, from a file with pixels");
    // cairo lays its fixed-point sampling grid from the middle of what one
    // draw covers: a part drawn alone would be sampled up to a fiftieth of a
    // pixel away from where a draw of the whole image samples it. One pixel
    // at each far corner of the part's mirror image through the middle of
    // the image gives the draw the middle of the whole image, so every pixel
    // comes out exactly as in the whole, for the cost of the part.
    const auto f = [](std::int64_t v) { return static_cast<float>(v); };
    const std::int64_t w = whole.width, h = whole.height;
    PathBuilder boxes;
    boxes.push_rect(Rect{f(area.x), f(area.y), f(area.w), f(area.h)});
    boxes.push_rect(Rect{f(w - area.x - area.w), f(h - area.y - area.h), 1, 1});
    boxes.push_rect(Rect{f(w - area.x - 1), f(h - area.y - 1), 1, 1});
    const std::optional<Path> path = boxes.finish();
    if (!path) throw common::Broken("a resampled part has a path");
    Paint paint = Paint::image(Pattern{file,
                                       Transform::scale(static_cast<float>(whole.width) / static_cast<float>(file.width),
                                                        static_cast<float>(whole.height) / static_cast<float>(file.height)),
                                       FilterQuality::Bicubic});
    paint.blend = BlendMode::Source;
    fill_path(whole, *path, paint, Transform::identity());
}

EmbeddedRaster::EmbeddedRaster(const Raster& raster, const Colour& background)
    : raster_(&raster), background_(background) {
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
    // the best available one is decoded.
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
    if (!chosen) {
        // 7. Nothing to decode: a blank in the background colour.
        out.provisional = true;
        return out;
    }
    // 8. Each file is decoded once in the process; its pixels are shared.
    const std::span<const std::uint8_t> png =
        chosen_bytes ? std::span<const std::uint8_t>(**chosen_bytes) : chosen->png;
    common::Result<decoded::Pixels> decoded = decoded::png(png);
    ++decodes_;
    if (!decoded) {
        const std::string name = keyed ? std::string(key_of(*chosen)) : "embedded";
        throw common::Broken("faceplate PNG for scale " + number(chosen->scale) + " (" + name +
                             ") is corrupt: " + decoded.error());
    }
    out.file = std::move(*decoded);
    return out;
}

RasterImage EmbeddedRaster::image(float scale) {
    const std::uint64_t generation = store_generation();

    // 1. A kept result for exactly this scale, unless it is a stale stand-in.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (!common::same_bits(it->scale, scale)) continue;
        if (it->provisional && it->generation != generation) continue;
        std::rotate(it, it + 1, cache_.end());
        return RasterImage{cache_.back().view(), cache_.back().provisional};
    }
    // 2. Stale stand-ins for this scale go.
    std::erase_if(cache_, [scale](const Entry& e) { return common::same_bits(e.scale, scale); });

    // 3.
    const auto [w, h] = pixel_size(raster_->width, raster_->height, scale);
    Chosen chosen = choose(scale);

    // 10. At most two scales are kept: the least recently used one makes
    // way, and lends the new one its block if it has one of its own (a
    // decoded file is shared, not owned).
    Pixmap spare;
    if (cache_.size() >= 2) {
        spare = std::move(cache_.front().own);
        cache_.erase(cache_.begin());
    }
    Entry entry{{}, {}, scale, chosen.provisional, generation};
    if (!chosen.file) {
        entry.own = blank(std::move(spare), w, h);
        entry.own.fill(background_);
    } else if (chosen.file->width() == w && chosen.file->height() == h) {
        entry.shared = std::move(chosen.file);
    } else {
        // 9. Resampled to the exact size.
        entry.own = blank(std::move(spare), w, h);
        resample_exact(chosen.file->view(), entry.own.as_mut(),
                       PixelRect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)});
    }
    cache_.push_back(std::move(entry));
    return RasterImage{cache_.back().view(), cache_.back().provisional};
}

bool EmbeddedRaster::copy_part(float scale, const PixelRect& area, PixmapMut into) {
    const auto [w, h] = pixel_size(raster_->width, raster_->height, scale);
    const bool inside = area.x >= 0 && area.y >= 0 && !area.empty() && std::int64_t{area.x} + area.w <= w &&
                        std::int64_t{area.y} + area.h <= h;
    if (!inside || into.width != static_cast<std::uint32_t>(area.w) ||
        into.height != static_cast<std::uint32_t>(area.h)) {
        throw common::Broken("a part of an image lies inside it and has the target's size");
    }
    const Chosen chosen = choose(scale);
    if (!chosen.file) {
        into.fill(background_);
    } else if (chosen.file->width() == w && chosen.file->height() == h) {
        copy_pixels(into, -area.x, -area.y, chosen.file->view());
    } else {
        // Drawn where it lies in a block of the whole image's size, of
        // which only the part is touched.
        PixelWords block;
        block.resize(std::size_t{w} * h);
        const std::optional<PixmapMut> whole = PixmapMut::over(block, w, h);
        if (!whole) throw common::Broken("an image's size makes a pixmap");
        resample_exact(chosen.file->view(), *whole, area);
        copy_pixels(into, 0, 0, whole->region(area));
    }
    return chosen.provisional;
}

SkinRaster::SkinRaster(const Skin& s) : skin(&s) {
    frames.reserve(s.frames.size());
    for (const Raster& frame : s.frames) frames.emplace_back(frame, Colour{0, 0, 0, 0});
}

common::Shared<SkinRaster> SkinCache::get(const Skin& skin) {
    for (const auto& [record, frames] : skins_) {
        if (record == &skin) return frames;
    }
    skins_.emplace_back(&skin, common::Shared<SkinRaster>::make_named("a skin's frames are busy", skin));
    return skins_.back().second;
}

}  // namespace loomwright_core

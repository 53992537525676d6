#include "core/raster.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "common/numeric.hpp"
#include "core/assets.hpp"
#include "core/canvas.hpp"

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

}  // namespace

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

RasterImage EmbeddedRaster::image(float scale) {
    const std::uint64_t generation = store_generation();

    // 1. A kept result for exactly this scale, unless it is a stale stand-in.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (!common::same_bits(it->scale, scale)) continue;
        if (it->provisional && it->generation != generation) continue;
        std::rotate(it, it + 1, cache_.end());
        return RasterImage{cache_.back().pixels.view(), cache_.back().provisional};
    }
    // 2. Stale stand-ins for this scale go.
    std::erase_if(cache_, [scale](const Entry& e) { return common::same_bits(e.scale, scale); });

    // 3.
    const auto [w, h] = pixel_size(raster_->width, raster_->height, scale);

    // 4 to 6: the best variant overall decides whether this is a stand-in;
    // the best available one is decoded.
    const bool keyed = raster_->source_kind == 1;
    bool provisional = false;
    std::optional<assets::SharedBytes> chosen_bytes;
    const ScaledPng* chosen = nullptr;
    change_store([&](assets::Store& store) {
        const ScaledPng* best = best_variant(*raster_, scale, [](const ScaledPng&) { return true; });
        if (best && keyed && !store.lookup(key_of(*best))) {
            store.request(key_of(*best));
            provisional = true;
        }
        chosen = best_variant(*raster_, scale, [&](const ScaledPng& v) {
            return !keyed || store.lookup(key_of(v)).has_value();
        });
        if (chosen && keyed) chosen_bytes = store.lookup(key_of(*chosen));
    });

    Pixmap result;
    if (!chosen) {
        // 7. Nothing to decode: a blank in the background colour.
        std::optional<Pixmap> blank = Pixmap::create(w, h);
        if (!blank) throw common::Broken("faceplate has non-zero size");
        blank->fill(background_);
        result = std::move(*blank);
        provisional = true;
    } else {
        // 8.
        const std::span<const std::uint8_t> png =
            chosen_bytes ? std::span<const std::uint8_t>(**chosen_bytes) : chosen->png;
        common::Result<Pixmap> decoded = decode_png(png);
        ++decodes_;
        if (!decoded) {
            const std::string name = keyed ? std::string(key_of(*chosen)) : "embedded";
            throw common::Broken("faceplate PNG for scale " + number(chosen->scale) + " (" + name +
                                 ") is corrupt: " + decoded.error());
        }
        if (decoded->width() == w && decoded->height() == h) {
            result = std::move(*decoded);
        } else {
            // 9. Resampled to the exact size.
            std::optional<Pixmap> sized = Pixmap::create(w, h);
            if (!sized) throw common::Broken("faceplate has non-zero size");
            const Transform fit = Transform::scale(static_cast<float>(w) / static_cast<float>(decoded->width()),
                                                   static_cast<float>(h) / static_cast<float>(decoded->height()));
            draw_pixmap(sized->as_mut(), 0, 0, decoded->view(),
                        PixmapPaint{1.0f, BlendMode::Source, FilterQuality::Bicubic}, fit);
            result = std::move(*sized);
        }
    }

    // 10. At most two scales are kept.
    const bool full = cache_.size() >= 2;
    cache_.push_back(Entry{std::move(result), scale, provisional, generation});
    if (full) cache_.erase(cache_.begin());
    return RasterImage{cache_.back().pixels.view(), cache_.back().provisional};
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

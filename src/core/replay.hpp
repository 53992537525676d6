#pragma once
// What one drawing step made of the pixels under it, kept so that the same
// step over the same pixels is put back instead of drawn again.
//
// The step must change no pixel outside its area and depend on nothing but
// its key and the pixels of that area as it finds them (the rasteriser's
// drawing does: each pixel from what lay at it). Then putting back what it
// made once is, pixel for pixel, what drawing it again would make. A widget
// that animates keeps one for a part that mostly stays as it was, such as
// a meter whose lit segments did not change.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core {

// The pixels that drawing inside `rect` through `transform` can reach: the
// bounding box of its corners with a pixel more on every side; empty when
// a corner is not finite.
inline PixelRect pixels_reached(const Rect& rect, const Transform& transform) noexcept {
    const Point corners[] = {transform.apply({rect.x, rect.y}), transform.apply({rect.x + rect.w, rect.y}),
                             transform.apply({rect.x, rect.y + rect.h}),
                             transform.apply({rect.x + rect.w, rect.y + rect.h})};
    float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const auto at = [](float v) {
        const float far = 1 << 24;  // beyond every pixmap
        return static_cast<std::int32_t>(std::clamp(v, -far, far));
    };
    const std::int32_t left = at(std::floor(x0)) - 1, top = at(std::floor(y0)) - 1;
    return {left, top, at(std::ceil(x1)) + 1 - left, at(std::ceil(y1)) + 1 - top};
}

template <class Key>
class Replay {
public:
    // Runs `step` (which draws into `pixmap`, keyed by `key`, inside
    // `area`), or puts back what it made last time when the key and the
    // pixels of the area are what they were then.
    template <class Step>
    void draw(PixmapMut pixmap, PixelRect area, const Key& key, Step&& step) {
        area = area.intersection(PixelRect{0, 0, static_cast<std::int32_t>(pixmap.width),
                                           static_cast<std::int32_t>(pixmap.height)});
        if (area.empty()) {
            kept_ = false;
            step();
            return;
        }
        if (kept_ && area == area_ && key == key_ && same(pixmap, before_)) {
            put(pixmap, after_);
            return;
        }
        area_ = area;
        keep(pixmap, before_);
        step();
        keep(pixmap, after_);
        key_ = key;
        kept_ = true;
    }

private:
    std::size_t row_words() const noexcept { return static_cast<std::size_t>(area_.w); }
    const std::uint32_t* row_of(PixmapRef p, std::int32_t y) const noexcept {
        return p.row(static_cast<std::uint32_t>(area_.y + y)) + area_.x;
    }
    void keep(PixmapRef p, std::vector<std::uint32_t>& into) const {
        into.resize(row_words() * static_cast<std::size_t>(area_.h));
        for (std::int32_t y = 0; y < area_.h; ++y)
            std::memcpy(into.data() + row_words() * static_cast<std::size_t>(y), row_of(p, y),
                        row_words() * sizeof(std::uint32_t));
    }
    bool same(PixmapRef p, const std::vector<std::uint32_t>& kept) const noexcept {
        for (std::int32_t y = 0; y < area_.h; ++y)
            if (std::memcmp(kept.data() + row_words() * static_cast<std::size_t>(y), row_of(p, y),
                            row_words() * sizeof(std::uint32_t)) != 0)
                return false;
        return true;
    }
    void put(PixmapMut p, const std::vector<std::uint32_t>& kept) const noexcept {
        for (std::int32_t y = 0; y < area_.h; ++y)
            std::memcpy(p.row(static_cast<std::uint32_t>(area_.y + y)) + area_.x,
                        kept.data() + row_words() * static_cast<std::size_t>(y),
                        row_words() * sizeof(std::uint32_t));
    }

    bool kept_ = false;
    Key key_{};
    PixelRect area_{};
    std::vector<std::uint32_t> before_;
    std::vector<std::uint32_t> after_;
};

}  // namespace loomwright_core

// Frame rendering: each damaged rectangle is rebuilt one pixel larger on
// every side (the faceplate, the shown page layers, the widgets of the
// shown controls that meet it, the badge, the overlays), and only the
// rectangle itself changes in the frame. The margin lets edges that
// straddle the rectangle's border be painted from their real neighbours.
// The rebuilding happens in the frame itself: the margin's pixels are kept
// aside before and put back after, which gives the frame what drawing apart
// and copying the rectangle over would, without the copy.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/error.hpp"
#include "core/badge.hpp"
#include "core/canvas.hpp"
#include "core/compositor.hpp"

namespace loomwright_core {

namespace {

const Colour BADGE_PLATE = Colour::rgba8(0, 0, 0, 200);
const Colour BADGE_INK = Colour::rgba8(230, 230, 230, 255);

std::string size_text(std::uint32_t w, std::uint32_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// Grows a buffer to at least `words` (new words zero); it never shrinks.
void grow(std::vector<std::uint32_t>& buffer, std::size_t words) {
    if (buffer.size() < words) buffer.resize(words);
}

std::uint32_t u32(std::int64_t v) noexcept { return static_cast<std::uint32_t>(v); }

}  // namespace

std::span<const PixelRect> Compositor::render(PixmapMut frame, RasterSource& faceplate,
                                              std::span<const ControlState> states) {
    // 1.
    if (frame.data == nullptr || frame.width != frame_.width || frame.height != frame_.height) {
        throw common::Broken("render target must match Compositor::frame_size() (target " +
                             size_text(frame.width, frame.height) + ", frame " +
                             size_text(frame_.width, frame_.height) + ")");
    }
    if (states.size() != widgets_.size()) {
        throw common::Broken("one state per control (" + std::to_string(states.size()) + " states for " +
                             std::to_string(widgets_.size()) + " widgets)");
    }
    rendered_.clear();
    // 2, 3.
    prepare();
    if (damage_.empty()) return rendered_;
    // 4.
    cut_crops();
    // 5.
    const PixmapRef face = faceplate.faceplate(scale_);
    if (face.data == nullptr || face.width < frame_.width || face.height < frame_.height) {
        throw common::Broken("the faceplate image must cover the frame (image " +
                             size_text(face.width, face.height) + ", frame " +
                             size_text(frame_.width, frame_.height) + ")");
    }
    // 6.
    std::optional<PixelRect> plate;
    if (badge_) plate = pixels_of(badge_plate(badge_chars_, layout_->size.h));
    // 7. New damage collects from here on for the next frame.
    std::swap(damage_, rendered_);
    // 8.
    for (const PixelRect& r : rendered_) draw_rect(r, frame, face, states, plate);
    return rendered_;
}

void Compositor::cut_crops() {
    for (std::size_t g = 0; g < layout_->page_groups.size(); ++g) {
        const PageGroup& group = layout_->page_groups[g];
        const std::uint16_t page = shown_[g];
        if (page >= group.pages.size()) {
            throw common::Broken("page group " + std::string(group.name) + " has no page " +
                                 std::to_string(page));
        }
        std::optional<Crop>& crop = crops_[g][page];
        if (crop) continue;
        // (a) Every page of the group is asked for at once, so that the
        // asset store can fetch the lot the first time one of them shows.
        for (const Raster& layer : group.pages) EmbeddedRaster(layer, PAGE_BACKGROUND).want(scale_);
        // (b)
        if (!regions_[g]) throw common::Broken("a page group's region is on the faceplate");
        const PixelRect region = *regions_[g];
        // (c) In the block of a crop of the last scale when it fits there.
        std::optional<Pixmap> pixels;
        std::vector<Pixmap>& spares = spare_crops_[g];
        while (!spares.empty() && !pixels) {
            if (spares.back().refit(u32(region.w), u32(region.h))) pixels = std::move(spares.back());
            spares.pop_back();
        }
        if (!pixels) pixels = Pixmap::create(u32(region.w), u32(region.h));
        if (!pixels) throw common::Broken("a page group's region is not empty");
        // Only the region of the page image is made (decoded files are shared).
        const Raster& layer = group.pages[page];
        const FrameSize image = pixel_size(layer.width, layer.height, scale_);
        if (std::int64_t{image.width} < std::int64_t{region.x} + region.w ||
            std::int64_t{image.height} < std::int64_t{region.y} + region.h) {
            throw common::Broken("page " + std::to_string(page) + " of page group " +
                                 std::string(group.name) + " must cover the group's region (image " +
                                 size_text(image.width, image.height) + ")");
        }
        // A stand-in where the exact crop would take a decoding or a
        // resampling; refine() makes it exact.
        const std::optional<Earlier>& earlier = earlier_crops_[g];
        const PixmapRef before = earlier && earlier->page == page ? earlier->crop.view() : PixmapRef{};
        ImagePart part =
            EmbeddedRaster(layer, PAGE_BACKGROUND).copy_part(scale_, region, pixels->as_mut(), before);
        if (part.refinement) note_stand_in();
        // (d)
        const bool exact = !part.refinement;
        crop = Crop{part.provisional ? std::optional<std::uint64_t>(asset_generation()) : std::nullopt,
                    part.shared ? Pixmap{} : std::move(*pixels), std::move(part.refinement),
                    std::move(part.shared), part.key};
        if (exact && !crop->shared) crop->share();
    }
}

// The pixels of `area` in the frame outside r (a ring at most one pixel
// wide), row by row: kept into or put back from `ring`.
template <bool Keep>
void ring_pixels(PixmapMut frame, const PixelRect& area, const PixelRect& r, std::uint32_t* ring) noexcept {
    const auto move = [&](std::int64_t x, std::int64_t y, std::int64_t w) {
        if (w <= 0) return;
        std::uint32_t* at = frame.row(u32(y)) + x;
        if (Keep)
            std::memcpy(ring, at, std::size_t(w) * sizeof(std::uint32_t));
        else
            std::memcpy(at, ring, std::size_t(w) * sizeof(std::uint32_t));
        ring += w;
    };
    const std::int64_t x0 = area.x, x1 = std::int64_t{area.x} + area.w;
    const std::int64_t rx0 = r.x, rx1 = std::int64_t{r.x} + r.w;
    for (std::int64_t y = area.y; y < std::int64_t{area.y} + area.h; ++y) {
        if (y < r.y || y >= std::int64_t{r.y} + r.h) {
            move(x0, y, x1 - x0);
        } else {
            move(x0, y, rx0 - x0);
            move(rx1, y, x1 - rx1);
        }
    }
}

void Compositor::draw_rect(const PixelRect& r, PixmapMut frame, PixmapRef faceplate,
                           std::span<const ControlState> states, std::optional<PixelRect> plate) {
    // The scratch rectangle: r and a one-pixel margin inside the frame.
    const std::int64_t x0 = std::max<std::int64_t>(std::int64_t{r.x} - 1, 0);
    const std::int64_t y0 = std::max<std::int64_t>(std::int64_t{r.y} - 1, 0);
    const std::int64_t x1 = std::min<std::int64_t>(frame_.width, std::int64_t{r.x} + r.w + 1);
    const std::int64_t y1 = std::min<std::int64_t>(frame_.height, std::int64_t{r.y} + r.h + 1);
    if (x0 >= x1 || y0 >= y1) throw common::Broken("damage is on the frame");
    const PixelRect area{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                         static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};

    // The scratch rectangle is drawn in the frame itself. The ring of the
    // margin around r is kept aside first and put back at the end,
    // so that of the frame only r changes, as if the scratch rectangle had
    // been drawn apart and r copied over: the widgets see the same pixels
    // under the same transform either way.
    const std::size_t ring = std::size_t{u32(area.w)} * u32(area.h) - std::size_t{u32(r.w)} * u32(r.h);
    grow(scratch_, ring);
    ring_pixels<true>(frame, area, r, scratch_.data());
    const PixmapMut scratch = frame.region(area);

    const Transform transform =
        Transform::scale_translate(scale_, -static_cast<float>(x0), -static_cast<float>(y0));
    const std::size_t count = std::min(layout_->controls.size(), widgets_.size());

    // A widget that will paint over part of the scratch rectangle wholly
    // needs nothing beneath it there (unless it is dimmed over what lies
    // beneath it). Pixels are painted one by one, each from what lay at it,
    // so widgets before it leave nothing outside the part either way.
    std::optional<PixelRect> covered;  // in the frame's pixels
    for (std::size_t i = 0; i < count; ++i) {
        const Control& control = layout_->controls[i];
        if (!is_shown(control, shown_) || !control_pixels_[i].meets(area)) continue;
        if (control.id.value >= states.size()) continue;  // found out below
        const Widget& widget = *widgets_[i];
        if (states[control.id.value].dimmed && !widget.draws_dimmed()) continue;
        const std::optional<PixelRect> part = widget.covers(control.rect, transform);
        if (!part) continue;
        const PixelRect mine =
            PixelRect{part->x + area.x, part->y + area.y, part->w, part->h}.intersection(area);
        const auto size = [](const PixelRect& p) { return std::int64_t{p.w} * p.h; };
        if (!mine.empty() && (!covered || size(mine) > size(*covered))) covered = mine;
    }

    // The background, row by row: the shown page layers inside their
    // regions (the later group's where they overlap; a page layer replaces
    // the faceplate), the faceplate everywhere else, nothing where a widget
    // covers it.
    for (std::int64_t y = y0; y < y1; ++y) {
        const bool across = covered && y >= covered->y && y < std::int64_t{covered->y} + covered->h;
        const std::int64_t skip0 = across ? covered->x : x1;
        const std::int64_t skip1 = across ? std::int64_t{covered->x} + covered->w : x1;
        std::int64_t at = x0;
        while (at < x1) {
            if (skip0 <= at && at < skip1) {
                at = skip1;
                continue;
            }
            // What lies at `at`, up to the next edge of a region or of the covered part.
            std::int64_t end = skip0 > at ? std::min(x1, skip0) : x1;
            const Crop* layer = nullptr;
            std::int64_t layer_x = 0, layer_y = 0;
            for (std::size_t g = 0; g < regions_.size(); ++g) {
                if (!regions_[g] || !crops_[g][shown_[g]]) continue;
                const PixelRect& region = *regions_[g];
                if (y < region.y || y >= std::int64_t{region.y} + region.h) continue;
                const std::int64_t left = region.x, right = std::int64_t{region.x} + region.w;
                if (left <= at && at < right) {
                    layer = &*crops_[g][shown_[g]];
                    layer_x = left;
                    layer_y = region.y;
                    end = std::min(end, right);
                } else if (left > at) {
                    end = std::min(end, left);
                }
            }
            const std::uint32_t* from =
                layer ? layer->view().row(u32(y - layer_y)) + (at - layer_x) : faceplate.row(u32(y)) + at;
            std::memcpy(frame.row(u32(y)) + at, from, std::size_t(end - at) * sizeof(std::uint32_t));
            at = end;
        }
    }

    // The widgets of the shown controls that meet the scratch area.
    for (std::size_t i = 0; i < count; ++i) {
        const Control& control = layout_->controls[i];
        if (!is_shown(control, shown_)) continue;
        const PixelRect& pixels = control_pixels_[i];
        if (!pixels.meets(area)) continue;
        if (control.id.value >= states.size()) {
            throw common::Broken("one state per control (no state for " + to_string(control.id) + ")");
        }
        const ControlState& state = states[control.id.value];
        Widget& widget = *widgets_[i];
        const bool dim = state.dimmed && !widget.draws_dimmed();
        PixelRect under{};  // in scratch coordinates
        if (dim) {
            const PixelRect part = pixels.intersection(area);
            under = PixelRect{part.x - area.x, part.y - area.y, part.w, part.h};
            grow(saved_, std::size_t{u32(under.w)} * u32(under.h));
            for (std::uint32_t y = 0; y < u32(under.h); ++y) {
                std::memcpy(saved_.data() + std::size_t{y} * u32(under.w),
                            scratch.row(u32(under.y) + y) + under.x,
                            std::size_t{u32(under.w)} * sizeof(std::uint32_t));
            }
        }
        // The widget gets a view of its own and may paint anywhere in it.
        PixmapMut target = scratch;
        widget.draw(target, control.rect, transform, state);
        if (widget.drew_stand_in()) note_stand_in();
        if (dim) {
            for (std::uint32_t y = 0; y < u32(under.h); ++y) {
                std::uint32_t* row = scratch.row(u32(under.y) + y) + under.x;
                const std::uint32_t* before = saved_.data() + std::size_t{y} * u32(under.w);
                for (std::uint32_t x = 0; x < u32(under.w); ++x) row[x] = dim_pixel(row[x], before[x]);
            }
        }
    }

    // The badge: a dark plate, the text 3 units inside its left and top edges.
    if (plate && plate->meets(area)) {
        fill_rect(scratch, badge_plate(badge_chars_, layout_->size.h), Paint::solid(BADGE_PLATE), transform);
        text::draw(scratch, *badge_, BADGE_INK, transform, BADGE_TEXT_X, layout_->size.h - BADGE_TEXT_DROP,
                   BADGE_DOT);
    }

    // Overlays above everything, the top overlay last.
    for_each_overlay([&](Overlay& overlay) {
        if (!pixels_of(overlay.rect()).meets(area)) return;
        PixmapMut target = scratch;
        overlay.draw(target, transform);
    });

    // Only r itself changes in the frame.
    ring_pixels<false>(frame, area, r, scratch_.data());
}

}  // namespace loomwright_core

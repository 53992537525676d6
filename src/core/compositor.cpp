// The compositor's state: construction, scale, damage, pages, overlays, the
// badge and the preparation before each frame. The render is in frame.cpp.
#include "core/compositor.hpp"

#include <algorithm>
#include <utility>

#include "common/error.hpp"
#include "common/utf8.hpp"
#include "core/assets.hpp"
#include "core/badge.hpp"

namespace loomwright_core {

namespace {

// Room for a busy frame's rectangles before either list grows.
constexpr std::size_t DAMAGE_CAPACITY = 64;

}  // namespace

Compositor Compositor::with_widgets(const Layout& layout, std::vector<std::unique_ptr<Widget>> widgets) {
    if (widgets.size() != layout.controls.size()) {
        throw common::Broken("one widget per control is required (" + std::to_string(widgets.size()) +
                             " widgets for " + std::to_string(layout.controls.size()) + " controls)");
    }
    return Compositor(layout, std::move(widgets));
}

Compositor::Compositor(const Layout& layout, std::vector<std::unique_ptr<Widget>> widgets)
    : layout_(&layout), widgets_(std::move(widgets)) {
    for (const auto& w : widgets_) {
        if (!w) throw common::Broken("one widget per control is required (a widget is missing)");
    }
    damage_.reserve(DAMAGE_CAPACITY);
    rendered_.reserve(DAMAGE_CAPACITY);
    shown_.assign(layout.page_groups.size(), 0);
    regions_.resize(layout.page_groups.size());
    crops_.resize(layout.page_groups.size());
    spare_crops_.resize(layout.page_groups.size());
    earlier_crops_.resize(layout.page_groups.size());
    for (std::size_t g = 0; g < layout.page_groups.size(); ++g) {
        crops_[g].resize(layout.page_groups[g].pages.size());
    }
    frame_ = pixel_size(layout.size.w, layout.size.h, scale_);
    compute_regions();
    damage_all();
}

std::optional<std::string_view> Compositor::badge() const noexcept {
    if (!badge_) return std::nullopt;
    return std::string_view(*badge_);
}

const Control& Compositor::control(ControlId id) const {
    if (id.value >= layout_->controls.size()) {
        throw common::Broken(to_string(id) + " is not a control of the layout");
    }
    return layout_->controls[id.value];
}

PixelRect Compositor::whole_frame() const noexcept {
    return PixelRect{0, 0, static_cast<std::int32_t>(frame_.width), static_cast<std::int32_t>(frame_.height)};
}

void Compositor::compute_regions() {
    const PixelRect whole = whole_frame();
    for (std::size_t g = 0; g < layout_->page_groups.size(); ++g) {
        const PixelRect r = pixels_of(layout_->page_groups[g].region).intersection(whole);
        regions_[g] = r.empty() ? std::nullopt : std::optional<PixelRect>(r);
    }
    control_pixels_.clear();
    for (const Control& c : layout_->controls) control_pixels_.push_back(pixels_of(c.rect));
}

std::uint64_t Compositor::asset_generation() { return assets::STORE.read()->generation(); }

void Compositor::set_scale(float scale) {
    scale_ = scale;
    for (std::size_t g = 0; g < crops_.size(); ++g) {
        earlier_crops_[g].reset();
        for (std::size_t p = 0; p < crops_[g].size(); ++p) {
            std::optional<Crop>& crop = crops_[g][p];
            if (crop && p == shown_[g] && !crop->generation) {
                earlier_crops_[g] = Earlier{static_cast<std::uint16_t>(p), std::move(*crop)};
            } else if (crop && !crop->pixels.empty()) {
                spare_crops_[g].push_back(std::move(crop->pixels));
            }
            crop.reset();
        }
        // One block per page of the group at most.
        if (spare_crops_[g].size() > crops_[g].size()) spare_crops_[g].resize(crops_[g].size());
    }
    frame_ = pixel_size(layout_->size.w, layout_->size.h, scale);
    compute_regions();
    damage_all();
    // The first frame at the scale may be drawn from stand-ins.
    refining_ = true;
    drew_stand_ins_ = false;
}

void Compositor::note_stand_in() {
    refining_ = true;
    drew_stand_ins_ = true;
}

bool Compositor::whole_frame_damaged() const noexcept {
    return std::find(damage_.begin(), damage_.end(), whole_frame()) != damage_.end();
}

template <class More>
bool Compositor::refine_while(RasterSource& faceplate, More&& more) {
    if (!refining_ || whole_frame_damaged()) return refining_;
    const std::uint64_t before = slices_done_;
    do {
        if (faceplate.refine(scale_)) {
            note_stand_in();
        } else if (refine_crop()) {
            // The crop's stand-in was noted when it was cut.
        } else if (refine_widgets()) {
            note_stand_in();
        } else if (slices_done_ != before) {
            // Everything is exact; the whole frame waits for the next call,
            // so that its redraw does not come on top of this call's slices.
            break;
        } else {
            // Everything is exact: the frame is drawn again whole, as it
            // would have been drawn at once from exact images (redrawing
            // only the stand-ins' regions leaves some of the controls over
            // them as drawn before).
            refining_ = false;
            for (std::optional<Earlier>& e : earlier_crops_) e.reset();
            if (drew_stand_ins_) {
                damage_all();
                for (const std::unique_ptr<Widget>& widget : widgets_) widget->backdrop_changed();
            }
            drew_stand_ins_ = false;
            break;
        }
        ++slices_done_;
    } while (more());
    return refining_;
}

bool Compositor::refine(RasterSource& faceplate, const std::function<double()>& clock, double until) {
    return refine_while(faceplate, [&] { return clock() < until; });
}

bool Compositor::refine(RasterSource& faceplate, std::uint32_t slices) {
    if (slices == 0) return refining_;
    std::uint32_t done = 0;
    return refine_while(faceplate, [&] { return ++done < slices; });
}

bool Compositor::refine_crop() {
    for (std::size_t g = 0; g < crops_.size(); ++g) {
        std::optional<Crop>& crop = crops_[g][shown_[g]];
        if (!crop || !crop->refinement) continue;
        const std::optional<Rows> rows = crop->refinement->step(crop->pixels.as_mut());
        if (crop->refinement->done()) {
            crop->refinement.reset();
            crop->share();
        }
        if (rows) return true;
    }
    return false;
}

bool Compositor::refine_widgets() {
    // Widgets of one skin share its frames: the first of them makes them
    // exact, the others find nothing left.
    for (const std::unique_ptr<Widget>& widget : widgets_) {
        if (widget->refine(scale_)) return true;
    }
    return false;
}

void Compositor::Crop::share() {
    if (!key) return;
    shared = decoded::keep_made(*key, std::move(pixels));
    pixels = Pixmap{};
}

// ---- damage ---------------------------------------------------------------------

void Compositor::damage(const PixelRect& rect) {
    const std::int64_t x0 = std::max<std::int64_t>(rect.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(frame_.width, std::int64_t{rect.x} + rect.w);
    const std::int64_t y1 = std::min<std::int64_t>(frame_.height, std::int64_t{rect.y} + rect.h);
    if (x0 >= x1 || y0 >= y1) return;
    const PixelRect clipped{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                            static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
    for (const PixelRect& d : damage_) {
        if (d.contains(clipped)) return;
    }
    std::erase_if(damage_, [&](const PixelRect& d) { return clipped.contains(d); });
    damage_.push_back(clipped);
}

void Compositor::damage_all() {
    damage_.clear();
    damage_.push_back(whole_frame());
}

void Compositor::damage_control(ControlId id) { damage_control(id, {}); }

void Compositor::damage_control(ControlId id, std::span<const PixelRect> parts) {
    const PixelRect c = pixels_of(control(id).rect);
    bool hidden = false;
    for_each_overlay([&](const Overlay& o) {
        if (hidden) return;
        const std::optional<Rect> opaque = o.opaque();
        if (!opaque) return;
        const PixelRect p = pixels_of(*opaque);
        if (p.w <= 2 || p.h <= 2) return;
        // The outermost ring of pixels may be only partly covered.
        const PixelRect inner{p.x + 1, p.y + 1, p.w - 2, p.h - 2};
        hidden = inner.contains(c);
    });
    if (hidden) return;
    // Parts are drawn apart only on their own: an overlay or the badge
    // above the control is drawn through the transform of the rectangle
    // it is drawn in, so the control is then damaged whole. One elsewhere
    // (a tooltip over another control) paints none of its pixels.
    bool under = badge_ && pixels_of(badge_plate(badge_chars_, layout_->size.h)).meets(c);
    for_each_overlay([&](const Overlay& o) { under = under || pixels_of(o.rect()).meets(c); });
    if (parts.empty() || under) {
        damage(c);
        return;
    }
    for (const PixelRect& part : parts) {
        const PixelRect inside = part.intersection(c);
        if (!inside.empty()) damage(inside);
    }
}

bool Compositor::will_draw(ControlId id) const {
    const Control& c = control(id);
    if (!is_shown(c, shown_)) return false;
    const PixelRect r = pixels_of(c.rect);
    return std::any_of(damage_.begin(), damage_.end(), [&](const PixelRect& d) { return d.meets(r); });
}

// ---- pages ----------------------------------------------------------------------

void Compositor::show_page(std::uint16_t group, std::uint16_t page) {
    if (group >= layout_->page_groups.size()) {
        throw common::Broken("the layout has no page group " + std::to_string(group));
    }
    const PageGroup& g = layout_->page_groups[group];
    if (page >= g.pages.size()) {
        throw common::Broken("page group " + std::string(g.name) + " has no page " + std::to_string(page));
    }
    if (shown_[group] == page) return;
    shown_[group] = page;
    damage(pixels_of(g.region));
}

// ---- overlays -------------------------------------------------------------------

void Compositor::push_overlay(std::unique_ptr<Overlay> overlay) {
    if (!overlay) throw common::Broken("push_overlay needs an overlay");
    overlays_.push_back(std::move(overlay));
    damage(pixels_of(overlays_.back()->rect()));
}

void Compositor::pop_overlay() {
    if (overlays_.empty()) return;
    const std::unique_ptr<Overlay> gone = std::move(overlays_.back());
    overlays_.pop_back();
    damage(pixels_of(gone->rect()));
}

void Compositor::set_overlays(std::vector<std::unique_ptr<Overlay>> overlays) {
    for (const auto& o : overlays) {
        if (!o) throw common::Broken("set_overlays needs an overlay in every entry");
    }
    const std::vector<std::unique_ptr<Overlay>> old = std::exchange(overlays_, std::move(overlays));
    for (const auto& o : old) damage(pixels_of(o->rect()));
    for (const auto& o : overlays_) damage(pixels_of(o->rect()));
}

void Compositor::set_top(std::unique_ptr<Overlay> overlay) {
    const std::unique_ptr<Overlay> old = std::exchange(top_, std::move(overlay));
    if (old) damage(pixels_of(old->rect()));
    if (top_) damage(pixels_of(top_->rect()));
}

// ---- badge ----------------------------------------------------------------------

void Compositor::set_badge(std::optional<std::string_view> text) {
    if (!badge_ && !text) return;
    if (badge_ && text && *badge_ == *text) return;
    if (badge_) damage(pixels_of(badge_plate(badge_chars_, layout_->size.h)));
    if (text) {
        if (badge_)
            badge_->assign(*text);
        else
            badge_.emplace(*text);
        badge_chars_ = common::utf8::count(*text);
        damage(pixels_of(badge_plate(badge_chars_, layout_->size.h)));
    } else {
        badge_.reset();
        badge_chars_ = 0;
    }
}

// ---- before each frame ----------------------------------------------------------

void Compositor::prepare() {
    // 1. Crops cut from placeholders that the asset store has moved past.
    const std::uint64_t generation = asset_generation();
    for (std::size_t g = 0; g < crops_.size(); ++g) {
        for (std::size_t p = 0; p < crops_[g].size(); ++p) {
            std::optional<Crop>& crop = crops_[g][p];
            if (!crop || !crop->generation || *crop->generation == generation) continue;
            crop.reset();
            // Appended as it is: the region is redrawn whatever else is listed.
            if (p == shown_[g] && regions_[g]) damage_.push_back(*regions_[g]);
        }
    }

    // 2. Overlay fold: rectangles under one overlay become one, so the
    // overlay is drawn once over their union rather than once per piece.
    if ((overlays_.empty() && !top_) || damage_.size() < 2) return;
    while (fold_once()) {
        if (damage_.size() < 2) break;
    }
}

// One pass over the overlays, bottom first; true when it changed the list.
bool Compositor::fold_once() {
    bool changed = false;
    bool stop = false;
    for_each_overlay([&](const Overlay& overlay) {
        if (stop) return;
        const PixelRect o = pixels_of(overlay.rect());
        std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
        std::size_t meeting = 0;
        for (const PixelRect& d : damage_) {
            if (!d.meets(o)) continue;
            ++meeting;
            x0 = std::min<std::int64_t>(x0, d.x);
            y0 = std::min<std::int64_t>(y0, d.y);
            x1 = std::max<std::int64_t>(x1, std::int64_t{d.x} + d.w);
            y1 = std::max<std::int64_t>(y1, std::int64_t{d.y} + d.h);
        }
        if (meeting < 2) return;
        std::erase_if(damage_, [&](const PixelRect& d) { return d.meets(o); });
        // Every listed rectangle lies on the frame, so the box fits 32 bits;
        // the damage rule clips it all the same.
        damage(PixelRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                         static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)});
        changed = true;
        if (damage_.size() < 2) stop = true;
    });
    return changed;
}

}  // namespace loomwright_core

#include "core/sprite_widgets.hpp"

#include <cmath>

#include "common/numeric.hpp"
#include "core/canvas.hpp"

namespace loomwright_core {

namespace {

float unit(float v) noexcept { return common::clamp_nan_lo(v, 0.0f, 1.0f); }

// One draw's exclusive access to a skin's frames at the draw's pixel scale.
// Made before the first frame is fetched: when the frames were last
// prepared for another scale, every frame is announced for this one, in
// frame order, so keyed frames are all requested together.
class Frames {
public:
    // `stand_in` is set when a frame fetched is a stand-in, cleared first.
    Frames(const common::Shared<SkinRaster>& skin, const Transform& transform, bool& stand_in)
        : raster_(skin.write()), transform_(transform), scale_(transform.pixel_scale()), stand_in_(stand_in) {
        stand_in_ = false;
        if (!drawable()) return;
        SkinRaster& r = *raster_;
        if (!r.prepared_scale || !common::same_bits(*r.prepared_scale, scale_)) {
            r.prepared_scale = scale_;
            for (EmbeddedRaster& frame : r.frames) frame.want(scale_);
        }
    }

    // Nothing can be drawn at a pixel scale that is not positive and finite.
    bool drawable() const noexcept { return scale_ > 0.0f && std::isfinite(scale_); }
    std::size_t count() const noexcept { return raster_->frames.size(); }
    float scale() const noexcept { return scale_; }

    // Frame k's pixels at the draw's scale; none beyond the skin.
    std::optional<PixmapRef> pixels(std::size_t k) {
        if (k >= count()) return std::nullopt;
        const RasterImage image = raster_->frames[k].drawn(scale_);
        if (image.rough) stand_in_ = true;
        return image.pixels;
    }

    // Frame k with its top-left corner at the logical point (px, py), its
    // pixels 1:1 on the target's, turned by `degrees` about `pivot`.
    void place(PixmapMut target, std::size_t k, float px, float py, float degrees = 0, Point pivot = {}) {
        const std::optional<PixmapRef> image = pixels(k);
        if (!image) return;
        const Transform to_logical =
            Transform::translate(px, py) * Transform::scale(1.0f / scale_, 1.0f / scale_);
        const Transform t =
            degrees == 0.0f ? transform_ * to_logical
                            : transform_ * Transform::rotate_about(degrees, pivot.x, pivot.y) * to_logical;
        draw_pixmap(target, 0, 0, *image, PixmapPaint{1.0f, BlendMode::SourceOver, FilterQuality::Bilinear},
                    t);
    }

private:
    common::Shared<SkinRaster>::RefMut raster_;
    Transform transform_;
    float scale_;
    bool& stand_in_;
};

std::size_t frame_count(const common::Shared<SkinRaster>& skin) { return skin.read()->frames.size(); }

}  // namespace

bool SkinWidget::refine(float scale) { return skin_.write()->refine(scale); }

SpriteKnob::SpriteKnob(common::Shared<SkinRaster> skin, float sweep, float period)
    : SkinWidget(std::move(skin)), sweep_(sweep), period_(period) {}

void SpriteKnob::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                      const ControlState& state) {
    Frames frames(skin_, transform, drew_stand_in_);
    const std::size_t n = frames.count();
    if (!frames.drawable() || n == 0) return;
    const float v = unit(state.value);
    const float alpha = (v - 0.5f) * sweep_;
    const Point centre{rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f};

    if (period_ > 0.0f) {
        // Frame 0 turns; the body frames hold the look at successive phases
        // of one period. A skin of the pointer layer alone has no body.
        if (n < 2) return;
        float phi = std::fmod(alpha, period_);  // the sign of the dividend
        if (phi < 0.0f) phi += period_;
        auto k = common::round_to<std::uint64_t>(phi / period_ * static_cast<float>(n - 1));
        k = k % (n - 1) + 1;
        frames.place(pixmap, k, rect.x, rect.y);
        frames.place(pixmap, 0, rect.x, rect.y, alpha, centre);
    } else if (n < 3) {
        frames.place(pixmap, 0, rect.x, rect.y);
        frames.place(pixmap, 1, rect.x, rect.y, alpha, centre);
    } else {
        const auto k =
            std::min(common::round_to<std::uint64_t>(static_cast<float>(n - 1) * v), std::uint64_t{n - 1});
        frames.place(pixmap, k, rect.x, rect.y);
    }
}

SpriteFader::SpriteFader(common::Shared<SkinRaster> skin, bool stepped, const SliderColours& colours)
    : SkinWidget(std::move(skin)), colours_(colours), stepped_(stepped), frame_count_(frame_count(skin_)) {}

bool SpriteFader::draws_dimmed() const { return !stepped_ && frame_count_ == 4; }

void SpriteFader::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                       const ControlState& state) {
    Frames frames(skin_, transform, drew_stand_in_);
    const std::size_t n = frames.count();
    if (!frames.drawable() || n == 0) return;
    const float c = FaderGeometry::for_rect(rect).cap_height;
    const float yt = rect.y + (1.0f - unit(state.value)) * std::max(rect.h - c, 1.0f);
    const bool dimmed = state.dimmed;

    if (n == 1) {
        if (stepped_) {
            Selector::draw_slot(colours_, pixmap, rect, transform, state.steps);
        } else {
            Fader::draw_slot(colours_, pixmap, rect, transform, state.value);
        }
    } else {
        frames.place(pixmap, 0, rect.x, rect.y);
    }
    if (n >= 3 && !(n == 4 && dimmed)) {
        // The fill frame, lined up with the track, from the cap's centre down.
        if (const std::optional<PixmapRef> fill = frames.pixels(1)) {
            const float s = frames.scale();
            const float top = yt + c / 2.0f;
            const Pattern pattern{*fill,
                                  Transform::translate(rect.x, rect.y) * Transform::scale(1.0f / s, 1.0f / s),
                                  FilterQuality::Bilinear};
            fill_rect(pixmap, Rect{rect.x, top, rect.w, rect.y + rect.h - top}, Paint::image(pattern),
                      transform);
        }
    }
    const std::size_t cap = (n == 4 && !dimmed) ? 2 : n - 1;
    frames.place(pixmap, cap, rect.x, yt);
}

SpriteSwitch::SpriteSwitch(common::Shared<SkinRaster> skin) : SkinWidget(std::move(skin)) {}

void SpriteSwitch::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                        const ControlState& state) {
    Frames frames(skin_, transform, drew_stand_in_);
    const std::size_t n = frames.count();
    if (!frames.drawable() || n == 0) return;
    const std::size_t k = n <= 2
                              ? (state.value >= 0.5f ? 1 : 0)
                              : common::round_to<std::size_t>(static_cast<float>(n - 1) * unit(state.value));
    frames.place(pixmap, k, rect.x, rect.y);
}

SpriteTab::SpriteTab(common::Shared<SkinRaster> skin) : SkinWidget(std::move(skin)) {}

void SpriteTab::draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                     const ControlState& state) {
    Frames frames(skin_, transform, drew_stand_in_);
    const std::size_t n = frames.count();
    if (!frames.drawable() || n == 0) return;
    const std::size_t current = state.current ? 1 : 0;
    const std::size_t k = n < 4 ? current : 2 * current + (state.value >= 0.5f ? 1 : 0);
    frames.place(pixmap, k, rect.x, rect.y);
}

std::unique_ptr<Widget> widget_for(const Control& control, SkinCache& cache) {
    if (!control.skin) return default_widget(control.kind);
    const Skin& skin = *control.skin;
    switch (control.kind.tag) {
        case KindTag::Knob: return std::make_unique<SpriteKnob>(cache.get(skin), skin.sweep, skin.period);
        case KindTag::Fader: return std::make_unique<SpriteFader>(cache.get(skin), false);
        case KindTag::Selector: return std::make_unique<SpriteFader>(cache.get(skin), true);
        case KindTag::Toggle:
        case KindTag::Button:
        case KindTag::Radio: return std::make_unique<SpriteSwitch>(cache.get(skin));
        case KindTag::Tab: return std::make_unique<SpriteTab>(cache.get(skin));
        default: return default_widget(control.kind);
    }
}

}  // namespace loomwright_core

#pragma once
// Widgets drawn from a skin's frame images, and the choice of every
// control's widget.
//
// A sprite widget asks its skin's frames for their pixels at the draw's
// pixel scale and places them 1:1 (frames are never stretched to the
// control's rect). Controls with the same skin share one SkinRaster, so a
// frame is decoded once per scale for all of them. A frame index beyond the
// skin draws nothing, and so does a skin without frames. Frames that refine
// (SkinCache's Refine::Slices or Refine::Resampled) may be stand-ins at a new scale:
// the widget says so (drew_stand_in) and refine() makes them exact.
#include <cstdint>
#include <memory>

#include "common/shared.hpp"
#include "core/layout.hpp"
#include "core/raster.hpp"
#include "core/vector_widgets.hpp"
#include "core/widget.hpp"

namespace loomwright_core {

// What every sprite widget shares: its skin's frames, whether its last draw
// took a stand-in among them, and their refinement.
class SkinWidget : public Widget {
public:
    bool drew_stand_in() const override { return drew_stand_in_; }
    bool refine(float scale) override;

protected:
    explicit SkinWidget(common::Shared<SkinRaster> skin) : skin_(std::move(skin)) {}

    common::Shared<SkinRaster> skin_;
    bool drew_stand_in_ = false;
};

// A knob from a body and a rotating pointer layer. Period > 0: frame 0 is
// the pointer layer, frames 1 to n - 1 the body at successive phases of one
// period (a one-frame skin draws nothing). Period <= 0 with two frames:
// frame 0 the fixed body, frame 1 the pointer layer; with three or more: a
// strip of positions from value 0 to value 1.
class SpriteKnob final : public SkinWidget {
public:
    SpriteKnob(common::Shared<SkinRaster> skin, float sweep, float period);
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

private:
    float sweep_;   // degrees from value 0 to value 1
    float period_;  // degrees after which the body's look repeats, <= 0 for none
};

// A fader from its frames. One frame: the cap over the vector slot. Two:
// track, cap. Three: track, fill, cap. Four: track, fill, cap, inactive cap
// (an unstepped four-frame fader draws its own dimmed look: no fill and the
// inactive cap). More: track, fill, and the last frame is the cap.
class SpriteFader final : public SkinWidget {
public:
    SpriteFader(common::Shared<SkinRaster> skin, bool stepped, const SliderColours& colours = SLIDER_COLOURS);
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;
    bool draws_dimmed() const override;

private:
    SliderColours colours_;  // the vector slot of a one-frame skin
    bool stepped_;           // a Selector: the one-frame slot shows step marks
    std::size_t frame_count_;
};

// A switch from one frame per state: one or two frames are off and on,
// three or more positions from value 0 to value 1.
class SpriteSwitch final : public SkinWidget {
public:
    explicit SpriteSwitch(common::Shared<SkinRaster> skin);
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;
};

// A page tab: with fewer than four frames, 0 not current and 1 current;
// with four or more, 0 and 1 not current (off, on) and 2 and 3 current.
class SpriteTab final : public SkinWidget {
public:
    explicit SpriteTab(common::Shared<SkinRaster> skin);
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;
};

// The widget of a control: a sprite widget when it has a skin and its kind
// has one (Knob, Fader, Selector, Toggle, Button, Radio, Tab), taking the
// skin's frames from `cache`; otherwise default_widget of its kind.
std::unique_ptr<Widget> widget_for(const Control& control, SkinCache& cache);

}  // namespace loomwright_core

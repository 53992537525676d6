#pragma once
// What paints a control: the Widget interface, the per-frame drawing state of
// a control, and the fader geometry shared by the fader widgets and the
// fader binding (so the cap is grabbed where it is drawn).
#include <cstdint>
#include <optional>

#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/path.hpp"

namespace loomwright_core {

// The drawing state of one control for one frame. The editor view makes a
// fresh one (all zero) per drawn control; the binding fills value, origin,
// steps and dimmed, the view the pointer and focus flags and, for tabs, current.
struct ControlState {
    float value = 0;          // normalised, nominally 0..1; widgets clamp it first
    float origin = 0;         // where a knob's arc starts: 0, or 0.5 for bipolar params
    std::uint16_t steps = 0;  // 0 continuous, 2 on/off, else the stepped positions
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    bool current = false;  // tabs: this tab's page is shown
    bool dimmed = false;

    friend constexpr bool operator==(const ControlState&, const ControlState&) = default;
};

class Widget {
public:
    virtual ~Widget() = default;
    // Paints the control's look from its logical rect through `transform`
    // into `pixmap`. Cannot fail: a shape the rasteriser refuses is skipped.
    virtual void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
                      const ControlState& state) = 0;
    // True when the widget draws its own inactive look; otherwise the
    // compositor blends a dimmed control over its background.
    virtual bool draws_dimmed() const { return false; }
    // The images under the controls changed at the same scale (stand-ins
    // became exact): a widget that keeps pixels it drew over them lets them
    // go. Nothing by default.
    virtual void backdrop_changed() {}
    // Whether the last draw painted any image as a stand-in (core/raster.hpp)
    // that refine() is still to make exact. False by default.
    virtual bool drew_stand_in() const { return false; }
    // One slice of work towards the exact images the widget draws at
    // `scale`, when it drew stand-ins there; false when nothing was left.
    // Nothing by default.
    virtual bool refine(float /*scale*/) { return false; }
    // The pixels (of the pixmap under `transform`) that the next draw at
    // `rect` paints over wholly, whatever lay there: the compositor leaves
    // out the background beneath them. None by default.
    virtual std::optional<PixelRect> covers(const Rect& /*rect*/, const Transform& /*transform*/) const {
        return std::nullopt;
    }
};

// One channel of a dimmed control: the drawn pixels weigh 102/256 against
// what lay under the control before the draw.
constexpr std::uint8_t dim_channel(std::uint8_t drawn, std::uint8_t before) noexcept {
    return static_cast<std::uint8_t>((unsigned{drawn} * 102u + unsigned{before} * 154u + 128u) >> 8);
}

// A dimmed control's pixel: every channel through dim_channel.
constexpr std::uint32_t dim_pixel(std::uint32_t drawn, std::uint32_t before) noexcept {
    const Rgba8 d = unpack(drawn);
    const Rgba8 b = unpack(before);
    return pack(
        Rgba8{dim_channel(d.r, b.r), dim_channel(d.g, b.g), dim_channel(d.b, b.b), dim_channel(d.a, b.a)});
}

// The closed outline of `rect` with corners rounded by quadratic curves of
// radius rounded_rect_radius(rect, radius); none when no path can be made
// of it (a position or size that is not finite).
std::optional<Path> rounded_rect(const Rect& rect, float radius);

// Fills `rect` as a rounded rectangle of radius fill_rounded_radius(rect) in
// the colour (anti-aliased, source-over) under the transform; draws nothing
// when rounded_rect gives no path.
void fill_rounded(PixmapMut pixmap, const Colour& colour, const Rect& rect, const Transform& transform);

// The corner radius that rounded_rect uses for `radius` on `rect`: at most
// half the width, then at most half the height, never negative (a NaN
// radius falls through to the half sizes, a NaN left over becomes 0).
float rounded_rect_radius(const Rect& rect, float radius) noexcept;

// The corner radius of fill_rounded: the smaller of 0.3 × min(width, height)
// (the height when the width is NaN) and 4 logical units.
float fill_rounded_radius(const Rect& rect) noexcept;

// The cap geometry of a vertical fader.
struct FaderGeometry {
    Rect rect{};
    float cap_height = 0;

    // Cap height: the smaller of 0.6 × width and 0.25 × height.
    static FaderGeometry for_rect(const Rect& rect) noexcept;
    // How far the cap's top moves between value 0 and value 1: at least 1.
    float travel() const noexcept;
    // The cap's rectangle at value v (clamped to 0..1; 1 is at the top).
    Rect cap(float value) const noexcept;
    // The value that puts the cap's centre at height y, clamped to 0..1.
    float value_at(float y) const noexcept;

    friend constexpr bool operator==(const FaderGeometry&, const FaderGeometry&) = default;
};

}  // namespace loomwright_core

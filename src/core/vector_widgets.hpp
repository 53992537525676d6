#pragma once
// Widgets drawn from shapes alone, in fixed colours: knob with a value arc,
// fader and stepped selector, lever toggle (Bat), lamp button, action-button
// wash (Push), drop-down plate (Field), page tab and a blank. default_widget
// gives every control kind its widget.
//
// Geometry is computed in logical units from the control's rect and drawn
// through the transform the caller passes, so line widths grow with the
// zoom except where a width is stated in pixels. Angles are degrees
// clockwise from straight up. The lit colours are used while the control is
// hovered or pressed.
#include <cstdint>
#include <memory>
#include <optional>

#include "core/layout.hpp"
#include "core/paint.hpp"
#include "core/path.hpp"
#include "core/widget.hpp"

namespace loomwright_core {

struct KnobColours {
    Colour track, value, body, body_lit, pointer;
};

// The fader's five colours, then the selector's step marks.
struct SliderColours {
    Colour slot, value, cap, cap_lit, mark, step_marks;
};

struct BatColours {
    Colour base, lever, lever_pressed;
};

struct LampColours {
    Colour off, off_lit, on;
};

struct PushColours {
    Colour hover_wash, press_wash;
};

// A drop-down plate's palette: plate, plate while hovered or pressed,
// outline, chevron.
struct FieldPalette {
    Colour plate, plate_lit, outline, chevron;
};

struct TabColours {
    Colour plate, current_plate, outline, lamp_off, lamp_on;
};

inline constexpr KnobColours KNOB_COLOURS{Colour::rgba8(70, 70, 74, 255), Colour::rgba8(255, 154, 46, 255),
                                          Colour::rgba8(38, 38, 42, 255), Colour::rgba8(52, 52, 58, 255),
                                          Colour::rgba8(236, 236, 236, 255)};
inline constexpr SliderColours SLIDER_COLOURS{
    Colour::rgba8(70, 70, 74, 255), Colour::rgba8(255, 154, 46, 255),  Colour::rgba8(58, 58, 64, 255),
    Colour::rgba8(74, 74, 82, 255), Colour::rgba8(236, 236, 236, 255), Colour::rgba8(150, 150, 158, 255)};
inline constexpr BatColours BAT_COLOURS{Colour::rgba8(70, 70, 74, 255), Colour::rgba8(236, 236, 236, 255),
                                        Colour::rgba8(255, 154, 46, 255)};
inline constexpr LampColours LAMP_COLOURS{Colour::rgba8(70, 70, 76, 255), Colour::rgba8(88, 88, 96, 255),
                                          Colour::rgba8(255, 154, 46, 255)};
inline constexpr PushColours PUSH_COLOURS{Colour::rgba8(255, 255, 255, 22), Colour::rgba8(255, 255, 255, 48)};
inline constexpr FieldPalette FIELD_PALETTE{Colour::rgba8(24, 24, 27, 255), Colour::rgba8(36, 36, 40, 255),
                                            Colour::rgba8(220, 220, 220, 90),
                                            Colour::rgba8(237, 237, 237, 255)};
inline constexpr TabColours TAB_COLOURS{Colour::rgba8(24, 24, 27, 255), Colour::rgba8(58, 58, 64, 255),
                                        Colour::rgba8(220, 220, 220, 90), Colour::rgba8(70, 70, 76, 255),
                                        Colour::rgba8(255, 154, 46, 255)};

// A knob: a 270° track, the value arc from the origin to the value, a body
// and a pointer (in the value colour while pressed).
class Knob final : public Widget {
public:
    explicit Knob(const KnobColours& colours = KNOB_COLOURS) : colours_(colours) {}

    // An open polyline along the circular arc of `radius` about (cx, cy)
    // from `start` to `end` degrees, in segments of at most 3 pixels of arc
    // length at pixel scale `s` (2 to 512 segments).
    static std::optional<Path> arc(float cx, float cy, float radius, float start, float end, float s);

    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

private:
    KnobColours colours_;
};

// A vertical fader: a slot lit from the cap down, and a cap with a mark (in
// the value colour while pressed).
class Fader final : public Widget {
public:
    explicit Fader(const SliderColours& colours = SLIDER_COLOURS) : colours_(colours) {}

    // The slot with its value fill from the cap's centre to the bottom.
    static void draw_slot(const SliderColours& colours, PixmapMut pixmap, const Rect& rect,
                          const Transform& transform, float value);

    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

private:
    SliderColours colours_;
};

// A stepped selector: an unlit slot with a pair of marks per step, and the
// fader's cap.
class Selector final : public Widget {
public:
    explicit Selector(const SliderColours& colours = SLIDER_COLOURS) : colours_(colours) {}

    // The slot with `steps` pairs of marks (two pairs below three steps),
    // from value 0 at the bottom to value 1 at the top.
    static void draw_slot(const SliderColours& colours, PixmapMut pixmap, const Rect& rect,
                          const Transform& transform, std::uint16_t steps);

    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

private:
    SliderColours colours_;
};

// A lever toggle: up is on, down off; a three-position toggle shows a dot
// in the middle position.
class Bat final : public Widget {
public:
    explicit Bat(const BatColours& colours = BAT_COLOURS) : colours_(colours) {}
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

private:
    BatColours colours_;
};

// A lamp button, on from value 0.5.
class Lamp final : public Widget {
public:
    explicit Lamp(const LampColours& colours = LAMP_COLOURS) : colours_(colours) {}
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

private:
    LampColours colours_;
};

// A translucent wash over an action button's face (which is faceplate
// art): lighter while pressed, light while hovered, nothing otherwise.
class Push final : public Widget {
public:
    explicit Push(const PushColours& colours = PUSH_COLOURS) : colours_(colours) {}
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

private:
    PushColours colours_;
};

// The plate of a drop-down or preset field; the text on it is drawn by the
// field's users.
class Field final : public Widget {
public:
    explicit Field(const FieldPalette& palette = FIELD_PALETTE) : palette_(palette) {}

    // The plate in any palette (the toolkit's drop-downs draw it in their
    // theme): a rounded plate (radius 3) inset by half a pixel, a one-pixel
    // outline and a down chevron at the right end.
    static void draw(const FieldPalette& palette, PixmapMut pixmap, const Rect& rect,
                     const Transform& transform, const ControlState& state);

    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

private:
    FieldPalette palette_;
};

// A page tab: a plate (brighter while its page is shown) with a lamp that
// is on from value 0.5.
class Tab final : public Widget {
public:
    explicit Tab(const TabColours& colours = TAB_COLOURS) : colours_(colours) {}
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

private:
    TabColours colours_;
};

// Draws nothing: canvas controls are painted by the editor shell's widgets.
class Blank final : public Widget {
public:
    void draw(PixmapMut&, const Rect&, const Transform&, const ControlState&) override {}
};

// The vector widget of a control kind, or the default level meter (Meter)
// or scope (Scope) with empty data.
std::unique_ptr<Widget> default_widget(const ControlKind& kind);

}  // namespace loomwright_core

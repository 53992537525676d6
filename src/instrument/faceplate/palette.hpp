#pragma once
// The instrument's colours, written once: those of the faceplate art (drawn
// by tools/art-gen while the plug-in builds) and those its display widgets
// draw with over it, so that what both must show alike (the lamps, the
// colours of curves A and B, the amber) is one value.
//
// Each colour is straight red, green and blue bytes, with an opacity where
// the colour has one of its own; a drawing that wants the colour fainter
// takes with_alpha. Light and shade washes (white or black at some opacity)
// are written where they are drawn.
#include <array>
#include <cstdint>

#include "core/paint.hpp"

namespace quorlander::palette {

namespace core = loomwright_core;

// Straight RGBA from bytes, the opacity a fraction (0..1).
constexpr core::Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, float a = 1) {
    core::Colour c = core::Colour::rgba8(r, g, b);
    c.a = a;
    return c;
}

// The colour at opacity a instead of its own.
constexpr core::Colour with_alpha(core::Colour c, float a) {
    c.a = a;
    return c;
}

// The red, green and blue bytes a colour of rgb was made from (the form the
// trace styles take).
constexpr std::array<std::uint8_t, 3> bytes(const core::Colour& c) {
    const auto byte = [](float v) { return static_cast<std::uint8_t>(v * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

// ---- the faceplate -------------------------------------------------------------------

// What the editor shows where the faceplate has no image yet.
inline constexpr core::Colour BACKGROUND = rgb(32, 32, 36);
// The panel and its framed sections.
inline constexpr core::Colour PANEL = rgb(25, 25, 28);
inline constexpr core::Colour PLATE = rgb(39, 39, 43);
inline constexpr core::Colour PLATE_EDGE = rgb(10, 10, 12, 0.9f);
inline constexpr core::Colour PLATE_LIGHT = rgb(255, 255, 255, 0.075f);
inline constexpr core::Colour SHADE = rgb(0, 0, 0, 0.55f);
inline constexpr core::Colour RULE = rgb(255, 255, 255, 0.07f);

// Lettering: captions in a warm light grey; the section titles are amber and
// the product name is curve A's cream (below).
inline constexpr core::Colour CAPTION = rgb(200, 196, 186);
inline constexpr core::Colour FAINT = rgb(132, 130, 124);
inline constexpr core::Colour KEY_TEXT = rgb(228, 224, 214);

// Scale marks around knobs and beside faders.
inline constexpr core::Colour SCALE_TICK = rgb(112, 112, 118);
inline constexpr core::Colour SCALE_TICK_MAJOR = rgb(156, 154, 150);

// Screens: the curve editor, the scope, the readouts and the meter wells.
inline constexpr core::Colour SCREEN = rgb(18, 21, 24);
inline constexpr core::Colour SCREEN_GLASS = rgb(16, 21, 20);
inline constexpr core::Colour METER_WELL = rgb(14, 13, 14);

// Keys and buttons; the lamps of the switch-key frames and the lamp keys.
inline constexpr core::Colour KEY_TOP = rgb(66, 66, 72);
inline constexpr core::Colour KEY_BOTTOM = rgb(50, 50, 55);
inline constexpr core::Colour KEY_EDGE = rgb(8, 8, 10, 0.95f);
inline constexpr core::Colour LAMP_LIT = rgb(127, 224, 176);
inline constexpr core::Colour LAMP_UNLIT = rgb(29, 28, 26);
// The orange of a value: the shown tab's bar.
inline constexpr core::Colour VALUE = rgb(255, 154, 46);

// ---- what the screens show -----------------------------------------------------------

// Curves A and B, their "A" and "B" labels, and the morph knob's tick.
inline constexpr core::Colour CURVE_A = rgb(232, 220, 192);
inline constexpr core::Colour CURVE_B = rgb(183, 166, 224);
inline constexpr core::Colour NAME = CURVE_A;  // the product name on the faceplate
// What the engine plays: the live curve and handles, the live morph positions.
inline constexpr core::Colour LIVE = rgb(111, 224, 196);
// The value orange's warm neighbour: the section titles, the morph envelope's
// range, the gain-reduction bar and the meters' middle zone.
inline constexpr core::Colour AMBER = rgb(232, 162, 60);
// The readouts' text and the shown oscillator's label; the other one's label.
inline constexpr core::Colour READOUT = rgb(216, 242, 228);
inline constexpr core::Colour DIM_LABEL = rgb(154, 146, 132);
// The morph display's tracks.
inline constexpr core::Colour TRACK = rgb(58, 64, 62);

// The curve editor: the selected segment's band, the grid, its status line and
// morph tick (the handles' trails are the same, fainter), and the ranges of the
// two LFOs on its morph bar.
inline constexpr core::Colour SELECTED = rgb(36, 44, 54);
inline constexpr core::Colour GRID = rgb(42, 48, 56);
inline constexpr core::Colour CURVE_INK = rgb(201, 206, 214);
inline constexpr core::Colour MORPH_LFO1 = rgb(76, 200, 224);
inline constexpr core::Colour MORPH_LFO2 = rgb(224, 108, 154);

// The meters' unlit base and their zones below and above the amber.
inline constexpr core::Colour METER_BASE = rgb(20, 18, 19);
inline constexpr core::Colour METER_LOW = rgb(106, 72, 28);
inline constexpr core::Colour METER_HOT = rgb(255, 106, 58);

}  // namespace quorlander::palette

#pragma once
// The instrument's look: its colours and the parts that the faceplate and the
// skin frames must draw alike (a key's face under its frames, the lamp of a key).
#include "draw.hpp"

namespace art_gen::look {

// The panel and its framed sections.
inline constexpr Colour PANEL = rgb(25, 25, 28);
inline constexpr Colour PLATE = rgb(39, 39, 43);
inline constexpr Colour PLATE_EDGE = rgb(10, 10, 12, 0.9f);
inline constexpr Colour PLATE_LIGHT = rgb(255, 255, 255, 0.075f);
inline constexpr Colour SHADE = rgb(0, 0, 0, 0.55f);

// Lettering: section titles in the value orange's warm neighbour, captions in
// a warm light grey, the product name in cream.
inline constexpr Colour TITLE = rgb(232, 162, 60);
inline constexpr Colour CAPTION = rgb(200, 196, 186);
inline constexpr Colour FAINT = rgb(132, 130, 124);
inline constexpr Colour KEY_TEXT = rgb(228, 224, 214);
inline constexpr Colour NAME = rgb(232, 220, 192);
// The curve editor's colours of curves A and B.
inline constexpr Colour CURVE_A = rgb(232, 220, 192);
inline constexpr Colour CURVE_B = rgb(183, 166, 224);
inline constexpr Colour RULE = rgb(255, 255, 255, 0.07f);

// Scale marks around knobs and beside faders.
inline constexpr Colour TICK = rgb(112, 112, 118);
inline constexpr Colour TICK_MAJOR = rgb(156, 154, 150);

// Screens: the curve editor, the scope, the readouts and the meter wells.
inline constexpr Colour SCREEN = rgb(18, 21, 24);
inline constexpr Colour SCREEN_GLASS = rgb(16, 21, 20);
inline constexpr Colour METER_WELL = rgb(14, 13, 14);

// Keys and buttons.
inline constexpr Colour KEY_TOP = rgb(66, 66, 72);
inline constexpr Colour KEY_BOTTOM = rgb(50, 50, 55);
inline constexpr Colour KEY_EDGE = rgb(8, 8, 10, 0.95f);
inline constexpr Colour LAMP_LIT = rgb(127, 224, 176);
inline constexpr Colour LAMP_UNLIT = rgb(29, 28, 26);
inline constexpr Colour VALUE = rgb(255, 154, 46);

// Caption sizes in logical units.
inline constexpr float CAPTION_SIZE = 8.5f;
inline constexpr float KEY_SIZE = 8;
inline constexpr float TITLE_SIZE = 9;
inline constexpr float CAPTION_TRACKING = 0.45f;
inline constexpr float TITLE_TRACKING = 1.1f;

// The corner radius of a key of this height.
float key_radius(const Rect& key);
// A key's face: raised, lit from above; the frames of the key skins lie on it.
void key_face(const Ink& ink, const Rect& key);
// The socket of a key's lamp at (x + 6, centre): the lamp sits in it.
void lamp_socket(const Ink& ink, const Rect& key);
// The lamp of a key as the lamp-key widgets draw it.
void lamp(const Ink& ink, const Rect& key, bool lit);

}  // namespace art_gen::look

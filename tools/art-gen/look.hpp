#pragma once
// The instrument's look: the sizes of its lettering and the parts that the
// faceplate and the skin frames must draw alike (a key's face under its frames,
// the lamp of a key). Its colours are the instrument's palette.
#include "draw.hpp"

namespace art_gen::look {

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

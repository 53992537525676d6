/*
 * Draws the parts of a key in layers, from back to front, taking every position from the key's
 * rectangle in logical units. Rims and highlights are sized from the target's physical pixel
 * instead, so they stay one pixel wide at any scale. The socket and the lamp work out the same
 * centre separately, so a change to one must be made in the other.
 */
#include "look.hpp"

#include <algorithm>

namespace art_gen::look {

// Grows with height up to a limit: a key 15 high gets 2.4, and from 18.75 upwards the radius stays
// 3.
float key_radius(const Rect& key) { return std::min(0.16f * key.h, 3.0f); }

void key_face(const Ink& ink, const Rect& key) {
    const float r = key_radius(key);
    const float px = ink.pixel();
    const Path face = rounded(key, r);
    shadow(ink, face, 0, 0.9f, 1.4f, rgb(0, 0, 0, 0.7f));
    fill_gradient(ink, face, key.y, key.y + key.h, palette::KEY_TOP, palette::KEY_BOTTOM);
    // Light on the top edge, shade on the bottom one, a dark rim around.
    const Rect inner = grown(key, -px);
    // The rim takes the outermost pixel, so both edge lines run half a pixel inside the rectangle
    // already shrunk by one.
    line(ink, {inner.x + r, inner.y + px / 2}, {inner.x + inner.w - r, inner.y + px / 2},
         rgb(255, 255, 255, 0.16f), px);
    line(ink, {inner.x + r, inner.y + inner.h - px / 2}, {inner.x + inner.w - r, inner.y + inner.h - px / 2},
         rgb(0, 0, 0, 0.25f), px);
    stroke(ink, rounded(grown(key, -px / 2), r), palette::KEY_EDGE, px);
}

void lamp_socket(const Ink& ink, const Rect& key) {
    const float cx = key.x + 6, cy = key.y + key.h / 2;
    fill(ink, circle(cx, cy + 0.35f, 3.1f), rgb(255, 255, 255, 0.10f));
    fill(ink, circle(cx, cy, 3.0f), rgb(14, 14, 15));
    fill(ink, circle(cx, cy, 2.3f), palette::LAMP_UNLIT);
}

void lamp(const Ink& ink, const Rect& key, bool lit) {
    const float cx = key.x + 6, cy = key.y + key.h / 2;
    if (lit) {
        // The discs overlap, so their alphas compound towards the centre: 5 units out only the
        // first covers, while inside 2.5 all six add up to about 0.49.
        const float radii[] = {5.5f, 4.9f, 4.3f, 3.7f, 3.1f, 2.5f};
        const float alphas[] = {0.03f, 0.06f, 0.09f, 0.12f, 0.15f, 0.18f};
        for (int i = 0; i < 6; ++i)
            fill(ink, circle(cx, cy, radii[i]), palette::with_alpha(palette::LAMP_LIT, alphas[i]));
        fill(ink, circle(cx, cy, 1.9f), palette::LAMP_LIT);
    } else {
        fill(ink, circle(cx, cy, 1.9f), palette::LAMP_UNLIT);
    }
}

}  // namespace art_gen::look

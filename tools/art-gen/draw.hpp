#pragma once
// What the art is drawn with: a pixmap and the scale from logical units to its
// pixels, and the few shapes the drawing layer lacks (vertical gradients, soft
// shadows, letter-spaced lettering), all made of the drawing layer's fills and
// the embedded typeface.
//
// Everything here is deterministic: the same calls give the same pixels.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/canvas.hpp"
#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/path.hpp"
#include "core/pixmap.hpp"
#include "instrument/faceplate/palette.hpp"
#include "text/text.hpp"

namespace art_gen {

namespace core = loomwright_core;
namespace text = loomwright_text;
using core::Colour;
using core::Path;
using core::Rect;

// The instrument's colours, and straight RGBA from bytes (alpha as a
// fraction) for the light and shade drawn over them.
namespace palette = quorlander::palette;
using palette::rgb;

// A target: the pixels, and the transform from logical units to them.
struct Ink {
    core::PixmapMut pixels;
    core::Transform transform;  // a uniform scale and a translation
    float scale() const noexcept { return transform.sx; }
    // One physical pixel in logical units.
    float pixel() const noexcept { return 1 / transform.sx; }
    // The same pixels, drawn into from `origin` (logical) as if it were (0, 0).
    Ink shifted(float x, float y) const;
};

// The embedded typeface and one glyph cache for the whole run.
struct Lettering {
    text::Face face;
    text::Text glyphs;
    static Lettering& shared();
};

void fill(const Ink& ink, const std::optional<Path>& path, const Colour& colour);
void stroke(const Ink& ink, const std::optional<Path>& path, const Colour& colour, float width,
            core::LineCap cap = core::LineCap::Butt);
// A straight line segment.
void line(const Ink& ink, core::Point a, core::Point b, const Colour& colour, float width,
          core::LineCap cap = core::LineCap::Butt);

Path rounded(const Rect& rect, float radius);
Path circle(float cx, float cy, float r);
// The rectangle grown by `d` on every side (shrunk for negative d).
Rect grown(const Rect& rect, float d);

// Fills the path with a vertical gradient: `top` at y0, `bottom` at y1.
void fill_gradient(const Ink& ink, const Path& path, float y0, float y1, const Colour& top,
                   const Colour& bottom);

// A soft shadow of the path in `colour`: the shape moved by (dx, dy),
// blurred by about `blur` logical units, drawn under what comes next.
void shadow(const Ink& ink, const Path& path, float dx, float dy, float blur, const Colour& colour);
// The inner shadow of a recess: the shade falls from the top edge inwards.
void inner_shadow(const Ink& ink, const Path& path, const Rect& bounds, float depth, float blur,
                  const Colour& colour);

// Lettering at `size` with `tracking` extra units between letters, its
// baseline at y, its left end at x − anchor × width.
struct Type {
    float size = 8;
    float tracking = 0;
    Colour colour{};
};
float measure(const Ink& ink, std::string_view s, const Type& type);
void letter(const Ink& ink, std::string_view s, const Type& type, float x, float y, float anchor);
// The height of capital letters at a size (for centring caps vertically).
float cap_height(float size);

}  // namespace art_gen

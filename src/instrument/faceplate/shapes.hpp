#pragma once
// The two shapes the instrument's display widgets draw most, in logical
// units through the transform, anti-aliased: a straight line and a filled
// disc (the curve editor's handles and morph bar, the morph display's tracks
// and positions, the lamps of the lamp keys).
#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"

namespace quorlander::shapes {

namespace core = loomwright_core;

// A straight line from a to b, `width` units wide, with butt caps.
void line(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float width,
          core::Point a, core::Point b);

// A filled circle of `radius` units around (cx, cy).
void disc(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float cx,
          float cy, float radius);

}  // namespace quorlander::shapes

/*
 * Builds a path in logical units for each shape and hands it to the canvas with a solid paint, the
 * line as a stroke and the disc as a fill.
 */
#include "instrument/faceplate/shapes.hpp"

#include "core/canvas.hpp"
#include "core/path.hpp"

namespace quorlander::shapes {

void line(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float width,
          core::Point a, core::Point b) {
    core::PathBuilder path;
    path.move_to(a.x, a.y);
    path.line_to(b.x, b.y);
    const auto made = path.finish();
    // When the builder yields no path, nothing is drawn and the caller isn't told.
    if (!made) return;
    core::Stroke stroke;
    stroke.width = width;
    core::stroke_path(pixmap, *made, core::Paint::solid(colour), stroke, transform);
}

void disc(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float cx,
          float cy, float radius) {
    if (const auto path = core::PathBuilder::circle(cx, cy, radius))
        core::fill_path(pixmap, *path, core::Paint::solid(colour), transform);
}

}  // namespace quorlander::shapes

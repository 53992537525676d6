#pragma once
// The toolkit's panels for toolkit-sample: a list with its scroll bar and a
// hovered row, drop-down fields and an open drop-down menu, text fields with
// a caret and a selection, a confirmation and a save-as dialog with its
// error line, each brought into its state by real input.
#include "core/paint.hpp"
#include "core/pixmap.hpp"

namespace toolkit_sample {

inline constexpr float PANELS_WIDTH = 720;
inline constexpr float PANELS_HEIGHT = 350;

// Draws the panels onto a faceplate of PANELS_WIDTH by PANELS_HEIGHT units
// through `transform` (its scale is the physical scale).
void draw_panels(loomwright_core::PixmapMut pixmap, const loomwright_core::Transform& transform);

}  // namespace toolkit_sample

#pragma once
// Drawing helpers shared by the dialogs, the list, the text field and the
// preset browser. Rectangles are logical; `transform` maps them to the
// pixmap, and its pixel scale is the physical scale (one physical pixel is
// 1 / scale units). Colours come from the caller or from theme::CURRENT.
// Editor thread only.
#include <string_view>

#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "toolkit/tooltip.hpp"

namespace loomwright::dialog {

// The size of a dialog button.
inline constexpr float BUTTON_W = 72;
inline constexpr float BUTTON_H = 22;

// Strokes a rounded rectangle (radius 3) whose stroke of `width` lies wholly
// inside `rect`: the rect shrunk by width / 2 on every side, butt caps,
// miter joins, limit 4. With width 1 / scale it covers the outermost ring of
// physical pixels of a pixel-aligned rect.
void outline_in(core::PixmapMut pixmap, const core::Rect& rect, const core::Colour& colour,
                const core::Transform& transform, float width);

// Fills `rect` as a rounded rectangle of radius 3.
void fill_rounded(core::PixmapMut pixmap, const core::Rect& rect, const core::Colour& colour,
                  const core::Transform& transform);

// A rectangle of `width` by `height` centred over `anchor`, kept 2 units
// inside a window of `bounds_w` by `bounds_h` where it fits and at 2 where
// it does not; x and y rounded to whole units (halves away from zero).
core::Rect centred_over(const core::Rect& anchor, float width, float height, float bounds_w,
                        float bounds_h);

// The three-dot glyph of a menu button: circles of radius 1.2 at cx − 4, cx
// and cx + 4 on the line cy.
void dots(core::PixmapMut pixmap, const core::Colour& colour, const core::Transform& transform, float cx,
          float cy);

// One line of `text` at size 11 starting at x, centred vertically in `rect`
// (baseline at rect.y + rect.h / 2 + (ascent + descent) / 2) and clipped to it.
void label(const tooltip::Lettering& lettering, core::PixmapMut pixmap, std::string_view text,
           const core::Rect& rect, float x, const core::Colour& colour, const core::Transform& transform);

// A dialog button: Theme::accent when primary, the Theme::hover wash over
// it when hovered, the outline in Theme::border (outline_in, 1 / scale),
// and the label centred in Theme::text.
void button(const tooltip::Lettering& lettering, core::PixmapMut pixmap, std::string_view text,
            const core::Rect& rect, bool hovered, bool primary, const core::Transform& transform);

}  // namespace loomwright::dialog

#pragma once
// The toolkit's colours and its common shapes.
//
// Theme          ten colours that every panel and toolkit widget draws with.
// theme::CURRENT the theme in force on this thread, read by drawing code;
//                theme::with installs one for the length of an action.
// theme::Outline the toolkit's one-pixel outline: a rounded rectangle
//                (radius 3) of the rectangle shrunk by half a physical pixel,
//                filled with a background, stroked 1 / scale wide.
// theme::draw_close  the close button's cross.
//
// Colours are straight (not premultiplied) RGBA and are drawn as solid,
// anti-aliased, source-over paint. The physical scale of a drawing is the
// transform's pixel scale: one physical pixel is 1 / scale logical units.
// Editor thread only.
#include <optional>
#include <utility>

#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/path.hpp"
#include "core/pixmap.hpp"

namespace loomwright {

namespace core = loomwright_core;

struct Theme {
    // Background of lists, text fields, tooltips, dialogs, the drop-down
    // field's plate and the preset field; a panel may hide the controls
    // below it only while this colour is opaque.
    core::Colour fill = core::Colour::rgba8(0x18, 0x18, 0x1B, 0xFF);
    // Every one-pixel outline.
    core::Colour border = core::Colour::rgba8(0xDC, 0xDC, 0xDC, 0x5A);
    // Text, the caret, button labels, the hovered close glyph, chevrons.
    core::Colour text = core::Colour::rgba8(0xED, 0xED, 0xED, 0xFF);
    // Dimmed rows, field labels, placeholders.
    core::Colour dim_text = core::Colour::rgba8(0xED, 0xED, 0xED, 0x60);
    // The close glyph at rest.
    core::Colour glyph = core::Colour::rgba8(0xB4, 0xB4, 0xBA, 0xFF);
    // Hover wash of buttons, rows, the close glyph and hovered plates.
    core::Colour hover = core::Colour::rgba8(0xFF, 0xFF, 0xFF, 0x12);
    // The selected row, the text selection, the default dialog button.
    core::Colour accent = core::Colour::rgba8(0xE2, 0x26, 0x2E, 0x96);
    // Part of the palette; nothing of the toolkit draws with it.
    core::Colour warm = core::Colour::rgba8(0xFF, 0x6B, 0x60, 0xFF);
    // A scrollbar's track.
    core::Colour faint = core::Colour::rgba8(0xFF, 0xFF, 0xFF, 0x0E);
    // A scrollbar's thumb.
    core::Colour wash = core::Colour::rgba8(0xFF, 0xFF, 0xFF, 0x46);

    // The fill colour's alpha is 255 (panels may then hide what is below).
    bool opaque_fill() const noexcept { return fill.a >= 1.0f; }

    friend constexpr bool operator==(const Theme&, const Theme&) = default;
};

namespace theme {

// This thread's theme in force: the defaults until theme::with installs
// another. Drawing code reads it by value; only theme::with changes it.
extern thread_local Theme CURRENT;

// Installs `theme` as this thread's CURRENT, runs `action` and answers its
// result; the theme that was in force before is back afterwards, also when
// the action throws.
template <class F>
decltype(auto) with(const Theme& theme, F&& action) {
    struct Restore {
        Theme saved;
        ~Restore() { CURRENT = saved; }
    } restore{CURRENT};
    CURRENT = theme;
    return std::forward<F>(action)();
}

// The corner radius of every toolkit shape.
inline constexpr float RADIUS = 3;

// The physical scale of a drawing: pixels per logical unit.
float scale_of(const core::Transform& transform) noexcept;

// The toolkit's one-pixel outline of a logical rectangle.
class Outline {
public:
    // The shape for `rect` drawn through `transform`: the rounded rectangle
    // (radius 3) of the rectangle shrunk by half a physical pixel on every
    // side, so a stroke of one physical pixel lies on its outermost ring.
    Outline(const core::Rect& rect, const core::Transform& transform);

    // Fills the shape (the background, or a wash over it).
    void fill(core::PixmapMut pixmap, const core::Colour& colour) const;
    // Strokes it 1 / scale wide, butt caps, miter joins, limit 4.
    void stroke(core::PixmapMut pixmap, const core::Colour& colour) const;

    // None when the rectangle is not finite (nothing is then drawn).
    const std::optional<core::Path>& shape() const noexcept { return shape_; }

private:
    std::optional<core::Path> shape_;
    core::Transform transform_;
    float width_;
};

// The close button in `rect`: when hovered, the rounded rectangle (radius
// 3) of the rect in Theme::hover; then a cross of half size
// max(min(w, h) × 0.2, 2.5) about the centre, stroked 1.4 wide with round
// caps, in Theme::text when hovered, else Theme::glyph.
void draw_close(core::PixmapMut pixmap, const core::Rect& rect, bool hovered,
                const core::Transform& transform);

}  // namespace theme

}  // namespace loomwright

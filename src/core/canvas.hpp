#pragma once
// Drawing into pixmaps: filled and stroked paths, rectangles and pixmaps,
// each under an affine transform from the caller's units to pixels.
//
// Every call draws completely before it returns and keeps no state, so
// pixels may be read or written directly between calls. Drawing cannot fail:
// a shape that cannot be drawn (a transform that is not finite or collapses
// the plane, a stroke width that is not positive and finite, an empty
// rectangle) draws nothing. Fills use the non-zero winding rule.
//
// Colours are straight (not premultiplied) RGBA; a channel that is NaN
// counts as 0 and every channel is clamped to 0..1 before drawing.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/geom.hpp"
#include "core/paint.hpp"
#include "core/path.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core {

enum class BlendMode : std::uint8_t {
    SourceOver,  // the paint over what is there
    Source,      // the paint replaces what is there (blended by coverage at edges)
};

enum class FilterQuality : std::uint8_t {
    Nearest,
    Bilinear,
    Bicubic,  // Catmull-Rom; widened when shrinking, so downscales do not alias
};

// An image as paint: `image`'s pixel (0, 0) lands on the point (0, 0) of
// `transform`'s output space, which is the drawing's input space (the
// drawing's own transform then applies on top). Beyond its edges the image's
// border pixels extend outwards.
struct Pattern {
    PixmapRef image{};
    Transform transform{};
    FilterQuality filter = FilterQuality::Bilinear;
};

struct Paint {
    Colour colour{};  // used when there is no pattern
    std::optional<Pattern> pattern{};
    bool anti_alias = true;
    BlendMode blend = BlendMode::SourceOver;

    static Paint solid(const Colour& colour) { return Paint{colour}; }
    static Paint image(const Pattern& pattern) { return Paint{Colour{}, pattern}; }
};

enum class LineCap : std::uint8_t { Butt, Round };
enum class LineJoin : std::uint8_t { Miter, Round };

// A dash pattern: on and off lengths in turn, starting `phase` into it.
class Dash {
public:
    // None unless there is an even number of lengths, each finite and not
    // negative, with a positive sum, and the phase is finite.
    static std::optional<Dash> make(std::vector<float> lengths, float phase);
    const std::vector<float>& lengths() const noexcept { return lengths_; }
    float phase() const noexcept { return phase_; }

private:
    std::vector<float> lengths_;
    float phase_ = 0;
};

// Widths and dash lengths are in the drawing's input units, so they scale
// with its transform.
struct Stroke {
    float width = 1;
    float miter_limit = 4;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    std::optional<Dash> dash{};
};

// How a pixmap is drawn onto another.
struct PixmapPaint {
    float opacity = 1;
    BlendMode blend = BlendMode::SourceOver;
    FilterQuality filter = FilterQuality::Bilinear;
};

void fill_path(PixmapMut target, const Path& path, const Paint& paint, const Transform& transform);

void stroke_path(PixmapMut target, const Path& path, const Paint& paint, const Stroke& stroke,
                 const Transform& transform);

// Nothing is drawn unless the rectangle has a positive, finite size.
void fill_rect(PixmapMut target, const Rect& rect, const Paint& paint, const Transform& transform);

// Draws `image` with its top-left corner at (x, y) of the input space: the
// rectangle (x, y, width, height) is filled from the image, its edge pixels
// extended where filtering reaches past them.
void draw_pixmap(PixmapMut target, float x, float y, PixmapRef image, const PixmapPaint& paint,
                 const Transform& transform);

}  // namespace loomwright_core

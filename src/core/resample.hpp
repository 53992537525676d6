#pragma once
// Images brought to another pixel size, as the rasteriser does it, faster.
//
// resample gives exactly the pixels that draw_pixmap (core/canvas.hpp) paints
// when it draws an image with the bicubic filter and the source blend under
// the pure scale (width / image width, height / image height) into a width
// by height pixmap: the rasteriser's own choice of filter for the scale (a
// Catmull-Rom or box convolution, or the nearest pixel where the scale keeps
// the area of a pixel), its kernels in 16.16 fixed point with the same
// phases and rounding, its sample positions with the correction it applies
// about the middle of the image, and edges padded with the border pixels.
// It computes that convolution directly, with the weights of each phase made
// once, and only for the pixels asked for: a page layer's region without the
// rest of the page.
//
// Tests compare it with draw_pixmap over the instrument's art at every
// zoom step and host scale and over many random sizes and scales.
#include <cstdint>

#include "core/geom.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core {

// Writes the pixels of `area` of `from` resampled to width by height into
// `to`, which has the area's size. `area` must lie inside the result; `from`
// must not be empty. Sizes whose sample positions would not fit the
// rasteriser's fixed point go through draw_pixmap itself.
void resample(PixmapRef from, std::uint32_t width, std::uint32_t height, const PixelRect& area, PixmapMut to);

namespace detail {
// The same, on the portable path even where the processor has SSE4.1 (for
// the tests, which check both paths).
void resample_portable(PixmapRef from, std::uint32_t width, std::uint32_t height, const PixelRect& area,
                       PixmapMut to);
}  // namespace detail

}  // namespace loomwright_core

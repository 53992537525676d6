#pragma once
// The rasteriser's bicubic filter bringing an image to another size,
// computed here instead of drawn.
//
// FilterQuality::Bicubic is cairo's best filter: pixman's separable
// convolution, with Catmull-Rom weights (box weights when an image shrinks
// more than sixteen times) made for the draw's scale, 2^k phases a pixel,
// and a 16.16 sampling grid that cairo lays so that it agrees with the
// draw's exact transform at the middle of what the draw covers (a draw
// that keeps areas takes each pixel's nearest source pixel). Resampler
// makes the same weights and the same grid for a draw of the whole image at
// its new size (pad extend, the source operator: what the faceplate's
// images are made with) and computes each pixel with the same integer
// arithmetic, so that every pixel is the one that draw gives, bit for bit,
// whatever part is asked for (tests/core/resample_test.cpp holds it to
// cairo). It is several times faster than the draw, and a part costs its
// own pixels only: no block of the whole image's size, no margin drawn.
//
// A pixel is a sum of a few dozen premultiplied source pixels times
// weights, rounded and clamped per channel, so it can come out with a
// colour channel above its alpha where the weights ring, as the draw's
// does.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/geom.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core {

class Resampler {
public:
    // `file` has pixels and stays valid, unchanged, while this is used;
    // `size` is not empty. Broken otherwise.
    Resampler(PixmapRef file, FrameSize size);

    FrameSize size() const noexcept { return size_; }
    // Writes the pixels of `area` (inside the new size) into `into` (the
    // area's size). Broken when either does not fit.
    void write(const PixelRect& area, PixmapMut into);
    // The rows of the file that the pixels of `area` (inside the new size)
    // are made from: [first, second).
    std::pair<std::uint32_t, std::uint32_t> file_rows(const PixelRect& area) const;

    // One axis of the filter: the taps a pixel takes along it, the phases
    // (2^phase_bits) a source pixel is split into, each phase's weights
    // (16.16, taps of them), and the grid that maps a pixel's middle into
    // the source (16.16: source = step × destination + offset).
    struct Axis {
        std::int32_t taps = 0;
        std::int32_t phase_bits = 0;
        std::vector<std::int32_t> weights;
        std::int32_t step = 0;
        std::int32_t offset = 0;
        std::int32_t extent = 0;  // the source's pixels along the axis
        // The sampling point's phase and its first tap, for destination pixel `d`.
        void place(std::int32_t d, std::int32_t& phase, std::int32_t& first) const noexcept;
    };

private:
    // The products of the weights of one row phase with every column
    // phase, as the sums take them: per column phase, per tap row, per
    // pair of taps, the high and the low parts (bits 8 up, bits 0 to 7)
    // of the two weights as 16-bit halves of a word.
    const std::vector<std::int32_t>& products(std::int32_t row_phase);
    // A pixel whose taps reach beyond the source.
    std::uint32_t edge_pixel(std::int32_t x, const std::uint32_t* const* rows,
                             const std::int32_t* products) const;

    PixmapRef file_;
    FrameSize size_;
    Axis x_, y_;
    bool nearest_ = false;    // the draw keeps areas: each pixel's nearest source pixel
    std::int32_t pairs_ = 0;  // pairs of column taps (the last one padded)
    // Per destination column: its phase and first source column, and
    // whether every tap of its pairs lies inside the source.
    std::vector<std::int32_t> column_phase_, column_first_;
    std::vector<std::uint8_t> inside_;
    std::vector<std::vector<std::int32_t>> products_;  // by row phase, made when first needed
};

}  // namespace loomwright_core

#pragma once
// Inside core only: cairo surfaces and contexts over pixmap views. Nothing
// outside the pixmap and canvas sources includes this header, so cairo's
// types stay out of every public one.
#include <cairo.h>

#include "core/paint.hpp"
#include "core/pixmap.hpp"

namespace loomwright_core::cairo {

// An image surface over a view's pixels, destroyed with the object.
class Surface {
public:
    explicit Surface(PixmapMut pixels);
    // cairo never writes to a surface used only as a source.
    explicit Surface(PixmapRef pixels)
        : Surface(PixmapMut{const_cast<std::uint32_t*>(pixels.data), pixels.width, pixels.height,
                            pixels.stride}) {}
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // False when cairo refused the surface (a side of 0 or above its limit).
    bool ok() const noexcept;
    cairo_surface_t* get() const noexcept { return surface_; }

private:
    cairo_surface_t* surface_ = nullptr;
};

// A drawing context over a view; the context ends (and its drawing is
// complete in the pixels) when the object is destroyed.
class Context {
public:
    explicit Context(PixmapMut pixels);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    bool ok() const noexcept;
    cairo_t* get() const noexcept { return cr_; }

private:
    Surface surface_;
    cairo_t* cr_ = nullptr;
};

// The transform as a cairo matrix.
cairo_matrix_t matrix(const Transform& t) noexcept;

// True when the transform is finite and has an inverse, so that cairo takes it.
bool usable(const Transform& t) noexcept;

// The colour with every channel in 0..1, a NaN as 0.
Colour sanitised(const Colour& c) noexcept;

}  // namespace loomwright_core::cairo

#pragma once
// Pixmaps: premultiplied RGBA pixels, owned (Pixmap) or viewed (PixmapMut,
// PixmapRef), and PNG decoding and encoding.
//
// A pixel is one native-endian 32-bit word with alpha in bits 24 to 31, red
// in 16 to 23, green in 8 to 15 and blue in 0 to 7, the colour premultiplied
// by alpha. That is the layout the rasteriser draws in, and its low 24 bits
// are the 0x00RRGGBB word of the X server's 24- and 32-bit visuals. Code
// outside this header never picks bytes out of a word: it reads and writes
// channels by name through Rgba8, pack and unpack.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "core/geom.hpp"

namespace loomwright_core {

// The four 8-bit channels of one premultiplied pixel (every channel <= a).
struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend constexpr bool operator==(const Rgba8&, const Rgba8&) = default;
};

constexpr std::uint32_t pack(Rgba8 p) noexcept {
    return std::uint32_t{p.a} << 24 | std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | std::uint32_t{p.b};
}

constexpr Rgba8 unpack(std::uint32_t word) noexcept {
    return Rgba8{static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                 static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 24)};
}

// The same for many pixels at once: `Words` is an unsigned integer or a
// vector of them (one pixel word a lane); each lane of the result holds one
// channel, 0..255, or the word of four such channels.
template <class Words>
constexpr Words red_of(Words words) noexcept {
    return (words >> 16) & 0xFFu;
}
template <class Words>
constexpr Words green_of(Words words) noexcept {
    return (words >> 8) & 0xFFu;
}
template <class Words>
constexpr Words blue_of(Words words) noexcept {
    return words & 0xFFu;
}
template <class Words>
constexpr Words alpha_of(Words words) noexcept {
    return (words >> 24) & 0xFFu;
}
template <class Words>
constexpr Words pack_channels(Words r, Words g, Words b, Words a) noexcept {
    return a << 24 | r << 16 | g << 8 | b;
}

// The pixel as an opaque framebuffer word 0x00RRGGBB (R × 65536 + G × 256 + B),
// alpha dropped.
constexpr std::uint32_t xrgb(std::uint32_t word) noexcept { return word & 0x00FFFFFFu; }

struct Colour;

// The largest width and height of a pixmap the rasteriser draws into.
inline constexpr std::uint32_t MAX_PIXMAP_SIDE = 32767;

// A read-only view of pixels: `stride` words from the start of one row to
// the next (equal to the width for rows without gaps).
struct PixmapRef {
    const std::uint32_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;

    const std::uint32_t* row(std::uint32_t y) const noexcept { return data + std::size_t{y} * stride; }
    // The pixel at (x, y); Broken outside the pixmap.
    Rgba8 pixel(std::uint32_t x, std::uint32_t y) const;
    // The view of the part of this one that `area` covers; Broken unless
    // `area` lies inside the pixmap.
    PixmapRef region(const PixelRect& area) const;
};

// A mutable view of pixels that someone else owns. Drawing (core/canvas.hpp)
// and text take one; copying the view copies no pixels.
struct PixmapMut {
    std::uint32_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;

    // A view over a caller's buffer of rows without gaps: none when a side
    // is 0 or above MAX_PIXMAP_SIDE, or the buffer holds fewer than
    // width × height words.
    static std::optional<PixmapMut> over(std::span<std::uint32_t> words, std::uint32_t width,
                                         std::uint32_t height) noexcept;

    std::uint32_t* row(std::uint32_t y) const noexcept { return data + std::size_t{y} * stride; }
    // The pixel at (x, y); Broken outside the pixmap.
    Rgba8 pixel(std::uint32_t x, std::uint32_t y) const;
    void set_pixel(std::uint32_t x, std::uint32_t y, Rgba8 p) const;
    // Every pixel becomes the colour, premultiplied (the old pixels do not
    // show through).
    void fill(const Colour& colour) const;
    PixmapMut region(const PixelRect& area) const;
    PixmapRef view() const noexcept { return PixmapRef{data, width, height, stride}; }
    operator PixmapRef() const noexcept { return view(); }  // NOLINT: a mutable view reads too
};

namespace detail {
// Blocks of pixels. Large ones (frames, decoded art) are laid out for the
// kernel's huge pages: the first touch of a fresh block is what a new frame
// size costs, and in 2 MiB pages that is a small part of it.
void* allocate_pixels(std::size_t bytes);
void free_pixels(void* block, std::size_t bytes) noexcept;
// Whether a block of that size comes fresh from the kernel, its words zero.
bool fresh_blocks(std::size_t bytes) noexcept;

template <class T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_pixels(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { free_pixels(p, n * sizeof(T)); }
    // Growing without a value leaves the words as they are (the caller
    // writes them); every other way of making words gives them their value.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const PixelAllocator&, const PixelAllocator&) noexcept { return true; }
};
}  // namespace detail

// Words of pixels in a block laid out like a pixmap's (huge pages when
// large), for pictures kept outside a Pixmap. Growing it with resize leaves
// the new words unset: the caller writes them.
using PixelWords = std::vector<std::uint32_t, detail::PixelAllocator<std::uint32_t>>;

// Pixels owned in one heap block, rows without gaps. Moving a Pixmap keeps
// the block where it is, so views of it survive the move (not the drop).
class Pixmap {
public:
    Pixmap() = default;
    // A transparent pixmap; none when a side is 0 or above MAX_PIXMAP_SIDE.
    static std::optional<Pixmap> create(std::uint32_t width, std::uint32_t height);

    // Becomes a transparent pixmap of the new size in its own block, when the
    // block holds that size and is at most twice as large; otherwise (and for
    // a side of 0 or above MAX_PIXMAP_SIDE) false, and nothing changes.
    bool refit(std::uint32_t width, std::uint32_t height);

    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    bool empty() const noexcept { return words_.empty(); }
    std::span<std::uint32_t> words() noexcept { return words_; }
    std::span<const std::uint32_t> words() const noexcept { return words_; }

    PixmapMut as_mut() noexcept { return PixmapMut{words_.data(), width_, height_, width_}; }
    PixmapRef view() const noexcept { return PixmapRef{words_.data(), width_, height_, width_}; }
    Rgba8 pixel(std::uint32_t x, std::uint32_t y) const { return view().pixel(x, y); }
    void fill(const Colour& colour) { as_mut().fill(colour); }

private:
    PixelWords words_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// Decodes a PNG file into premultiplied pixels (each channel × alpha / 255,
// rounded to nearest). The error is the decoder's description.
common::Result<Pixmap> decode_png(std::span<const std::uint8_t> png);
// The same into `target`, which must have the file's size (else an error,
// and nothing is written).
common::Status decode_png_into(std::span<const std::uint8_t> png, PixmapMut target);

// Encodes pixels as a PNG file with straight (not premultiplied) alpha.
common::Result<std::vector<std::uint8_t>> encode_png(PixmapRef pixels);

// Copies `source` into `target` with its top-left corner at (x, y), pixel for
// pixel, replacing what was there; what falls outside `target` is left out.
void copy_pixels(PixmapMut target, std::int32_t x, std::int32_t y, PixmapRef source) noexcept;

}  // namespace loomwright_core

#include "core/pixmap.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "core/cairo_target.hpp"
#include "core/paint.hpp"

namespace loomwright_core {

namespace {

bool side_ok(std::uint32_t side) { return side > 0 && side <= MAX_PIXMAP_SIDE; }

// Blocks from this size on are mappings of their own, which go back to the
// kernel whole when freed: in the heap, the frames and images of one zoom
// step would stay resident after the next step freed them.
constexpr std::size_t MAPPED_FROM = std::size_t{1} << 20;

// Every mapped block is aligned to and advised for huge pages. The first
// touch of fresh memory is what a new frame or image costs, one page fault
// a page, and under a hypervisor a fault of a 4 KiB page can take tens of
// microseconds: a 2.5 MiB frame of host scale 1 cost more than ten
// milliseconds in small pages, a fraction of one in huge ones. A huge page
// is resident whole, so a block takes up to 2 MiB more than its pixels.
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

std::size_t in_huge_pages(std::size_t bytes) noexcept {
    return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

bool huge(std::size_t bytes) noexcept { return bytes >= MAPPED_FROM; }

std::size_t mapped_bytes(std::size_t bytes) noexcept { return in_huge_pages(bytes); }

void check_inside(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y) {
    if (x >= width || y >= height) {
        throw common::Broken("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                             std::to_string(width) + " by " + std::to_string(height) + " pixmap");
    }
}

void check_region(std::uint32_t width, std::uint32_t height, const PixelRect& a) {
    const bool inside = a.x >= 0 && a.y >= 0 && a.w >= 0 && a.h >= 0 &&
                        std::int64_t{a.x} + a.w <= std::int64_t{width} &&
                        std::int64_t{a.y} + a.h <= std::int64_t{height};
    if (!inside) {
        throw common::Broken("region (" + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " +
                             std::to_string(a.w) + ", " + std::to_string(a.h) + ") is outside the " +
                             std::to_string(width) + " by " + std::to_string(height) + " pixmap");
    }
}

}  // namespace

Rgba8 PixmapRef::pixel(std::uint32_t x, std::uint32_t y) const {
    check_inside(width, height, x, y);
    return unpack(row(y)[x]);
}

PixmapRef PixmapRef::region(const PixelRect& a) const {
    check_region(width, height, a);
    return PixmapRef{row(static_cast<std::uint32_t>(a.y)) + a.x, static_cast<std::uint32_t>(a.w),
                     static_cast<std::uint32_t>(a.h), stride};
}

std::optional<PixmapMut> PixmapMut::over(std::span<std::uint32_t> words, std::uint32_t width,
                                         std::uint32_t height) noexcept {
    if (!side_ok(width) || !side_ok(height)) return std::nullopt;
    if (words.size() < std::size_t{width} * height) return std::nullopt;
    return PixmapMut{words.data(), width, height, width};
}

Rgba8 PixmapMut::pixel(std::uint32_t x, std::uint32_t y) const { return view().pixel(x, y); }

void PixmapMut::set_pixel(std::uint32_t x, std::uint32_t y, Rgba8 p) const {
    check_inside(width, height, x, y);
    row(y)[x] = pack(p);
}

PixmapMut PixmapMut::region(const PixelRect& a) const {
    check_region(width, height, a);
    return PixmapMut{row(static_cast<std::uint32_t>(a.y)) + a.x, static_cast<std::uint32_t>(a.w),
                     static_cast<std::uint32_t>(a.h), stride};
}

void PixmapMut::fill(const Colour& colour) const {
    cairo::Context cx(*this);
    if (!cx.ok()) return;
    const Colour c = cairo::sanitised(colour);
    cairo_set_operator(cx.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cx.get(), c.r, c.g, c.b, c.a);
    cairo_paint(cx.get());
}

namespace detail {

// Large blocks are mappings of their own, fresh from the kernel: their
// words read as zero until written, so a new pixmap there needs no clearing
// (on a frame of 6720 by 3420 pixels that is a pass over 92 MB saved), and
// they go back to the kernel when freed.
void* allocate_pixels(std::size_t bytes) {
    if (!huge(bytes)) return ::operator new(bytes);
    const std::size_t whole = mapped_bytes(bytes);
    // Mapped a huge page larger, then cut to start on a huge page's boundary.
    void* mapped =
        ::mmap(nullptr, whole + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (at + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (start > at) ::munmap(mapped, start - at);
    if (const std::uintptr_t tail = at + whole + HUGE_PAGE - (start + whole); tail > 0)
        ::munmap(reinterpret_cast<void*>(start + whole), tail);
    void* block = reinterpret_cast<void*>(start);
    // Advice only: where the kernel has no huge pages the block is the same.
    (void)madvise(block, whole, MADV_HUGEPAGE);
    return block;
}

void free_pixels(void* block, std::size_t bytes) noexcept {
    if (!huge(bytes)) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, mapped_bytes(bytes));
}

bool fresh_blocks(std::size_t bytes) noexcept { return bytes >= MAPPED_FROM; }

}  // namespace detail

std::optional<Pixmap> Pixmap::create(std::uint32_t width, std::uint32_t height) {
    if (!side_ok(width) || !side_ok(height)) return std::nullopt;
    Pixmap p;
    const std::size_t words = std::size_t{width} * height;
    if (detail::fresh_blocks(words * sizeof(std::uint32_t))) {
        p.words_.resize(words);  // a fresh mapping: already transparent
    } else {
        p.words_.assign(words, 0u);
    }
    p.width_ = width;
    p.height_ = height;
    return p;
}

bool Pixmap::refit(std::uint32_t width, std::uint32_t height) {
    if (!side_ok(width) || !side_ok(height)) return false;
    const std::size_t words = std::size_t{width} * height;
    if (words > words_.capacity() || words_.capacity() > 2 * words) return false;
    words_.assign(words, 0u);  // within the capacity: the block stays
    width_ = width;
    height_ = height;
    return true;
}

namespace {

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes.data() + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t write_png(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

}  // namespace

namespace {

// The decoder's image of a PNG file (to be destroyed by the caller), or its error.
common::Result<cairo_surface_t*> read_image(std::span<const std::uint8_t> png) {
    if (png.size() < sizeof PNG_SIGNATURE ||
        std::memcmp(png.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) != 0) {
        return common::fail("not a PNG file");
    }
    Reader reader{png};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(read_png, &reader);
    const cairo_status_t status = cairo_surface_status(image);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return common::fail(cairo_status_to_string(status));
    }
    return image;
}

// Paints the decoder's image into `target`: whatever format the decoder
// chose (opaque images come without alpha) becomes premultiplied words with
// alpha.
void paint_image(cairo_surface_t* image, PixmapMut target) {
    cairo::Context cx(target);
    cairo_set_operator(cx.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cx.get(), image, 0, 0);
    cairo_paint(cx.get());
}

}  // namespace

common::Result<Pixmap> decode_png(std::span<const std::uint8_t> png) {
    common::Result<cairo_surface_t*> image = read_image(png);
    if (!image) return common::pass_on(std::move(image));
    const int w = cairo_image_surface_get_width(*image);
    const int h = cairo_image_surface_get_height(*image);
    std::optional<Pixmap> pixels =
        Pixmap::create(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    if (!pixels) {
        cairo_surface_destroy(*image);
        return common::fail("a " + std::to_string(w) + " by " + std::to_string(h) + " image is too large");
    }
    paint_image(*image, pixels->as_mut());
    cairo_surface_destroy(*image);
    return std::move(*pixels);
}

common::Status decode_png_into(std::span<const std::uint8_t> png, PixmapMut target) {
    common::Result<cairo_surface_t*> image = read_image(png);
    if (!image) return common::pass_on(std::move(image));
    const bool fits = cairo_image_surface_get_width(*image) == static_cast<int>(target.width) &&
                      cairo_image_surface_get_height(*image) == static_cast<int>(target.height);
    if (fits) paint_image(*image, target);
    cairo_surface_destroy(*image);
    if (!fits) return common::fail("the image is not of the target's size");
    return {};
}

common::Result<std::vector<std::uint8_t>> encode_png(PixmapRef pixels) {
    cairo::Surface surface(pixels);
    if (!surface.ok()) return common::fail("no PNG of an empty or oversized pixmap");
    std::vector<std::uint8_t> out;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), write_png, &out);
    if (status != CAIRO_STATUS_SUCCESS) return common::fail(cairo_status_to_string(status));
    return out;
}

void copy_pixels(PixmapMut target, std::int32_t x, std::int32_t y, PixmapRef source) noexcept {
    const std::int64_t x0 = std::max<std::int64_t>(x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + source.width, target.width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{y} + source.height, target.height);
    if (x0 >= x1 || y0 >= y1) return;
    const auto words = static_cast<std::size_t>(x1 - x0);
    for (std::int64_t ty = y0; ty < y1; ++ty) {
        const std::uint32_t* from = source.row(static_cast<std::uint32_t>(ty - y)) + (x0 - x);
        std::memmove(target.row(static_cast<std::uint32_t>(ty)) + x0, from, words * 4);
    }
}

}  // namespace loomwright_core

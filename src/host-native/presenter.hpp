#pragma once
// The software presenter: puts the editor's frame into the window's
// framebuffer and on the screen.
//
// The frame holds premultiplied pixels in the rasteriser's 32-bit words
// (core/pixmap.hpp); the framebuffer takes 0x00RRGGBB words. The frame is
// opaque, so a pixel converts by dropping its alpha (core::xrgb). Only the
// damaged rectangles are converted while the framebuffer still holds the
// previous frame; they are written straight into the framebuffer's buffer.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "core/geom.hpp"
#include "core/pixmap.hpp"
#include "host-native/shell.hpp"

namespace loomwright_host_native {

// Converts the pixels of `rect` (inside both) from the frame into the
// framebuffer buffer of the same width.
void convert_rect(const core::PixmapRef& frame, const Framebuffer::Buffer& into,
                  const core::PixelRect& rect) noexcept;

class Presenter {
public:
    // Over the window's framebuffer; its error text when it cannot be made.
    static common::Result<Presenter> create(WindowContext& window);
    explicit Presenter(std::unique_ptr<Framebuffer> framebuffer) noexcept
        : framebuffer_(std::move(framebuffer)) {}

    // The framebuffer's new size (both at least 1).
    common::Status resize(std::uint32_t width, std::uint32_t height);

    // Converts and presents. Everything when `full` is set, when there are
    // no rectangles, or when the framebuffer lost its previous contents (the
    // answer is then true); otherwise the rectangles only, presenting the
    // whole buffer when `exposed` is set (the answer is then false).
    common::Result<bool> present(const core::PixmapRef& frame, std::span<const core::PixelRect> damage,
                                 bool full, bool exposed);

    Framebuffer& framebuffer() noexcept { return *framebuffer_; }

private:
    std::unique_ptr<Framebuffer> framebuffer_;
    std::vector<core::PixelRect> presented_;  // reused from frame to frame
};

}  // namespace loomwright_host_native

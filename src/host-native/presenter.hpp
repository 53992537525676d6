#pragma once
// The software presenter: puts the editor's frame into the window's
// framebuffer and on the screen.
//
// The frame holds premultiplied pixels as 32-bit words in the rasteriser's
// layout (alpha in bits 24 to 31, red 16 to 23, green 8 to 15, blue 0 to 7);
// the framebuffer takes 0x00RRGGBB words. The frame is opaque, so a pixel
// converts by dropping its alpha. Only the damaged rectangles are converted
// while the framebuffer still holds the previous frame; they are written
// straight into the framebuffer's buffer.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "core/geom.hpp"
#include "host-native/shell.hpp"

namespace loomwright_host_native {

// The frame as the presenter reads it.
struct FramePixels {
    const std::uint32_t* words = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One frame pixel as a framebuffer word.
constexpr std::uint32_t framebuffer_word(std::uint32_t frame_pixel) noexcept {
    const std::uint32_t r = (frame_pixel >> 16) & 0xFFu;
    const std::uint32_t g = (frame_pixel >> 8) & 0xFFu;
    const std::uint32_t b = frame_pixel & 0xFFu;
    return (r << 16) | (g << 8) | b;
}

// Converts the pixels of `rect` (inside both) from the frame into the
// framebuffer buffer of the same width.
void convert_rect(const FramePixels& frame, const Framebuffer::Buffer& into, const core::PixelRect& rect) noexcept;

class Presenter {
public:
    // Over the window's framebuffer; its error text when it cannot be made.
    static common::Result<Presenter> create(WindowContext& window);
    explicit Presenter(std::unique_ptr<Framebuffer> framebuffer) noexcept : framebuffer_(std::move(framebuffer)) {}

    // The framebuffer's new size (both at least 1).
    common::Status resize(std::uint32_t width, std::uint32_t height);

    // Converts and presents. Everything when `full` is set, when there are
    // no rectangles, or when the framebuffer lost its previous contents (the
    // answer is then true); otherwise the rectangles only, presenting the
    // whole buffer when `exposed` is set (the answer is then false).
    common::Result<bool> present(const FramePixels& frame, std::span<const core::PixelRect> damage, bool full,
                                 bool exposed);

    Framebuffer& framebuffer() noexcept { return *framebuffer_; }

private:
    std::unique_ptr<Framebuffer> framebuffer_;
    std::vector<core::PixelRect> presented_;  // reused from frame to frame
};

}  // namespace loomwright_host_native

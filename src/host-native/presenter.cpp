/*
 * Copies rendered frames, whole or just their damaged rectangles, into the window's framebuffer
 * and has it show them. present fetches the buffer, checks its size against the frame's, settles
 * the rectangles in presented_, converts their pixels and then hands the list to the framebuffer.
 * When the framebuffer has no memory at hand, the same row conversion runs inside a callback that
 * it is given. The framebuffer must already have the frame's size, so a resize comes before the
 * first frame of a new size.
 */
#include "host-native/presenter.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace loomwright_host_native {

namespace {

// Four pixels side by side (SSE2, the baseline of x86-64): the conversion
// keeps the same bits of every word as core::xrgb does.
using Words4 = std::uint32_t __attribute__((vector_size(16)));
// Passing all ones through core::xrgb leaves set exactly the bits it keeps, so the mask follows
// that function. This holds as long as it does no more than mask.
constexpr std::uint32_t KEPT = core::xrgb(~std::uint32_t{0});
constexpr Words4 KEPT4{KEPT, KEPT, KEPT, KEPT};

// The buffer is the X server's to read after the request: its lines are
// written with streaming stores, which need not fetch them first. Every
// caller fences them (written) before the request goes out.
void convert_row(const std::uint32_t* from, std::uint32_t* to, std::size_t w) noexcept {
    std::size_t i = 0;
    // Streaming stores fault on an address that is not a multiple of 16, so single pixels go first
    // until the target is aligned. With a target 8 bytes past a boundary and w = 13, that is 2
    // pixels here, 8 in the wide loop and 3 in the tail.
    for (; i < w && (reinterpret_cast<std::uintptr_t>(to + i) & 15) != 0; ++i) to[i] = core::xrgb(from[i]);
    for (; i + 8 <= w; i += 8) {
        Words4 a, b;
        // Only the target is aligned; the source may not be, and memcpy loads it from any address.
        std::memcpy(&a, from + i, sizeof a);
        std::memcpy(&b, from + i + 4, sizeof b);
        a &= KEPT4;
        b &= KEPT4;
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), reinterpret_cast<__m128i>(a));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 4), reinterpret_cast<__m128i>(b));
    }
    for (; i < w; ++i) to[i] = core::xrgb(from[i]);
}

}  // namespace

void convert_rect(const core::PixmapRef& frame, const Framebuffer::Buffer& into,
                  const core::PixelRect& rect) noexcept {
    // The rectangle must lie inside both frame and buffer: a negative x would turn into a huge
    // offset here. present clips before calling.
    const auto x = static_cast<std::size_t>(rect.x);
    const auto w = static_cast<std::size_t>(rect.w);
    for (std::int32_t row = rect.y; row < rect.y + rect.h; ++row) {
        const std::uint32_t* from = frame.row(static_cast<std::uint32_t>(row)) + x;
        std::uint32_t* to = into.words + static_cast<std::size_t>(row) * into.width + x;
        convert_row(from, to, w);
    }
}

common::Result<Presenter> Presenter::create(WindowContext& window) {
    auto framebuffer = window.framebuffer();
    if (!framebuffer) return common::pass_on(std::move(framebuffer));
    return Presenter(std::move(*framebuffer));
}

common::Status Presenter::resize(std::uint32_t width, std::uint32_t height) {
    return framebuffer_->resize(width, height);
}

common::Result<bool> Presenter::present(const core::PixmapRef& frame, std::span<const core::PixelRect> damage,
                                        bool full, bool exposed) {
    auto buffer = framebuffer_->buffer();
    if (!buffer) return common::pass_on(std::move(buffer));
    // The frame's rows and the clipping below use the frame's size, so a buffer of another size
    // would be written in the wrong places or past its end.
    if (buffer->width != frame.width || buffer->height != frame.height)
        return common::fail("the frame is " + std::to_string(frame.width) + "x" +
                            std::to_string(frame.height) + " pixels but the window's buffer " +
                            std::to_string(buffer->width) + "x" + std::to_string(buffer->height));
    const core::PixelRect whole{0, 0, static_cast<std::int32_t>(frame.width),
                                static_cast<std::int32_t>(frame.height)};
    // With the previous frame missing from the buffer, pixels outside the damage would be stale,
    // so the whole frame is converted. An empty damage list means the same.
    const bool everything = full || damage.empty() || !framebuffer_->holds_previous();

    presented_.clear();
    if (everything) {
        presented_.push_back(whole);
    } else {
        for (const core::PixelRect& r : damage) {
            // Damage lies inside the frame; clipping keeps a stray rectangle
            // from writing outside the buffer.
            const std::int64_t x0 = std::max<std::int64_t>(r.x, 0), y0 = std::max<std::int64_t>(r.y, 0);
            // The sums are made in 64 bits so that x + w cannot overflow. In a frame 100 wide, x =
            // -5 and w = 20 give x0 = 0 and x1 = 15, a width of 15.
            const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.w, whole.w);
            const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.h, whole.h);
            if (x1 <= x0 || y1 <= y0) continue;
            presented_.push_back(core::PixelRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                                                 static_cast<std::int32_t>(x1 - x0),
                                                 static_cast<std::int32_t>(y1 - y0)});
        }
    }

    if (!buffer->words) {
        // No buffer at hand: the framebuffer writes the rectangles itself,
        // the whole frame where the window lost it.
        if (exposed) presented_.assign(1, whole);
        // Damage that was clipped away entirely leaves nothing to show.
        if (presented_.empty()) return everything;
        const Framebuffer::Writer write = [&frame](const core::PixelRect& rect, std::uint32_t* words,
                                                   std::size_t stride) {
            // The target begins at the rectangle's own first pixel, so its rows count from 0 while
            // the frame's count from rect.y.
            for (std::int32_t row = 0; row < rect.h; ++row)
                convert_row(frame.row(static_cast<std::uint32_t>(rect.y + row)) + rect.x,
                            words + static_cast<std::size_t>(row) * stride, static_cast<std::size_t>(rect.w));
            _mm_sfence();
        };
        if (auto shown = framebuffer_->present_parts(presented_, write); !shown)
            return common::pass_on(std::move(shown));
        return everything;
    }

    for (const core::PixelRect& r : presented_) convert_rect(frame, *buffer, r);
    // Streaming stores are weakly ordered; without the fence the X server could read the buffer
    // before the pixels reach it.
    _mm_sfence();
    // Exposure widens what is shown, not what is converted: the rest of the buffer still holds the
    // previous frame.
    if (exposed) presented_.assign(1, whole);
    if (!presented_.empty())
        if (auto shown = framebuffer_->present(presented_); !shown) return common::pass_on(std::move(shown));
    return everything;
}

}  // namespace loomwright_host_native

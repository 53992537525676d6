#include "host-native/x11_framebuffer.hpp"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "host-native/x11_lib.hpp"
#include "host-native/x11_util.hpp"

namespace loomwright_host_native::x11 {

namespace {

// A shared segment serves every frame that fits it and is at least this
// fraction of it (a window that steps its zoom down and up again keeps the
// largest of its frames' segments).
constexpr std::size_t KEPT_UP_TO = 16;
// While a grown window's segment is made ready: how much of it a present
// writes and has the server read for the first time (the first touch of
// each page of a segment is slow, on both sides, where faults are dear).
constexpr std::size_t READIED_A_PRESENT = std::size_t{2} << 20;
// The least rows of the new width a smaller segment takes to show a grown
// frame through it; a new window's first frame is shown through one of this
// size (or those rows) when it is larger.
constexpr std::size_t ROWS_THROUGH = 16;
constexpr std::size_t THROUGH = std::size_t{1} << 20;

std::size_t bytes_of(std::uint32_t width, std::uint32_t height) noexcept {
    return std::size_t{width} * height * 4;
}

class XFramebuffer final : public Framebuffer {
public:
    XFramebuffer(const Libraries& libs, xcb_connection_t* conn, xcb_window_t window, bool shm)
        : libs_(libs), conn_(conn), window_(window) {
        const Xcb& x = libs_.xcb;
        gc_ = x.generate_id(conn_);
        const std::uint32_t no_exposures = 0;
        x.create_gc(conn_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
        max_request_ = std::size_t{x.get_maximum_request_length(conn_)} * 4;
        if (shm && libs_.shm) {
            const xcb_query_extension_reply_t* ext = x.get_extension_data(conn_, libs_.shm->id);
            if (ext && ext->present) {
                Owned<xcb_shm_query_version_reply_t> version(
                    libs_.shm->query_version_reply(conn_, libs_.shm->query_version(conn_), nullptr));
                shm_ = version != nullptr;
            }
        }
    }
    ~XFramebuffer() override {
        release();
        libs_.xcb.free_gc(conn_, gc_);
        libs_.xcb.flush(conn_);
    }
    XFramebuffer(const XFramebuffer&) = delete;
    XFramebuffer& operator=(const XFramebuffer&) = delete;

    common::Status resize(std::uint32_t width, std::uint32_t height) override {
        if (width == 0 || height == 0)
            return common::fail("the window's buffer needs at least 1 by 1 pixels");
        const std::size_t bytes = bytes_of(width, height);
        // The server reads a segment after a request: it is done with the
        // last frame before a segment serves the new one.
        if (std::exchange(in_flight_, false)) sync();
        holds_ = false;
        if (serves(shown_, bytes)) {
            drop(next_);
            return direct(width, height);
        }
        // A frame larger than a segment of its own is made at once: shown
        // through the segment at hand (or a small one) while one of its size
        // is made ready, a part a present.
        const std::size_t rows = std::size_t{width} * 4 * ROWS_THROUGH;
        if (shm_ && bytes > std::max(THROUGH, rows)) {
            if (!shown_.id || shown_.bytes < rows) {
                release();
                shown_ = make(std::max(THROUGH, rows));
            }
            if (shown_.id && !serves(next_, bytes)) {
                drop(next_);
                next_ = make(bytes);
            }
            if (next_.id) {
                width_ = width;
                height_ = height;
                words_ = nullptr;
                ready_rows_ = 0;
                return {};
            }
        }
        release();
        if (shm_) {
            shown_ = make(bytes);
#ifdef MADV_POPULATE_WRITE
            // The segment's pages made at once rather than one fault at a time
            // by the first frame's copy (advice: an older kernel declines).
            if (shown_.id) (void)madvise(shown_.address, bytes, MADV_POPULATE_WRITE);
#endif
        }
        if (shown_.id) return direct(width, height);
        shm_ = false;
        plain_.assign(std::size_t{width} * height, 0u);
        words_ = plain_.data();
        width_ = width;
        height_ = height;
        return {};
    }

    common::Result<Buffer> buffer() override {
        if (!width_) return common::fail("the window's buffer has no size yet");
        // The segment of the grown size is ready: it holds the frame shown.
        if (next_.id && ready_rows_ >= height_) {
            drop(shown_);
            shown_ = std::exchange(next_, Segment{});
            words_ = static_cast<std::uint32_t*>(shown_.address);
        }
        // The server reads a shared segment after the request: wait until it
        // has done so before the buffer changes again.
        if (in_flight_) {
            sync();
            in_flight_ = false;
        }
        return Buffer{words_, width_, height_};
    }

    bool holds_previous() const override { return holds_; }

    common::Status present(std::span<const core::PixelRect> damage) override {
        if (!words_) return common::fail("the window's buffer is not at hand");
        for (const core::PixelRect& r : damage) {
            if (r.empty()) continue;
            if (shown_.id) {
                put(shown_, width_, height_, r, r.x, r.y, 0);
                continue;
            }
            for (const core::PixelRect& band : bands(r, max_request_)) put_band(band);
        }
        return flushed();
    }

    common::Status present_parts(std::span<const core::PixelRect> rects, const Writer& write) override {
        if (words_ || !next_.id) return Framebuffer::present_parts(rects, write);
        if (std::exchange(in_flight_, false)) sync();
        // Each rectangle through the smaller segment, a band of rows after
        // another; the server reads it all before it is written again.
        std::size_t offset = 0;
        for (const core::PixelRect& r : rects) {
            if (r.empty()) continue;
            const std::size_t row_bytes = std::size_t(r.w) * 4;
            const auto rows_at_once = static_cast<std::int32_t>(shown_.bytes / row_bytes);
            for (std::int32_t y = r.y; y < r.y + r.h; y += rows_at_once) {
                const std::int32_t rows = std::min(rows_at_once, r.y + r.h - y);
                const std::size_t bytes = row_bytes * std::size_t(rows);
                if (offset + bytes > shown_.bytes) {
                    sync();
                    offset = 0;
                }
                const core::PixelRect band{r.x, y, r.w, rows};
                write(band, static_cast<std::uint32_t*>(shown_.address) + offset / 4, std::size_t(r.w));
                put(shown_, static_cast<std::uint32_t>(r.w), static_cast<std::uint32_t>(rows),
                    core::PixelRect{0, 0, r.w, rows}, r.x, y, static_cast<std::uint32_t>(offset));
                offset += bytes;
            }
            // The rows of the new segment made ready so far keep the frame shown.
            const std::int32_t ready_end = std::min(r.y + r.h, static_cast<std::int32_t>(ready_rows_));
            if (ready_end > r.y)
                write(core::PixelRect{r.x, r.y, r.w, ready_end - r.y}, next_row(r.y) + r.x, width_);
        }
        // The next rows of the new segment: written here and read by the
        // server once, as a part of the frame shown.
        if (ready_rows_ < height_) {
            const std::size_t row_bytes = std::size_t{width_} * 4;
            const std::size_t rows = std::min<std::size_t>(
                height_ - ready_rows_, std::max<std::size_t>(1, READIED_A_PRESENT / row_bytes));
            const core::PixelRect part{0, static_cast<std::int32_t>(ready_rows_),
                                       static_cast<std::int32_t>(width_), static_cast<std::int32_t>(rows)};
            write(part, next_row(part.y), width_);
            put(next_, width_, height_, part, 0, part.y, 0);
            ready_rows_ += static_cast<std::uint32_t>(rows);
        }
        return flushed();
    }

private:
    struct Segment {
        xcb_shm_seg_t id = 0;
        void* address = nullptr;
        std::size_t bytes = 0;
    };

    static bool serves(const Segment& s, std::size_t bytes) noexcept {
        return s.id && bytes <= s.bytes && s.bytes / KEPT_UP_TO <= bytes;
    }

    // The frame of width by height straight in the segment shown.
    common::Status direct(std::uint32_t width, std::uint32_t height) {
        width_ = width;
        height_ = height;
        words_ = static_cast<std::uint32_t*>(shown_.address);
        ready_rows_ = 0;
        return {};
    }

    std::uint32_t* next_row(std::int32_t y) const noexcept {
        return static_cast<std::uint32_t*>(next_.address) + std::size_t(y) * width_;
    }

    // A segment of `bytes` the server has attached; none (id 0) when that fails.
    Segment make(std::size_t bytes) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return {};
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return {};
        }
        const xcb_shm_seg_t segment = libs_.xcb.generate_id(conn_);
        Owned<xcb_generic_error_t> error(libs_.xcb.request_check(
            conn_, libs_.shm->attach_checked(conn_, segment, static_cast<std::uint32_t>(id), 1)));
        // Marked for removal now: it goes once the server and this process detach.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            shmdt(address);
            return {};
        }
        return Segment{segment, address, bytes};
    }

    // Shows `part` of the image of width by height pixels at `offset` in the
    // segment, at (x, y) in the window.
    void put(const Segment& s, std::uint32_t width, std::uint32_t height, const core::PixelRect& part,
             std::int32_t x, std::int32_t y, std::uint32_t offset) {
        libs_.shm->put_image(conn_, window_, gc_, static_cast<std::uint16_t>(width),
                             static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(part.x),
                             static_cast<std::uint16_t>(part.y), static_cast<std::uint16_t>(part.w),
                             static_cast<std::uint16_t>(part.h), static_cast<std::int16_t>(x),
                             static_cast<std::int16_t>(y), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, s.id, offset);
        in_flight_ = true;
    }

    void put_band(const core::PixelRect& band) {
        const std::uint32_t* rows = words_ + std::size_t(band.y) * width_ + std::size_t(band.x);
        const auto w = static_cast<std::size_t>(band.w);
        const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(rows);
        if (w != width_) {
            scratch_.resize(w * static_cast<std::size_t>(band.h));
            for (std::int32_t y = 0; y < band.h; ++y)
                std::memcpy(scratch_.data() + std::size_t(y) * w, rows + std::size_t(y) * width_, w * 4);
            data = reinterpret_cast<const std::uint8_t*>(scratch_.data());
        }
        libs_.xcb.put_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                            static_cast<std::uint16_t>(band.w), static_cast<std::uint16_t>(band.h),
                            static_cast<std::int16_t>(band.x), static_cast<std::int16_t>(band.y), 0, 24,
                            static_cast<std::uint32_t>(w * static_cast<std::size_t>(band.h) * 4), data);
    }

    common::Status flushed() {
        const Xcb& x = libs_.xcb;
        x.flush(conn_);
        if (x.connection_has_error(conn_)) return common::fail("the connection to the X server is lost");
        holds_ = true;
        return {};
    }

    void sync() {
        const Xcb& x = libs_.xcb;
        Owned<xcb_get_input_focus_reply_t> reply(
            x.get_input_focus_reply(conn_, x.get_input_focus(conn_), nullptr));
    }

    // Detaches a segment (the server finishes the requests before); it is
    // gone once the server has read on, at the next wait at the latest.
    void drop(Segment& s) noexcept {
        if (!s.id) return;
        libs_.shm->detach(conn_, s.id);
        shmdt(s.address);
        s = Segment{};
        in_flight_ = true;
    }

    void release() noexcept {
        // Gone from the server too before the call returns.
        const bool segments = shown_.id || next_.id;
        drop(shown_);
        drop(next_);
        if (segments) sync();
        in_flight_ = false;
        plain_.clear();
        plain_.shrink_to_fit();
        words_ = nullptr;
        width_ = 0;
        height_ = 0;
        ready_rows_ = 0;
    }

    const Libraries& libs_;
    xcb_connection_t* conn_;
    xcb_window_t window_;
    xcb_gcontext_t gc_ = 0;
    std::size_t max_request_ = 0;
    bool shm_ = false;
    Segment shown_;  // the frames are put from here: the buffer, or the bands of a larger frame
    Segment next_;   // the segment of a grown frame while it is made ready
    std::uint32_t ready_rows_ = 0;  // its rows that hold the frame shown and were read once
    std::vector<std::uint32_t> plain_;
    std::vector<std::uint32_t> scratch_;
    std::uint32_t* words_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool holds_ = false;
    bool in_flight_ = false;  // requests on segments the server may not have finished
};

}  // namespace

common::Result<std::unique_ptr<Framebuffer>> x11_framebuffer(const NativeWindow& window, bool shared_memory) {
    const auto& libs = libraries();
    if (!libs) return common::pass_on(libs);
    if (!window.connection || !window.window) return common::fail("the window is closed");
    return std::unique_ptr<Framebuffer>(new XFramebuffer(
        *libs, static_cast<xcb_connection_t*>(window.connection), window.window, shared_memory));
}

}  // namespace loomwright_host_native::x11

#include "host-native/x11_framebuffer.hpp"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "host-native/x11_lib.hpp"
#include "host-native/x11_util.hpp"

namespace loomwright_host_native::x11 {

namespace {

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
        const std::size_t bytes = std::size_t{width} * height * 4;
        // The segment of the last size serves where the new one fits it and
        // it is at most twice as large, once the server has read the last frame.
        if (segment_ && bytes <= segment_bytes_ && segment_bytes_ <= 2 * bytes) {
            if (std::exchange(in_flight_, false)) sync();
            width_ = width;
            height_ = height;
            holds_ = false;
            return {};
        }
        release();
        if (!(shm_ && attach(bytes))) {
            plain_.assign(std::size_t{width} * height, 0u);
            words_ = plain_.data();
        }
        width_ = width;
        height_ = height;
        holds_ = false;
        return {};
    }

    common::Result<Buffer> buffer() override {
        if (!words_) return common::fail("the window's buffer has no size yet");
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
        if (!words_) return common::fail("the window's buffer has no size yet");
        const Xcb& x = libs_.xcb;
        for (const core::PixelRect& r : damage) {
            if (r.empty()) continue;
            if (segment_) {
                libs_.shm->put_image(conn_, window_, gc_, static_cast<std::uint16_t>(width_),
                                     static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(r.x),
                                     static_cast<std::uint16_t>(r.y), static_cast<std::uint16_t>(r.w),
                                     static_cast<std::uint16_t>(r.h), static_cast<std::int16_t>(r.x),
                                     static_cast<std::int16_t>(r.y), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                                     segment_, 0);
                in_flight_ = true;
                continue;
            }
            for (const core::PixelRect& band : bands(r, max_request_)) put_band(band);
        }
        x.flush(conn_);
        if (x.connection_has_error(conn_)) return common::fail("the connection to the X server is lost");
        holds_ = true;
        return {};
    }

private:
    bool attach(std::size_t bytes) {
        // A failure here means no shared memory for this window: plain uploads from now on.
        shm_ = false;
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return false;
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t segment = libs_.xcb.generate_id(conn_);
        Owned<xcb_generic_error_t> error(libs_.xcb.request_check(
            conn_, libs_.shm->attach_checked(conn_, segment, static_cast<std::uint32_t>(id), 1)));
        // Marked for removal now: it goes once the server and this process detach.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            shmdt(address);
            return false;
        }
#ifdef MADV_POPULATE_WRITE
        // The segment's pages made at once rather than one fault at a time
        // by the first frame's copy (advice: an older kernel declines).
        (void)madvise(address, bytes, MADV_POPULATE_WRITE);
#endif
        shm_ = true;
        segment_ = segment;
        segment_bytes_ = bytes;
        address_ = address;
        words_ = static_cast<std::uint32_t*>(address);
        return true;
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

    void sync() {
        const Xcb& x = libs_.xcb;
        Owned<xcb_get_input_focus_reply_t> reply(
            x.get_input_focus_reply(conn_, x.get_input_focus(conn_), nullptr));
    }

    void release() noexcept {
        if (segment_) {
            libs_.shm->detach(conn_, segment_);
            sync();
            shmdt(address_);
            segment_ = 0;
            segment_bytes_ = 0;
            address_ = nullptr;
        }
        plain_.clear();
        plain_.shrink_to_fit();
        words_ = nullptr;
        in_flight_ = false;
    }

    const Libraries& libs_;
    xcb_connection_t* conn_;
    xcb_window_t window_;
    xcb_gcontext_t gc_ = 0;
    std::size_t max_request_ = 0;
    bool shm_ = false;
    xcb_shm_seg_t segment_ = 0;
    std::size_t segment_bytes_ = 0;
    void* address_ = nullptr;
    std::vector<std::uint32_t> plain_;
    std::vector<std::uint32_t> scratch_;
    std::uint32_t* words_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool holds_ = false;
    bool in_flight_ = false;
};

}  // namespace

common::Result<std::unique_ptr<Framebuffer>> x11_framebuffer(const NativeWindow& window, bool shared_memory) {
    const auto& libs = libraries();
    if (!libs) return std::unexpected(libs.error());
    if (!window.connection || !window.window) return common::fail("the window is closed");
    return std::unique_ptr<Framebuffer>(new XFramebuffer(
        *libs, static_cast<xcb_connection_t*>(window.connection), window.window, shared_memory));
}

}  // namespace loomwright_host_native::x11

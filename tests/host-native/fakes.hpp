#pragma once
// A window shell without a window system, for the editor window's tests: a
// framebuffer that remembers what reached it, a context that records what
// the handler asked for, and a shell whose dispatch does what the tests say.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host-native/shell.hpp"

namespace fakes {

namespace hn = loomwright_host_native;
namespace core = loomwright_core;

inline constexpr std::uint32_t UNTOUCHED = 0xDEADBEEFu;

struct FramebufferLog {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
    std::vector<std::vector<core::PixelRect>> presents;
    std::vector<std::uint32_t> words;  // the buffer
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool holds = false;
    bool lose_contents = false;  // the next present reports the buffer as lost first
    bool at_hand = true;         // else the presenter hands the framebuffer a writer (present_parts)
    std::vector<std::vector<core::PixelRect>> parts;  // what present_parts wrote, call by call
    std::optional<std::string> fail_resize;

    // Pixels that a conversion wrote since the buffer was last filled with UNTOUCHED.
    std::size_t converted() const {
        std::size_t n = 0;
        for (const std::uint32_t w : words) n += w != UNTOUCHED;
        return n;
    }
    void untouch() { std::fill(words.begin(), words.end(), UNTOUCHED); }
};

class FakeFramebuffer final : public hn::Framebuffer {
public:
    explicit FakeFramebuffer(std::shared_ptr<FramebufferLog> log) : log_(std::move(log)) {}
    common::Status resize(std::uint32_t width, std::uint32_t height) override {
        if (log_->fail_resize) return common::fail(*log_->fail_resize);
        log_->resizes.emplace_back(width, height);
        log_->width = width;
        log_->height = height;
        log_->words.assign(std::size_t{width} * height, UNTOUCHED);
        log_->holds = false;
        return {};
    }
    common::Result<Buffer> buffer() override {
        if (std::exchange(log_->lose_contents, false)) log_->holds = false;
        return Buffer{log_->at_hand ? log_->words.data() : nullptr, log_->width, log_->height};
    }
    bool holds_previous() const override { return log_->holds; }
    common::Status present(std::span<const core::PixelRect> damage) override {
        log_->presents.emplace_back(damage.begin(), damage.end());
        log_->holds = true;
        return {};
    }
    // Writes the rectangles into the buffer, as a framebuffer that shows
    // them through a buffer of its own would write them there.
    common::Status present_parts(std::span<const core::PixelRect> rects, const Writer& write) override {
        if (log_->at_hand) return Framebuffer::present_parts(rects, write);
        for (const core::PixelRect& r : rects)
            write(r, log_->words.data() + std::size_t(r.y) * log_->width + std::size_t(r.x), log_->width);
        log_->parts.emplace_back(rects.begin(), rects.end());
        log_->holds = true;
        return {};
    }

private:
    std::shared_ptr<FramebufferLog> log_;
};

class FakeContext final : public hn::WindowContext {
public:
    explicit FakeContext(std::optional<double> scale = 1.0) : scale_(scale) {}

    hn::NativeWindow native() const override { return native_window; }
    common::Result<std::unique_ptr<hn::Framebuffer>> framebuffer() override {
        if (fail_framebuffer) return common::fail(*fail_framebuffer);
        return std::unique_ptr<hn::Framebuffer>(new FakeFramebuffer(framebuffer_log));
    }
    std::optional<double> scale_factor() const override { return scale_; }
    common::Result<hn::TimerHandle> insert_timer(double period_ms) override {
        timer_periods.push_back(period_ms);
        timers.push_back(++last_timer);
        return hn::TimerHandle(weak_from_this(), last_timer);
    }
    void remove_timer(std::uint32_t id) noexcept override { std::erase(timers, id); }
    common::Status resize(double width, double height) override {
        resizes.emplace_back(width, height);
        return {};
    }
    common::Status set_pointer(hn::PointerShape shape) override {
        pointers.push_back(shape);
        return {};
    }
    void request_redraw() override {
        ++redraws;
        if (auto hook = std::exchange(on_redraw, nullptr)) hook();
    }
    void set_keyboard(hn::KeyboardMode mode) override { keyboard.push_back(mode); }

    hn::NativeWindow native_window{};  // what native() answers
    std::shared_ptr<FramebufferLog> framebuffer_log = std::make_shared<FramebufferLog>();
    std::optional<std::string> fail_framebuffer;
    std::vector<double> timer_periods;
    std::vector<std::uint32_t> timers;  // the live ones
    std::uint32_t last_timer = 0;
    std::vector<std::pair<double, double>> resizes;
    std::vector<hn::PointerShape> pointers;
    std::vector<hn::KeyboardMode> keyboard;
    int redraws = 0;
    // Runs once, at the next redraw request, inside the handler call that asked.
    std::function<void()> on_redraw;

private:
    std::optional<double> scale_;
};

// A shell that keeps the handler and lets the test say what a dispatch does.
class FakeShell final : public hn::Shell {
public:
    struct Window {
        std::shared_ptr<FakeContext> context;
        std::unique_ptr<hn::WindowHandler> handler;
        hn::WindowSettings settings;
        double scale = 1.0;
        bool shown = true;
        bool closed = false;
        bool resize_pending = false;
    };

    class Handle final : public hn::WindowHandle {
    public:
        explicit Handle(std::shared_ptr<Window> w) : w_(std::move(w)) {}
        ~Handle() override { close(); }
        common::Status show() override {
            w_->shown = true;
            return {};
        }
        common::Status hide() override {
            w_->shown = false;
            return {};
        }
        common::Status resize(double width, double height) override {
            w_->context->resizes.emplace_back(width, height);
            w_->resize_pending = true;
            return {};
        }
        void set_scale(double scale) override {
            w_->scale = scale;
            w_->resize_pending = true;
        }
        // The resize the shell owes, then a redraw that was asked for.
        void dispatch() override {
            if (w_->closed || !w_->handler) return;
            if (std::exchange(w_->resize_pending, false)) (void)w_->handler->resized({0, 0, w_->scale});
            if (w_->context->redraws > drawn_) {
                drawn_ = w_->context->redraws;
                (void)w_->handler->draw();
            }
        }
        void close() override {
            w_->handler.reset();
            w_->closed = true;
        }

    private:
        std::shared_ptr<Window> w_;
        int drawn_ = 0;
    };

    common::Result<std::unique_ptr<hn::WindowHandle>> open_child(hn::ParentWindow parent,
                                                                 const hn::WindowSettings& settings,
                                                                 const hn::Builder& builder) override {
        parents.push_back(parent.x11);
        auto w = std::make_shared<Window>();
        w->context = std::make_shared<FakeContext>(settings.scale);
        w->settings = settings;
        w->scale = settings.scale;
        common::Result<std::unique_ptr<hn::WindowHandler>> handler = common::fail("not built");
        if (build_on_other_thread)
            std::thread([&] { handler = builder(w->context); }).join();
        else
            handler = builder(w->context);
        if (!handler) return common::pass_on(handler);
        w->handler = std::move(*handler);
        last = w;
        return std::unique_ptr<hn::WindowHandle>(new Handle(w));
    }

    std::vector<std::uint32_t> parents;
    bool build_on_other_thread = false;
    std::shared_ptr<Window> last;
};

}  // namespace fakes

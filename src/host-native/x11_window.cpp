// The window shell over X11: a child window in the host's window, on a
// display connection of its own, through XCB loaded at run time.
//
// Input: pointer buttons and motion (with a synthetic move before a press or
// a wheel step whose position differs from the last one), the wheel as
// buttons 4 to 7, enter and leave, focus, keys as the keyboard layout types
// them (x11_keyboard.hpp), and file drops through XDND (version 5, text/uri-list; x11_xdnd.hpp). Output: the
// framebuffer, pointer shapes from the desktop's cursor theme
// (x11_cursor.hpp), resizing and the keyboard focus (taken while a panel
// wants the keys, again at each click in the window when another window took
// it meanwhile, and given back to the parent when the panel goes, unless the
// user has gone to another window since).
// Everything the window made is released when it closes.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/numeric.hpp"
#include "host-native/shell.hpp"
#include "host-native/x11_cursor.hpp"
#include "host-native/x11_framebuffer.hpp"
#include "host-native/x11_keyboard.hpp"
#include "host-native/x11_lib.hpp"
#include "host-native/x11_util.hpp"
#include "host-native/x11_xdnd.hpp"

namespace loomwright_host_native {

namespace x11 {

namespace {

// Selected for the window's whole life. KEY_EVENTS is added outside Host mode; while it is not
// selected, the X server passes key events on to the window's ancestors, where the host can
// receive them.
constexpr std::uint32_t BASE_EVENTS = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                      XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                      XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_FOCUS_CHANGE;
constexpr std::uint32_t KEY_EVENTS = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;

// The atoms of the title (the drop target interns its own).
enum Atom : std::size_t { WmName, Utf8String, ATOM_COUNT };
// In the order of enum Atom, which indexes both this array and atoms_.
constexpr std::array<const char*, ATOM_COUNT> ATOM_NAMES = {"_NET_WM_NAME", "UTF8_STRING"};

// Buttons 4 to 7 are the wheel and are filtered out by on_x_event before this is called. Any other
// unlisted button keeps its X number under Other.
MouseButton button_of(std::uint8_t detail) noexcept {
    using K = MouseButton::Kind;
    switch (detail) {
        case 1: return {K::Left, 1};
        case 2: return {K::Middle, 2};
        case 3: return {K::Right, 3};
        case 8: return {K::Back, 8};
        case 9: return {K::Forward, 9};
        default: return {K::Other, detail};
    }
}

// Logical size to physical pixels: 300 at scale 1.5 gives 450. The floor of 1 is needed because X
// refuses a window of zero width or height.
std::uint32_t pixels(double logical, double scale) noexcept {
    return std::max<std::uint32_t>(1, common::round_to<std::uint32_t>(logical * scale));
}

// ---- the window ------------------------------------------------------------------

class XWindow final : public WindowContext {
public:
    static common::Result<std::shared_ptr<XWindow>> open(ParentWindow parent,
                                                         const WindowSettings& settings) {
        const auto& libs = libraries();
        if (!libs) return common::pass_on(libs);
        int screen = 0;
        xcb_connection_t* conn = libs->xcb.connect(nullptr, &screen);
        // xcb reports a failed connection through an object in an error state, which still has to
        // be disconnected to free it.
        if (!conn || libs->xcb.connection_has_error(conn)) {
            if (conn) libs->xcb.disconnect(conn);
            const char* display = std::getenv("DISPLAY");
            return common::fail(display && *display
                                    ? std::string("could not connect to the X server at DISPLAY=") + display
                                    : std::string("could not connect to the X server (DISPLAY is not set)"));
        }
        // From here the window owns the connection. If create() fails, dropping this pointer runs
        // close(), which releases whatever had been made by then and skips ids that are still 0.
        std::shared_ptr<XWindow> window(new XWindow(*libs, conn));
        if (auto made = window->create(parent, settings); !made) return common::pass_on(std::move(made));
        return window;
    }

    ~XWindow() override { close(); }

    // ---- WindowContext ----

    NativeWindow native() const override { return NativeWindow{conn_, window_, visual_}; }

    common::Result<std::unique_ptr<Framebuffer>> framebuffer() override {
        if (closed_) return common::fail("the window is closed");
        return x11_framebuffer(native());
    }

    std::optional<double> scale_factor() const override { return scale_; }

    // Timers are not threads or server objects: they fire from dispatch(), so their precision
    // depends on how often the host calls it.
    common::Result<TimerHandle> insert_timer(double period_ms) override {
        if (closed_) return common::fail("the window is closed");
        // Written as a negation so that NaN is refused as well.
        if (!(period_ms > 0.0) || !std::isfinite(period_ms))
            return common::fail("a timer needs a period above 0");
        // Milliseconds to whole nanoseconds: 16.5 becomes 16,500,000.
        const auto period = std::chrono::nanoseconds(common::round_to<std::int64_t>(period_ms * 1e6));
        const std::uint32_t id = ++last_timer_;
        timers_.push_back(Timer{id, period, Clock::now() + period});
        // The handle gets a weak pointer, so a timer handle held by the handler does not keep the
        // window alive.
        return TimerHandle(weak_from_this(), id);
    }

    void remove_timer(std::uint32_t id) noexcept override {
        std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
    }

    // Records the logical size so that set_scale() can compute the pixels again later. The handler
    // is not called from here; it hears of the new size in the next dispatch_once().
    common::Status resize(double width, double height) override {
        if (closed_) return common::fail("the window is closed");
        logical_w_ = width;
        logical_h_ = height;
        const std::uint32_t w = pixels(width, scale_), h = pixels(height, scale_);
        const std::uint32_t values[] = {w, h};
        xcb().configure_window(conn_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb().flush(conn_);
        // Stored at once, so that the ConfigureNotify answering this request matches the known
        // size and does not announce the same resize again.
        width_ = w;
        height_ = h;
        resize_pending_ = true;
        return {};
    }

    common::Status set_pointer(PointerShape shape) override {
        if (closed_) return common::fail("the window is closed");
        const std::uint32_t value = shapes_.cursor(shape);
        xcb().change_window_attributes(conn_, window_, XCB_CW_CURSOR, &value);
        xcb().flush(conn_);
        return {};
    }

    // Sets a flag, so several requests between two dispatches lead to one draw.
    void request_redraw() override { redraw_ = true; }

    void set_keyboard(KeyboardMode mode) override {
        if (closed_ || mode == keyboard_) return;
        const bool had_focus = keyboard_ == KeyboardMode::Focus;
        keyboard_ = mode;
        // Setting the event mask replaces the old one, so the base events must be named again
        // along with the keys.
        const std::uint32_t events = BASE_EVENTS | (mode == KeyboardMode::Host ? 0u : KEY_EVENTS);
        xcb().change_window_attributes(conn_, window_, XCB_CW_EVENT_MASK, &events);
        // Revert-to-parent means that the server hands the focus to the parent window if this one
        // stops being viewable. Leaving Focus mode returns the focus to the parent only while this
        // window still has it.
        if (mode == KeyboardMode::Focus)
            xcb().set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        else if (had_focus && holds_focus())
            xcb().set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, parent_, XCB_CURRENT_TIME);
        xcb().flush(conn_);
    }

    // ---- the handle's side ----

    common::Status attach(const Builder& builder) {
        // The handler is built before the window is mapped, so a failed builder leaves nothing on
        // the screen. The builder receives a shared pointer; if the handler keeps it, the two own
        // each other until close() drops the handler.
        auto handler = builder(shared_from_this());
        if (!handler) return common::pass_on(std::move(handler));
        handler_ = std::move(*handler);
        xcb().map_window(conn_, window_);
        xcb().flush(conn_);
        return {};
    }

    common::Status show() {
        if (closed_) return common::fail("the window is closed");
        xcb().map_window(conn_, window_);
        xcb().flush(conn_);
        return {};
    }

    common::Status hide() {
        if (closed_) return common::fail("the window is closed");
        xcb().unmap_window(conn_, window_);
        xcb().flush(conn_);
        return {};
    }

    // Keeps the logical size and changes the pixels: 400 by 300 going from scale 1 to 2 becomes
    // 800 by 600. An unusable or unchanged scale is ignored.
    void set_scale(double scale) {
        if (closed_ || !std::isfinite(scale) || scale <= 0.0 || scale == scale_) return;
        scale_ = scale;
        (void)resize(logical_w_, logical_h_);
    }

    void dispatch() {
        if (closed_ || !handler_) return;
        const auto keep = shared_from_this();  // a close from inside a handler call waits for the end
        // Counts nested dispatches, since a handler may cause another one from inside a call.
        // close() is put off while the count is above 0, and the outermost Depth carries it out.
        // It is declared after keep and so destroyed before it, while the window still exists.
        struct Depth {
            XWindow& w;
            explicit Depth(XWindow& window) : w(window) { ++w.dispatching_; }
            ~Depth() {
                if (--w.dispatching_ == 0 && w.close_requested_) w.close();
            }
        } depth(*this);
        dispatch_once();
    }

    // May be called repeatedly; later calls return at once. During a dispatch it merely records
    // the request, because the handler whose call is still running would otherwise be destroyed
    // under it.
    void close() noexcept {
        if (closed_) return;
        if (dispatching_ > 0) {
            close_requested_ = true;
            return;
        }
        // Set before the teardown, so that a handler calling back from its destructor gets an
        // error from methods such as resize() instead of sending requests for a window that is
        // going away.
        closed_ = true;
        // The handler first: its presenter's segment goes while the connection stands.
        handler_.reset();
        timers_.clear();
        drop_.reset();
        const Xcb& x = xcb();
        shapes_.release();
        // The ids are zeroed as they are given up. The colormap goes after the window that uses
        // it.
        if (window_) x.destroy_window(conn_, std::exchange(window_, 0));
        if (colormap_) x.free_colormap(conn_, std::exchange(colormap_, 0));
        // The keyboard was built on this connection, so it has to go before the disconnect.
        layout_.reset();
        // A round trip, so that everything above is gone on the server before the connection.
        Owned<xcb_get_input_focus_reply_t> reply(
            x.get_input_focus_reply(conn_, x.get_input_focus(conn_), nullptr));
        x.disconnect(conn_);
        conn_ = nullptr;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::uint32_t id;
        Clock::duration period;
        Clock::time_point due;
    };

    // Makes no window yet; create() does that and can report failure, which a constructor here
    // could not.
    XWindow(const Libraries& libs, xcb_connection_t* conn)
        : libs_(libs), conn_(conn), shapes_(display_cursors(libs.xcb, conn, theme_library())) {}

    const Xcb& xcb() const noexcept { return libs_.xcb; }

    // The input focus for this window, unless it has it already. The
    // request carries the server's current time, so that a focus change the
    // host makes in answer to the same click (with the click's own time)
    // comes too late to undo it.
    void claim_focus() {
        if (holds_focus()) return;
        xcb().set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        xcb().flush(conn_);
    }

    // Whether this window has the input focus now (a round trip). The
    // keyboard goes back to the parent only from here: a window the user
    // went to meanwhile keeps it.
    bool holds_focus() {
        Owned<xcb_get_input_focus_reply_t> focus(
            xcb().get_input_focus_reply(conn_, xcb().get_input_focus(conn_), nullptr));
        // A failed reply counts as not having the focus.
        return focus && focus->focus == window_;
    }

    // Checks the server's image format, finds the parent, picks a visual, creates the window and
    // then sets up what depends on its id. The colormap and window ids go into members as they
    // come into being, which lets close() clean up after a failure at any step.
    common::Status create(ParentWindow parent, const WindowSettings& settings) {
        const Xcb& x = xcb();
        const xcb_setup_t* setup = x.get_setup(conn_);
        if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
            return common::fail(
                "the X server takes images in big-endian order, which this editor does not draw");
        bool format_ok = false;
        // Four bytes per pixel with rows padded to 32 bits means that rows follow each other
        // without gaps, which is the size bands() computes with.
        for (auto f = x.setup_pixmap_formats_iterator(setup); f.rem; x.format_next(&f))
            if (f.data->depth == 24) format_ok = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
        if (!format_ok)
            return common::fail("the X server stores 24-bit images in another form than 32-bit words");

        parent_ = parent.x11;
        Owned<xcb_get_geometry_reply_t> geometry(
            x.get_geometry_reply(conn_, x.get_geometry(conn_, parent_), nullptr));
        Owned<xcb_get_window_attributes_reply_t> attributes(
            x.get_window_attributes_reply(conn_, x.get_window_attributes(conn_, parent_), nullptr));
        // A missing reply means the request failed, as it does for an id that names no window.
        if (!geometry || !attributes) {
            char text[80];
            std::snprintf(text, sizeof text, "the host's window 0x%x does not exist", parent_);
            return common::fail(text);
        }
        root_ = geometry->root;

        std::vector<VisualInfo> visuals;
        for (auto s = x.setup_roots_iterator(setup); s.rem; x.screen_next(&s)) {
            // A display can have several screens. The visual must belong to the one the parent is
            // on, which is recognised by its root window.
            if (s.data->root != root_) continue;
            // The visual record carries no depth; it comes from the depth entry that lists the
            // visual.
            for (auto d = x.screen_allowed_depths_iterator(s.data); d.rem; x.depth_next(&d))
                for (auto v = x.depth_visuals_iterator(d.data); v.rem; x.visualtype_next(&v))
                    visuals.push_back(VisualInfo{v.data->visual_id, v.data->_class, d.data->depth,
                                                 v.data->red_mask, v.data->green_mask, v.data->blue_mask});
        }
        const auto choice = choose_visual(attributes->visual, visuals);
        if (!choice) return common::pass_on(choice);
        visual_ = choice->id;
        // When the visual is the parent's own, colormap_ stays 0, which X reads as
        // copy-from-parent. That is valid only between windows of the same visual, so any other
        // choice needs a colormap made for it.
        if (choice->own_colormap) {
            colormap_ = x.generate_id(conn_);
            x.create_colormap(conn_, XCB_COLORMAP_ALLOC_NONE, colormap_, root_, visual_);
        }

        scale_ = std::isfinite(settings.scale) && settings.scale > 0.0 ? settings.scale : 1.0;
        logical_w_ = settings.width;
        logical_h_ = settings.height;
        width_ = pixels(logical_w_, scale_);
        height_ = pixels(logical_h_, scale_);

        const xcb_window_t window = x.generate_id(conn_);
        // The values must follow the order of the mask bits: back pixmap, border pixel, event
        // mask, colormap. No background keeps the server from painting exposed areas before the
        // editor draws. The explicit border pixel is required when the parent's depth differs,
        // since the default border would be copied from the parent.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, BASE_EVENTS, colormap_};
        // The checked request waits for the server's verdict. window_ is assigned after it, so
        // close() does not destroy a window that was not created.
        Owned<xcb_generic_error_t> error(x.request_check(
            conn_,
            x.create_window_checked(
                conn_, 24, window, parent_, 0, 0, static_cast<std::uint16_t>(width_),
                static_cast<std::uint16_t>(height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
                XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values)));
        if (error)
            return common::fail("could not create the editor window (X error " +
                                std::to_string(error->error_code) + ")");
        window_ = window;

        // The callback captures this, which holds because drop_ is a member and is reset in
        // close(). It goes through deliver(), so a drop without a handler is answered with
        // Ignored.
        drop_.emplace(display_drop_target(x, conn_, window_, root_,
                                          [this](const WindowEvent& e) { return deliver(e); }));
        intern_atoms();
        // The title is written under two properties: _NET_WM_NAME for programs that follow the
        // newer desktop convention and WM_NAME for older ones. The atoms must have been interned
        // before this.
        x.change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atoms_[WmName], atoms_[Utf8String], 8,
                          static_cast<std::uint32_t>(settings.title.size()), settings.title.data());
        x.change_property(conn_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                          static_cast<std::uint32_t>(settings.title.size()), settings.title.data());

        layout_.emplace(libs_, conn_);
        return {};
    }

    void intern_atoms() {
        // All requests are sent before the first reply is awaited, so the names share one round
        // trip instead of taking one each. The 0 argument asks the server to create an atom that
        // does not exist yet.
        std::array<xcb_intern_atom_cookie_t, ATOM_COUNT> cookies{};
        for (std::size_t i = 0; i < ATOM_COUNT; ++i)
            cookies[i] = xcb().intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(ATOM_NAMES[i])),
                                           ATOM_NAMES[i]);
        for (std::size_t i = 0; i < ATOM_COUNT; ++i) {
            Owned<xcb_intern_atom_reply_t> reply(xcb().intern_atom_reply(conn_, cookies[i], nullptr));
            atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
    }

    EventStatus deliver(const WindowEvent& event) {
        return handler_ ? handler_->on_event(event) : EventStatus::Ignored;
    }

    // A move to (x, y) unless the pointer was last reported there.
    void pointer_at(std::int16_t x, std::int16_t y, std::uint16_t state) {
        if (pointer_ && pointer_->first == x && pointer_->second == y) return;
        // Stored before the handler is called, so a nested dispatch compares against the new
        // position. The coordinates are physical pixels relative to the window, not logical units.
        pointer_ = std::pair{x, y};
        deliver(WindowEvent::PointerMoved{double(x), double(y), mods_of(state)});
    }

    // The order matters: queued X events first, then one resize, the handler's poll, the timers
    // and last the drawing, so that a redraw asked for by any earlier step appears in the same
    // pass. A close asked for meanwhile is held back by dispatch(), so the handler lasts through
    // these steps.
    void dispatch_once() {
        const Xcb& x = xcb();
        while (handler_ && !closed_) {
            Owned<xcb_generic_event_t> event(x.poll_for_event(conn_));
            // Polling does not wait; null means that the queue is empty or the connection has
            // failed, and the latter is tested below.
            if (!event) break;
            on_x_event(*event);
        }
        if (closed_ || !handler_ || x.connection_has_error(conn_)) return;
        // However many size changes arrived, the handler gets one call with the latest size. The
        // flag is cleared first, so a resize() made inside resized() stays pending for the next
        // dispatch. Forgetting the pointer makes the next pointer event report its position even
        // if the coordinates are the same.
        if (std::exchange(resize_pending_, false)) {
            pointer_.reset();
            (void)handler_->resized(WindowInfo{width_, height_, scale_});
        }
        handler_->poll();
        fire_timers();
        // Cleared before drawing, so a request_redraw() made during draw() survives to the next
        // dispatch.
        if (handler_ && std::exchange(redraw_, false)) (void)handler_->draw();
        // Sends what the steps above left in xcb's output buffer.
        if (!closed_) x.flush(conn_);
    }

    // Works in two passes, because on_timer() may add or remove timers and so move the elements of
    // timers_: the first collects the ids that are due, the second calls the handler.
    void fire_timers() {
        const auto now = Clock::now();
        due_.clear();
        for (Timer& t : timers_) {
            if (t.due > now) continue;
            // Adding the period to the old due time keeps the rhythm: due at 100 with period 10,
            // seen at 103, gives 110. Seen at 125, 110 has passed too, so the next is 135. Missed
            // ticks are dropped, not made up.
            t.due += t.period;
            if (t.due <= now) t.due = now + t.period;  // a long pause: start again from now
            due_.push_back(t.id);
        }
        for (const std::uint32_t id : due_) {
            // An earlier callback in this loop may have removed this timer.
            if (!handler_ ||
                std::none_of(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; }))
                continue;
            handler_->on_timer();
        }
    }

    void on_x_event(const xcb_generic_event_t& event) {
        // The keyboard sees each event first; an event it claims as its own goes no further.
        if (layout_ && layout_->on_event(event)) return;
        // The top bit marks an event sent by another client rather than by the server; it is
        // masked off so that both kinds reach the same case.
        switch (event.response_type & 0x7F) {
            case XCB_EXPOSE: {
                const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
                // The count says how many Expose events of the same series follow, so the redraw
                // waits for the last one.
                if (e.count == 0 && handler_) {
                    handler_->damage();
                    redraw_ = true;
                }
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
                // ConfigureNotify also reports moves and the echo of this window's own resize();
                // neither changes the stored size, so both are passed over.
                if (e.window == window_ && (e.width != width_ || e.height != height_)) {
                    width_ = e.width;
                    height_ = e.height;
                    resize_pending_ = true;
                }
                break;
            }
            case XCB_MOTION_NOTIFY: {
                const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
                pointer_at(e.event_x, e.event_y, e.state);
                break;
            }
            case XCB_BUTTON_PRESS: {
                const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
                pointer_at(e.event_x, e.event_y, e.state);
                // Buttons 4, 5, 6 and 7 give steps of (0, 1), (0, -1), (-1, 0) and (1, 0). Button
                // 5, for example, has i = 1 and so DY = -1.
                if (e.detail >= 4 && e.detail <= 7) {
                    static constexpr float DX[] = {0, 0, -1, 1}, DY[] = {1, -1, 0, 0};
                    const std::size_t i = e.detail - 4u;
                    deliver(WindowEvent::WheelScrolled{ScrollDelta{DX[i], DY[i], ScrollDelta::Unit::Lines},
                                                       mods_of(e.state)});
                } else {
                    // A click in the editor while a panel wants the keyboard
                    // takes it back from whatever window took it meanwhile.
                    if (keyboard_ == KeyboardMode::Focus) claim_focus();
                    deliver(WindowEvent::ButtonPressed{button_of(e.detail), mods_of(e.state)});
                }
                break;
            }
            case XCB_BUTTON_RELEASE: {
                const auto& e = reinterpret_cast<const xcb_button_release_event_t&>(event);
                // A wheel step also sends a release, but it was already delivered in full at the
                // press.
                if (e.detail < 4 || e.detail > 7)
                    deliver(WindowEvent::ButtonReleased{button_of(e.detail), mods_of(e.state)});
                break;
            }
            case XCB_ENTER_NOTIFY: {
                const auto& e = reinterpret_cast<const xcb_enter_notify_event_t&>(event);
                deliver(WindowEvent::PointerEntered{});
                pointer_at(e.event_x, e.event_y, e.state);
                break;
            }
            case XCB_LEAVE_NOTIFY:
                // Without this, a pointer that came back at the very point it was last reported
                // would get no move event.
                pointer_.reset();
                deliver(WindowEvent::PointerLeft{});
                break;
            case XCB_FOCUS_IN:
            case XCB_FOCUS_OUT: {
                const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
                // This detail means that the focus moved among other windows while the pointer was
                // over this one; the window itself neither gained nor lost it.
                if (e.detail == XCB_NOTIFY_DETAIL_POINTER) break;
                if ((event.response_type & 0x7F) == XCB_FOCUS_IN) {
                    deliver(WindowEvent::FocusGained{});
                } else {
                    // Keys released while another window has the focus send no release here, so
                    // the keyboard's state is reset before the handler hears of the loss.
                    if (layout_) layout_->reset();
                    deliver(WindowEvent::FocusLost{});
                }
                break;
            }
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE:
                // xcb gives key presses and releases the same structure, so one cast serves both
                // and the type decides which it is.
                on_key(reinterpret_cast<const xcb_key_press_event_t&>(event),
                       (event.response_type & 0x7F) == XCB_KEY_PRESS);
                break;
            case XCB_CLIENT_MESSAGE:
                if (drop_)
                    drop_->on_client_message(reinterpret_cast<const xcb_client_message_event_t&>(event));
                break;
            case XCB_SELECTION_NOTIFY:
                if (drop_) drop_->on_selection(reinterpret_cast<const xcb_selection_notify_event_t&>(event));
                break;
            default: break;  // errors and events of no interest: the diagnostics are discarded
        }
    }

    // One X event can yield any number of key inputs, including none; they are delivered in the
    // order translate() lists them.
    void on_key(const xcb_key_press_event_t& e, bool down) {
        if (!layout_) return;
        keys_.clear();
        layout_->translate(e, down, keys_);
        for (WindowEvent::KeyInput& key : keys_) deliver(std::move(key));
    }

    // A reference, not a copy: the loaded libraries have to outlive the window, whose close()
    // still calls through them.
    const Libraries& libs_;
    // Null once close() has finished, which is why the public methods test closed_ before sending
    // requests.
    xcb_connection_t* conn_;
    xcb_window_t window_ = 0;
    xcb_window_t parent_ = 0;
    xcb_window_t root_ = 0;
    xcb_visualid_t visual_ = 0;
    xcb_colormap_t colormap_ = 0;
    std::array<xcb_atom_t, ATOM_COUNT> atoms_{};

    std::optional<Keyboard> layout_;           // the keys as the keyboard layout types them
    std::vector<WindowEvent::KeyInput> keys_;  // reused by every key event

    PointerShapes shapes_;
    std::vector<Timer> timers_;
    std::vector<std::uint32_t> due_;  // reused by every dispatch
    std::uint32_t last_timer_ = 0;

    std::unique_ptr<WindowHandler> handler_;
    double scale_ = 1.0;
    // The size as asked for by the host, before scaling; width_ and height_ hold the physical
    // pixels.
    double logical_w_ = 0, logical_h_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    bool resize_pending_ = false;
    bool redraw_ = false;
    bool closed_ = false;
    bool close_requested_ = false;
    int dispatching_ = 0;
    // The last position reported to the handler; empty at the start, after the pointer leaves and
    // after a resize.
    std::optional<std::pair<std::int16_t, std::int16_t>> pointer_;
    KeyboardMode keyboard_ = KeyboardMode::Host;
    std::optional<DropTarget> drop_;
};

// The host's side of the window. Destroying the handle closes the window even if a handler or a
// running dispatch still shares ownership, so the X resources do not depend on the last pointer
// going away.
class XHandle final : public WindowHandle {
public:
    explicit XHandle(std::shared_ptr<XWindow> window) : window_(std::move(window)) {}
    ~XHandle() override { close(); }
    common::Status show() override { return window_->show(); }
    common::Status hide() override { return window_->hide(); }
    common::Status resize(double width, double height) override { return window_->resize(width, height); }
    void set_scale(double scale) override { window_->set_scale(scale); }
    void dispatch() override { window_->dispatch(); }
    void close() override { window_->close(); }

private:
    std::shared_ptr<XWindow> window_;
};

class X11Shell final : public Shell {
public:
    common::Result<std::unique_ptr<WindowHandle>> open_child(ParentWindow parent,
                                                             const WindowSettings& settings,
                                                             const Builder& builder) override {
        auto window = XWindow::open(parent, settings);
        if (!window) return common::pass_on(std::move(window));
        // The explicit close is needed because the builder was given a shared pointer and may have
        // kept it, in which case dropping this one would leave the window open.
        if (auto attached = (*window)->attach(builder); !attached) {
            (*window)->close();
            return common::pass_on(std::move(attached));
        }
        return std::unique_ptr<WindowHandle>(new XHandle(std::move(*window)));
    }
};

}  // namespace

}  // namespace x11

Shell& x11_shell() {
    // Built at the first call and shared by every caller; the shell has no data members, and each
    // window it opens has its own connection.
    static x11::X11Shell shell;
    return shell;
}

}  // namespace loomwright_host_native

#pragma once
// The editor's child window inside the host's window.
//
// open_embedded opens it through the window shell; the shell's builder makes
// the view (through the maker the caller hands over a per-thread slot) and
// the EditorWindow, the handler that owns everything an open window needs:
// the view, the frame's pixels, the presenter, the input translator and the
// window's own timer (TIMER_PERIOD_MS). The caller keeps an EmbeddedWindow,
// through which it ticks, zooms, badges, shows, hides and closes the window.
//
// Main thread only. Nothing here waits for a state in use: a draw or resize
// that finds the window's state busy is replayed by the next timer tick, an
// input event is answered as ignored, a tick is skipped.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/shared.hpp"
#include "core/layout.hpp"
#include "core/pixmap.hpp"
#include "core/view.hpp"
#include "host-native/clock.hpp"
#include "host-native/presenter.hpp"
#include "host-native/shell.hpp"
#include "host-native/translate.hpp"

namespace loomwright_host_native {

inline constexpr const char* HANDOFF_EMPTY =
    "loomwright: the window builder ran on another thread; embedded editors are not supported on this platform yet";
inline constexpr const char* HANDOFF_MISMATCH = "loomwright: window handoff type mismatch";
// Frames of more pixels than the largest at host scale 2 (4480 by 2280) are
// first drawn at the tick after the call that made them: making the frame
// and its buffer is a host call of its own, drawing it another.
inline constexpr std::uint64_t DRAW_AT_ONCE_PIXELS = std::uint64_t{4480} * 2280;

struct WindowOptions {
    std::string title;
    core::Size base;         // the faceplate's size in logical units
    float zoom = 1.0f;       // one of the zoom steps
    bool zoom_keys = false;  // the digit keys from 1 on choose the zoom steps, one a step
    bool text_input = true;  // keys reach the editor only while the panel on top takes keys
    double scale = 1.0;      // the window's scale factor
};

// The host's window as the caller names it.
struct ParentHandle {
    enum class Kind : std::uint8_t { Xlib, Xcb, Other };
    Kind kind = Kind::Other;
    std::uint64_t id = 0;
};

// Makes the view of a new window, given the window's context (for services
// parented to it); it runs inside the opening.
using ViewMaker =
    std::function<common::Result<std::unique_ptr<core::WindowView>>(const std::shared_ptr<WindowContext>&)>;

// The editor clock, replaceable for tests.
using Clock = double (*)();

enum class FrameDamage : std::uint8_t { Clean = 0, Exposed = 1, Full = 2 };

// The pointer shape of a cursor.
PointerShape pointer_shape(core::Cursor cursor) noexcept;

// Why a frame of the base size at a physical scale cannot be made (a side
// beyond core::MAX_PIXMAP_SIDE, the X server's limit too), or none.
std::optional<std::string> frame_too_large(core::Size base, double physical);

// The state of one open window.
struct Inner {
    Inner() = default;
    Inner(Inner&&) = default;
    Inner& operator=(Inner&&) = default;
    // Ends a gesture in progress, then drops the view, the presenter, the
    // pixels and the timer, in that order.
    ~Inner();

    // The window's scale factor becomes s: new scales for the translator and
    // the view, a new frame, the framebuffer resized; the damage becomes Full.
    // A scale whose frame would be too large is refused with frame_too_large's
    // text, and nothing changes.
    common::Status apply_scale(double s);
    // Renders what is damaged (nothing when the state is busy) and presents.
    common::Status draw();
    // Where a tick comes from: the host's timer (EmbeddedWindow::tick) or the
    // window's own.
    enum class TickFrom : std::uint8_t { Host, Window };
    // One tick, unless the last one began less than TICK_GUARD_MS ago; from
    // the window's own timer also unless the host's timer ticked less than
    // TIMER_PERIOD_MS + TICK_GUARD_MS ago. While the host's timer ticks it
    // drives the ticks alone: the window's timer, due in the dispatch that
    // follows the host's tick, would otherwise tick again at once after a
    // tick longer than the guard.
    void tick(TickFrom from);
    // Asks for a redraw when something waits to be drawn, and gives the
    // keyboard to whoever should have it.
    void after_change(WindowContext& window);
    std::unique_ptr<core::WindowView> view;
    std::optional<Presenter> presenter;
    core::Pixmap pixmap;  // the frame, at the view's frame size
    Translator translator{1.0, 1.0};
    core::Size base{};
    float zoom = 1.0f;
    bool zoom_keys = false;
    bool text_input = true;
    FrameDamage damage = FrameDamage::Full;
    core::Cursor last_cursor = core::Cursor::Default;
    std::optional<double> last_tick;
    std::optional<double> last_host_tick;
    // A frame too large to draw in the call that made it: since when it
    // waits for the next tick (nothing is drawn until then).
    std::optional<double> hold_draw_since;
    TimerHandle timer;
    std::optional<KeyboardMode> keyboard;
    Clock clock = clock_ms::now;
};

// Inner in a shared cell: the handler holds it, tickers see it weakly, and
// each call takes it for writing (a call that finds it taken further up does
// what the file's head says).
using InnerCell = common::Shared<Inner>;

// The handler of an open editor window.
class EditorWindow final : public WindowHandler {
public:
    static common::Result<std::unique_ptr<EditorWindow>> create(std::shared_ptr<WindowContext> window,
                                                                std::unique_ptr<core::WindowView> view,
                                                                const WindowOptions& options, Clock clock);

    common::Status draw() override;
    void damage() override;
    void poll() override {}
    common::Status resized(const WindowInfo& info) override;
    EventStatus on_event(const WindowEvent& event) override;
    void on_timer() override;

    InnerCell::Weak inner() const { return inner_.weak(); }

private:
    EditorWindow(InnerCell inner, std::shared_ptr<WindowContext> window)
        : inner_(std::move(inner)), window_(std::move(window)) {}

    InnerCell inner_;
    std::shared_ptr<WindowContext> window_;
    bool deferred_draw_ = false;
    std::optional<WindowInfo> deferred_resize_;
};

// What the opening leaves for the caller to reach the window's state.
struct Ticker {
    std::shared_ptr<WindowContext> window;
    InnerCell::Weak inner;
};

// The caller's handle of an open window; dropping it closes the window.
class EmbeddedWindow {
public:
    EmbeddedWindow(std::unique_ptr<WindowHandle> handle, std::optional<Ticker> ticker) noexcept
        : handle_(std::move(handle)), ticker_(std::move(ticker)) {}
    EmbeddedWindow(EmbeddedWindow&&) noexcept = default;
    EmbeddedWindow& operator=(EmbeddedWindow&& o) noexcept;
    EmbeddedWindow(const EmbeddedWindow&) = delete;
    EmbeddedWindow& operator=(const EmbeddedWindow&) = delete;
    ~EmbeddedWindow() { close(); }

    // One tick of the editor, then the shell's events, timers and drawing.
    void tick();
    // A new zoom step; the frame follows once the shell reports the new
    // size. A zoom that is not a number is refused; others snap to a step.
    void set_zoom(float zoom);
    void set_badge(std::optional<std::string> text);
    // A new scale factor of the window (finite and above 0, and with a frame
    // that frame_too_large takes, else refused).
    void set_scale(double scale);
    void show();
    void hide();

    bool is_open() const noexcept { return handle_ != nullptr; }
    // The window's zoom, none once it is gone or while its state is in use.
    std::optional<float> zoom() const;

private:
    void close() noexcept;
    // The window's state, borrowed for writing or for reading; a failed
    // borrow once the window is gone, or while its state is in use.
    common::Result<InnerCell::RefMut> state_mut() const;
    common::Result<InnerCell::Ref> state() const;

    std::unique_ptr<WindowHandle> handle_;
    std::optional<Ticker> ticker_;
};

// Opens the editor in the host's window: a child window of base size times
// zoom (logical units), whose view `make_view` makes.
common::Result<EmbeddedWindow> open_embedded(const ParentHandle& parent, const WindowOptions& options,
                                             ViewMaker make_view, Shell& shell = x11_shell(),
                                             Clock clock = clock_ms::now);

// The builder that open_embedded gives the shell; it takes the view maker
// out of this thread's hand-off slot.
Builder window_builder(const WindowOptions& options, Clock clock);

namespace handoff {
// Fills this thread's hand-off slot (for builders run by other shells).
void put(std::any payload);
bool empty();
}  // namespace handoff

namespace menu {
// Queues an undo or redo for the next timer tick of the window.
void push(core::MenuCommand command);
}  // namespace menu

}  // namespace loomwright_host_native

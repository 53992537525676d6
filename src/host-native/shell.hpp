#pragma once
// The window shell: a child window inside a host's window, and the calls
// between it and the one handler object that runs the editor in it.
//
// The shell has no thread of its own. It works when it is dispatched (the
// editor window does so from the host's timer): it then reads the window
// system's events and hands them to the handler, fires the window's timers
// that are due, and calls the handler's draw when a redraw was asked for.
// The builder given to open_child runs inside that call, and every handler
// call happens on the thread that opened the window.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "core/geom.hpp"

namespace loomwright_host_native {

namespace core = loomwright_core;

// ---- events -----------------------------------------------------------------

// Modifier keys held during an event.
struct Mods {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;  // the logo ("super") key
    bool caps_lock = false;
    bool num_lock = false;
    friend constexpr bool operator==(const Mods&, const Mods&) = default;
};

struct MouseButton {
    enum class Kind : std::uint8_t { Left, Middle, Right, Back, Forward, Other };
    Kind kind = Kind::Left;
    std::uint8_t number = 0;  // the window system's button number, for Other
    friend constexpr bool operator==(const MouseButton&, const MouseButton&) = default;
};

// A wheel or touchpad scroll: in lines, or in pixels of the window.
struct ScrollDelta {
    enum class Unit : std::uint8_t { Lines, Pixels };
    float x = 0;
    float y = 0;  // positive scrolls up
    Unit unit = Unit::Lines;
};

struct WindowEvent {
    // Positions are in the window's physical pixels.
    struct PointerMoved {
        double x = 0;
        double y = 0;
        Mods mods;
    };
    struct ButtonPressed {
        MouseButton button;
        Mods mods;
    };
    struct ButtonReleased {
        MouseButton button;
        Mods mods;
    };
    struct WheelScrolled {
        ScrollDelta delta;
        Mods mods;
    };
    struct PointerEntered {};
    struct PointerLeft {};
    struct DragEntered {
        double x = 0;
        double y = 0;
    };
    struct DragMoved {
        double x = 0;
        double y = 0;
    };
    struct DragLeft {};
    // The dropped file paths, in order; none when the drop was not a list of files.
    struct DragDropped {
        double x = 0;
        double y = 0;
        std::optional<std::vector<std::filesystem::path>> files;
    };
    // A key: a character key gives its text, any other key its name as a W3C
    // UI Events key value ("Enter", "ArrowUp", "Shift", "F5", "Unidentified").
    struct KeyInput {
        std::string value;
        bool character = false;
        Mods mods;
        bool down = true;
    };
    struct FocusGained {};
    struct FocusLost {};

    using Variant =
        std::variant<PointerMoved, ButtonPressed, ButtonReleased, WheelScrolled, PointerEntered, PointerLeft,
                     DragEntered, DragMoved, DragLeft, DragDropped, KeyInput, FocusGained, FocusLost>;
    Variant v;

    template <class T>
    requires std::is_constructible_v<Variant, T> WindowEvent(T alt)
        : v(std::move(alt)) {}  // NOLINT: any alternative converts
};

// What the handler answers for an event.
enum class EventStatus : std::uint8_t { Captured, Ignored, AcceptDropCopy };

// The window's size in physical pixels and its scale factor.
struct WindowInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1.0;
};

// ---- the handler ------------------------------------------------------------

class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    // Puts the frame on the screen; the shell calls it after a redraw request
    // and after the window's contents were damaged.
    virtual common::Status draw() = 0;
    // The window system lost part of the window's contents (an expose); a
    // draw follows.
    virtual void damage() = 0;
    // Called at every dispatch.
    virtual void poll() {}
    virtual common::Status resized(const WindowInfo& info) = 0;
    virtual EventStatus on_event(const WindowEvent& event) = 0;
    // A timer of the window is due.
    virtual void on_timer() = 0;
};

// ---- what the handler can ask of the window ----------------------------------

// A software framebuffer: a buffer of 32-bit pixels (0x00RRGGBB words, rows
// without gaps) the size of the window's frame, presented whole or by
// rectangles.
//
// A framebuffer may have no buffer of the frame's size at hand for a while
// after it grew: it then shows the frames through what it has, and writes
// them itself (present_parts), until the buffer of the new size is ready.
class Framebuffer {
public:
    struct Buffer {
        std::uint32_t* words = nullptr;  // none while the buffer is not at hand
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    // Puts the frame's pixels of `rect` (0x00RRGGBB) into rows that start
    // `stride` words apart from `words` on.
    using Writer = std::function<void(const core::PixelRect& rect, std::uint32_t* words, std::size_t stride)>;
    virtual ~Framebuffer() = default;
    // A buffer of width by height pixels (both at least 1); its contents are
    // undefined until the next present.
    virtual common::Status resize(std::uint32_t width, std::uint32_t height) = 0;
    // The buffer for writing, or its size alone while it is not at hand.
    virtual common::Result<Buffer> buffer() = 0;
    // The buffer still holds the frame presented last (or, while it is not
    // at hand, the window shows it).
    virtual bool holds_previous() const = 0;
    // Shows the rectangles of the buffer (inside it) in the window.
    virtual common::Status present(std::span<const core::PixelRect> damage) = 0;
    // While the buffer is not at hand: has `write` give the pixels of the
    // rectangles (inside the frame) and shows them in the window.
    virtual common::Status present_parts(std::span<const core::PixelRect> rects, const Writer& write) {
        (void)rects;
        (void)write;
        return common::fail("the window's buffer is at hand: present it");
    }
};

// The pointer shapes of the shell.
enum class PointerShape : std::uint8_t {
    Arrow,
    PointingHand,
    Grabbing,
    ResizeNorthSouth,
    ResizeEastWest,
    ResizeNorthEastSouthWest,
    ResizeNorthWestSouthEast,
    TextBeam,
};

// Who gets the keyboard: the host (the window hears no keys), the window
// while the host's focus lets keys through to it, or the window alone (it
// takes the input focus, and hands it back to its parent afterwards).
enum class KeyboardMode : std::uint8_t { Host, Listen, Focus };

// The native window, for services parented to it (file dialogs): the X
// display connection (an xcb_connection_t), the window and its visual.
struct NativeWindow {
    void* connection = nullptr;
    std::uint32_t window = 0;
    std::uint32_t visual = 0;
};

class WindowContext;

// A repeating timer of a window; it stops when the handle is dropped.
class TimerHandle {
public:
    TimerHandle() = default;
    TimerHandle(std::weak_ptr<WindowContext> window, std::uint32_t id)
        : window_(std::move(window)), id_(id) {}
    TimerHandle(TimerHandle&& o) noexcept;
    TimerHandle& operator=(TimerHandle&& o) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle();

    std::uint32_t id() const noexcept { return id_; }
    bool active() const noexcept { return id_ != 0; }

private:
    void stop() noexcept;
    std::weak_ptr<WindowContext> window_;
    std::uint32_t id_ = 0;
};

class WindowContext : public std::enable_shared_from_this<WindowContext> {
public:
    virtual ~WindowContext() = default;
    virtual NativeWindow native() const = 0;
    // A framebuffer for this window.
    virtual common::Result<std::unique_ptr<Framebuffer>> framebuffer() = 0;
    // The window's scale factor, when the shell knows one.
    virtual std::optional<double> scale_factor() const = 0;
    // Calls the handler's on_timer every period while the window is dispatched.
    virtual common::Result<TimerHandle> insert_timer(double period_ms) = 0;
    virtual void remove_timer(std::uint32_t id) noexcept = 0;
    // A new size in logical units (times the scale factor in pixels).
    virtual common::Status resize(double width, double height) = 0;
    virtual common::Status set_pointer(PointerShape shape) = 0;
    // Asks for a draw at the end of the dispatch.
    virtual void request_redraw() = 0;
    virtual void set_keyboard(KeyboardMode mode) = 0;
};

// ---- opening a window -------------------------------------------------------

// The host's window, as the platform names it.
struct ParentWindow {
    std::uint32_t x11 = 0;  // an X window id
};

struct WindowSettings {
    std::string title;
    double width = 0;    // logical units
    double height = 0;   // logical units
    double scale = 1.0;  // the window's scale factor
};

// The open window as its owner holds it.
class WindowHandle {
public:
    virtual ~WindowHandle() = default;
    virtual common::Status show() = 0;
    virtual common::Status hide() = 0;
    // A new size in logical units.
    virtual common::Status resize(double width, double height) = 0;
    // A new scale factor: the window keeps its logical size, and the handler
    // hears of it through resized at the next dispatch.
    virtual void set_scale(double scale) = 0;
    // Events, due timers and a requested draw.
    virtual void dispatch() = 0;
    // Drops the handler, then the window and everything it holds. Later calls do nothing.
    virtual void close() = 0;
};

using Builder = std::function<common::Result<std::unique_ptr<WindowHandler>>(std::shared_ptr<WindowContext>)>;

class Shell {
public:
    virtual ~Shell() = default;
    // Makes a child window of `parent`, runs the builder with its context
    // before it returns, and hands back the window; the builder's error, or
    // the shell's, ends the opening.
    virtual common::Result<std::unique_ptr<WindowHandle>> open_child(ParentWindow parent,
                                                                     const WindowSettings& settings,
                                                                     const Builder& builder) = 0;
};

// The shell over X11 (XCB, with its libraries loaded at run time).
Shell& x11_shell();

}  // namespace loomwright_host_native

#pragma once
// A small X client for the test host's gui mode and the window tests: a
// display connection that makes host windows, reads back window pixels,
// injects pointer and key input through XTest, and an XDND drag source.
// Linked straight against libxcb and libxcb-xtest (tools and tests only).
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace test_host::x11 {

struct Geometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Window pixels as 0x00RRGGBB words, row after row.
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> words;
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return words[std::size_t{y} * width + x]; }
};

class Display {
public:
    // A connection to the display named by DISPLAY (or `name`).
    static common::Result<std::unique_ptr<Display>> open(const char* name = nullptr);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    xcb_connection_t* connection() const noexcept { return conn_; }
    xcb_window_t root() const noexcept { return root_; }

    // A mapped top-level window at (x, y), filled with `background`; no
    // window manager moves it (override-redirect).
    xcb_window_t create_window(std::int32_t x, std::int32_t y, std::uint16_t width, std::uint16_t height,
                               std::uint32_t background = 0x202024);
    void map(xcb_window_t window);
    void unmap(xcb_window_t window);
    void destroy(xcb_window_t window);
    // A new size for a window, as a host resizes the window it embeds an editor in.
    void resize(xcb_window_t window, std::uint16_t width, std::uint16_t height);

    std::vector<xcb_window_t> children(xcb_window_t window);
    std::optional<Geometry> geometry(xcb_window_t window);
    // A point of `window` on the root window.
    std::pair<std::int32_t, std::int32_t> on_root(xcb_window_t window, std::int32_t x, std::int32_t y);
    std::optional<Pixels> pixels(xcb_window_t window);
    // The input focus window.
    xcb_window_t focus();

    // XTest: pointer moves in root coordinates, buttons and keys.
    void move_pointer(std::int32_t root_x, std::int32_t root_y);
    void button(std::uint8_t button, bool press);
    void key(std::uint8_t keycode, bool press);
    std::optional<std::uint8_t> keycode_of(std::uint32_t keysym);
    // The first keysym of a keycode (0: none).
    std::uint32_t keysym_of(std::uint8_t keycode);
    // A keycode of the server's map that has no keysym: one a remap may use.
    std::optional<std::uint8_t> spare_keycode();
    // Gives `keycode` these keysyms (none: no keysym), as xmodmap does
    // (ChangeKeyboardMapping); every client is told of the new map.
    void remap(std::uint8_t keycode, const std::vector<std::uint32_t>& keysyms);

    xcb_atom_t atom(std::string_view name);
    // A round trip: everything sent so far has reached the server.
    void sync();

private:
    // The core keyboard map: `per` keysyms for each keycode from `first` on.
    struct KeyboardMap {
        std::uint8_t first = 0;
        std::size_t per = 0;
        std::vector<std::uint32_t> keysyms;
    };
    KeyboardMap keyboard_map();

    explicit Display(xcb_connection_t* conn, xcb_window_t root, xcb_visualid_t visual) noexcept
        : conn_(conn), root_(root), visual_(visual) {}
    xcb_connection_t* conn_;
    xcb_window_t root_;
    xcb_visualid_t visual_;
};

// A second top-level window of the host, as a DAW's main window beside the
// editor, on a connection of its own: a press in it takes the input focus
// (as a host's window takes it for its own keys), and the keys pressed
// while it has the focus are kept. The owner pumps it with poll().
class FocusWindow {
public:
    static common::Result<std::unique_ptr<FocusWindow>> open(std::int32_t x, std::int32_t y,
                                                             std::uint16_t width, std::uint16_t height);
    ~FocusWindow();
    FocusWindow(const FocusWindow&) = delete;
    FocusWindow& operator=(const FocusWindow&) = delete;

    xcb_window_t window() const noexcept { return window_; }
    // Handles what the server sent: presses take the focus, keys are kept.
    void poll();
    // The keysyms of the keys pressed in it, in order (the first keysym of
    // each key, as typed without a modifier).
    const std::vector<std::uint32_t>& keys() const noexcept { return keys_; }

private:
    FocusWindow(std::unique_ptr<Display> display, xcb_window_t window) noexcept
        : display_(std::move(display)), window_(window) {}
    std::unique_ptr<Display> display_;
    xcb_window_t window_;
    std::vector<std::uint32_t> keys_;
};

// An XDND source (version 5) offering text/uri-list. The test pumps it with
// poll() between dispatches of the window under test.
class DragSource {
public:
    DragSource(Display& display, std::string uri_list);
    ~DragSource();

    // XdndEnter and XdndPosition for `target` at a root position.
    void enter(xcb_window_t target, std::int32_t root_x, std::int32_t root_y);
    void drop();
    // Handles the target's answers: status, the request for the data, finished.
    void poll();

    bool status_seen() const noexcept { return status_seen_; }
    bool accepted() const noexcept { return accepted_; }
    bool finished() const noexcept { return finished_; }
    bool finished_accepted() const noexcept { return finished_accepted_; }
    bool data_sent() const noexcept { return data_sent_; }

private:
    void send(xcb_atom_t type, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3, std::uint32_t d4);

    Display& display_;
    std::string uri_list_;
    xcb_window_t window_ = 0;
    xcb_window_t target_ = 0;
    bool status_seen_ = false;
    bool accepted_ = false;
    bool finished_ = false;
    bool finished_accepted_ = false;
    bool data_sent_ = false;
};

}  // namespace test_host::x11

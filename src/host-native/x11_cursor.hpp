#pragma once
// Pointer shapes of the X11 window shell.
//
// A shape is the first cursor of the desktop's cursor theme that loads
// under the names it lists, most wanted first; a glyph of the core cursor
// font where none loads. Theme cursors come through libXcursor (with
// libX11; both opened at run time by the first window and kept), which
// works on an Xlib connection: the loader opens one of its own to the same
// display at its first theme lookup. Cursors are server resources, so the
// window's XCB connection uses them by id. Where libX11, libXcursor, the
// display or a theme is missing, every shape comes from the core font.
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "host-native/shell.hpp"
#include "host-native/x11_lib.hpp"

namespace loomwright_host_native::x11 {

// The names a shape asks the theme for, most wanted first.
std::span<const char* const> theme_names(PointerShape shape) noexcept;
// The shape's glyph of the core cursor font (its mask is the next glyph).
std::uint16_t core_glyph(PointerShape shape) noexcept;

// Makes cursors on one display connection and owns them: they are freed
// when the loader is dropped (while the connection stands).
class CursorLoader {
public:
    virtual ~CursorLoader() = default;
    // The theme's cursor of this name; XCB_CURSOR_NONE when the theme has
    // none or no theme can be read.
    virtual xcb_cursor_t themed(const char* name) = 0;
    // The core cursor font's cursor of this glyph, white on black.
    virtual xcb_cursor_t core(std::uint16_t glyph) = 0;
};

// libX11 and libXcursor, as far as theme cursors need them (x11_cursor.cpp).
struct ThemeLibrary;
// Loaded at the first call and kept; none where either library (or a
// function of it) is missing.
const ThemeLibrary* theme_library();

// The loader of a display connection: theme cursors through `theme` (none:
// core cursors only), core cursors on `conn`.
std::unique_ptr<CursorLoader> display_cursors(const Xcb& xcb, xcb_connection_t* conn,
                                              const ThemeLibrary* theme);

// Every pointer shape of one window, each made at its first use and kept
// until the window closes.
class PointerShapes {
public:
    explicit PointerShapes(std::unique_ptr<CursorLoader> loader) : loader_(std::move(loader)) {}

    // The shape's cursor: made once through the loader, then answered as kept.
    xcb_cursor_t cursor(PointerShape shape);
    // Frees every cursor made (drops the loader); no shape is made afterwards.
    void release() noexcept;

private:
    std::unique_ptr<CursorLoader> loader_;
    std::array<std::optional<xcb_cursor_t>, 8> made_{};
};

}  // namespace loomwright_host_native::x11

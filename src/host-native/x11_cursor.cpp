#include "host-native/x11_cursor.hpp"

#include <utility>
#include <vector>

// Xlib last: its macros (Bool, Status, None, True, False) stay out of the
// headers above.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace loomwright_host_native::x11 {

namespace {

// The names of each shape, in PointerShape order: the theme's own name
// first, then the older names that themes still carry.
constexpr const char* ARROW[] = {"default", "left_ptr"};
constexpr const char* POINTING_HAND[] = {"pointer", "hand2", "hand"};
constexpr const char* GRABBING[] = {"grabbing", "closedhand"};
constexpr const char* RESIZE_NS[] = {"ns-resize", "sb_v_double_arrow", "size_ver"};
constexpr const char* RESIZE_EW[] = {"ew-resize", "sb_h_double_arrow", "size_hor"};
constexpr const char* RESIZE_NESW[] = {"nesw-resize", "fd_double_arrow", "size_bdiag"};
constexpr const char* RESIZE_NWSE[] = {"nwse-resize", "bd_double_arrow", "size_fdiag"};
constexpr const char* TEXT_BEAM[] = {"text", "xterm", "ibeam"};

struct Shape {
    std::span<const char* const> names;
    std::uint16_t glyph;  // of the core cursor font
};

// The core font has no closed hand and no two-headed diagonal arrow: the
// grab falls back to the four-way arrow, the diagonals to corner arrows.
constexpr Shape SHAPES[] = {
    {ARROW, 68},          // left_ptr
    {POINTING_HAND, 60},  // hand2
    {GRABBING, 52},       // fleur
    {RESIZE_NS, 116},     // sb_v_double_arrow
    {RESIZE_EW, 108},     // sb_h_double_arrow
    {RESIZE_NESW, 12},    // bottom_left_corner
    {RESIZE_NWSE, 14},    // bottom_right_corner
    {TEXT_BEAM, 152},     // xterm
};

const Shape& shape_of(PointerShape shape) noexcept {
    const auto index = static_cast<std::size_t>(shape);
    return SHAPES[index < std::size(SHAPES) ? index : 0];
}

}  // namespace

// XESetWireToError is declared by Xlib's internal header; its type here.
using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);
using SetWireToError = WireToError (*)(Display*, int, WireToError);

#define QL_XLIB_FUNCTIONS(F)        \
    F(open_display, XOpenDisplay)   \
    F(close_display, XCloseDisplay) \
    F(sync, XSync)                  \
    F(free_cursor, XFreeCursor)

#define QL_XCURSOR_FUNCTIONS(F)                    \
    F(supports_argb, XcursorSupportsARGB)          \
    F(get_theme, XcursorGetTheme)                  \
    F(get_default_size, XcursorGetDefaultSize)     \
    F(load_images, XcursorLibraryLoadImages)       \
    F(images_load_cursor, XcursorImagesLoadCursor) \
    F(images_destroy, XcursorImagesDestroy)

struct ThemeLibrary {
    QL_XLIB_FUNCTIONS(QL_TABLE_FIELD)
    SetWireToError set_wire_to_error = nullptr;
    QL_XCURSOR_FUNCTIONS(QL_TABLE_FIELD)
};

namespace {

common::Result<ThemeLibrary> load_theme(const Library& x11, const Library& xcursor) {
    ThemeLibrary table;
    {
        const Library& library = x11;
        QL_XLIB_FUNCTIONS(QL_LOOK_UP)
        QL_LOOK_UP(set_wire_to_error, XESetWireToError)
    }
    {
        const Library& library = xcursor;
        QL_XCURSOR_FUNCTIONS(QL_LOOK_UP)
    }
    return table;
}

std::optional<ThemeLibrary> open_theme_library() {
    auto x11 = Library::open("libX11.so.6");
    if (!x11) return std::nullopt;
    auto xcursor = Library::open("libXcursor.so.1");
    if (!xcursor) return std::nullopt;
    auto table = load_theme(*x11, *xcursor);
    if (!table) return std::nullopt;
    x11->keep();
    xcursor->keep();
    return *table;
}

// Protocol errors on the theme's connection are dropped: Xlib would hand
// them to the process's error handler, whose default ends the process.
Bool drop_error(Display*, XErrorEvent*, xError*) { return False; }

class DisplayCursors final : public CursorLoader {
public:
    DisplayCursors(const Xcb& xcb, xcb_connection_t* conn, const ThemeLibrary* theme)
        : xcb_(xcb), conn_(conn), theme_(theme) {}

    ~DisplayCursors() override {
        // Nothing is sent to a server that has gone: Xlib's answer to a
        // broken connection is the process's fatal I/O error handler, so
        // the theme's connection is then left as it is.
        if (xcb_.connection_has_error(conn_)) return;
        for (const xcb_cursor_t c : core_) xcb_.free_cursor(conn_, c);
        if (font_) xcb_.close_font(conn_, font_);
        xcb_.flush(conn_);
        if (!display_) return;
        for (const Cursor c : themed_) theme_->free_cursor(display_, c);
        theme_->close_display(display_);
    }

    xcb_cursor_t themed(const char* name) override {
        Display* d = display();
        if (!d) return XCB_CURSOR_NONE;
        XcursorImages* images = theme_->load_images(name, theme_->get_theme(d), theme_->get_default_size(d));
        if (!images) return XCB_CURSOR_NONE;
        const Cursor cursor = theme_->images_load_cursor(d, images);
        theme_->images_destroy(images);
        if (cursor == None) return XCB_CURSOR_NONE;
        // The window's own connection names the cursor next: it must exist
        // on the server by then.
        theme_->sync(d, False);
        themed_.push_back(cursor);
        return static_cast<xcb_cursor_t>(cursor);
    }

    xcb_cursor_t core(std::uint16_t glyph) override {
        if (!font_) {
            font_ = xcb_.generate_id(conn_);
            xcb_.open_font(conn_, font_, 6, "cursor");
        }
        const xcb_cursor_t cursor = xcb_.generate_id(conn_);
        xcb_.create_glyph_cursor(conn_, cursor, font_, font_, glyph, static_cast<std::uint16_t>(glyph + 1), 0,
                                 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
        core_.push_back(cursor);
        return cursor;
    }

private:
    // The theme's connection, opened at the first lookup; none without the
    // libraries, without a display, or once the server has gone.
    Display* display() {
        if (!theme_ || xcb_.connection_has_error(conn_)) return nullptr;
        if (!std::exchange(opened_, true)) {
            display_ = theme_->open_display(nullptr);
            if (display_) {
                // Asking for colour cursors sets up the RENDER extension on
                // the connection first, so that none of its hooks replaces
                // the ones below afterwards.
                (void)theme_->supports_argb(display_);
                for (int code = 1; code < 256; ++code) theme_->set_wire_to_error(display_, code, drop_error);
                theme_->set_wire_to_error(display_, 0, drop_error);  // an entry Xlib leaves unset
            }
        }
        return display_;
    }

    const Xcb& xcb_;
    xcb_connection_t* conn_;
    const ThemeLibrary* theme_;
    bool opened_ = false;
    Display* display_ = nullptr;
    std::vector<Cursor> themed_;
    std::vector<xcb_cursor_t> core_;
    xcb_font_t font_ = 0;
};

}  // namespace

std::span<const char* const> theme_names(PointerShape shape) noexcept { return shape_of(shape).names; }

std::uint16_t core_glyph(PointerShape shape) noexcept { return shape_of(shape).glyph; }

const ThemeLibrary* theme_library() {
    static const std::optional<ThemeLibrary> loaded = open_theme_library();
    return loaded ? &*loaded : nullptr;
}

std::unique_ptr<CursorLoader> display_cursors(const Xcb& xcb, xcb_connection_t* conn,
                                              const ThemeLibrary* theme) {
    return std::make_unique<DisplayCursors>(xcb, conn, theme);
}

xcb_cursor_t PointerShapes::cursor(PointerShape shape) {
    if (!loader_) return XCB_CURSOR_NONE;
    const auto index = static_cast<std::size_t>(shape);
    std::optional<xcb_cursor_t>& made = made_[index < made_.size() ? index : 0];
    if (!made) {
        xcb_cursor_t cursor = XCB_CURSOR_NONE;
        for (const char* name : theme_names(shape)) {
            cursor = loader_->themed(name);
            if (cursor != XCB_CURSOR_NONE) break;
        }
        made = cursor != XCB_CURSOR_NONE ? cursor : loader_->core(core_glyph(shape));
    }
    return *made;
}

void PointerShapes::release() noexcept {
    loader_.reset();
    made_ = {};
}

}  // namespace loomwright_host_native::x11

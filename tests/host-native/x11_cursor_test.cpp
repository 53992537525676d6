// Pointer shapes in the tests' own X server (Xvfb): the names each cursor
// asks the cursor theme for, in order, with the desktop's theme, with a
// theme that holds only the older names and with no theme at all; the core
// font where nothing loads (no theme, or no libXcursor); one lookup per
// shape and window; and everything made gone with the window's shapes, the
// theme's own display connection included.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/input.hpp"
#include "host-native/window.hpp"
#include "host-native/x11_cursor.hpp"
#include "host-native/x11_lib.hpp"
#include "host/x11_client.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace hn = loomwright_host_native;
namespace x11 = loomwright_host_native::x11;
namespace core = loomwright_core;
namespace fs = std::filesystem;

namespace {

// What each cursor asks for, in order: the theme's names, then the core font's glyph.
struct Wanted {
    core::Cursor cursor;
    std::vector<std::string> names;
    std::uint16_t glyph;
};
const Wanted WANTED[] = {
    {core::Cursor::Default, {"default", "left_ptr"}, 68},
    {core::Cursor::Hand, {"pointer", "hand2", "hand"}, 60},
    {core::Cursor::Grab, {"grabbing", "closedhand"}, 52},
    {core::Cursor::ResizeVertical, {"ns-resize", "sb_v_double_arrow", "size_ver"}, 116},
    {core::Cursor::ResizeHorizontal, {"ew-resize", "sb_h_double_arrow", "size_hor"}, 108},
    {core::Cursor::ResizeDiagonalUp, {"nesw-resize", "fd_double_arrow", "size_bdiag"}, 12},
    {core::Cursor::ResizeDiagonalDown, {"nwse-resize", "bd_double_arrow", "size_fdiag"}, 14},
    {core::Cursor::Text, {"text", "xterm", "ibeam"}, 152},
};

// Where the desktop's theme for these tests is installed (scripts/setup.sh).
const fs::path DESKTOP_THEME = "/usr/share/icons/Adwaita";

// One cursor file of one 8 by 8 image: the file header, one table entry
// and the image chunk, in little-endian 32-bit words.
void write_cursor(const fs::path& file) {
    constexpr std::uint32_t IMAGE = 0xFFFD0002u, SIZE = 8;
    // "Xcur", the header's bytes, the format's version, one entry.
    std::vector<std::uint32_t> words = {0x72756358u, 16, 0x10000u, 1};
    // The entry: an image of nominal size 8, right after the table.
    words.insert(words.end(), {IMAGE, SIZE, 16 + 12});
    // The chunk: its header's bytes, type, size, version, width, height,
    // hot spot and delay, then the pixels (opaque black).
    words.insert(words.end(), {36, IMAGE, SIZE, 1, SIZE, SIZE, 3, 3, 0});
    words.insert(words.end(), SIZE * SIZE, 0xFF000000u);
    std::ofstream out(file, std::ios::binary);
    for (const std::uint32_t w : words) {
        const char bytes[4] = {static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(w >> 16),
                               static_cast<char>(w >> 24)};
        out.write(bytes, 4);
    }
}

// The themes the tests choose from by XCURSOR_THEME: "older", holding only
// each cursor's second name, and the desktop's theme. libXcursor reads its
// search path once per process, so it is set before the first test.
struct Themes {
    test_support::TempDir dir{"cursor-themes"};
    Themes() {
        const fs::path older = dir.path / "older" / "cursors";
        fs::create_directories(older);
        for (const Wanted& w : WANTED) write_cursor(older / w.names[1]);
        if (fs::is_directory(DESKTOP_THEME))
            fs::create_directory_symlink(DESKTOP_THEME, dir.path / "Adwaita");
        setenv("XCURSOR_PATH", dir.path.c_str(), 1);
    }
};

// A loader that writes down what it is asked: a theme name, or "core" and a glyph.
class Recording final : public x11::CursorLoader {
public:
    Recording(std::unique_ptr<x11::CursorLoader> loader, std::vector<std::string>& log)
        : loader_(std::move(loader)), log_(log) {}
    xcb_cursor_t themed(const char* name) override {
        log_.emplace_back(name);
        return loader_->themed(name);
    }
    xcb_cursor_t core(std::uint16_t glyph) override {
        log_.push_back("core " + std::to_string(glyph));
        return loader_->core(glyph);
    }

private:
    std::unique_ptr<x11::CursorLoader> loader_;
    std::vector<std::string>& log_;
};

struct PointerShapesTest : testing::Test {
    static void SetUpTestSuite() { themes = std::make_unique<Themes>(); }
    static void TearDownTestSuite() { themes.reset(); }

    void SetUp() override {
        if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
        ASSERT_TRUE(x11::libraries()) << x11::libraries().error();
        auto d = test_host::x11::Display::open();
        ASSERT_TRUE(d) << d.error();
        display = std::move(*d);
        window = display->create_window(0, 0, 40, 40);
    }
    void TearDown() override {
        if (display) display->destroy(window);
    }

    // Shapes as one window has them, over the display's connection.
    x11::PointerShapes shapes(const char* theme, const x11::ThemeLibrary* library = x11::theme_library()) {
        setenv("XCURSOR_THEME", theme, 1);
        return x11::PointerShapes(std::make_unique<Recording>(
            x11::display_cursors(x11::libraries()->xcb, display->connection(), library), log));
    }

    // The cursor exists on the server: a window can take it.
    bool exists(xcb_cursor_t cursor) {
        xcb_connection_t* c = display->connection();
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_CURSOR, &cursor));
        const bool ok = error == nullptr;
        std::free(error);
        const std::uint32_t none = XCB_CURSOR_NONE;
        xcb_change_window_attributes(c, window, XCB_CW_CURSOR, &none);
        return ok;
    }

    static std::vector<std::string> asked(const Wanted& w, std::size_t names, bool core) {
        std::vector<std::string> out(w.names.begin(), w.names.begin() + static_cast<std::ptrdiff_t>(names));
        if (core) out.push_back("core " + std::to_string(w.glyph));
        return out;
    }

    static inline std::unique_ptr<Themes> themes;
    std::unique_ptr<test_host::x11::Display> display;
    xcb_window_t window = 0;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(PointerShapesTest, EachCursorAsksTheThemeForItsNamesInOrderThenTheCoreFont) {
    ASSERT_TRUE(fs::is_directory(DESKTOP_THEME)) << "no desktop cursor theme: install adwaita-icon-theme";
    ASSERT_NE(x11::theme_library(), nullptr) << "libX11 and libXcursor are installed with the X headers";
    struct Case {
        const char* theme;
        std::size_t names;  // how many names are asked before one loads (all: none does)
        bool core;
    };
    const Case cases[] = {
        {"Adwaita", 1, false},  // the desktop's theme has every shape's own name
        {"older", 2, false},    // a theme of the older names
        {"missing", 3, true},   // no theme: every name, then the core font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        x11::PointerShapes made = shapes(c.theme);
        for (const Wanted& w : WANTED) {
            SCOPED_TRACE(w.names.front());
            log.clear();
            const xcb_cursor_t cursor = made.cursor(hn::pointer_shape(w.cursor));
            EXPECT_EQ(log, asked(w, std::min(c.names, w.names.size()), c.core));
            EXPECT_NE(cursor, XCB_CURSOR_NONE);
            EXPECT_TRUE(exists(cursor));
        }
    }
}

TEST_F(PointerShapesTest, WithoutLibXcursorEveryShapeIsACoreFontGlyph) {
    const int files = test_support::open_files_of_this_process();
    x11::PointerShapes made = shapes("Adwaita", nullptr);
    for (const Wanted& w : WANTED) {
        SCOPED_TRACE(w.names.front());
        log.clear();
        const xcb_cursor_t cursor = made.cursor(hn::pointer_shape(w.cursor));
        EXPECT_EQ(log, asked(w, w.names.size(), true));
        EXPECT_TRUE(exists(cursor));
    }
    EXPECT_EQ(test_support::open_files_of_this_process(), files) << "no connection for a theme";
}

TEST_F(PointerShapesTest, EachShapeIsLookedUpOncePerWindow) {
    x11::PointerShapes made = shapes("older");
    const xcb_cursor_t hand = made.cursor(hn::PointerShape::PointingHand);
    EXPECT_EQ(log, (std::vector<std::string>{"pointer", "hand2"}));
    EXPECT_EQ(made.cursor(hn::PointerShape::PointingHand), hand);
    EXPECT_EQ(log.size(), 2u) << "the same shape again asks nothing";
    const xcb_cursor_t text = made.cursor(hn::PointerShape::TextBeam);
    EXPECT_NE(text, hand);
    EXPECT_EQ(log, (std::vector<std::string>{"pointer", "hand2", "text", "xterm"}));

    log.clear();
    x11::PointerShapes other = shapes("older");  // another window makes its own
    EXPECT_NE(other.cursor(hn::PointerShape::PointingHand), hand);
    EXPECT_EQ(log, (std::vector<std::string>{"pointer", "hand2"}));
}

TEST_F(PointerShapesTest, EverythingMadeGoesWithTheShapesAndTheThemesConnectionToo) {
    const int files = test_support::open_files_of_this_process();
    // Each loads all its shapes before the next is made: a theme
    // connection reads XCURSOR_THEME at its first lookup.
    std::vector<xcb_cursor_t> made;
    x11::PointerShapes themed = shapes("older");
    for (const Wanted& w : WANTED) made.push_back(themed.cursor(hn::pointer_shape(w.cursor)));
    x11::PointerShapes core = shapes("missing");
    for (const Wanted& w : WANTED) made.push_back(core.cursor(hn::pointer_shape(w.cursor)));
    for (const xcb_cursor_t c : made) EXPECT_TRUE(exists(c));
    EXPECT_EQ(test_support::open_files_of_this_process(), files + 2)
        << "one theme connection for each window's shapes";

    themed.release();
    core.release();
    display->sync();
    for (const xcb_cursor_t c : made) EXPECT_FALSE(exists(c)) << "cursor " << c << " is still there";
    EXPECT_EQ(test_support::open_files_of_this_process(), files);
    log.clear();
    EXPECT_EQ(themed.cursor(hn::PointerShape::TextBeam), XCB_CURSOR_NONE) << "released shapes make nothing";
    EXPECT_TRUE(log.empty());
}

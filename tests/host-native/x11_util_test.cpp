// The X11 shell's pure parts: the child's visual, key values, dropped file
// lists, the bands of plain uploads, and libraries that are missing.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <vector>

#include "host-native/x11_lib.hpp"
#include "host-native/x11_util.hpp"

namespace x11 = loomwright_host_native::x11;
namespace core = loomwright_core;

namespace {
// The core X protocol's numbers for these two visual classes.
constexpr std::uint8_t TRUE_COLOR = 4, DIRECT_COLOR = 5;
// The fields are the visual's id, class and depth, then its red, green and blue masks. RGB24 has
// what choose_visual wants: TrueColor, 24 bits, red in the high byte.
constexpr x11::VisualInfo RGB24{0x21, TRUE_COLOR, 24, 0xFF0000, 0xFF00, 0xFF};
// Differs from RGB24 in its id alone, so a test can tell the parent's own visual from the first
// one that fits.
constexpr x11::VisualInfo RGB24_B{0x23, TRUE_COLOR, 24, 0xFF0000, 0xFF00, 0xFF};
constexpr x11::VisualInfo BGR24{0x22, TRUE_COLOR, 24, 0xFF, 0xFF00, 0xFF0000};
constexpr x11::VisualInfo ARGB32{0x40, TRUE_COLOR, 32, 0xFF0000, 0xFF00, 0xFF};
constexpr x11::VisualInfo DIRECT{0x24, DIRECT_COLOR, 24, 0xFF0000, 0xFF00, 0xFF};
}  // namespace

TEST(Visual, TheParentsVisualWhenItFitsElseAnotherWithItsOwnColormap) {
    const x11::VisualInfo visuals[] = {RGB24, RGB24_B, BGR24, ARGB32, DIRECT};
    // RGB24 stands earlier in the list and fits as well, so getting RGB24_B back shows that the
    // parent's visual is tried before the list is searched.
    const auto same = x11::choose_visual(RGB24_B.id, visuals);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->id, RGB24_B.id);
    // A child with its parent's visual can share the parent's colormap. With another visual the X
    // server answers BadMatch unless the child brings a colormap made for that visual.
    EXPECT_FALSE(same->own_colormap);
    // Each parent fails on one count: ARGB32 by its depth of 32, BGR24 by red and blue changing
    // places, DIRECT by its class. The answer is then the first fitting entry, RGB24 and not
    // RGB24_B.
    for (const std::uint32_t parent : {ARGB32.id, BGR24.id, DIRECT.id}) {
        const auto other = x11::choose_visual(parent, visuals);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->id, RGB24.id);
        EXPECT_TRUE(other->own_colormap);
    }
}

TEST(Visual, AScreenWithoutA24BitRgbVisualIsRefused) {
    const x11::VisualInfo visuals[] = {BGR24, ARGB32, DIRECT};
    const auto none = x11::choose_visual(BGR24.id, visuals);
    ASSERT_FALSE(none);
    EXPECT_EQ(
        none.error(),
        "the X server offers no 24-bit TrueColor visual with red, green and blue in 0xff0000, 0xff00 and 0xff");
}

TEST(Keys, KeysymsBecomeW3cKeyValues) {
    // The flag is true when the value is typed text and false when it is a key's name. Return
    // comes with the text "\r" and Delete with "\x7f", yet both must give names, so a control
    // character may not pass as text. A key with neither text nor a known name gives
    // "Unidentified".
    const struct {
        std::uint32_t sym;
        std::string_view text;
        x11::KeyValue value;
    } cases[] = {
        {XKB_KEY_a, "a", {"a", true}},
        {XKB_KEY_A, "A", {"A", true}},
        {XKB_KEY_eacute, "\xc3\xa9", {"\xc3\xa9", true}},
        {XKB_KEY_space, " ", {" ", true}},
        {XKB_KEY_KP_3, "3", {"3", true}},
        {XKB_KEY_Return, "\r", {"Enter", false}},
        {XKB_KEY_KP_Enter, "\r", {"Enter", false}},
        {XKB_KEY_BackSpace, "\b", {"Backspace", false}},
        {XKB_KEY_Delete, "\x7f", {"Delete", false}},
        {XKB_KEY_ISO_Left_Tab, "\t", {"Tab", false}},
        {XKB_KEY_Escape, "\x1b", {"Escape", false}},
        {XKB_KEY_Up, "", {"ArrowUp", false}},
        {XKB_KEY_KP_Left, "", {"ArrowLeft", false}},
        {XKB_KEY_Prior, "", {"PageUp", false}},
        {XKB_KEY_Next, "", {"PageDown", false}},
        {XKB_KEY_Shift_L, "", {"Shift", false}},
        {XKB_KEY_Control_R, "", {"Control", false}},
        {XKB_KEY_Super_L, "", {"Meta", false}},
        {XKB_KEY_ISO_Level3_Shift, "", {"AltGraph", false}},
        {XKB_KEY_Caps_Lock, "", {"CapsLock", false}},
        {XKB_KEY_F1, "", {"F1", false}},
        {XKB_KEY_F12, "", {"F12", false}},
        {XKB_KEY_XF86AudioPlay, "", {"Unidentified", false}},
        {XKB_KEY_dead_acute, "", {"Dead", false}},
        {XKB_KEY_dead_circumflex, "", {"Dead", false}},
        {XKB_KEY_dead_greek, "", {"Dead", false}},
    };
    for (const auto& c : cases) EXPECT_EQ(x11::key_value(c.sym, c.text), c.value) << c.value.value;
}

TEST(Keys, WithoutXkbcommonTheCoreMapTypesLatinText) {
    // Bits of the state field in core X key events.
    constexpr std::uint16_t SHIFT = 1, CAPS = 2, CONTROL = 4;
    // The first two keysyms are the plain and the shifted one. A second entry of 0 counts as
    // absent, so é with Caps Lock still finds É. Caps Lock shifts letters only: on the key with 2
    // and @ it leaves 2, and Shift is still needed for @. A key without keysyms types 0.
    const struct {
        std::vector<std::uint32_t> keysyms;  // of the key, as the core map lists them
        std::uint16_t state;
        std::uint32_t typed;
    } cases[] = {
        {{XKB_KEY_a, XKB_KEY_A}, 0, XKB_KEY_a},
        {{XKB_KEY_a, XKB_KEY_A}, SHIFT, XKB_KEY_A},
        {{XKB_KEY_a, XKB_KEY_A}, CAPS, XKB_KEY_A},
        {{XKB_KEY_a, XKB_KEY_A}, CONTROL, XKB_KEY_a},
        // A letter alone has both cases; Caps Lock leaves what is no letter.
        {{XKB_KEY_eacute}, 0, XKB_KEY_eacute},
        {{XKB_KEY_eacute}, SHIFT, XKB_KEY_Eacute},
        {{XKB_KEY_eacute, 0}, CAPS, XKB_KEY_Eacute},
        {{XKB_KEY_division}, CAPS, XKB_KEY_division},
        {{XKB_KEY_2, XKB_KEY_at}, CAPS, XKB_KEY_2},
        {{XKB_KEY_2, XKB_KEY_at}, SHIFT | CAPS, XKB_KEY_at},
        // The French layout's key: é, and 2 with Shift; a remapped spare key.
        {{XKB_KEY_eacute, XKB_KEY_2, XKB_KEY_2, XKB_KEY_at}, 0, XKB_KEY_eacute},
        {{XKB_KEY_eacute, XKB_KEY_2, XKB_KEY_2, XKB_KEY_at}, SHIFT, XKB_KEY_2},
        {{0x1000000 + 0x05E9}, 0, 0x1000000 + 0x05E9},
        {{}, 0, 0},
        {{XKB_KEY_Return}, SHIFT, XKB_KEY_Return},
    };
    for (const auto& c : cases)
        EXPECT_EQ(x11::core_keysym(c.keysyms, c.state), c.typed) << std::hex << c.typed;

    // Latin-1 keysyms equal their code points, and others carry the code point above 0x1000000, so
    // 0x1000000 + 0x1F3B9 gives U+1F3B9. The offset 0x110000 is one past the last code point,
    // 0x10FFFF, and gives no text.
    const struct {
        std::uint32_t keysym;
        std::string_view text;
    } texts[] = {
        {XKB_KEY_a, "a"},
        {XKB_KEY_asciitilde, "~"},
        {XKB_KEY_nobreakspace, "\u00A0"},
        {XKB_KEY_eacute, "\u00E9"},
        {XKB_KEY_ydiaeresis, "\u00FF"},
        {0x1000000 + 0x05E9, "\u05E9"},
        {0x1000000 + 0x1F3B9, "\U0001F3B9"},
        // Not text: control keys, keysyms of other sets, out of range.
        {XKB_KEY_Return, ""},
        {XKB_KEY_BackSpace, ""},
        {XKB_KEY_dead_acute, ""},
        {XKB_KEY_EuroSign, ""},
        {0x1000000 + 0x110000, ""},
        {0x1F, ""},
    };
    for (const auto& t : texts) EXPECT_EQ(x11::keysym_text(t.keysym), t.text) << std::hex << t.keysym;
}

TEST(Drops, AUriListGivesItsLocalFilesInOrder) {
    const std::string list =
        "# a comment\r\n"
        "file:///home/me/Sounds/Lead%20One.preset\r\n"
        "file://localhost/home/me/bank.presetbank\r\n"
        "http://example.com/remote.preset\r\n"
        "file://otherhost/home/me/remote.preset\r\n"
        "\r\n"
        "file:/single/slash%C3%A9.preset\n"
        "FILE:///upper/case.preset\r\n"
        "file:///bad%zzescape\r\n";
    // Five of the nine lines survive. Escapes are decoded to bytes, so %20 is a space and %C3%A9
    // the UTF-8 of é, while the malformed %zz stays as written. A lone "\n" ends a line too, the
    // scheme may be in capitals, and localhost counts as this machine but otherhost does not.
    const std::vector<std::filesystem::path> expected = {
        "/home/me/Sounds/Lead One.preset", "/home/me/bank.presetbank", "/single/slash\xc3\xa9.preset",
        "/upper/case.preset", "/bad%zzescape"};
    EXPECT_EQ(x11::file_paths(list), expected);
    EXPECT_TRUE(x11::file_paths("").empty());
    EXPECT_TRUE(x11::file_paths("http://example.com/\r\n").empty());
}

TEST(Bands, PlainUploadsStayUnderTheRequestLimit) {
    // 24 bytes of header and 4 per pixel: 1024 bytes take 250 pixels.
    const core::PixelRect rect{10, 20, 100, 7};
    // Two rows of 100 are 200 pixels and a third would make 300, over the 250 allowed. Seven rows
    // thus become 2, 2, 2 and 1, counted from the rectangle's own y of 20.
    EXPECT_EQ(x11::bands(rect, 1024),
              (std::vector<core::PixelRect>{
                  {10, 20, 100, 2}, {10, 22, 100, 2}, {10, 24, 100, 2}, {10, 26, 100, 1}}));
    // All 700 pixels take 2824 bytes with the header, so the rectangle stays whole.
    EXPECT_EQ(x11::bands(rect, 1 << 20), std::vector<core::PixelRect>{rect});
    // A row wider than the limit goes in pieces of one row.
    const auto pieces = x11::bands({0, 0, 600, 2}, 1024);
    // Each row of 600 splits into 250, 250 and 100, which makes six pieces for two rows, one row
    // after the other.
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[0], (core::PixelRect{0, 0, 250, 1}));
    EXPECT_EQ(pieces[2], (core::PixelRect{500, 0, 100, 1}));
    EXPECT_EQ(pieces[5], (core::PixelRect{500, 1, 100, 1}));
    EXPECT_TRUE(x11::bands({0, 0, 0, 5}, 1024).empty());
}

TEST(Libraries, AMissingLibraryOrFunctionIsAnErrorText) {
    const auto missing = x11::Library::open("libloomwright-absent.so.0");
    ASSERT_FALSE(missing);
    // rfind from position 0 tests for a prefix; the loader's own message follows it and differs
    // between systems.
    EXPECT_EQ(missing.error().rfind("could not load libloomwright-absent.so.0: ", 0), 0u) << missing.error();
    // The maths library loads but has no xcb functions, so the lookup fails with the library and
    // the function named.
    auto libm = x11::Library::open("libm.so.6");
    ASSERT_TRUE(libm) << libm.error();
    const auto table = x11::load_xcb(*libm);
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error(), "libm.so.6 lacks xcb_connect");
}

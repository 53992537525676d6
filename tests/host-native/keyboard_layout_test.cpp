// Keys typed as the active keyboard layout says, through the editor window
// in the tests' own X server: the layout changed under an open editor
// (setxkbmap), a second layout chosen by its group, a dead key and a compose
// sequence, and a key remapped at run time the way xmodmap and typing tools
// remap a spare key. The keys are played by their physical keycodes, as a
// keyboard sends them; what they type is what the layout in force makes of
// them. Each case puts the server's keyboard back as it found it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host-native/x11_keyboard.hpp"
#include "sample_window.hpp"

namespace {

namespace x11 = loomwright_host_native::x11;

// Runs a program of the X utilities against the tests' display; its exit
// status (127: it could not be run).
int run(std::vector<std::string> args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}

bool installed(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = dirs.substr(at, end - at);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

struct Layouts : test_support::SampleWindow {
    void SetUp() override {
        if (!installed("setxkbmap"))
            GTEST_SKIP() << "setxkbmap is not installed (scripts/setup.sh installs x11-xkb-utils)";
        SampleWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The physical keys, found on the layout the server starts with (us).
        for (const auto& [sym, code] :
             {std::pair{XKB_KEY_2, &two}, std::pair{XKB_KEY_q, &q}, std::pair{XKB_KEY_e, &e},
              std::pair{XKB_KEY_bracketleft, &bracket}, std::pair{XKB_KEY_apostrophe, &apostrophe},
              std::pair{XKB_KEY_Caps_Lock, &caps}}) {
            const auto found = display->keycode_of(sym);
            ASSERT_TRUE(found) << "the server's keyboard has no key for 0x" << std::hex << sym;
            *code = *found;
        }
    }
    void TearDown() override {
        if (layout_changed) (void)setxkbmap({"-layout", "us", "-option", ""});
        if (spare) display->remap(*spare, {});
        SampleWindow::TearDown();
    }

    int setxkbmap(std::vector<std::string> args) {
        args.insert(args.begin(), {"setxkbmap", "-display", test_support::xvfb().display()});
        layout_changed = true;
        return run(std::move(args));
    }
    void layout(std::vector<std::string> args) {
        ASSERT_EQ(setxkbmap(std::move(args)), 0);
        settle();  // the editor reads the server's notifications
    }
    void press(std::uint8_t code) {
        display->key(code, true);
        display->key(code, false);
        settle();
    }
    void press_all(std::initializer_list<std::uint8_t> codes) {
        for (const std::uint8_t c : codes) press(c);
    }
    std::string save_as_name() {
        const ed::SaveAs* dialog = top<ed::SaveAs>();
        return dialog ? dialog->name().text() : std::string("(no Save As dialog)");
    }

    std::uint8_t two = 0, q = 0, e = 0, bracket = 0, apostrophe = 0, caps = 0;
    bool layout_changed = false;
    std::optional<std::uint8_t> spare;
};

TEST_F(Layouts, TheFrenchLayoutSetWhileTheEditorIsOpenTypesIntoSaveAs) {
    open_save_as();
    ASSERT_NE(top<ed::SaveAs>(), nullptr);
    press_all({q});
    EXPECT_EQ(save_as_name(), "q") << "the name was selected: typing replaced it";
    layout({"fr"});
    press_all({two, q});
    EXPECT_EQ(save_as_name(), "q\u00E9a") << "on the French layout the keys of 2 and q type \u00E9 and a";
    layout({"us"});
    press_all({two});
    EXPECT_EQ(save_as_name(), "q\u00E9a2") << "and back on the US layout, 2";
}

TEST_F(Layouts, TheFrenchLayoutTypesIntoTheBrowsersSearch) {
    open_browser();
    ASSERT_NE(top<ed::PresetBrowser>(), nullptr);
    layout({"fr"});
    press_all({two, q});
    EXPECT_EQ(top<ed::PresetBrowser>()->query(), "\u00E9a");
}

TEST_F(Layouts, TheSecondLayoutTypesOnceItsGroupIsLocked) {
    layout({"-layout", "us,fr", "-option", "grp:caps_toggle"});
    open_save_as();
    press_all({q, two});
    EXPECT_EQ(save_as_name(), "q2") << "the first group: us";
    press(caps);  // locks the second group: fr
    press_all({q, two});
    EXPECT_EQ(save_as_name(), "q2a\u00E9");
    press(caps);
    press_all({q});
    EXPECT_EQ(save_as_name(), "q2a\u00E9q");
}

TEST_F(Layouts, ADeadKeyAndTheLetterAfterItTypeOneAccentedLetter) {
    layout({"fr"});
    open_save_as();
    press(bracket);  // the French layout's dead circumflex
    EXPECT_EQ(save_as_name(), "New Preset") << "a dead key types nothing on its own";
    press(e);
    EXPECT_EQ(save_as_name(), "\u00EA");
    press_all({bracket, q});
    EXPECT_EQ(save_as_name(), "\u00EA\u00E2") << "^ a gives \u00E2";
}

TEST_F(Layouts, AComposeSequenceTypesItsResult) {
    // Compose (the right Alt key here), e, apostrophe: é in every locale's table.
    layout({"-layout", "us", "-option", "compose:ralt"});
    const auto compose = display->keycode_of(XKB_KEY_Multi_key);
    ASSERT_TRUE(compose);
    open_save_as();
    press_all({*compose, e});
    EXPECT_EQ(save_as_name(), "New Preset") << "a sequence under way types nothing yet";
    press(apostrophe);
    EXPECT_EQ(save_as_name(), "\u00E9");
}

TEST_F(Layouts, AKeyRemappedAtRunTimeTypesItsNewCharacter) {
    spare = display->spare_keycode();
    ASSERT_TRUE(spare) << "the server's map has no key without keysyms";
    open_save_as();
    display->remap(*spare, {XKB_KEY_eacute, XKB_KEY_Eacute});
    settle();
    press_all({*spare, q});
    EXPECT_EQ(save_as_name(), "\u00E9q");
    display->remap(*spare, {0x1000000 + 0x05E9});  // a Unicode keysym: ש
    settle();
    press(*spare);
    EXPECT_EQ(save_as_name(), "\u00E9q\u05E9");
}

// Without xkbcommon the window reads the core keyboard map: Latin text and
// the named keys still arrive, a key remapped at run time too.
TEST(CoreKeyboard, WithoutXkbcommonTheCoreMapTypesLatinText) {
    if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
    const auto& libs = x11::libraries();
    ASSERT_TRUE(libs) << libs.error();
    x11::Libraries core_only{libs->xcb, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    auto d = test_host::x11::Display::open();
    ASSERT_TRUE(d) << d.error();
    x11::Keyboard keyboard(core_only, (*d)->connection());
    EXPECT_FALSE(keyboard.xkb());

    const auto key = [&](std::uint8_t code, std::uint16_t state) {
        xcb_key_press_event_t e{};
        e.response_type = XCB_KEY_PRESS;
        e.detail = code;
        e.state = state;
        std::vector<hn::WindowEvent::KeyInput> out;
        keyboard.translate(e, true, out);
        return out.size() == 1 ? out[0].value : std::string("(") + std::to_string(out.size()) + " events)";
    };
    const auto a = (*d)->keycode_of(XKB_KEY_a), ret = (*d)->keycode_of(XKB_KEY_Return);
    ASSERT_TRUE(a && ret);
    EXPECT_EQ(key(*a, 0), "a");
    EXPECT_EQ(key(*a, XCB_MOD_MASK_SHIFT), "A");
    EXPECT_EQ(key(*a, XCB_MOD_MASK_LOCK), "A");
    EXPECT_EQ(key(*ret, 0), "Enter");

    const auto spare = (*d)->spare_keycode();
    ASSERT_TRUE(spare);
    (*d)->remap(*spare, {XKB_KEY_eacute});
    // The server tells every client of the change; the keyboard reads its
    // connection's MappingNotify.
    bool told = false;
    for (int i = 0; i < 200 && !told; ++i) {
        (*d)->sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event((*d)->connection())) {
            told = keyboard.on_event(*event) || told;
            std::free(event);
        }
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(key(*spare, 0), "\u00E9");
    EXPECT_EQ(key(*spare, XCB_MOD_MASK_SHIFT), "\u00C9");
    (*d)->remap(*spare, {});
}

}  // namespace

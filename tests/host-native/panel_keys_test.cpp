// The keys of every panel through the editor window, in the tests' own X
// server: the sample editor in a real child window, each panel opened as a
// user opens it (a click on its control, button or row), keys played through
// XTest into whatever window has the input focus. A panel on top takes the
// focus and hears its keys; once no panel is left the focus goes back to the
// host's window, and without a panel keys never reach the editor.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <string>
#include <vector>

#include "sample_window.hpp"

namespace {

using test_support::preset_text;
using PanelKeys = test_support::SampleWindow;

// ---- the table: (panel, keys, what they do) ---------------------------------------------

struct Case {
    const char* name;
    void (*open)(PanelKeys&);         // a user opens the panel
    std::vector<std::uint32_t> keys;  // and plays these keys
    void (*expect)(PanelKeys&);       // with this effect
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

const Case CASES[] = {
    // The drop-down menu of the wave parameter (Sine, Triangle, Saw, Square, Noise; Sine chosen).
    {"DropDownArrowDownAndEnterPickTheNextRow",
     [](PanelKeys& t) { t.open_menu(); },
     {XKB_KEY_Down, XKB_KEY_Return},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 0u);
         EXPECT_EQ(t.wave(), 1.0f) << "Triangle";
     }},
    {"DropDownEndAndEnterPickTheLastRow",
     [](PanelKeys& t) { t.open_menu(); },
     {XKB_KEY_End, XKB_KEY_Return},
     [](PanelKeys& t) { EXPECT_EQ(t.wave(), 4.0f) << "Noise"; }},
    {"DropDownHomeUpAndPageDownMoveTheSelection",
     [](PanelKeys& t) { t.open_menu(); },
     {XKB_KEY_End, XKB_KEY_Home, XKB_KEY_Down, XKB_KEY_Down, XKB_KEY_Up, XKB_KEY_Page_Down, XKB_KEY_Page_Up},
     [](PanelKeys& t) {
         ASSERT_NE(t.top<toolkit::List>(), nullptr);
         EXPECT_EQ(t.top<toolkit::List>()->selected, 0u) << "a page up from the last row";
         EXPECT_EQ(t.wave(), 0.0f) << "nothing picked yet";
     }},
    {"DropDownPageDownAndEnterPickTheLastRowOfThePage",
     [](PanelKeys& t) { t.open_menu(); },
     {XKB_KEY_Page_Down, XKB_KEY_Up, XKB_KEY_Return},
     [](PanelKeys& t) { EXPECT_EQ(t.wave(), 3.0f) << "Square"; }},
    {"DropDownEscapeClosesWithoutAPick",
     [](PanelKeys& t) { t.open_menu(); },
     {XKB_KEY_Down, XKB_KEY_Escape},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 0u);
         EXPECT_EQ(t.wave(), 0.0f);
     }},

    // "Replace “New Preset”?", after Save in the Save As dialog.
    {"ReplaceEnterConfirms",
     [](PanelKeys& t) {
         t.open_replace();
         ASSERT_NE(t.top<toolkit::Confirm>(), nullptr);
         EXPECT_EQ(t.top<toolkit::Confirm>()->message(), "Replace \u201cNew Preset\u201d?");
     },
     {XKB_KEY_Return},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 0u);
         EXPECT_NE(t.read(ps::PresetPath(std::nullopt, "New Preset")), preset_text("New Preset", 0.9f))
             << "the current sound replaced it";
         EXPECT_EQ(t.flash(), "Saved \u201cNew Preset\u201d");
     }},
    {"ReplaceEscapeCancels",
     [](PanelKeys& t) { t.open_replace(); },
     {XKB_KEY_Escape},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 0u);
         EXPECT_EQ(t.read(ps::PresetPath(std::nullopt, "New Preset")), preset_text("New Preset", 0.9f));
         EXPECT_EQ(t.flash(), std::nullopt);
     }},

    // The Save As dialog: typing edits the name, Enter saves, Escape cancels.
    {"SaveAsTypingAndEnterSaveUnderTheTypedName",
     [](PanelKeys& t) { t.open_save_as(); },
     {XKB_KEY_z, XKB_KEY_Return},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 0u);
         EXPECT_TRUE(t.read(ps::PresetPath(std::nullopt, "z")).has_value());
         EXPECT_EQ(t.flash(), "Saved \u201cz\u201d");
     }},
    {"SaveAsEscapeCancels",
     [](PanelKeys& t) { t.open_save_as(); },
     {XKB_KEY_z, XKB_KEY_Escape},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 0u);
         EXPECT_FALSE(t.read(ps::PresetPath(std::nullopt, "z")).has_value());
     }},

    // The Save As dialog's folder picker: Uncategorised, Keys, Pads.
    {"FolderPickerArrowDownAndEnterChooseTheNextFolder",
     [](PanelKeys& t) { t.open_folder_picker(); },
     {XKB_KEY_Down, XKB_KEY_Return},
     [](PanelKeys& t) {
         ASSERT_NE(t.top<ed::SaveAs>(), nullptr) << "the list closes, the dialog stays";
         EXPECT_EQ(t.top<ed::SaveAs>()->folder(), "Keys");
     }},
    {"FolderPickerEndAndEnterChooseTheLastFolder",
     [](PanelKeys& t) { t.open_folder_picker(); },
     {XKB_KEY_End, XKB_KEY_Return},
     [](PanelKeys& t) { EXPECT_EQ(t.top<ed::SaveAs>()->folder(), "Pads"); }},
    {"FolderPickerEscapeClosesOnlyTheList",
     [](PanelKeys& t) { t.open_folder_picker(); },
     {XKB_KEY_Down, XKB_KEY_Escape},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 1u);
         ASSERT_NE(t.top<ed::SaveAs>(), nullptr);
         EXPECT_EQ(t.top<ed::SaveAs>()->folder(), std::nullopt);
     }},

    // A user preset's context menu: Rename, Move to…, Delete.
    {"PresetMenuArrowsAndEnterOpenTheMoveMenu",
     [](PanelKeys& t) { t.open_preset_menu(); },
     {XKB_KEY_Down, XKB_KEY_Down, XKB_KEY_Return},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 2u) << "the browser and the move menu in the context menu's place";
         ASSERT_NE(t.top<toolkit::List>(), nullptr);
         EXPECT_EQ(t.top<toolkit::List>()->rows, (std::vector<std::string>{"Keys", "Pads"}));
     }},
    {"PresetMenuDeleteAsksAndEnterDeletes",
     [](PanelKeys& t) { t.open_preset_menu(); },
     {XKB_KEY_End, XKB_KEY_Return, XKB_KEY_Return},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 1u);
         EXPECT_FALSE(t.read(ps::PresetPath(std::nullopt, "New Preset")).has_value());
     }},
    {"PresetMenuEscapeLeavesTheBrowser",
     [](PanelKeys& t) { t.open_preset_menu(); },
     {XKB_KEY_Down, XKB_KEY_Escape},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 1u);
         EXPECT_NE(t.top<ed::PresetBrowser>(), nullptr);
     }},

    // A user folder's context menu: Rename, Delete.
    {"FolderMenuRenameTakesTypingAndEnter",
     [](PanelKeys& t) { t.open_folder_menu(); },
     {XKB_KEY_Down, XKB_KEY_Return, XKB_KEY_z, XKB_KEY_Return},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 1u);
         EXPECT_TRUE(t.has_folder("z"));
         EXPECT_FALSE(t.has_folder("Keys"));
     }},
    {"FolderMenuDeleteAsks",
     [](PanelKeys& t) { t.open_folder_menu(); },
     {XKB_KEY_Down, XKB_KEY_Down, XKB_KEY_Return},
     [](PanelKeys& t) {
         ASSERT_NE(t.top<toolkit::Confirm>(), nullptr);
         EXPECT_EQ(t.top<toolkit::Confirm>()->message(), "Delete \u201cKeys\u201d and its preset?");
     }},
    {"FolderDeleteEnterConfirms",
     [](PanelKeys& t) { t.open_folder_menu(); },
     {XKB_KEY_End, XKB_KEY_Return, XKB_KEY_Return},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 1u);
         EXPECT_FALSE(t.has_folder("Keys"));
     }},
    {"FolderDeleteEscapeCancels",
     [](PanelKeys& t) { t.open_folder_menu(); },
     {XKB_KEY_End, XKB_KEY_Return, XKB_KEY_Escape},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 1u);
         EXPECT_TRUE(t.has_folder("Keys"));
     }},

    // The browser's export menu: This preset…, All user presets….
    {"ExportMenuArrowDownAndEnterExportThisPreset",
     [](PanelKeys& t) { t.open_export_menu(); },
     {XKB_KEY_Down, XKB_KEY_Return},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 1u);
         EXPECT_EQ(t.io->exported, std::vector<std::string>{"Init.preset"});
     }},
    {"ExportMenuEndAndEnterExportTheLibrary",
     [](PanelKeys& t) { t.open_export_menu(); },
     {XKB_KEY_End, XKB_KEY_Return},
     [](PanelKeys& t) { EXPECT_EQ(t.io->exported, std::vector<std::string>{"User presets.presetbank"}); }},
    {"ExportMenuEscapeExportsNothing",
     [](PanelKeys& t) { t.open_export_menu(); },
     {XKB_KEY_Escape},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 1u);
         EXPECT_TRUE(t.io->exported.empty());
     }},

    // The browser itself: arrows move the preset list, Enter loads, letters search.
    {"BrowserArrowDownAndEnterLoad",
     [](PanelKeys& t) { (void)t.browse_top_level(); },
     {XKB_KEY_Down, XKB_KEY_Return},
     [](PanelKeys& t) {
         EXPECT_EQ(t.depth(), 1u) << "the browser stays open";
         EXPECT_EQ(t.with_state([](ed::EditorState& s) { return s.preset_state.name; }), "New Preset");
     }},
    {"BrowserLettersSearch",
     [](PanelKeys& t) { t.open_browser(); },
     {XKB_KEY_g, XKB_KEY_l},
     [](PanelKeys& t) { EXPECT_EQ(t.top<ed::PresetBrowser>()->query(), "gl"); }},
    {"BrowserEscapeCloses",
     [](PanelKeys& t) { t.open_browser(); },
     {XKB_KEY_Escape},
     [](PanelKeys& t) { EXPECT_EQ(t.depth(), 0u); }},

    // A panel of the editor's own (the sample's card): Enter opens a second card.
    {"CardEnterOpensAnother",
     [](PanelKeys& t) { t.open_card(); },
     {XKB_KEY_Return},
     [](PanelKeys& t) { EXPECT_EQ(t.depth(), 2u); }},
};

struct PanelKeysTable : PanelKeys, testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(PanelKeysTable, ThePanelOnTopHasTheKeyboardAndItsKeysWork) {
    const Case& c = GetParam();
    c.open(*this);
    if (HasFatalFailure()) return;
    ASSERT_GT(depth(), 0u) << "the panel opened";
    EXPECT_EQ(display->focus(), child()) << "the window took the keyboard for the panel";
    keys(c.keys);
    c.expect(*this);
    if (depth() == 0) {
        EXPECT_EQ(display->focus(), parent) << "handed back to the host once no panel is left";
    } else {
        EXPECT_EQ(display->focus(), child());
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelKeysTable, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PanelKeys, WithoutAPanelKeysStayWithTheHost) {
    click(sample::KNOB_CUTOFF);  // the knob would get the editor's key events
    const float cutoff = with_state([](ed::EditorState& s) { return s.model().value(sample::CUTOFF); });
    EXPECT_NE(display->focus(), child());
    keys({XKB_KEY_Return, XKB_KEY_Escape, XKB_KEY_Down, XKB_KEY_a});
    EXPECT_NE(display->focus(), child());
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(with_state([](ed::EditorState& s) { return s.model().value(sample::CUTOFF); }), cutoff);

    // After a panel came and went, keys are the host's again.
    open_menu();
    keys({XKB_KEY_Escape});
    ASSERT_EQ(depth(), 0u);
    EXPECT_EQ(display->focus(), parent);
    keys({XKB_KEY_Down});
    EXPECT_EQ(display->focus(), parent);
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(wave(), 0.0f);
}

TEST_F(PanelKeys, APressOutsideThePanelClosesItAndHandsTheFocusBack) {
    open_menu();
    ASSERT_EQ(depth(), 1u);
    EXPECT_EQ(display->focus(), child());
    click(core::Point{900, 400});
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(display->focus(), parent);
}

TEST_F(PanelKeys, TheFocusStaysWhileOnePanelGivesWayToAnother) {
    open_card();
    keys({XKB_KEY_Return});  // a second card above the first
    ASSERT_EQ(depth(), 2u);
    keys({XKB_KEY_Escape});
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(display->focus(), child()) << "the first card is still on top";
    keys({XKB_KEY_Escape});
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(display->focus(), parent);
}

// ---- the Save As folder picker --------------------------------------------------------------

// A folder picked by keys (End, an arrow, Enter or the keypad's Enter) shows
// in the picker box at once, pixel for pixel as the same folder picked with
// the pointer, and the preset goes where the box says.
TEST_F(PanelKeys, TheFolderPickedByKeysShowsAsThePointersPickAndIsWhereThePresetGoes) {
    open_save_as();
    ASSERT_NE(top<ed::SaveAs>(), nullptr);
    const core::Rect d = top<ed::SaveAs>()->rect();
    const core::Rect box{d.x + 62, d.y + 38, d.w - 72, 20};
    const core::Point rest{d.x + 20, d.y + 30};  // the pointer rests here, on nothing that lights up
    const auto box_pixels = [&] {
        const auto [rx, ry] = on_root(static_cast<std::int32_t>(rest.x), static_cast<std::int32_t>(rest.y));
        display->move_pointer(rx, ry);
        settle();
        const auto shown = screen();
        std::vector<std::uint32_t> out;
        for (auto y = static_cast<std::uint32_t>(box.y); y < static_cast<std::uint32_t>(box.y + box.h); ++y)
            for (auto x = static_cast<std::uint32_t>(box.x); x < static_cast<std::uint32_t>(box.x + box.w);
                 ++x)
                out.push_back(shown.at(x, y));
        return out;
    };
    const std::vector<std::uint32_t> top_level = box_pixels();

    const struct Case {
        const char* name;
        std::vector<std::uint32_t> keys;
        std::optional<std::string> folder;
    } cases[] = {
        // Each from the folder the case before chose.
        {"End, Enter", {XKB_KEY_End, XKB_KEY_Return}, "Pads"},
        {"Up, keypad Enter", {XKB_KEY_Up, XKB_KEY_KP_Enter}, "Keys"},
        {"Down, Enter", {XKB_KEY_Down, XKB_KEY_Return}, "Pads"},
        {"Home, Enter", {XKB_KEY_Home, XKB_KEY_Return}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(box);
        ASSERT_NE(top<toolkit::List>(), nullptr) << "the picker opened";
        const std::size_t row = c.folder ? (*c.folder == "Keys" ? 1 : 2) : 0;
        const core::Rect row_rect = ed::PresetBrowser::row_rect(*top<toolkit::List>(), row);
        keys(c.keys);
        ASSERT_NE(top<ed::SaveAs>(), nullptr);
        EXPECT_EQ(top<ed::SaveAs>()->folder(), c.folder);
        const std::vector<std::uint32_t> by_keys = box_pixels();

        click(box);
        click(core::Point{row_rect.x + row_rect.w / 2, row_rect.y + row_rect.h / 2});
        ASSERT_NE(top<ed::SaveAs>(), nullptr);
        EXPECT_EQ(top<ed::SaveAs>()->folder(), c.folder);
        const std::vector<std::uint32_t> by_pointer = box_pixels();
        EXPECT_TRUE(by_keys == by_pointer) << "the box shows the same after either pick";
        EXPECT_EQ(by_keys == top_level, !c.folder) << "and shows the folder picked";
    }

    // The box says Pads: the preset goes there.
    click(box);
    keys({XKB_KEY_End, XKB_KEY_Return, XKB_KEY_Return});
    EXPECT_EQ(depth(), 0u);
    EXPECT_TRUE(read(ps::PresetPath("Pads", "New Preset")).has_value());
    EXPECT_EQ(read(ps::PresetPath(std::nullopt, "New Preset")), preset_text("New Preset", 0.9f))
        << "the top level's preset untouched";
}

// ---- another window of the host takes the focus -------------------------------------------

// The host's other window takes the focus while the Save As dialog is open
// (a click in it, as in a DAW's transport bar): keys typed then are its
// own. A click back in the name field takes the focus back for the editor,
// and what is typed after it reaches the field, a space included, even with
// the pointer gone from the editor; none of it reaches the other window.
TEST_F(PanelKeys, AClickBackInTheFieldTakesTheKeysBackFromAnotherWindow) {
    auto made = test_host::x11::FocusWindow::open(0, 950, 300, 100);
    ASSERT_TRUE(made) << made.error();
    test_host::x11::FocusWindow& other = **made;
    open_save_as();
    ASSERT_NE(top<ed::SaveAs>(), nullptr);
    ASSERT_EQ(display->focus(), child());

    const auto [ox, oy] = display->on_root(other.window(), 150, 50);
    display->move_pointer(ox, oy);
    display->button(1, true);
    display->button(1, false);
    other.poll();
    settle();
    ASSERT_EQ(display->focus(), other.window()) << "the other window took the focus";
    keys({XKB_KEY_x});
    other.poll();
    EXPECT_EQ(other.keys(), std::vector<std::uint32_t>{XKB_KEY_x});
    EXPECT_EQ(top<ed::SaveAs>()->name().text(), "New Preset") << "the field heard nothing meanwhile";

    // Back in the field, at the end of its text.
    const core::Rect field = top<ed::SaveAs>()->name().rect();
    click(core::Point{field.x + field.w - 4, field.y + field.h / 2});
    EXPECT_EQ(display->focus(), child());
    display->move_pointer(ox, oy);  // the pointer leaves the editor
    settle();
    keys({XKB_KEY_space, XKB_KEY_z});
    other.poll();
    EXPECT_EQ(other.keys(), std::vector<std::uint32_t>{XKB_KEY_x}) << "nothing more reached the other window";
    ASSERT_NE(top<ed::SaveAs>(), nullptr);
    EXPECT_EQ(top<ed::SaveAs>()->name().text(), "New Preset z");
    keys({XKB_KEY_Return});
    EXPECT_TRUE(read(ps::PresetPath(std::nullopt, "New Preset z")).has_value());
    EXPECT_EQ(display->focus(), parent) << "the panel gone, the focus is the host's again";
}

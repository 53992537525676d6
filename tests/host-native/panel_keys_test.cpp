// The keys of every panel through the editor window, in the tests' own X
// server: the sample editor in a real child window, each panel opened as a
// user opens it (a click on its control, button or row), keys played through
// XTest into whatever window has the input focus. A panel on top takes the
// focus and hears its keys; once no panel is left the focus goes back to the
// host's window, and without a panel keys never reach the editor.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/browser/browser.hpp"
#include "editor/save_as.hpp"
#include "editor/textfield.hpp"
#include "editor/view.hpp"
#include "host-native/window.hpp"
#include "presets/memory_store.hpp"
#include "presets/preset_io.hpp"
#include "recording_link.hpp"
#include "sample_editor.hpp"
#include "support/x_fixture.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/list.hpp"

namespace hn = loomwright_host_native;
namespace core = loomwright_core;
namespace lw = loomwright;
namespace ed = loomwright_editor;
namespace ps = loomwright_presets;
namespace sample = offscreen::sample;

namespace {

std::string preset_text(std::string_view name, float cutoff) {
    return "# loomwright preset\nformat = 1\nname = " + std::string(name) +
           "\np0 = " + std::to_string(cutoff) + "\n";
}

// The user presets every case starts with: "New Preset" at the top level
// (the Save As dialog's default name, so saving asks to replace it), and two
// folders.
std::unique_ptr<ps::MemoryStore> user_presets() {
    auto store = std::make_unique<ps::MemoryStore>();
    (void)store->write(ps::PresetPath(std::nullopt, "New Preset"), preset_text("New Preset", 0.9f));
    (void)store->write(ps::PresetPath("Keys", "Celeste"), preset_text("Celeste", 0.1f));
    (void)store->write(ps::PresetPath("Pads", "Glass Pad"), preset_text("Glass Pad", 0.6f));
    return store;
}

// A file service that records what it was asked to export.
struct ExportLog final : ps::PresetIo {
    std::vector<std::string> exported;  // the suggested file names
    void export_file(std::string_view suggested_name, std::string_view) override {
        exported.emplace_back(suggested_name);
    }
    void import_file() override {}
    std::optional<ps::IoEvent> take_event() override { return std::nullopt; }
};

struct PanelKeys : test_support::XWindowFixture {
    void dispatch() override {
        if (window) window->tick();
    }
    void close_editor() override { window.reset(); }

    void SetUp() override {
        XWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        offscreen::LinkPair pair = offscreen::LinkPair::make();
        recording = pair.recording;
        cell = ed::editor::share(sample::state(std::move(pair.link)));
        {
            const auto state = cell.write();
            state->set_presets(user_presets(), sample::factory_presets());
            state->set_preset_io(io);
        }
        hn::WindowOptions o;  // keys only while a panel wants them, as in the plug-in
        o.title = "Quorlander";
        o.base = {1120, 570};
        auto opened = hn::open_embedded({hn::ParentHandle::Kind::Xlib, parent}, o,
                                        [this](const std::shared_ptr<hn::WindowContext>&)
                                            -> common::Result<std::unique_ptr<core::WindowView>> {
                                            auto made = ed::EditorView::create(cell, sample::faceplate());
                                            if (!made) return std::unexpected(made.error());
                                            view = made->get();
                                            return std::unique_ptr<core::WindowView>(std::move(*made));
                                        });
        ASSERT_TRUE(opened) << opened.error();
        window.emplace(std::move(*opened));
        for (int i = 0; i < 200 && !child(); ++i) pump();
        ASSERT_NE(child(), 0u);
        settle();
    }

    // A few dispatches: everything sent so far has been handled.
    void settle() {
        for (int i = 0; i < 4; ++i) pump();
    }
    void click(core::Point at, std::uint8_t button = 1) {
        click_at(static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y), button);
        settle();
    }
    void click(const core::Rect& r, std::uint8_t button = 1) {
        click(core::Point{r.x + r.w / 2, r.y + r.h / 2}, button);
    }
    void click(sample::Control control) { click(sample::layout().controls[control].rect); }
    void keys(const std::vector<std::uint32_t>& keysyms) {
        for (const std::uint32_t k : keysyms) {
            tap(k);
            settle();
        }
    }

    std::size_t depth() const { return view->panels().size(); }
    template <class T>
    T* top() const {
        if (view->panels().empty()) return nullptr;
        return dynamic_cast<T*>(view->panels().back().read()->get());
    }
    template <class F>
    decltype(auto) with_state(F&& action) {
        const auto state = cell.write();
        return std::forward<F>(action)(*state);
    }
    float wave() {
        return with_state([](ed::EditorState& s) { return s.model().value(sample::WAVE); });
    }
    std::vector<ps::Folder> tree() {
        return with_state([](ed::EditorState& s) { return s.preset_setup()->first->tree(); });
    }
    std::optional<std::string> read(const ps::PresetPath& path) {
        return with_state([&](ed::EditorState& s) { return s.preset_setup()->first->read(path); });
    }
    std::optional<std::string> flash() {
        return with_state([](ed::EditorState& s) { return s.preset_state.flash; });
    }
    bool has_folder(std::string_view name) {
        const auto folders = tree();
        return std::any_of(folders.begin(), folders.end(),
                           [&](const ps::Folder& f) { return f.name == name; });
    }

    // ---- a user opens the panels -------------------------------------------------------

    void open_menu() { click(sample::MENU_WAVE); }
    void open_browser() { click(sample::PRESET); }
    void open_save_as() { click(sample::SAVE_AS); }
    void open_folder_picker() {
        open_save_as();
        const core::Rect d = top<ed::SaveAs>()->rect();
        click(core::Rect{d.x + 62, d.y + 38, d.w - 72, 20});
    }
    void open_replace() {
        open_save_as();
        click(lw::dialog::buttons(top<ed::SaveAs>()->rect())[lw::dialog::PRIMARY]);
    }
    void open_card() { click(sample::CARD); }
    // The browser showing the user presets of the top level.
    ed::PresetBrowser& browse_top_level() {
        open_browser();
        ed::PresetBrowser& b = *top<ed::PresetBrowser>();
        click(place_row(b, ed::Place::user(std::nullopt)));
        return b;
    }
    static core::Rect place_row(const ed::PresetBrowser& b, const ed::Place& place) {
        const auto& rows = b.rows();
        const auto at =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.is_place(place); });
        EXPECT_NE(at, rows.end());
        return ed::PresetBrowser::row_rect(b.places(), static_cast<std::size_t>(at - rows.begin()));
    }
    void open_preset_menu() {
        ed::PresetBrowser& b = browse_top_level();
        const auto& entries = b.entries();
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [](const auto& e) { return e.name == "New Preset"; });
        ASSERT_NE(at, entries.end());
        click(ed::PresetBrowser::row_rect(b.presets(), static_cast<std::size_t>(at - entries.begin())), 3);
    }
    void open_folder_menu() {
        open_browser();
        click(place_row(*top<ed::PresetBrowser>(), ed::Place::user("Keys")), 3);
    }
    void open_export_menu() {
        open_browser();
        const ed::PresetBrowser& b = *top<ed::PresetBrowser>();
        const auto labels = b.footer_labels();
        const auto at = std::find(labels.begin(), labels.end(), "Export");
        ASSERT_NE(at, labels.end());
        click(b.footer_button(static_cast<std::size_t>(at - labels.begin())));
    }

    ed::editor::Cell cell;
    std::shared_ptr<offscreen::Recording> recording;
    std::shared_ptr<ExportLog> io = std::make_shared<ExportLog>();
    ed::EditorView* view = nullptr;  // owned by the window
    std::optional<hn::EmbeddedWindow> window;
};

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
         ASSERT_NE(t.top<lw::List>(), nullptr);
         EXPECT_EQ(t.top<lw::List>()->selected, 0u) << "a page up from the last row";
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
         ASSERT_NE(t.top<lw::Confirm>(), nullptr);
         EXPECT_EQ(t.top<lw::Confirm>()->message(), "Replace \u201cNew Preset\u201d?");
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
         ASSERT_NE(t.top<lw::List>(), nullptr);
         EXPECT_EQ(t.top<lw::List>()->rows, (std::vector<std::string>{"Keys", "Pads"}));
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
         ASSERT_NE(t.top<lw::Confirm>(), nullptr);
         EXPECT_EQ(t.top<lw::Confirm>()->message(), "Delete \u201cKeys\u201d and its preset?");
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

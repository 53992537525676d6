// The panels the preset browser opens: the export menu, the folder and
// preset menus, the move menu, the rename fields, the delete confirmations
// and the Save As dialog with its overwrite confirmation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browser_fixture.hpp"
#include "toolkit/dialog.hpp"

namespace {

using namespace browser_test;
using K = core::Key::Kind;
using Labels = std::vector<std::string>;

// Picks a menu row as Enter does.
Reply pick(List& list, std::size_t row, EditorState& state) {
    // Selecting comes first because Enter acts on the selected row. The reply is handed back
    // whole, since it may carry the next panel, such as a confirmation or a rename field.
    list.select(row);
    return list.input(raw::named(K::Enter), state);
}

// Finds the button with dialog::buttons, the layout helper, so no button position is written into
// the tests. The press lands 5 pixels in from the button's corner, and the down event alone is
// enough to trigger it.
Reply press_button(Panel& dialog, std::size_t which, EditorState& state) {
    const core::Rect b = dialog::buttons(dialog.rect())[which];
    return dialog.input(raw::down(b.x + 5, b.y + 5), state);
}

// set_text replaces whatever the field held, so a field that stayed open after a refused name can
// be submitted again with a fresh text.
Reply submit(TextField& field, std::string text, EditorState& state) {
    field.set_text(text);
    return field.input(raw::named(K::Enter), state);
}

// The confirmation rect: 260 by 74 centred over the browser.
constexpr core::Rect CONFIRM{430, 248, 260, 74};

// Adds ready-opened context menus to the browser rig. Both helpers need a browser that is already
// open and a row that is showing, because they send a real right press to a point on it.
struct MenuRig : BrowserRig {
    explicit MenuRig(std::unique_ptr<ps::PresetStore> store = user_store()) : BrowserRig(std::move(store)) {}

    // The preset menu of a user preset row, opened by a right press.
    std::unique_ptr<List> preset_menu(std::size_t row) {
        // Entry rows count from 0 within the place the browser has selected. In the menu that
        // opens, row 0 renames, row 1 moves and row 2 deletes.
        Reply r = send(right_down(entry_point(row)));
        auto* open = r.as<Reply::Open>();
        EXPECT_NE(open, nullptr);
        // The panel is released from the reply, which dies at the end of this function, and the
        // caller owns the menu from here on.
        return std::unique_ptr<List>(dynamic_cast<List*>(open->panel.release()));
    }
    // Takes a folder's name rather than a row, since folder rows shift as folders are added,
    // renamed or removed. This menu is shorter than a preset's: row 0 renames and row 1 deletes.
    std::unique_ptr<List> folder_menu(std::string folder) {
        Reply r = send(right_down(place_point(folder_row(std::move(folder)))));
        auto* open = r.as<Reply::Open>();
        EXPECT_NE(open, nullptr);
        return std::unique_ptr<List>(dynamic_cast<List*>(open->panel.release()));
    }
};

// ---- the export menu ---------------------------------------------------------------------------

TEST(BrowserExport, ThisPresetAndAllUserPresetsGoToTheFileService) {
    // The fake file service records each export as a pair of file name and text, so the test can
    // read both without a file dialog. Row 0 exports the session's preset and row 1 the whole user
    // library.
    MenuRig t;
    auto io = std::make_shared<FakeIo>();
    t.state().set_preset_io(io);
    t.state().preset_state.app = model::AppVersion{"Quorlander", "0.1.7"};
    PresetBrowser& b = t.open();
    auto menu = b.export_menu();
    EXPECT_EQ(kind_of(pick(*menu, 0, t.state())), Reply::Kind::Close);
    ASSERT_EQ(io->exports.size(), 1u);
    EXPECT_EQ(io->exports[0].first, "Init.preset") << "the session has no name";
    EXPECT_TRUE(io->exports[0].second.starts_with("# loomwright preset\n"));

    EXPECT_EQ(kind_of(pick(*menu, 1, t.state())), Reply::Kind::Close);
    ASSERT_EQ(io->exports.size(), 2u);
    EXPECT_EQ(io->exports[1].first, "User presets.presetbank");
    const std::string& library = io->exports[1].second;
    EXPECT_TRUE(library.starts_with("# loomwright preset library\nlibrary = 1\nproduct = Quorlander\n"))
        << library;
    // Each library section is headed by folder and preset name. The newlines on both sides make
    // the search match a whole line, not a piece of a longer one.
    EXPECT_NE(library.find("\n[Keys/Wurli]\n"), std::string::npos);
}

// A folder with no presets in it still counts as nothing to export: the check is on presets, not
// on folders. The reason goes to the status line and the file service isn't called.
TEST(BrowserExport, WithoutUserPresetsSaysSoAndOpensNothing) {
    MenuRig t(std::make_unique<ps::MemoryStore>());
    auto io = std::make_shared<FakeIo>();
    t.state().set_preset_io(io);
    PresetBrowser& b = t.open();
    // Added straight to the store after the browser has opened, so the row looked up at the end
    // can come only from a rebuild.
    ASSERT_TRUE(t.store()->add_folder("Empty"));
    EXPECT_EQ(kind_of(pick(*b.export_menu(), 1, t.state())), Reply::Kind::Close);
    EXPECT_TRUE(io->exports.empty());
    EXPECT_EQ(b.status(), "No user presets to export");
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Whole) << "the browser rebuilds";
    EXPECT_EQ(t.place_row("   Empty"), 6u);
}

// ---- deleting --------------------------------------------------------------------------------------

TEST(BrowserDelete, AsksWithTheFoldersPresetCount) {
    // The three wordings: an empty folder isn't said to hold anything, one preset is named without
    // a number, and from there the count is given, as with 7.
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "Delete " LQ "F" RQ "?"},
        {1, "Delete " LQ "F" RQ " and its preset?"},
        {7, "Delete " LQ "F" RQ " and its 7 presets?"},
    };
    // Each count gets its own rig and store, so presets written for one case can't add to the
    // count of the next.
    for (const auto& [n, message] : cases) {
        MenuRig t;
        ASSERT_TRUE(t.store()->add_folder("F"));
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(t.store()->write(in("F", "P" + std::to_string(i)), user_text("P", 1)));
        }
        t.open();
        // The menu is a temporary that dies with this statement, while the confirmation lives on
        // inside r. Replace tells the host to put the confirmation where the menu was, rather than
        // on top of it.
        Reply r = pick(*t.folder_menu("F"), 1, t.state());
        ASSERT_EQ(kind_of(r), Reply::Kind::Replace);
        auto* confirm = panel_of<Confirm>(r);
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->message(), message);
        EXPECT_EQ(confirm->rect(), CONFIRM);
    }
}

// Deleting the folder that holds the current preset takes away the session's place but not its
// name. The browser then has no such folder to select and falls back to the top level of the user
// presets.
TEST(BrowserDelete, ConfirmingRemovesTheFolderAndTheSelectionFallsBack) {
    MenuRig t;
    t.current("Wurli", Place::user("Keys"));
    PresetBrowser& b = t.open();
    Reply r = pick(*t.folder_menu("Keys"), 1, t.state());
    auto* confirm = panel_of<Confirm>(r);
    ASSERT_NE(confirm, nullptr);

    // Close is just a reply to the host. The confirmation itself still exists in r, so the same
    // object can take the second press below.
    EXPECT_EQ(kind_of(press_button(*confirm, dialog::CANCEL, t.state())), Reply::Kind::Close);
    EXPECT_TRUE(t.store()->exists(in("Keys", "Rhodes"))) << "Cancel does nothing";

    EXPECT_EQ(kind_of(press_button(*confirm, dialog::PRIMARY, t.state())), Reply::Kind::Close);
    EXPECT_FALSE(t.store()->exists(in("Keys", "Rhodes")));
    EXPECT_EQ(t.state().preset_state.place, std::nullopt);
    EXPECT_EQ(t.state().preset_state.name, "Wurli");
    EXPECT_EQ(b.status(), "Deleted " LQ "Keys" RQ);
    // The selection is checked after an update, which is when the browser catches up with the
    // changed store. The message has to survive that rebuild to be seen in the status line.
    t.update();
    EXPECT_EQ(b.selected(), Place::user(std::nullopt));
    EXPECT_EQ(b.status_line(), "Deleted " LQ "Keys" RQ);
}

// Unlike deleting a folder, this leaves Keys selected with its other preset listed. The session
// keeps its name but loses its place, so saving in place has nowhere to write and asks for Save
// As.
TEST(BrowserDelete, APresetGoesAloneAndTheCurrentPresetKeepsItsName) {
    MenuRig t;
    t.current("Rhodes", Place::user("Keys"));
    PresetBrowser& b = t.open();
    Reply r = pick(*t.preset_menu(0), 2, t.state());
    auto* confirm = panel_of<Confirm>(r);
    ASSERT_NE(confirm, nullptr);
    // The same wording and size as for an empty folder, since there is no count to add.
    EXPECT_EQ(confirm->message(), "Delete " LQ "Rhodes" RQ "?");
    EXPECT_EQ(confirm->rect(), CONFIRM);
    confirm->input(raw::named(K::Enter), t.state());
    EXPECT_FALSE(t.store()->exists(in("Keys", "Rhodes")));
    EXPECT_EQ(t.state().preset_state.name, "Rhodes");
    EXPECT_EQ(t.state().preset_state.place, std::nullopt);
    EXPECT_EQ(t.state().save_preset_in_place().kind, SaveOutcome::Kind::NeedsSaveAs);
    t.update();
    EXPECT_EQ(t.entry_labels(), (Labels{"Wurli"}));
    EXPECT_EQ(b.status(), "Deleted " LQ "Rhodes" RQ);
}

// The refusing store fails the operations named in its list and reports each as "refused" plus the
// name. The confirmation closes even so, and the session's place must stay, because the preset is
// still in the store.
TEST(BrowserDelete, StoreFailuresGoToTheStatusLineAndChangeNothing) {
    auto store = std::make_unique<Refusing>();
    store->refuse = {"remove", "remove_folder"};
    MenuRig t(std::move(store));
    t.current("Rhodes", Place::user("Keys"));
    PresetBrowser& b = t.open();
    Reply r = pick(*t.preset_menu(0), 2, t.state());
    EXPECT_EQ(kind_of(panel_of<Confirm>(r)->input(raw::named(K::Enter), t.state())), Reply::Kind::Close);
    EXPECT_EQ(b.status(), "refused remove");
    r = pick(*t.folder_menu("Keys"), 1, t.state());
    panel_of<Confirm>(r)->input(raw::named(K::Enter), t.state());
    EXPECT_EQ(b.status(), "refused remove_folder");
    EXPECT_EQ(t.state().preset_state.place, Place::user("Keys"));
}

// ---- moving ----------------------------------------------------------------------------------------------

TEST(BrowserMove, OffersEveryFolderButThePresetsOwn) {
    MenuRig t;
    t.state().preset_state.place = Place::user("Keys");
    PresetBrowser& b = t.open();
    auto menu = t.preset_menu(0);
    Reply r = pick(*menu, 1, t.state());
    auto* moves = panel_of<List>(r);
    ASSERT_NE(moves, nullptr);
    EXPECT_EQ(moves->rows, (Labels{"Uncategorised", "Leads"}));
    // The height is 18 for each row plus 6 in all: two rows give 2 * 18 + 6 = 42.
    EXPECT_EQ(moves->rect(), (core::Rect{menu->rect().x, menu->rect().y, 150, 42}))
        << "at the menu's top-left";

    t.click(t.place_point(t.place_row("   Uncategorised")));
    r = pick(*t.preset_menu(0), 1, t.state());
    EXPECT_EQ(panel_of<List>(r)->rows, (Labels{"Keys", "Leads"}));
    EXPECT_EQ(b.selected(), Place::user(std::nullopt));
}

// In Keys, Wurli is row 1, and its move menu reads Uncategorised, Leads, so row 1 there is Leads.
// Because Wurli is the current preset, the session's place follows it and the browser changes
// folder on the next update.
TEST(BrowserMove, APickMovesThePresetAndShowsTheFolderItWentTo) {
    MenuRig t;
    t.current("Wurli", Place::user("Keys"));
    PresetBrowser& b = t.open();
    Reply r = pick(*t.preset_menu(1), 1, t.state());
    EXPECT_EQ(kind_of(pick(*panel_of<List>(r), 1, t.state())), Reply::Kind::Close);
    EXPECT_TRUE(t.store()->exists(in("Leads", "Wurli")));
    EXPECT_EQ(t.state().preset_state.place, Place::user("Leads"));
    t.update();
    EXPECT_EQ(b.selected(), Place::user("Leads"));
    // Leads now lists Acid Cell and then Wurli, which puts the current preset at row 1.
    EXPECT_EQ(b.presets().selected, 1u) << "the moved current preset is marked there";

    // Another preset than the current one leaves the session alone.
    r = pick(*t.preset_menu(0), 1, t.state());
    // From Leads, row 0 of the move menu is Uncategorised, the top level, where top() looks for
    // the preset.
    pick(*panel_of<List>(r), 0, t.state());
    EXPECT_TRUE(t.store()->exists(top("Acid Cell")));
    EXPECT_EQ(t.state().preset_state.place, Place::user("Leads"));
}

TEST(BrowserMove, AMenuOfManyFoldersStaysInsideTheEditorAndScrollsToTheLast) {
    auto store = user_store();
    // Writing a preset into a folder that doesn't exist yet creates it, so each pass adds one
    // folder. With all 402 rows the menu would be 402 * 18 + 6 = 7242 high, far taller than the
    // editor.
    for (int i = 0; i < 400; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Folder %03d", i);
        ASSERT_TRUE(store->write(in(name, "Pad"), user_text("Pad", 1)));
    }
    MenuRig t(std::move(store));
    t.open();
    t.click(t.place_point(t.place_row("   Uncategorised")));
    Reply r = pick(*t.preset_menu(0), 1, t.state());  // "Mine"
    List* moves = panel_of<List>(r);
    ASSERT_NE(moves, nullptr);
    ASSERT_EQ(moves->rows.size(), 402u) << "Uncategorised is the preset's own: Keys, Leads and the 400";
    const core::Rect m = moves->rect();
    EXPECT_GE(m.y, 2);
    EXPECT_LE(m.y + m.h, 570 - 2) << "inside the editor, not off its bottom";
    // With a margin of 2 at the top and bottom, 566 of the 570 pixels are left. 31 rows take 564
    // and a 32nd would need 582, so the menu stops at 31.
    EXPECT_EQ(m.h, 18 * 31 + 6) << "whole rows";
    // The keys reach the last folder, which the list scrolls into view.
    moves->input(raw::named(K::End), t.state());
    EXPECT_EQ(moves->selected, 401u);
    EXPECT_GT(moves->scroll, 0);
    // The name is copied from the menu before Enter, so the check doesn't rest on how the folders
    // happen to be sorted.
    const std::string last = moves->rows.back();
    EXPECT_EQ(kind_of(moves->input(raw::named(K::Enter), t.state())), Reply::Kind::Close);
    EXPECT_TRUE(t.store()->exists(in(last, "Mine"))) << last;
}

// The session's place may change after the store has accepted the move, not before. Otherwise a
// refused move would leave the session pointing at a folder that doesn't hold its preset.
TEST(BrowserMove, AFailedMoveKeepsTheSessionAndReportsTheStore) {
    auto store = std::make_unique<Refusing>();
    store->refuse = {"move_to"};
    MenuRig t(std::move(store));
    t.current("Wurli", Place::user("Keys"));
    PresetBrowser& b = t.open();
    Reply r = pick(*t.preset_menu(1), 1, t.state());
    pick(*panel_of<List>(r), 0, t.state());
    EXPECT_EQ(b.status(), "refused move_to");
    EXPECT_EQ(t.state().preset_state.place, Place::user("Keys"));
    t.update();
    EXPECT_EQ(b.selected(), Place::user("Keys"));
}

// ---- renaming ----------------------------------------------------------------------------------------------

TEST(BrowserRename, AFolderFieldRenamesAndKeepsTheSelectionOnIt) {
    MenuRig t;
    t.state().preset_state.place = Place::user("Keys");
    PresetBrowser& b = t.open();
    Reply r = pick(*t.folder_menu("Leads"), 0, t.state());
    auto* other = panel_of<TextField>(r);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->text(), "Leads");
    // The whole name is selected when the field opens, 0 to 5 for the five letters of "Leads", so
    // typing replaces it.
    EXPECT_EQ(other->selection(), (std::pair<std::size_t, std::size_t>{0, 5}));
    EXPECT_EQ(other->label(), "Folder Name");
    // Spaces around the typed name are dropped: the folder is listed as "Solo" at the end of the
    // test.
    EXPECT_EQ(kind_of(submit(*other, "  Solo ", t.state())), Reply::Kind::Close);
    t.update();
    EXPECT_EQ(b.selected(), Place::user("Keys")) << "another folder's rename leaves the selection";

    r = pick(*t.folder_menu("Keys"), 0, t.state());
    auto* field = panel_of<TextField>(r);
    ASSERT_NE(field, nullptr);
    // The place list starts at y 155 with rows 18 high, and Keys is row 6, so the field lies at
    // 155 + 108 = 263.
    EXPECT_EQ(field->rect(), (core::Rect{305, 155 + 18.0f * 6, 168, 18})) << "over the folder's row";
    // A refused name keeps the field open with the store's message.
    EXPECT_EQ(kind_of(submit(*field, "uncategorised", t.state())), Reply::Kind::Handled);
    EXPECT_EQ(b.status(), "\"uncategorised\" is the root's name; choose another");
    EXPECT_EQ(kind_of(submit(*field, " Piano ", t.state())), Reply::Kind::Close);
    // A rename that succeeds also clears the refusal left by the earlier attempt, so the status is
    // empty again.
    EXPECT_EQ(b.status(), std::nullopt);
    EXPECT_EQ(t.state().preset_state.place, Place::user("Piano"));
    t.update();
    EXPECT_EQ(b.selected(), Place::user("Piano"));
    EXPECT_EQ(t.place_labels()[6], "   Piano");
    EXPECT_EQ(t.place_labels()[7], "   Solo");
}

// Renaming Rhodes must leave the session's name alone, since the current preset is Wurli. Renaming
// Wurli itself must carry the new name into the session, or a later save would use the old one.
TEST(BrowserRename, APresetFieldRenamesTheCurrentPresetInTheSession) {
    MenuRig t;
    t.current("Wurli", Place::user("Keys"));
    PresetBrowser& b = t.open();
    Reply r = pick(*t.preset_menu(0), 0, t.state());
    auto* rhodes = panel_of<TextField>(r);
    ASSERT_NE(rhodes, nullptr);
    EXPECT_EQ(rhodes->label(), "Preset Name");
    EXPECT_EQ(rhodes->rect(), (core::Rect{479, 155, 336, 18}));
    EXPECT_EQ(kind_of(submit(*rhodes, "Piano", t.state())), Reply::Kind::Close);
    EXPECT_EQ(t.state().preset_state.name, "Wurli") << "not the current preset";

    t.update();
    // The row is looked up by name because the first rename changed the list. Submitting "Piano"
    // then collides with the preset just renamed, and the field stays open for a free name.
    r = pick(*t.preset_menu(t.entry_row("Wurli")), 0, t.state());
    auto* wurli = panel_of<TextField>(r);
    EXPECT_EQ(kind_of(submit(*wurli, "Piano", t.state())), Reply::Kind::Handled);
    EXPECT_EQ(b.status(), "a preset called \"Keys/Piano\" already exists");
    EXPECT_EQ(kind_of(submit(*wurli, " Wurlitzer ", t.state())), Reply::Kind::Close);
    EXPECT_EQ(t.state().preset_state.name, "Wurlitzer");
    EXPECT_TRUE(t.store()->exists(in("Keys", "Wurlitzer")));
}

// ---- Save As ----------------------------------------------------------------------------------------------

TEST(BrowserSaveAs, PreselectsTheSessionsFolderTheFlavourOrTheOfferedFolder) {
    struct Case {
        const char* what;
        std::optional<Place> place;
        std::optional<std::string> flavour;
        std::optional<std::string> offered;
        // Empty means the top level. In the second case the session's own place is the top level,
        // and that still wins over the offered "Keys".
        std::optional<std::string> chosen;
        Labels folders;
    };
    // clang-format off
    const Case cases[] = {
        {"the session's folder", Place::user("Leads"), "Keys", "Keys", "Leads", {"Keys", "Leads"}},
        {"the session's top level", Place::user(std::nullopt), std::nullopt, "Keys", std::nullopt, {"Keys", "Leads"}},
        {"a flavour in another case", std::nullopt, "LEADS", "Keys", "Leads", {"Keys", "Leads"}},
        {"a new flavour, in sorted place", std::nullopt, "Kick", std::nullopt, "Kick", {"Keys", "Kick", "Leads"}},
        {"the offered folder", Place::factory("Bass"), std::nullopt, "Keys", "Keys", {"Keys", "Leads"}},
        {"nothing offered", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {"Keys", "Leads"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserRig t;
        t.state().preset_state.place = c.place;
        t.state().preset_state.flavour = c.flavour;
        // Place and flavour are set before this call, because the dialog picks its folder when it
        // is made. "LEADS" ends up as the existing "Leads", while "Kick" matches no folder and is
        // added to the list between Keys and Leads.
        auto dialog = browser::save_as_dialog(t.state(), PANEL, c.offered);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->folder(), c.chosen);
        EXPECT_EQ(dialog->name().text(), "New Preset");
        auto list = dialog->folder_list();
        // The comparison starts at the second row, since c.folders names just the folders that
        // follow the list's first entry.
        Labels offered(list->rows.begin() + 1, list->rows.end());
        EXPECT_EQ(offered, c.folders);
    }
    Rig bare;
    // A plain Rig, unlike a BrowserRig, gets no dialog at all. The result can be null, so a caller
    // has to check it before use.
    EXPECT_EQ(browser::save_as_dialog(bare.state, PANEL, std::nullopt), nullptr);
}

TEST(BrowserSaveAs, SavesANewPresetAndFlashesIt) {
    BrowserRig t;
    t.state().preset_state.name = "Pluck";
    auto dialog = browser::save_as_dialog(t.state(), PANEL, "Keys");
    EXPECT_EQ(dialog->name().text(), "Pluck");
    // Centred on the same point as the confirmation: 420 + 140 and 430 + 130 are both 560, and 220
    // + 65 and 248 + 37 are both 285.
    EXPECT_EQ(dialog->rect(), (core::Rect{420, 220, 280, 130}));
    EXPECT_EQ(kind_of(dialog->save(t.state())), Reply::Kind::Close);
    EXPECT_TRUE(t.store()->exists(in("Keys", "Pluck")));
    EXPECT_EQ(t.state().preset_state.flash, "Saved " LQ "Pluck" RQ);
    EXPECT_EQ(t.state().preset_state.place, Place::user("Keys"));

    // An invalid name stays in the dialog's error line, and nothing is written.
    const std::pair<std::u32string, std::string> invalid[] = {
        {U"   ", "a preset needs a name"},
        {U".hidden", "\".hidden\" can't be a preset name (no / \\ : or leading dot)"},
    };
    for (const auto& [typed, message] : invalid) {
        auto again = browser::save_as_dialog(t.state(), PANEL, std::nullopt);
        // One Backspace empties the field, since the suggested name starts out selected. Had part
        // of it stayed, the message below would quote more than ".hidden". Three spaces count as
        // no name.
        again->input(raw::named(K::Backspace), t.state());
        for (const char32_t c : typed) again->input(raw::ch(c), t.state());
        EXPECT_EQ(kind_of(again->save(t.state())), Reply::Kind::Handled);
        EXPECT_EQ(again->error(), message);
    }
    // The first save made Keys the session's place, so the two refused names were aimed at this
    // folder as well. Pluck is the one addition to it.
    EXPECT_EQ(t.store()->tree()[1].presets, (Labels{"Pluck", "Rhodes", "Wurli"}));
}

TEST(BrowserSaveAs, AnExistingNameAsksFirstAndCancelLeavesTheFileAlone) {
    BrowserRig t;
    t.current("Rhodes", Place::user("Keys"));
    // Changes the session so that it has something new to write. The stored text is read
    // afterwards and still holds the old state, which lets the two comparisons below tell a
    // cancelled save from a real one.
    t.state().model().edit(model::Origin::Ui).group(std::vector<float>{0.5f, 0, 0, 8.5f});
    const std::string before = *t.store()->read(in("Keys", "Rhodes"));
    auto dialog = browser::save_as_dialog(t.state(), PANEL, std::nullopt);
    Reply r = dialog->save(t.state());
    ASSERT_EQ(kind_of(r), Reply::Kind::Replace);
    auto* confirm = panel_of<Confirm>(r);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->message(), "Replace " LQ "Rhodes" RQ "?");
    EXPECT_EQ(confirm->rect(), CONFIRM);

    EXPECT_EQ(kind_of(press_button(*confirm, dialog::CANCEL, t.state())), Reply::Kind::Close);
    EXPECT_EQ(*t.store()->read(in("Keys", "Rhodes")), before);
    EXPECT_EQ(t.state().preset_state.flash, std::nullopt);

    EXPECT_EQ(kind_of(press_button(*confirm, dialog::PRIMARY, t.state())), Reply::Kind::Close);
    EXPECT_NE(*t.store()->read(in("Keys", "Rhodes")), before);
    EXPECT_EQ(t.state().preset_state.flash, "Saved " LQ "Rhodes" RQ);
}

// Where the error shows depends on which panel is open. A new name is written straight from the
// dialog, which stays open with the error. An existing name goes through the question, which has
// replaced the dialog, so the failure has to be flashed instead.
TEST(BrowserSaveAs, AFailedWriteIsShownInTheDialogOrFlashedAfterTheQuestion) {
    auto store = std::make_unique<Refusing>();
    store->refuse = {"write"};
    BrowserRig t(std::move(store));
    t.state().preset_state.name = "Fresh";
    auto dialog = browser::save_as_dialog(t.state(), PANEL, std::nullopt);
    EXPECT_EQ(kind_of(dialog->save(t.state())), Reply::Kind::Handled);
    EXPECT_EQ(dialog->error(), "refused write");

    // "Mine" already exists at the top level, which is where a session without a place saves, so
    // this attempt raises the question.
    t.state().preset_state.name = "Mine";
    auto over = browser::save_as_dialog(t.state(), PANEL, std::nullopt);
    Reply r = over->save(t.state());
    panel_of<Confirm>(r)->input(raw::named(K::Enter), t.state());
    EXPECT_EQ(t.state().preset_state.flash, "refused write");
}

// With no user folder on disk (neither XDG_DATA_HOME nor HOME set) the store
// is kept in memory: a save says the preset is kept only while the host
// runs, and why, never a plain "Saved", and the status line says so too.
TEST(BrowserSaveAs, IntoAStoreKeptOnlyInMemoryItSaysSoAndWhy) {
    // Passed to the store as its reason and expected word for word at the end of both the flash
    // and the status line.
    const std::string why = "there is no user folder (neither XDG_DATA_HOME nor HOME is set)";
    BrowserRig t(std::make_unique<ps::MemoryStore>(why));
    t.state().preset_state.name = "Env Test";
    auto dialog = browser::save_as_dialog(t.state(), PANEL, std::nullopt);
    EXPECT_EQ(kind_of(dialog->save(t.state())), Reply::Kind::Close);
    const std::string kept = "Kept " LQ "Env Test" RQ " only while the host runs: " + why;
    EXPECT_EQ(t.state().preset_state.flash, kept);
    // Nothing reached the disk: it stays as long as a failure's reason.
    EXPECT_EQ(t.state().preset_state.flash_kind, FlashKind::Failed);

    // Saving over it, after the question, and saving in place say the same.
    Reply r = browser::save_as_dialog(t.state(), PANEL, std::nullopt)->save(t.state());
    // Cleared because the first save left the same text, which would let the check below pass even
    // if the second save said nothing.
    t.state().preset_state.flash.reset();
    panel_of<Confirm>(r)->input(raw::named(K::Enter), t.state());
    EXPECT_EQ(t.state().preset_state.flash, kept);
    PresetBrowser& b = t.open();
    // Cleared again, so that the status line is read without a flash and the footer's Save has to
    // set the message anew.
    t.state().preset_state.flash.reset();
    t.update();
    EXPECT_EQ(b.status_line(), "User presets are kept only while the host runs: " + why);
    const std::size_t save = 2;  // "Random", "Init", "Save", "Save As…"
    const core::Rect button = b.footer_button(save);
    // Saving in place works here because Save As gave the session a place, the top level, so the
    // button writes without asking for one.
    t.click({button.x + 5, button.y + 5});
    EXPECT_EQ(t.state().preset_state.flash, kept);
}

// ---- opened from the browser ---------------------------------------------------------------------

TEST(BrowserSaveAs, FromTheBrowserOffersTheSelectedFolder) {
    BrowserRig t;
    t.state().preset_state.name = "Pluck";
    PresetBrowser& b = t.open();
    t.click(t.place_point(t.place_row("   Leads")));
    Reply r = b.save_as(t.state());
    ASSERT_EQ(kind_of(r), Reply::Kind::Open);
    EXPECT_EQ(panel_of<SaveAs>(r)->folder(), "Leads");
    t.click(t.place_point(t.place_row("   Uncategorised")));
    r = b.save_as(t.state());
    EXPECT_EQ(panel_of<SaveAs>(r)->folder(), std::nullopt);
}

}  // namespace

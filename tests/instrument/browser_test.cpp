// The preset browser over the instrument's editor state, its factory presets
// and a user preset folder on disk (under a temporary XDG_DATA_HOME), driven
// as the editor view drives its top panel.
#include "editor/browser/browser.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/state.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "instrument/params.hpp"
#include "instrument/state.hpp"
#include "presets/dir_store.hpp"
#include "support/temp_dir.hpp"
#include "toolkit/dialog.hpp"

namespace {

namespace core = loomwright_core;
namespace fs = std::filesystem;
namespace ps = loomwright_presets;
using namespace loomwright;
using namespace loomwright_editor;
using Labels = std::vector<std::string>;

// Macros rather than constants, so that they join neighbouring string literals at compile time.
// Keeping the escapes in a literal of their own matters: in LQ "F" the F would otherwise be read
// as one more hex digit of the escape before it.
#define LQ "\xE2\x80\x9C"
#define RQ "\xE2\x80\x9D"
#define DOT "\xC2\xB7"
#define ELLIPSIS "\xE2\x80\xA6"

core::RawEvent down(core::Point p, core::Button b = core::Button::left()) {
    return {core::RawKind::Down{{}, p, b}};
}
core::RawEvent up(core::Point p) { return {core::RawKind::Up{{}, p, core::Button::left()}}; }
core::RawEvent move(core::Point p) { return {core::RawKind::Move{{}, p}}; }
core::RawEvent key(core::Key k) { return {core::RawKind::Key{k, {}, true}}; }

// The confirmation a reply replaces its panel with; null for anything else.
Confirm* confirmation(Reply& reply) {
    // The pointer returned looks into the panel that the reply owns, so the reply must outlive it.
    // A replacement by another kind of panel also gives null, through the dynamic_cast.
    auto* replace = reply.as<Reply::Replace>();
    return replace ? dynamic_cast<Confirm*>(replace->panel.get()) : nullptr;
}

// Presses a button of a dialog.
Reply press(Panel& dialog, std::size_t button, EditorState& state) {
    // The point lies 10 units in from the button's top left corner. A press without a release is
    // enough for the dialog to act.
    const core::Rect r = dialog::buttons(dialog.rect())[button];
    return dialog.input(down({r.x + 10, r.y + 10}), state);
}

// Reads in binary, so that comparisons are of exact bytes. A file that can't be opened yields an
// empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One value per row of the parameter table, in table order; the bridge starts from these.
std::vector<float> defaults() {
    std::vector<float> out;
    for (const auto& row : quorlander::PARAMS) out.push_back(row.default_value());
    return out;
}

// The instrument's state with its factory presets and a user folder under a
// fresh XDG_DATA_HOME, as the plug-in shell sets them up.
class BrowserOnDisk : public ::testing::Test {
protected:
    // The UI end of the bridge moves into the state, while the engine end stays in ends_ for as
    // long as the fixture lives.
    BrowserOnDisk()
        : ends_(loomwright_bridge::native::bridge_with_frame(defaults(), 1024, 0)),
          state_(quorlander::state(std::make_unique<loomwright_bridge::UiLink>(std::move(ends_.first)))) {
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied at once, because the setenv below may invalidate the pointer that getenv
        // returned.
        if (old) old_xdg_ = old;
        ::setenv("XDG_DATA_HOME", data_.path.c_str(), 1);
        // Must follow the setenv, which is what puts the default folder inside the temporary
        // directory.
        auto store = ps::DirStore::default_for("Orvane Labs", "Quorlander");
        EXPECT_TRUE(store.has_value());
        // Where the store is expected to write; the tests look at files through this path, so it
        // has to match the store's own.
        root_ = data_.path / "Quorlander" / "presets";
        state_.set_presets(std::make_unique<ps::DirStore>(std::move(*store)), quorlander::FACTORY_PRESETS);
    }
    // Puts back the earlier value, or unsets the variable if there was none, so that later tests
    // don't see an empty string or a removed directory.
    ~BrowserOnDisk() override {
        if (old_xdg_) {
            ::setenv("XDG_DATA_HOME", old_xdg_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    // Saves the current sound as a user preset, as Save As does.
    void save(const std::string& name, std::optional<std::string> folder) {
        // With no folder the file goes directly under root_. The saved preset becomes the
        // session's current one, which several tests use. A failed ASSERT leaves this helper but
        // not the test that called it.
        ASSERT_TRUE(state_.write_user_preset(name, std::move(folder)));
    }
    // A second call replaces the browser, and a reference from the first call then dangles.
    PresetBrowser& open() {
        browser_ = preset_ui::browser_for(state_);
        EXPECT_NE(browser_, nullptr);
        return *browser_;
    }
    // Needs open() first, since it goes straight to browser_.
    Reply send(const core::RawEvent& e) { return browser_->input(e, state_); }
    static core::Point centre(const List& list, std::size_t row) {
        const core::Rect r = PresetBrowser::row_rect(list, row);
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    // Compares places rather than labels, which carry an indent. If the folder is missing, the
    // failure is recorded and row 0 returned, so the test runs on.
    std::size_t folder_row(const std::string& folder) const {
        const auto& rows = browser_->rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].is_place(Place::user(folder))) return i;
        }
        ADD_FAILURE() << "no folder " << folder;
        return 0;
    }

    // Declared first, so the directory is removed last, after the browser and the state have gone.
    test_support::TempDir data_{"ql-browser"};
    std::optional<std::string> old_xdg_;
    fs::path root_;
    // Must stay above state_: members are built in declaration order, and state_ takes its link
    // out of this pair.
    std::pair<loomwright_bridge::UiLink, loomwright_bridge::EngineEnd> ends_;
    EditorState state_;
    std::unique_ptr<PresetBrowser> browser_;
};

TEST_F(BrowserOnDisk, OpensCentredWithTheFactoryCategoriesAndTheUserSection) {
    PresetBrowser& b = open();
    // The middle is at 300 + 520 / 2 = 560 and 125 + 320 / 2 = 285, as for a view of 1120 by 570.
    EXPECT_EQ(b.rect(), (core::Rect{300, 125, 520, 320}));
    const Labels rows = b.places().rows;
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0], "FACTORY");
    EXPECT_EQ(rows[1], "   Bass");
    // Compares the last three rows from the end, so the number of factory categories above them is
    // free to change.
    EXPECT_EQ(Labels(rows.end() - 3, rows.end()), (Labels{"USER", "   Uncategorised", "   + New Folder"}));
    std::vector<std::string> footer;
    for (const std::string_view l : b.footer_labels()) footer.emplace_back(l);
    EXPECT_EQ(footer, (Labels{"Random", "Init", "Save", "Save As" ELLIPSIS}));
    EXPECT_FALSE(fs::exists(root_)) << "opening creates nothing on disk";
}

TEST_F(BrowserOnDisk, SearchFindsAFactoryPresetByTwoLettersAndBackspacesRestoreThePlace) {
    PresetBrowser& b = open();
    // A copy, because the rows change with the search and are compared with this list at the end.
    const Labels bass = b.presets().rows;
    ASSERT_EQ(bass.front(), "Cellar Door");
    send(key(core::Key::character(U'c')));
    send(key(core::Key::character(U'e')));
    // A search result also names its source and category, which a row listed under its own place
    // does not.
    EXPECT_EQ(b.presets().rows, (Labels{"Cellar Door  " DOT "  Factory " DOT " Bass"}));
    send(key(core::Key::named(core::Key::Kind::Backspace)));
    send(key(core::Key::named(core::Key::Kind::Backspace)));
    EXPECT_EQ(b.presets().rows, bass);
}

// Another program writes, removes and renames presets in the user folder
// while the editor is open: the next step lands on what the disk holds, and
// the browser shows it at its next rebuild (here the one that follows the
// step). Between changes the store's listing is kept, not read again.
TEST_F(BrowserOnDisk, PresetsChangedOnDiskByAnotherProgramShowAtTheNextStepAndInTheBrowser) {
    save("Alpha", "Keys");
    save("Beta", "Keys");
    save("Gamma", "Keys");
    // A valid preset text to reuse for files written by hand. The copies hold Alpha's text but are
    // listed by their file names.
    const std::string text = slurp(root_ / "Keys" / "Alpha.preset");
    const auto listing = [&] { return state_.preset_setup()->first->listing(); };
    // Writes beside the target and then renames, so the preset appears under its name complete.
    // The unnamed stream closes at the end of its statement, before the rename.
    const auto written = [&](const fs::path& file) {
        std::ofstream(file.parent_path() / ".writing.tmp", std::ios::binary) << text;
        fs::rename(file.parent_path() / ".writing.tmp", file);
    };
    // The last save left Gamma current; the session goes back to Alpha, still in Keys.
    state_.preset_state.name = "Alpha";
    PresetBrowser& b = open();
    ASSERT_EQ(b.presets().rows, (Labels{"Alpha", "Beta", "Gamma"}));

    // clang-format off
    const struct {
        const char* what;
        std::function<void()> change;
        const char* from;
        const char* lands_on;
        const char* folder;
        Labels keys;  // the browser's rows of Keys after the step
    } steps[] = {
        {"a preset written", [&] { written(root_ / "Keys" / "Alpha 2.preset"); }, "Alpha", "Alpha 2", "Keys",
         {"Alpha", "Alpha 2", "Beta", "Gamma"}},
        {"the next preset removed", [&] { fs::remove(root_ / "Keys" / "Beta.preset"); }, "Alpha 2", "Gamma", "Keys",
         {"Alpha", "Alpha 2", "Gamma"}},
        {"the next preset renamed at once",
         [&] { fs::rename(root_ / "Keys" / "Gamma.preset", root_ / "Keys" / "Delta.preset"); }, "Alpha 2", "Delta",
         "Keys", {"Alpha", "Alpha 2", "Delta"}},
        {"a folder made with a preset in it",
         [&] {
             // The folder has to exist first, as opening an output stream doesn't create
             // directories.
             fs::create_directory(root_ / "Pads");
             written(root_ / "Pads" / "Warm.preset");
         },
         "Delta", "Warm", "Pads", {"Alpha", "Alpha 2", "Delta"}},
    };
    // clang-format on
    for (const auto& s : steps) {
        const ps::SharedListing before = listing();
        EXPECT_EQ(listing(), before) << s.what << ": nothing changed yet, the listing is kept";
        s.change();
        state_.preset_state.name = s.from;
        state_.preset_state.place = Place::user("Keys");
        ASSERT_TRUE(state_.step_preset(true)) << s.what;
        EXPECT_EQ(state_.preset_state.name, s.lands_on) << s.what;
        EXPECT_EQ(state_.preset_state.place, Place::user(s.folder)) << s.what;
        EXPECT_EQ(b.update(state_).kind(), Refresh::Kind::Whole) << s.what;
        // In the last case the session steps past the end of Keys into Pads, yet the browser goes
        // on showing Keys.
        EXPECT_EQ(b.presets().rows, s.keys) << s.what;
    }
    // The last row is the one for a new folder, so the second from the end is the last real
    // folder.
    EXPECT_EQ(b.places().rows.end()[-2], "   Pads");
}

TEST_F(BrowserOnDisk, DraggingAPresetOntoAFolderMovesItsFileAndTheSessionFollows) {
    save("Warm", "Pads");
    save("Keep", std::nullopt);
    save("Dusk", std::nullopt);
    // Dusk was saved last and without a folder, so it is the current preset that the drag then
    // moves.
    ASSERT_EQ(state_.preset_state.place, Place::user(std::nullopt));
    PresetBrowser& b = open();
    ASSERT_EQ(b.presets().rows, (Labels{"Dusk", "Keep"}));

    const core::Point from = centre(b.presets(), 0);
    const core::Point to = centre(b.places(), folder_row("Pads"));
    send(move(from));
    send(down(from));
    send(move({from.x - 5, from.y}));
    send(move(to));
    // The release does the move itself; the file is checked straight afterwards, with no update
    // between.
    EXPECT_EQ(send(up(to)).kind(), Reply::Kind::Handled);
    EXPECT_TRUE(fs::is_regular_file(root_ / "Pads" / "Dusk.preset"));
    EXPECT_FALSE(fs::exists(root_ / "Dusk.preset"));
    EXPECT_EQ(state_.preset_state.place, Place::user("Pads"));
    EXPECT_EQ(b.selected(), Place::user("Pads"));
    EXPECT_EQ(b.presets().rows, (Labels{"Dusk", "Warm"}));

    // Another preset than the current one moves alone.
    b.update(state_);
    const core::Point keep = centre(b.places(), folder_row("Pads"));
    // The list now shows Pads, so row 1 is Warm, which is not the current preset.
    send(down(centre(b.presets(), 1)));
    send(move(keep));
    send(up(keep));
    EXPECT_TRUE(fs::exists(root_ / "Pads" / "Warm.preset")) << "dropped on its own folder: nothing moves";
    EXPECT_EQ(state_.preset_state.place, Place::user("Pads"));
}

TEST_F(BrowserOnDisk, DeletingAFolderOfSevenPresetsAsksAndRemovesTheDirectory) {
    // The last save leaves the session in F, so deleting the folder also takes away the current
    // place.
    for (int i = 1; i <= 7; ++i) save("Take " + std::to_string(i), "F");
    PresetBrowser& b = open();
    // The reply owns the menu panel, so it must stay alive while list is used below.
    Reply menu = send(down(centre(b.places(), folder_row("F")), core::Button::right()));
    auto* open_menu = menu.as<Reply::Open>();
    ASSERT_NE(open_menu, nullptr);
    auto* list = dynamic_cast<List*>(open_menu->panel.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows, (Labels{"Rename", "Delete"}));
    // Rows count from 0, so 1 is Delete; Enter then activates the selected row.
    list->select(1);
    Reply asked = list->input(key(core::Key::named(core::Key::Kind::Enter)), state_);
    Confirm* confirm = confirmation(asked);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->message(), "Delete " LQ "F" RQ " and its 7 presets?");
    EXPECT_EQ(press(*confirm, dialog::PRIMARY, state_).kind(), Reply::Kind::Close);
    EXPECT_FALSE(fs::exists(root_ / "F"));
    // The dialog deletes through the state, and the browser picks up the result at this update.
    EXPECT_EQ(b.update(state_).kind(), Refresh::Kind::Whole);
    EXPECT_EQ(b.status_line(), "Deleted " LQ "F" RQ);
    EXPECT_EQ(b.selected(), Place::user(std::nullopt))
        << "the deleted folder was the session's, and selected";
}

TEST_F(BrowserOnDisk, SavingOverAnExistingNameAsksAndCancelKeepsTheFilesBytes) {
    save("Night", "Keys");
    const std::string before = slurp(root_ / "Keys" / "Night.preset");
    // Another sound under the same name.
    {
        // Gives the current sound a different value, so that a mistaken overwrite would change the
        // file's bytes. The inner scope ends the edit before the dialog uses the state.
        auto edit = state_.model().edit(loomwright_model::Origin::Ui);
        edit.begin(0);
        edit.set(0, 0.25f);
        edit.end(0);
    }
    auto dialog =
        browser::save_as_dialog(state_, preset_ui::browser_rect(state_.layout().size), std::nullopt);
    ASSERT_NE(dialog, nullptr);
    // No folder was passed in, and the dialog starts from the session's, set by the save above.
    EXPECT_EQ(dialog->folder(), "Keys");
    // Enter accepts the name already filled in, Night, which is taken and so brings up the
    // question.
    Reply asked = dialog->input(key(core::Key::named(core::Key::Kind::Enter)), state_);
    Confirm* confirm = confirmation(asked);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->message(), "Replace " LQ "Night" RQ "?");
    EXPECT_EQ(press(*confirm, dialog::CANCEL, state_).kind(), Reply::Kind::Close);
    EXPECT_EQ(slurp(root_ / "Keys" / "Night.preset"), before);
}

TEST_F(BrowserOnDisk, HoverRepaintsNothingWithinARowAndExactlyTwoRowsOnAChange) {
    PresetBrowser& b = open();
    const core::Point first = centre(b.presets(), 0);
    send(move(first));
    // 40 across and 3 down from the centre is still inside row 0, so the hover doesn't change.
    EXPECT_EQ(send(move({first.x + 40, first.y + 3})).kind(), Reply::Kind::Ignored);
    Reply r = send(move(centre(b.presets(), 1)));
    const auto* redraw = r.as<Reply::Redraw>();
    ASSERT_NE(redraw, nullptr);
    // The order counts in this comparison: the row the pointer left comes first, then the one it
    // entered.
    EXPECT_EQ(redraw->rects, (std::vector<core::Rect>{PresetBrowser::row_rect(b.presets(), 0),
                                                      PresetBrowser::row_rect(b.presets(), 1)}));
}

}  // namespace

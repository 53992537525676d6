// The preset browser's model: places, entries, selection, search, loading
// and the refresh after the editor state changed.
#include "editor/browser/browser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_fixture.hpp"

namespace {

using namespace browser_test;
using K = core::Key::Kind;
using Labels = std::vector<std::string>;

// ---- places -----------------------------------------------------------------------------

TEST(BrowserPlaces, ListFactoryCategoriesByFirstAppearanceThenTheUserFolders) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    // The indices used below follow this list: rows 0 and 4 are the two dimmed headings, and the
    // indented rows under each belong to it, down to + New Folder in row 8.
    EXPECT_EQ(t.place_labels(), (Labels{"FACTORY", "   Bass", "   Keys", "   Pad", "USER", "   Uncategorised",
                                        "   Keys", "   Leads", "   + New Folder"}));
    EXPECT_EQ(b.places().dim,
              (std::vector<bool>{true, false, false, false, true, false, false, false, false}));
    // Rows 2 and 6 both read Keys, so rows are compared as places, which hold the section as well
    // as the name. Looking a place up by its label alone would mix the two up.
    EXPECT_EQ(b.rows()[6], PlaceRow::of(Place::user("Keys")));
    EXPECT_EQ(b.rows()[2], PlaceRow::of(Place::factory("Keys")))
        << "a factory category and a folder may share a name";
}

TEST(BrowserPlaces, KeepTheUserSectionWithoutFactoryPresetsOrFolders) {
    // Both cases run over a fresh store. The three USER rows remain in either case, while the
    // FACTORY heading goes together with its categories when there are no factory presets.
    struct Case {
        bool factory;
        Labels expected;
    };
    const Case cases[] = {
        {false, {"USER", "   Uncategorised", "   + New Folder"}},
        {true, {"FACTORY", "   Bass", "   Keys", "   Pad", "USER", "   Uncategorised", "   + New Folder"}},
    };
    for (const Case& c : cases) {
        BrowserRig t(std::make_unique<ps::MemoryStore>(),
                     c.factory ? std::span(FACTORY) : std::span<const model::FactoryPreset>{});
        t.open();
        EXPECT_EQ(t.place_labels(), c.expected);
    }
}

TEST(BrowserPlaces, AreOpenedOnlyOverAStoreAndCentredOnTheFaceplate) {
    // Without a store browser_for gives null, so a caller has to check the result before using it.
    Rig bare;
    EXPECT_EQ(preset_ui::browser_for(bare.state), nullptr);
    BrowserRig t;
    EXPECT_EQ(t.open().rect(), PANEL);
    // The rectangles depend on each other: the places column ends at 304 + 170 = 474 and the
    // presets start 4 later at 478, and the search field ends at 130 + 18 = 148, 4 above the
    // columns at 152. Moving one means moving its neighbours too.
    EXPECT_EQ(t.browser->places().rect(), (core::Rect{304, 152, 170, 264}));
    EXPECT_EQ(t.browser->presets().rect(), (core::Rect{478, 152, 338, 264}));
    EXPECT_EQ(t.browser->search().rect(), (core::Rect{305, 130, 484, 18}));
    EXPECT_TRUE(t.browser->search().text().empty());
}

// ---- the first selection ---------------------------------------------------------------------

TEST(BrowserSelection, StartsAtTheSessionsPlaceOrWhereItsNameIsFound) {
    // name and place are the session's state before opening; selected, entries and current are
    // what the browser must then show. current is the lit row of the presets column, and nullopt
    // means that none is lit, as for a session without a name or with a name that the selected
    // place does not list.
    struct Case {
        const char* what;
        std::optional<std::string> name;
        std::optional<Place> place;
        bool factory;
        Place selected;
        Labels entries;
        std::optional<std::size_t> current;
    };
    // clang-format off
    const Case cases[] = {
        {"the session's folder", "Wurli", Place::user("Keys"), true, Place::user("Keys"), {"Rhodes", "Wurli"}, 1},
        {"the session's category", "Cellar", Place::factory("Bass"), true, Place::factory("Bass"), {"Sub", "Cellar"},
         1},
        {"a name found without a place", "Acid Cell", std::nullopt, true, Place::user("Leads"), {"Acid Cell"}, 0},
        {"a name found nowhere", "Random Thing", std::nullopt, true, Place::factory("Bass"), {"Sub", "Cellar"},
         std::nullopt},
        {"no name", std::nullopt, std::nullopt, true, Place::factory("Bass"), {"Sub", "Cellar"}, std::nullopt},
        {"no factory presets", std::nullopt, std::nullopt, false, Place::user(std::nullopt), {"Mine", "Voice"},
         std::nullopt},
        // The same name in two places: the session's place decides.
        {"a name in the wrong place", "Sub", Place::user(std::nullopt), true, Place::user(std::nullopt),
         {"Mine", "Voice"}, std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserRig t(user_store(), c.factory ? std::span(FACTORY) : std::span<const model::FactoryPreset>{});
        // The session has to be filled in before open(), because the first selection is made while
        // opening and is read here without an update() in between.
        t.state().preset_state.name = c.name;
        t.state().preset_state.place = c.place;
        PresetBrowser& b = t.open();
        EXPECT_EQ(b.selected(), c.selected);
        EXPECT_EQ(t.entry_labels(), c.entries);
        EXPECT_EQ(b.presets().selected, c.current);
        // The selected place's row is highlighted in the places column.
        const auto row = b.places().selected;
        ASSERT_TRUE(row.has_value());
        EXPECT_TRUE(b.rows()[*row].is_place(c.selected));
    }
}

// ---- search ---------------------------------------------------------------------------------

TEST(BrowserSearch, FiltersEveryPlaceInAnyCaseAndLabelsTheResultsWithTheirPlaces) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    const Labels bass{"Sub", "Cellar"};
    ASSERT_EQ(t.entry_labels(), bass);

    EXPECT_EQ(kind_of(t.send(raw::ch(U'C'))), Reply::Kind::Handled);
    t.type(U"E");
    EXPECT_EQ(b.query(), "CE");
    // The needle may stand anywhere in a name, so Voice matches as well as Celesta. Factory
    // results come before the user's and are not grouped by category: Celesta of Keys precedes
    // Cellar of Bass, although Bass is the first category.
    const Labels found{"Celesta  " DOT "  Factory " DOT " Keys", "Cellar  " DOT "  Factory " DOT " Bass",
                       "Voice  " DOT "  User " DOT " Uncategorised",
                       "Acid Cell  " DOT "  User " DOT " Leads"};
    EXPECT_EQ(t.entry_labels(), found);
    EXPECT_EQ(b.selected(), Place::factory("Bass")) << "searching does not change the place";

    t.send(raw::named(K::Backspace));
    EXPECT_EQ(b.query(), "C");
    t.send(raw::named(K::Backspace));
    EXPECT_EQ(b.query(), "");
    EXPECT_EQ(t.entry_labels(), bass);

    // Blanks around the needle are ignored; blanks alone filter nothing but
    // still label the rows with their places.
    t.type(U"  cE ");
    EXPECT_EQ(t.entry_labels(), found);
    // A second rig starts with an empty search text, as the first still holds the earlier needle.
    // With blanks alone the list stays at the selected place, here the two Bass presets, instead
    // of growing to all places.
    BrowserRig blanks;
    blanks.open();
    blanks.type(U"  ");
    EXPECT_EQ(blanks.entry_labels(),
              (Labels{"Sub  " DOT "  Factory " DOT " Bass", "Cellar  " DOT "  Factory " DOT " Bass"}));
}

TEST(BrowserSearch, AKeyThatLeavesTheTextAloneRebuildsNothing) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    t.type(U"ce");
    // Home puts the caret before the text, so that the End below has a way to move it. That reply
    // is not Ignored, although the text and with it the list stay the same.
    t.send(raw::named(K::Home));
    // A change in the store is not seen until something rebuilds the list.
    ASSERT_TRUE(t.store()->write(top("Cedar"), user_text("Cedar", 1)));
    EXPECT_NE(kind_of(t.send(raw::named(K::End))), Reply::Kind::Ignored) << "the caret moved";
    EXPECT_EQ(t.entry_labels().size(), 4u);
    EXPECT_EQ(kind_of(t.send(raw::key(core::Key::character(U'x'), {}, false))), Reply::Kind::Ignored)
        << "releases do nothing";
    t.type(U"d");
    EXPECT_EQ(b.query(), "ced");
    EXPECT_EQ(t.entry_labels(), (Labels{"Cedar  " DOT "  User " DOT " Uncategorised"}));
}

// ---- loading --------------------------------------------------------------------------------

TEST(BrowserLoad, AClickLoadsTheRowUnderItsListNameAndKeepsTheBrowserOpen) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    // The message is set first to show that a successful load clears the status; without it the
    // nullopt check below would prove nothing.
    PresetBrowser::say(b.shared(), "an old message", FlashKind::Failed);
    Reply r = t.click(t.entry_point(1));
    EXPECT_EQ(kind_of(r), Reply::Kind::Handled);
    const PresetSession& s = t.state().preset_state;
    EXPECT_EQ(s.name, "Cellar") << "the list's name wins over the text's";
    EXPECT_EQ(s.place, Place::factory("Bass"));
    EXPECT_FLOAT_EQ(t.state().model().value(CUTOFF), 0.75f);
    EXPECT_EQ(b.status(), std::nullopt);

    // The next update rebuilds and marks the loaded row current.
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Whole);
    EXPECT_EQ(b.presets().selected, 1u);
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Nothing);
}

TEST(BrowserLoad, FromSearchResultsKeepsThemShownAndThePlaceSelected) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    t.type(U"ce");
    // The row is looked up by its full label because results carry their place. Loading it sets
    // the session's place to Leads while the browser's own selection stays at Bass: the two are
    // separate, and the results have to outlast the rebuild.
    const std::size_t row = t.entry_row("Acid Cell  " DOT "  User " DOT " Leads");
    t.click(t.entry_point(row));
    EXPECT_EQ(t.state().preset_state.place, Place::user("Leads"));
    EXPECT_FLOAT_EQ(t.state().model().value(LEVEL), 5.0f);
    t.update();
    EXPECT_EQ(b.selected(), Place::factory("Bass"));
    EXPECT_EQ(t.entry_labels().size(), 4u);
    EXPECT_EQ(b.presets().selected, row);
}

TEST(BrowserLoad, ReportsPresetsThatAreGoneOrUnreadableAndLoadsNothing) {
    BrowserRig t;
    // A session's place counts even without a name, so the browser opens at the user's top level
    // with Mine in row 0.
    t.state().preset_state.place = Place::user(std::nullopt);
    PresetBrowser& b = t.open();
    // The preset is removed behind the browser's back. The list was built earlier and still shows
    // the row, so the click reaches a load that finds nothing in the store.
    ASSERT_TRUE(t.store()->remove(top("Mine")));
    t.click(t.entry_point(0));
    EXPECT_EQ(b.status(), LQ "Mine" RQ " has gone");
    EXPECT_EQ(t.state().preset_state.name, std::nullopt);
    EXPECT_EQ(b.presets().selected, std::nullopt) << "no row lit for a preset not loaded";

    t.click(t.place_point(t.place_row("   Pad")));
    ASSERT_EQ(t.entry_labels(), (Labels{"Glass", "Broken"}));
    EXPECT_EQ(kind_of(t.click(t.entry_point(1))), Reply::Kind::Handled);
    const std::string status = b.status().value_or("");
    EXPECT_TRUE(status.starts_with(LQ "Broken" RQ ": ")) << status;
    EXPECT_GT(status.size(), std::string(LQ "Broken" RQ ": ").size()) << "the parser's message follows";
    EXPECT_EQ(t.state().preset_state.name, std::nullopt);
    EXPECT_EQ(b.presets().selected, std::nullopt);
    // With a preset loaded, its row stays lit.
    t.click(t.entry_point(0));
    ASSERT_EQ(t.state().preset_state.name, "Glass");
    t.click(t.entry_point(1));
    EXPECT_EQ(b.presets().selected, 0u);
    EXPECT_EQ(kind_of(b.load(2, t.state())), Reply::Kind::Ignored) << "a row beyond the entries";
}

// ---- refresh ----------------------------------------------------------------------------------

TEST(BrowserRefresh, CopiesFlashTextsIntoTheStatusLineAndRebuilds) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Nothing);
    t.state().flash_preset("Imported " LQ "X" RQ);
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Whole);
    EXPECT_EQ(b.status_line(), "Imported " LQ "X" RQ);
    // A name change alone leaves the status as it is.
    t.state().preset_state.name = "Sub";
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Whole);
    EXPECT_EQ(b.status(), "Imported " LQ "X" RQ);
    t.state().preset_state.flash.reset();
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Whole);
    EXPECT_EQ(b.status(), std::nullopt);
}

TEST(BrowserRefresh, TheSameFlashSetAgainShowsInTheStatusLineForItsWholeLife) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    // The clock counts milliseconds. The first message would end at 1500; the second, set at 1000,
    // ends at 1000 + 1500 = 2500, so it still shows at 2400 and is gone at exactly 2500. Both
    // texts are equal, so telling a new flash by its text alone would miss the second save.
    t.state().now = 0;
    t.state().flash_preset("Saved " LQ "Pad" RQ);
    t.update();
    ASSERT_EQ(b.status(), "Saved " LQ "Pad" RQ);
    // Saved again a second later: the status line's 1.5 s start again.
    t.state().now = 1000;
    t.state().flash_preset("Saved " LQ "Pad" RQ);
    t.update();
    t.state().now = 2400;
    t.update();
    EXPECT_EQ(b.status(), "Saved " LQ "Pad" RQ) << "the second save's message has shown for 1.4 s only";
    t.state().now = 2500;
    t.update();
    EXPECT_EQ(b.status(), std::nullopt);
}

TEST(BrowserRefresh, AppliesWhatItsPanelsAnnounceAndFallsBackWhenThePlaceIsGone) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    // The update that does not act on this place still keeps it: it is not set again below, yet
    // Leads becomes selected once changed is true.
    b.shared().write()->select = Place::user("Leads");
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Nothing) << "a place to select waits for the changed flag";
    b.shared().write()->changed = true;
    ASSERT_TRUE(t.store()->write(in("Leads", "Zap"), user_text("Zap", 1)));
    EXPECT_EQ(t.update().kind(), Refresh::Kind::Whole);
    EXPECT_EQ(b.selected(), Place::user("Leads"));
    EXPECT_EQ(t.entry_labels(), (Labels{"Acid Cell", "Zap"})) << "the store is listed afresh";

    // The selected folder vanishes elsewhere: the top level is selected.
    ASSERT_TRUE(t.store()->remove_folder("Leads"));
    // No new place is announced here; the flag alone brings the rebuild in which the lost folder
    // is noticed.
    b.shared().write()->changed = true;
    t.update();
    EXPECT_EQ(b.selected(), Place::user(std::nullopt));
    EXPECT_EQ(t.entry_labels(), (Labels{"Mine", "Voice"}));
}

}  // namespace

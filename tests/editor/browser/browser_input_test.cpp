// The preset browser as a panel: layout, the footer, hover repaints, menus
// at the pointer, keys, footer actions, new folders, dragging presets onto
// folders, and what it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "browser_fixture.hpp"
#include "toolkit/pixels.hpp"
#include "toolkit/theme.hpp"

namespace {

using namespace browser_test;
using toolkit_test::Canvas;
using K = core::Key::Kind;
using Labels = std::vector<std::string>;
using Rects = std::vector<core::Rect>;

// Copies the labels into owned strings, so that a whole footer can be compared with a `Labels`
// list in one expectation, order included.
std::vector<std::string> footer(const PresetBrowser& b) {
    std::vector<std::string> out;
    for (const std::string_view l : b.footer_labels()) out.emplace_back(l);
    return out;
}

core::Point middle(const core::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// Gives the rows of the list a reply opens or replaces with, as a copy that outlives the reply. A
// reply without a panel, or with a panel of another type, gives an empty list, so a comparison
// with expected labels fails instead of dereferencing null.
Labels rows_of(Reply& r) {
    List* list = panel_of<List>(r);
    return list ? list->rows : Labels{};
}

// ---- layout ---------------------------------------------------------------------------------

TEST(BrowserLayout, PlacesColumnIsAThirdOfTheWidthWithinLimits) {
    // The results are held between 100 and 170. A width of 400 lands between them at 144, which is
    // 0.36 of it; at that ratio 520 would give 187.2 and 250 would give 90, so these two show the
    // upper and the lower limit.
    EXPECT_FLOAT_EQ(PresetBrowser::places_width(520), 170);
    EXPECT_FLOAT_EQ(PresetBrowser::places_width(250), 100);
    EXPECT_FLOAT_EQ(PresetBrowser::places_width(400), 144);
    // A width that is not a number falls to the lower limit, so the column still has a finite
    // width to lay rows out in.
    EXPECT_FLOAT_EQ(PresetBrowser::places_width(NAN), 100);
}

// Runs the same geometry checks over footers of four, six and seven buttons. The last four labels
// are the same in each case and the file buttons go in front, so an index such as 2 means Save
// without a file service and something else with one.
TEST(BrowserLayout, FooterOffersFileButtonsOnlyWithAFileService) {
    struct Case {
        std::shared_ptr<FakeIo> io;
        Labels expected;
    };
    const Case cases[] = {
        {nullptr, {"Random", "Init", "Save", "Save As" ELLIPSIS}},
        {std::make_shared<FakeIo>(false), {"Export", "Import", "Random", "Init", "Save", "Save As" ELLIPSIS}},
        {std::make_shared<FakeIo>(true),
         {"Export", "Import", "Share", "Random", "Init", "Save", "Save As" ELLIPSIS}},
    };
    for (const Case& c : cases) {
        BrowserRig t;
        // The service is handed over before the browser opens. The null case skips the call, which
        // leaves the session with no file service at all.
        if (c.io) t.state().set_preset_io(c.io);
        PresetBrowser& b = t.open();
        EXPECT_EQ(footer(b), c.expected);
        // Right-aligned, 4 apart, each 20 high on one line.
        const std::size_t n = c.expected.size();
        const core::Rect last = b.footer_button(n - 1);
        // PANEL ends at 300 + 520 = 820, so the last button should end near 815. The tolerance of
        // 1 leaves room for edges that do not land on whole units; the same holds for the gaps of
        // 4 below.
        EXPECT_NEAR(last.x + last.w, PANEL.x + PANEL.w - 5, 1.0);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const core::Rect a = b.footer_button(i), next = b.footer_button(i + 1);
            EXPECT_EQ(a.y, PANEL.y + PANEL.h - 25);
            EXPECT_EQ(a.h, 20);
            EXPECT_NEAR(next.x - (a.x + a.w), 4, 1.0);
        }
        // The status line takes what the buttons leave: from 301, just inside the border, to 4
        // before the first button. More buttons therefore mean a shorter line.
        const core::Rect status = b.status_rect();
        EXPECT_EQ(status.x, PANEL.x + 1);
        EXPECT_EQ(status.x + status.w, b.footer_button(0).x - 4);
        // Valid indices end at n - 1. One past them throws instead of returning an empty
        // rectangle.
        EXPECT_THROW(b.footer_button(n), common::Broken);
    }
}

// Seven buttons in a panel 200 wide: the test checks that the row as a whole stays between the
// borders, not how wide any one button becomes.
TEST(BrowserLayout, FooterButtonsShrinkTogetherInANarrowPanel) {
    BrowserRig t;
    t.state().set_preset_io(std::make_shared<FakeIo>(true));
    // Built directly, because the test needs a rectangle of its own. `t.browser` stays null here,
    // so the rig's helpers that go through it, such as `send` and `entry_point`, cannot be used in
    // this test.
    PresetBrowser b(core::Rect{10, 10, 200, 200}, std::move(t.state().preset_setup()->first), FACTORY,
                    t.state());
    const std::size_t n = b.footer_labels().size();
    EXPECT_GE(b.footer_button(0).x, 10 + 3 - 1);
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += b.footer_button(i).w;
    // The button widths alone must come to less than 194, the panel's width less 3 on each side,
    // since the gaps between them need room as well.
    EXPECT_LT(sum, 200 - 6);
    const core::Rect last = b.footer_button(n - 1);
    EXPECT_LT(last.x + last.w, 10 + 200 - 1) << "the last still ends inside the border";
    EXPECT_GT(last.x + last.w, 10 + 200 - 6);
}

TEST(BrowserLayout, CoversItsRectTakesTextAndShowsTheHandOverRows) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    // The opaque part is PANEL drawn in by 3 on each side: 300 + 3, 125 + 3, 520 - 6 and 320 - 6.
    EXPECT_EQ(b.opaque(), (core::Rect{303, 128, 514, 314}));
    EXPECT_TRUE(b.takes_text());
    EXPECT_EQ(b.cursor(t.place_point(0).x, t.place_point(0).y), core::Cursor::Hand) << "headings too";
    EXPECT_EQ(b.cursor(t.entry_point(1).x, t.entry_point(1).y), core::Cursor::Hand);
    // Without a current preset the browser opens on Bass, which has two entries, Sub and Cellar.
    // Row 2 is therefore the first position past the end; `row_rect` still gives a place for it.
    EXPECT_EQ(b.cursor(t.entry_point(2).x, t.entry_point(2).y), core::Cursor::Default)
        << "below the last entry";
    EXPECT_EQ(b.cursor(400, 135), core::Cursor::Default);
}

// Checks the placement rule on plain numbers first, then the Export menu in a real browser. Menus
// are 150 wide and keep 2 from the editor's edges, so in 1120 by 570 they may reach from 2 to 1118
// and from 2 to 568.
TEST(BrowserMenus, OpenAtTheCandidateClampedAndFlippedInsideTheEditor) {
    const core::Size bounds{1120, 570};
    struct Case {
        float mx, my, h;
        core::Rect expected;
    };
    // Heights are 18 for each row plus 6, so 42 is two rows and 60 is three. In the second case
    // 560 + 60 = 620 passes 568, so the menu goes above the candidate, at 560 - 60 = 500. The most
    // that fits is 31 rows: 31 * 18 + 6 = 564, while 32 rows would need 582 of the 566 available.
    const Case cases[] = {
        {500, 200, 42, {500, 200, 150, 42}},
        {1100, 560, 60, {968, 500, 150, 60}},  // shifted left to bw − 152, flipped above
        {0, 20, 60, {2, 20, 150, 60}},
        {NAN, 100, 42, {968, 100, 150, 42}},
        {300, 100, 500, {300, 2, 150, 500}},  // flipped, but never above 2
        // Taller than the editor: the 31 rows that fit in 2 .. 568, above
        // the candidate or from the top.
        {300, 40, 600, {300, 2, 150, 564}},
        {300, 300, 18 * 400 + 6, {300, 2, 150, 564}},
        {300, 2, 564, {300, 2, 150, 564}},
    };
    for (const Case& c : cases) EXPECT_EQ(browser::menu_rect(c.mx, c.my, c.h, bounds), c.expected);

    BrowserRig t;
    // A service that cannot share is enough here: it brings Export to index 0, the button the menu
    // hangs on.
    t.state().set_preset_io(std::make_shared<FakeIo>());
    PresetBrowser& b = t.open();
    const core::Rect exported = b.export_menu_rect();
    EXPECT_EQ(exported.y + exported.h, b.footer_button(0).y) << "its bottom on the Export button's top";
    EXPECT_EQ(exported.x, b.footer_button(0).x);
}

// ---- hover ------------------------------------------------------------------------------------

TEST(BrowserHover, RepaintsOnlyRowsAndButtonsWhoseHoverChanged) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    const core::Point sub = t.entry_point(0);
    t.send(raw::move(sub.x, sub.y));
    EXPECT_EQ(b.hovered_entry(), 0u);
    // Rows are 18 high and the pointer starts at the centre, so 4 further down is still the same
    // row. With no change of hover there is nothing to repaint.
    EXPECT_EQ(kind_of(t.send(raw::move(sub.x + 30, sub.y + 4))), Reply::Kind::Ignored) << "within one row";

    const core::Point cellar = t.entry_point(1);
    Reply r = t.send(raw::move(cellar.x, cellar.y));
    EXPECT_EQ(rects_of(r),
              (Rects{PresetBrowser::row_rect(b.presets(), 0), PresetBrowser::row_rect(b.presets(), 1)}));

    // Across the columns: the preset row left, a places row entered.
    const core::Point bass = t.place_point(1);
    // The place row comes first in the list although it is the one being entered; the preset row
    // being left follows it.
    r = t.send(raw::move(bass.x, bass.y));
    EXPECT_EQ(rects_of(r),
              (Rects{PresetBrowser::row_rect(b.places(), 1), PresetBrowser::row_rect(b.presets(), 1)}));

    // Index 2 is Save, because this rig has no file service and its footer starts with Random and
    // Init.
    const core::Point save = middle(b.footer_button(2));
    r = t.send(raw::move(save.x, save.y));
    EXPECT_EQ(b.hovered_button(), 2u);
    EXPECT_EQ(rects_of(r), (Rects{PresetBrowser::row_rect(b.places(), 1), b.footer_button(2)}));

    r = t.send(raw::move(PANEL.x + PANEL.w - 10, PANEL.y + 10));
    EXPECT_TRUE(b.close_hovered());
    EXPECT_EQ(rects_of(r), (Rects{b.close_square(), b.footer_button(2)}));

    // Since a leave event changes no highlight, it needs no repaint either, and the close square
    // still counts as hovered afterwards.
    EXPECT_EQ(kind_of(t.send(core::RawEvent{core::RawKind::Leave{}})), Reply::Kind::Ignored);
    EXPECT_TRUE(b.close_hovered()) << "leaving keeps the highlights";
}

// ---- context menus ----------------------------------------------------------------------------

TEST(BrowserMenus, RightPressesOpenMenusOnlyForUserPresetsAndNamedFolders) {
    BrowserRig t;
    // Set before opening, because the browser starts on the current preset's place. The entries
    // are then Rhodes and Wurli, and row 1 is Wurli.
    t.state().preset_state.place = Place::user("Keys");
    PresetBrowser& b = t.open();

    const core::Point wurli = t.entry_point(1);
    Reply r = t.send(BrowserRig::right_down(wurli));
    EXPECT_EQ(kind_of(r), Reply::Kind::Open);
    EXPECT_EQ(rows_of(r), (Labels{"Rename", "Move to" ELLIPSIS, "Delete"}));
    // The menu's top left corner is the pressed point itself, as there is room to the right and
    // below. Its height is 3 * 18 + 6 = 60.
    EXPECT_EQ(panel_of<List>(r)->rect(), (core::Rect{wurli.x, wurli.y, 150, 60}));

    const core::Point leads = t.place_point(t.place_row("   Leads"));
    r = t.send(BrowserRig::right_down(leads));
    EXPECT_EQ(rows_of(r), (Labels{"Rename", "Delete"}));

    // "   Keys" is left out of this list because a category and a folder both bear that label, and
    // `place_row` finds the first of them.
    for (const char* label : {"FACTORY", "   Bass", "USER", "   Uncategorised", "   + New Folder"}) {
        EXPECT_EQ(kind_of(t.send(BrowserRig::right_down(t.place_point(t.place_row(label))))),
                  Reply::Kind::Handled)
            << label;
    }
    // A factory preset has no menu.
    t.click(t.place_point(t.place_row("   Bass")));
    EXPECT_EQ(kind_of(t.send(BrowserRig::right_down(t.entry_point(0)))), Reply::Kind::Handled);
    // The point (400, 430) lies in the status line at the bottom. Neither this press nor the one
    // on the factory preset changes the selected place.
    EXPECT_EQ(kind_of(t.send(BrowserRig::right_down(core::Point{400, 430}))), Reply::Kind::Handled);
    EXPECT_EQ(b.selected(), Place::factory("Bass"));
}

TEST(BrowserMenus, MenuDotsOpenTheMenuWithAnyOtherButton) {
    BrowserRig t;
    t.state().preset_state.place = Place::user("Keys");
    PresetBrowser& b = t.open();
    const core::Rect row = PresetBrowser::row_rect(b.presets(), 0);
    // The dots' area runs from 30 to 8 before the row's right edge, so 19 before it is the middle,
    // and 9 down is half of the row's height.
    Reply r = t.send(raw::down(row.x + row.w - 19, row.y + 9));
    EXPECT_EQ(rows_of(r).size(), 3u);
    EXPECT_FALSE(b.press().has_value()) << "a press on the dots starts no drag";
    // The area is 22 wide: from the row's right − 30 to right − 8.
    EXPECT_EQ(kind_of(t.send(raw::down(row.x + row.w - 30, row.y + 2))), Reply::Kind::Open);
    EXPECT_NE(kind_of(t.send(raw::down(row.x + row.w - 8, row.y + 2))), Reply::Kind::Open);
    EXPECT_NE(kind_of(t.send(raw::down(row.x + row.w - 31, row.y + 2))), Reply::Kind::Open);

    const core::Rect folder = PresetBrowser::row_rect(b.places(), t.place_row("   Leads"));
    r = t.send(raw::down(folder.x + folder.w - 19, folder.y + 9));
    EXPECT_EQ(rows_of(r), (Labels{"Rename", "Delete"}));
    // The top level has no name to change and cannot be deleted, so its row has no dots and a
    // press there is an ordinary one.
    const core::Rect top = PresetBrowser::row_rect(b.places(), t.place_row("   Uncategorised"));
    EXPECT_NE(kind_of(t.send(raw::down(top.x + top.w - 19, top.y + 9))), Reply::Kind::Open);
}

// ---- footer actions -------------------------------------------------------------------------

TEST(BrowserFooter, ButtonsActWithAnyPointerButton) {
    BrowserRig t;
    auto io = std::make_shared<FakeIo>(true);
    t.state().set_preset_io(io);
    t.current("Wurli", Place::user("Keys"));
    PresetBrowser& b = t.open();
    // Looks the button up by its label at each press, so the test does not depend on indices. It
    // sends only the press, because footer buttons act on the press and not on the release.
    const auto press = [&](std::string_view label, core::Button button = core::Button::left()) {
        const auto labels = b.footer_labels();
        const auto at = std::find(labels.begin(), labels.end(), label);
        EXPECT_NE(at, labels.end());
        const core::Point p = middle(b.footer_button(static_cast<std::size_t>(at - labels.begin())));
        return t.send(core::RawEvent{core::RawKind::Down{{}, p, button}});
    };

    EXPECT_EQ(kind_of(press("Save", core::Button::right())), Reply::Kind::Handled);
    EXPECT_EQ(t.state().preset_state.flash, "Saved " LQ "Wurli" RQ);
    // A successful save leaves its message in the session's flash, and the browser takes it over
    // in `update`. Share and a failed save set the browser's own status at once, so they are
    // checked without an update.
    t.update();
    EXPECT_EQ(b.status_line(), "Saved " LQ "Wurli" RQ);

    EXPECT_EQ(kind_of(press("Share")), Reply::Kind::Handled);
    ASSERT_EQ(io->shared.size(), 1u);
    EXPECT_TRUE(io->shared[0].find("name = Wurli") != std::string::npos);
    EXPECT_EQ(b.status(), "Link copied");
    // The error stays set in the fake, so each later share fails too. The text is still recorded,
    // but only the message matters here.
    io->share_error = "no network";
    press("Share");
    EXPECT_EQ(b.status(), "no network");

    press("Import", core::Button::middle());
    EXPECT_EQ(io->imports, 1);
    Reply r = press("Export");
    EXPECT_EQ(rows_of(r), (Labels{"This preset" ELLIPSIS, "All user presets" ELLIPSIS}));
    EXPECT_EQ(panel_of<List>(r)->rect(), b.export_menu_rect());

    press("Random");
    // Random clears the message left by the failed share and gives the sound a name but no place,
    // so there is no file to save it back to.
    EXPECT_EQ(b.status(), std::nullopt);
    EXPECT_EQ(t.state().preset_state.name, "Random");
    EXPECT_EQ(t.state().preset_state.place, std::nullopt);
    // A random sound needs Save As.
    r = press("Save");
    EXPECT_EQ(kind_of(r), Reply::Kind::Open);
    EXPECT_NE(panel_of<SaveAs>(r), nullptr);
    r = press("Save As" ELLIPSIS);
    ASSERT_NE(panel_of<SaveAs>(r), nullptr);
    // The dialog is centred on PANEL: 300 + (520 - 280) / 2 = 420 and 125 + (320 - 130) / 2 = 220.
    EXPECT_EQ(panel_of<SaveAs>(r)->rect(), (core::Rect{420, 220, 280, 130}));

    press("Init");
    EXPECT_EQ(t.state().preset_state.name, std::nullopt);
    // The close square also acts on any button: the right one closes the browser here.
    EXPECT_EQ(kind_of(t.send(BrowserRig::right_down(middle(b.close_square())))), Reply::Kind::Close);
}

// The store refuses the write, so the save in place fails after the browser has chosen it. The
// message goes to the browser's status, and the flash stays empty because nothing was saved.
TEST(BrowserFooter, AFailedSaveShowsTheStoresMessage) {
    auto store = std::make_unique<Refusing>();
    store->refuse = {"write"};
    BrowserRig t(std::move(store));
    t.current("Wurli", Place::user("Keys"));
    PresetBrowser& b = t.open();
    const core::Point save = middle(b.footer_button(2));
    EXPECT_EQ(kind_of(t.send(raw::down(save.x, save.y))), Reply::Kind::Handled);
    EXPECT_EQ(b.status(), "refused write");
    EXPECT_EQ(t.state().preset_state.flash, std::nullopt);
}

TEST(BrowserStatus, ShowsTheStoresProblemWhenItHasNoTextOfItsOwn) {
    auto store = std::make_unique<Refusing>();
    store->trouble = "the preset folder is read-only";
    BrowserRig t(std::move(store));
    PresetBrowser& b = t.open();
    EXPECT_EQ(b.status_line(), "the preset folder is read-only");
    // A text of the browser's own takes precedence over the store's problem, which shows only
    // while there is no such text.
    PresetBrowser::say(b.shared(), "Deleted " LQ "X" RQ, FlashKind::Done);
    EXPECT_EQ(b.status_line(), "Deleted " LQ "X" RQ);
}

// ---- keys ---------------------------------------------------------------------------------------

TEST(BrowserKeys, ArrowsMoveTheSelectionEnterLoadsAndOtherKeysEditTheSearch) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    // Nothing is selected at first, so the first arrow goes to row 0 and the second to row 1.
    // Going up once returns to row 0, which is why Enter loads Sub.
    EXPECT_EQ(kind_of(t.send(raw::named(K::ArrowDown))), Reply::Kind::Handled);
    t.send(raw::named(K::ArrowDown));
    EXPECT_EQ(b.presets().selected, 1u);
    EXPECT_EQ(t.state().preset_state.name, std::nullopt) << "arrows do not load";
    t.send(raw::named(K::ArrowUp));
    EXPECT_EQ(kind_of(t.send(raw::named(K::Enter))), Reply::Kind::Handled);
    EXPECT_EQ(t.state().preset_state.name, "Sub");

    // Home, End and Backspace reach the search field, which keeps a caret: x goes in before ab,
    // and Backspace at the end then removes the b.
    t.type(U"ab");
    t.send(raw::named(K::Home));
    t.type(U"x");
    EXPECT_EQ(b.query(), "xab");
    t.send(raw::named(K::End));
    t.send(raw::named(K::Backspace));
    EXPECT_EQ(b.query(), "xa");
}

// ---- places ---------------------------------------------------------------------------------------

TEST(BrowserPlaces, PickingAPlaceShowsItAndClearsTheSearch) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    t.type(U"ce");
    // Both a category and a folder have this label. The factory rows come first, so `place_row`
    // finds the category, and the entry shown is Celesta and not the user's presets.
    EXPECT_EQ(kind_of(t.click(t.place_point(t.place_row("   Keys")))), Reply::Kind::Handled);
    EXPECT_EQ(b.selected(), Place::factory("Keys"));
    EXPECT_EQ(b.query(), "");
    EXPECT_TRUE(b.search().text().empty());
    EXPECT_EQ(t.entry_labels(), (Labels{"Celesta"}));

    // A heading picks nothing: the highlight returns to the selected place.
    t.click(t.place_point(0));
    EXPECT_EQ(b.selected(), Place::factory("Keys"));
    // The heading FACTORY is row 0 and Bass row 1, so Keys is row 2. The list's own highlight has
    // to be put back there after a click on a heading, or it would disagree with the selected
    // place.
    EXPECT_EQ(b.places().selected, 2u);
}

TEST(BrowserPlaces, NewFolderOpensItsRenameFieldAtOnce) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    t.type(U"x");
    // The reply comes from the release that ends the click. By then the folder exists in the store
    // under its provisional name and is selected, so the field only has to rename it.
    Reply r = t.click(t.place_point(t.place_row("   + New Folder")));
    ASSERT_EQ(kind_of(r), Reply::Kind::Open);
    auto* field = panel_of<TextField>(r);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "New Folder");
    EXPECT_EQ(field->label(), "Folder Name");
    EXPECT_EQ(b.selected(), Place::user("New Folder"));
    EXPECT_EQ(b.query(), "");
    const std::size_t row = t.place_row("   New Folder");
    // The field covers the folder's row exactly: rows start at 155 and are 18 high, so the row
    // index gives its top.
    EXPECT_EQ(field->rect(), (core::Rect{305, 155 + 18.0f * static_cast<float>(row), 168, 18}));

    // The field renames the new folder and selects it under its new name.
    field->set_text("Drums");
    // The key goes straight to the field, past the browser. The browser learns of the new name
    // only in the `update` that follows, so the selection must not be checked before it.
    EXPECT_EQ(kind_of(field->input(raw::named(K::Enter), t.state())), Reply::Kind::Close);
    t.update();
    EXPECT_EQ(b.selected(), Place::user("Drums"));

    auto refusing = std::make_unique<Refusing>();
    refusing->refuse = {"add_folder"};
    BrowserRig refused(std::move(refusing));
    PresetBrowser& c = refused.open();
    // When the store refuses the folder there is nothing to rename: no field opens, the reason
    // shows in the status, and the selection stays on Bass, where the browser opened.
    r = refused.click(refused.place_point(refused.place_row("   + New Folder")));
    EXPECT_EQ(kind_of(r), Reply::Kind::Handled);
    EXPECT_EQ(c.status(), "refused add_folder");
    EXPECT_EQ(c.selected(), Place::factory("Bass"));
}

// ---- dragging ---------------------------------------------------------------------------------------

struct DragRig : BrowserRig {
    DragRig() {
        current("Wurli", Place::user("Keys"));
        open();
        const core::Point p = entry_point(1);
        // The move comes before the press so that the row is hovered, as it would be with a real
        // pointer. The repaint checks rely on this, because the row's dots disappear when the drag
        // starts.
        send(raw::move(p.x, p.y));
        send(raw::down(p.x, p.y));
        at = p;
    }
    core::Point at;
};

TEST(BrowserDrag, StartsBeyondFourUnitsAndRepaintsOnlyGhostAndTarget) {
    DragRig t;
    PresetBrowser& b = *t.browser;
    ASSERT_TRUE(b.press().has_value());
    EXPECT_EQ(kind_of(t.send(raw::move(t.at.x + 4, t.at.y))), Reply::Kind::Ignored) << "exactly 4: no drag";
    EXPECT_FALSE(b.drag().has_value());

    Reply r = t.send(raw::move(t.at.x + 4.01f, t.at.y));
    ASSERT_TRUE(b.drag().has_value());
    const core::Rect ghost = *b.ghost_rect(*b.drag(), 1);
    // The area repainted for the ghost is 2 larger on each side than the ghost itself. The same
    // margin must be used when it is erased, or its edge would stay behind.
    const core::Rect grown{ghost.x - 2, ghost.y - 2, ghost.w + 4, ghost.h + 4};
    EXPECT_EQ(rects_of(r), (Rects{PresetBrowser::row_rect(b.presets(), 1), grown}))
        << "the hovered row loses its dots, the ghost appears";

    // Over a folder: the old ghost, the target row and the new ghost.
    const std::size_t leads = t.place_row("   Leads");
    const core::Point over = t.place_point(leads);
    r = t.send(raw::move(over.x, over.y));
    const auto target = b.drop_target(*b.drag());
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->first, leads);
    EXPECT_EQ(target->second, "Leads");
    const Rects rects = rects_of(r);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], grown);
    // The target row is {305, top, 168, 18} and is repainted with 2 more on each side, giving
    // {303, top - 2, 172, 22}, so that its outline is covered.
    EXPECT_EQ(rects[1], (core::Rect{303, 155 + 18.0f * static_cast<float>(leads) - 2, 172, 22}));
    EXPECT_EQ(b.hovered_entry(), 1u) << "hover is left alone while dragging";
}

TEST(BrowserDrag, DropOnAFolderMovesThePresetAndTheCurrentPresetsPlaceFollows) {
    DragRig t;
    PresetBrowser& b = *t.browser;
    const core::Point over = t.place_point(t.place_row("   Leads"));
    // A single move far beyond the threshold both starts the drag and puts it over the folder, so
    // no small move is needed first.
    t.send(raw::move(over.x, over.y));
    EXPECT_EQ(kind_of(t.send(raw::up(over.x, over.y))), Reply::Kind::Handled);
    EXPECT_FALSE(b.drag().has_value());
    EXPECT_FALSE(b.press().has_value());
    EXPECT_TRUE(t.store()->exists(in("Leads", "Wurli")));
    EXPECT_FALSE(t.store()->exists(in("Keys", "Wurli")));
    EXPECT_EQ(t.state().preset_state.place, Place::user("Leads"));
    EXPECT_EQ(b.selected(), Place::user("Leads"));
    EXPECT_EQ(t.entry_labels(), (Labels{"Acid Cell", "Wurli"}));
    // Saving in place now writes into the new folder.
    EXPECT_EQ(t.state().save_preset_in_place().kind, SaveOutcome::Kind::Saved);
    EXPECT_FALSE(t.store()->exists(in("Keys", "Wurli")));
}

TEST(BrowserDrag, MovesNothingOntoItsOwnFolderAFactoryRowOrOutsideThePlaces) {
    for (const char* where : {"   Keys", "   Bass", "USER", "FACTORY", "outside"}) {
        SCOPED_TRACE(where);
        // Each target gets a new rig, since a release ends the drag and a wrong move would change
        // the store for the targets after it.
        DragRig t;
        PresetBrowser& b = *t.browser;
        const bool outside = std::string_view(where) == "outside";
        // The Keys label is both a category and a folder: here it is the folder.
        const bool own = std::string_view(where) == "   Keys";
        // `folder_row` looks for the folder's place instead of its label; `place_row` would return
        // the category and test a factory row twice. The outside point lies below both columns, at
        // the height of the footer.
        const core::Point q =
            outside ? core::Point{600, 430} : t.place_point(own ? t.folder_row("Keys") : t.place_row(where));
        t.send(raw::move(q.x, q.y));
        ASSERT_TRUE(b.drag().has_value());
        EXPECT_FALSE(b.drop_target(*b.drag()).has_value());
        EXPECT_EQ(kind_of(t.send(raw::up(q.x, q.y))), Reply::Kind::Handled);
        EXPECT_TRUE(t.store()->exists(in("Keys", "Wurli")));
        EXPECT_EQ(t.state().preset_state.place, Place::user("Keys"));
    }
}

TEST(BrowserDrag, KeepsItsPresetWhenTheListIsRebuiltUnderIt) {
    DragRig t;
    PresetBrowser& b = *t.browser;
    const core::Point over = t.place_point(t.place_row("   Leads"));
    t.send(raw::move(over.x, over.y));
    // Meanwhile a preset sorting before it appears in its folder, and a flash
    // makes the browser rebuild from the listing.
    ASSERT_TRUE(t.store()->write(in("Keys", "Clav"), user_text("Clav", 1)));
    t.state().flash_preset("Exported " LQ "x" RQ);
    t.update();
    ASSERT_EQ(t.entry_labels(), (Labels{"Clav", "Rhodes", "Wurli"}));
    // Clav pushes Wurli from row 1 to row 2, and Rhodes now stands at row 1. A drag that kept only
    // its old row number would move Rhodes, which is why the preset itself has to be found again
    // after a rebuild.
    EXPECT_EQ(b.drag()->row, 2u);
    t.send(raw::up(over.x, over.y));
    EXPECT_TRUE(t.store()->exists(in("Leads", "Wurli")));
    EXPECT_TRUE(t.store()->exists(in("Keys", "Rhodes")));

    // A dragged preset that vanished ends the drag: the release drops nothing.
    DragRig gone;
    // The point found in the first rig holds here too, because both start from the same folders
    // and so have the same rows.
    gone.send(raw::move(over.x, over.y));
    ASSERT_TRUE(gone.store()->remove(in("Keys", "Wurli")));
    gone.state().flash_preset("Exported " LQ "x" RQ);
    gone.update();
    EXPECT_FALSE(gone.browser->drag().has_value());
    gone.send(raw::up(over.x, over.y));
    // The flash text is still the status. A move attempted for the missing preset would have had a
    // result to report in its place.
    EXPECT_EQ(gone.browser->status(), "Exported " LQ "x" RQ) << "no move was tried";
}

TEST(BrowserDrag, AFailedMoveShowsTheStoresMessage) {
    auto store = std::make_unique<Refusing>();
    store->refuse = {"move_to"};
    BrowserRig t(std::move(store));
    t.state().preset_state.place = Place::user("Keys");
    PresetBrowser& b = t.open();
    const core::Point p = t.entry_point(0);
    // Only the place is set, so the browser opens on Keys with no current preset, and row 0 is
    // Rhodes. The press alone is enough to begin a drag; no hover is needed.
    t.send(raw::down(p.x, p.y));
    const core::Point over = t.place_point(t.place_row("   Uncategorised"));
    t.send(raw::move(over.x, over.y));
    // The target itself is present and the folder inside it is empty: that is how the top level is
    // named, as opposed to having no target at all.
    ASSERT_EQ(b.drop_target(*b.drag())->second, std::nullopt) << "the top level is a target";
    t.send(raw::up(over.x, over.y));
    EXPECT_EQ(b.status(), "refused move_to");
    // The selection follows a preset only after a move that succeeded, so here it stays on the
    // folder the preset is still in.
    EXPECT_EQ(b.selected(), Place::user("Keys"));
}

TEST(BrowserDrag, AClickWithoutMovingLoadsThePreset) {
    DragRig t;
    // A move of 3 and 2 is about 3.6 away, below the limit of 4, so the release still counts as a
    // click. The level of 4 checked below is the one `user_store` gives Wurli.
    t.send(raw::move(t.at.x + 3, t.at.y + 2));
    t.send(raw::up(t.at.x + 3, t.at.y + 2));
    EXPECT_FALSE(t.browser->drag().has_value());
    EXPECT_FLOAT_EQ(t.state().model().value(LEVEL), 4.0f);
}

TEST(BrowserDrag, GhostFollowsThePointerInsideThePanel) {
    DragRig t;
    PresetBrowser& b = *t.browser;
    // The width depends on the row's text and not on the pointer, so it is taken once and used in
    // the expectations without fixing a font's measurements.
    const float w = b.ghost_rect(PresetBrowser::Drag{1, {0, 0}}, 1)->w;
    // The ghost starts 10 to the right of the pointer and is centred on its height: 300 - 9 = 291.
    // The next three cases push it against the right, top and bottom borders, where it stops 1
    // inside: its lowest top is 445 - 19 = 426.
    EXPECT_EQ(*b.ghost_rect(PresetBrowser::Drag{1, {500, 300}}, 1), (core::Rect{510, 291, w, 18}));
    EXPECT_EQ(b.ghost_rect(PresetBrowser::Drag{1, {815, 130}}, 1)->x, PANEL.x + PANEL.w - 1 - w);
    EXPECT_EQ(b.ghost_rect(PresetBrowser::Drag{1, {500, 0}}, 1)->y, PANEL.y + 1);
    EXPECT_EQ(b.ghost_rect(PresetBrowser::Drag{1, {500, 900}}, 1)->y, PANEL.y + PANEL.h - 19);
    // The list has no row 5, so there is no name to draw and no ghost.
    EXPECT_EQ(b.ghost_rect(PresetBrowser::Drag{5, {500, 300}}, 1), std::nullopt);
}

// ---- drawing --------------------------------------------------------------------------------------

TEST(BrowserDraw, DotsShowOnUserRowsOnlyAndTheDropTargetIsOutlinedInRed) {
    const Theme theme;
    DragRig t;
    PresetBrowser& b = *t.browser;
    // Samples one point in the middle of the dots' area. It takes the canvas as an argument
    // because each state is drawn on a new one, where nothing remains of the drawing before.
    const auto dot = [&](const Canvas& c, const List& list, std::size_t row) {
        const core::Rect r = PresetBrowser::row_rect(list, row);
        return c.at(r.x + r.w - 19, r.y + 9);
    };
    // Before the drag starts: the hovered user row has its dots.
    {
        Canvas c(1120, 570, 2);
        core::PixmapMut px = c.mut();
        b.draw(px, c.transform);
        EXPECT_TRUE(toolkit_test::inked(dot(c, b.presets(), 1), Canvas::as8(theme.fill), 120));
        // A point at 405, above the footer's buttons and below the two rows, must show the plain
        // background: the comparison colour for the dots is really the one being drawn.
        EXPECT_TRUE(
            toolkit_test::near(c.at(PANEL.x + PANEL.w / 2, PANEL.y + PANEL.h - 40), Canvas::as8(theme.fill)));
    }
    const core::Point over = t.place_point(t.place_row("   Leads"));
    t.send(raw::move(over.x, over.y));
    {
        Canvas c(1120, 570, 2);
        core::PixmapMut px = c.mut();
        b.draw(px, c.transform);
        EXPECT_LT(dot(c, b.presets(), 1).g, 100) << "no dots while dragging: the selected row's band shows";
        const core::Rect target = PresetBrowser::row_rect(b.places(), t.place_row("   Leads"));
        // Half a unit inside the row's left edge is on the outline. Strong red with little green
        // tells it from the row's other colours.
        const core::Rgba8 edge = c.at(target.x + 0.5f, target.y + 9);
        EXPECT_GT(edge.r, 200);
        EXPECT_LT(edge.g, 80);
    }
    // Hovering a factory row shows no dots.
    BrowserRig f;
    PresetBrowser& fb = f.open();
    const core::Point sub = f.entry_point(0);
    f.send(raw::move(sub.x, sub.y));
    Canvas c(1120, 570, 1);
    core::PixmapMut px = c.mut();
    fb.draw(px, c.transform);
    EXPECT_FALSE(toolkit_test::inked(dot(c, fb.presets(), 0), Canvas::as8(theme.fill), 60));
    EXPECT_EQ(c.touched_outside(PANEL.to_physical(1)), 0) << "nothing outside the panel";
}

// ---- the status bubble ----------------------------------------------------------------------------

// The reason of a failed import, too long for the status line beside the
// footer buttons.
const std::string LONG_STATUS =
    "Couldn't import: \u201CA library of many presets.presetbank\u201D: the file is not UTF-8 text";

// A long text of something done: a file name the line cuts.
const std::string LONG_DONE =
    "Exported \u201CA library of many presets, under a name longer than the status line.presetbank\u201D";

// Checks when the bubble appears, its text and its place, and then compares two drawings that
// should differ in the bubble alone.
TEST(BrowserStatus, ALongStatusShowsWholeInABubbleAboveTheFooter) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    PresetBrowser::say(b.shared(), "Saved \u201CMine\u201D", FlashKind::Done);
    EXPECT_EQ(b.status_bubble(), nullptr) << "a text the line shows whole needs none";

    PresetBrowser::say(b.shared(), LONG_STATUS, FlashKind::Failed);
    const auto* bubble = b.status_bubble();
    ASSERT_NE(bubble, nullptr);
    std::string joined;
    // Joining the lines with one blank restores the text, because lines break at blanks and each
    // break takes up one. A cut or a lost word would show here.
    for (const std::string& line : bubble->lines()) joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, LONG_STATUS) << "the whole reason";
    const core::Rect r = bubble->rect();
    EXPECT_EQ(r.x, PANEL.x + 5);
    EXPECT_EQ(r.w, PANEL.w - 10);
    EXPECT_EQ(r.y + r.h, b.status_rect().y - 1) << "just above the footer";
    EXPECT_GT(r.y, PANEL.y + 27) << "over the lists, inside the browser";

    // Drawn over the browser at each scale, nowhere but in its rect.
    const Theme theme;
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Canvas with(1120, 570, scale), without(1120, 570, scale);
        core::PixmapMut a = with.mut(), z = without.mut();
        b.draw(a, with.transform);
        BrowserRig plain;
        PresetBrowser& p = plain.open();
        // The same text, but as something done: a key puts such a bubble away at once, while a
        // failure's is held for a time. The status line reads the same in both browsers, so it
        // adds no difference.
        PresetBrowser::say(p.shared(), LONG_STATUS, FlashKind::Done);
        plain.send(raw::ch(U'x'));  // puts it away (and searches)
        // Takes the typed letter out again, so that the search is empty and the lists match those
        // of the other browser.
        plain.send(raw::named(K::Backspace));
        ASSERT_EQ(p.status_bubble(), nullptr);
        p.draw(z, without.transform);
        // The loop runs over physical pixels, so the bubble's rectangle has to be scaled too: at
        // scale 2 its left edge of 305 is pixel 610.
        const core::PixelRect inside = r.to_physical(scale);
        int differing = 0;
        for (std::int32_t y = 0; y < static_cast<std::int32_t>(with.pixmap.height()); ++y) {
            for (std::int32_t x = 0; x < static_cast<std::int32_t>(with.pixmap.width()); ++x) {
                if (with.px(x, y) == without.px(x, y)) continue;
                ++differing;
                EXPECT_TRUE(x >= inside.x && x < inside.x + inside.w && y >= inside.y &&
                            y < inside.y + inside.h)
                    << x << "," << y;
            }
        }
        // Without a lower bound the comparison would also pass if no bubble were drawn at all.
        EXPECT_GT(differing, 200) << "the bubble's text";
        EXPECT_TRUE(toolkit_test::near(with.at(r.x + r.w / 2, r.y + r.h - 1.5f), Canvas::as8(theme.fill), 8))
            << "its background";
    }
}

// A status that says something was done (a failure's is held for its first
// seconds: view_browser_test.cpp).
TEST(BrowserStatus, APressOrAKeyPutsTheBubbleAwayAndTheStatusLineBringsItBack) {
    BrowserRig t;
    PresetBrowser& b = t.open();
    PresetBrowser::say(b.shared(), LONG_DONE, FlashKind::Done);
    ASSERT_NE(b.status_bubble(), nullptr);
    // Copied by value, since `status_bubble` gives null once the bubble is away and the rectangle
    // is still needed for the checks that follow.
    const core::Rect bubble = b.status_bubble()->rect();

    // A press on the bubble only puts it away.
    const std::string before = t.state().preset_state.name.value_or("");
    Reply r = t.send(raw::down(bubble.x + 40, bubble.y + 5));
    ASSERT_EQ(r.kind(), Reply::Kind::Redraw);
    // Exactly one rectangle, the bubble's own: the press changes nothing else, so whatever lay
    // below has only to be uncovered.
    EXPECT_EQ(r.as<Reply::Redraw>()->rects, Rects{bubble});
    EXPECT_EQ(b.status_bubble(), nullptr);
    t.send(raw::up(bubble.x + 40, bubble.y + 5));
    EXPECT_EQ(t.state().preset_state.name.value_or(""), before) << "nothing under it was loaded";
    EXPECT_EQ(b.status_line(), LONG_DONE) << "the status line keeps the text";

    // The pointer over the status line brings it back, with its rect repainted.
    const core::Rect line = b.status_rect();
    r = t.send(raw::move(line.x + 20, line.y + 10));
    EXPECT_NE(b.status_bubble(), nullptr);
    ASSERT_NE(r.kind(), Reply::Kind::Ignored);
    // The reply may be another kind than a redraw of single rectangles. If it is one, the bubble's
    // rectangle must be among them, or the bubble would exist without being painted.
    if (const auto* redraw = r.as<Reply::Redraw>()) {
        EXPECT_NE(std::find(redraw->rects.begin(), redraw->rects.end(), bubble), redraw->rects.end());
    }

    // A press elsewhere puts it away and does what it does.
    const core::Point row = t.place_point(1);  // the first factory category, above the bubble
    // The row must lie above the bubble. A press on the bubble itself would only put it away and
    // select nothing.
    ASSERT_LT(row.y, bubble.y);
    t.click(row);
    EXPECT_EQ(b.status_bubble(), nullptr);
    EXPECT_EQ(b.selected(), b.rows()[1].place);

    // A key puts it away too; a new text shows anew.
    PresetBrowser::say(b.shared(), LONG_DONE + " (again)", FlashKind::Done);
    ASSERT_NE(b.status_bubble(), nullptr);
    t.send(raw::named(K::ArrowDown));
    EXPECT_EQ(b.status_bubble(), nullptr);
    t.send(raw::key(core::Key::named(K::ArrowDown), {}, false));
    PresetBrowser::say(b.shared(), LONG_DONE, FlashKind::Done);
    EXPECT_NE(b.status_bubble(), nullptr);
}

TEST(BrowserStatus, AVeryLongTextFillsTheSpaceAboveTheFooterAtMost) {
    // A megabyte without a blank (a flash may quote a line of a file): as
    // many lines as the browser holds above its footer, the last cut with "…".
    BrowserRig t;
    PresetBrowser& b = t.open();
    // 1,048,576 letters in one word: breaking at blanks alone cannot fit this, so the word itself
    // has to be split over lines.
    const std::string huge = "found \"" + std::string(std::size_t{1} << 20, 'x') + "\"";
    PresetBrowser::say(b.shared(), huge, FlashKind::Failed);
    const auto* big = b.status_bubble();
    ASSERT_NE(big, nullptr);
    EXPECT_GT(big->lines().size(), 10u);
    // The bubble grows upwards from its fixed bottom edge and may not pass 125 + 27 = 152. That
    // height limits the number of lines, however long the text is.
    EXPECT_GE(big->rect().y, PANEL.y + 27);
    EXPECT_EQ(big->rect().y + big->rect().h, b.status_rect().y - 1);
    EXPECT_TRUE(big->lines().back().ends_with("\u2026"));
}

}  // namespace

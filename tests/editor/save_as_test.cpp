/*
 * Drives the save dialog with raw input events and checks its replies, rectangles, recorded saves
 * and drawn pixels. Input goes through a rig that feeds the dialog and the editor state together,
 * and the rig's save callback logs the attempt before it succeeds or fails, so a test can tell a
 * refused save from one that was not tried. The folder picker is a separate list that writes its
 * choice back to the dialog. A host prompt, when the state has one, takes over the typing and
 * hands its answer back through a slot that the dialog polls. Positions are absolute faceplate
 * units, so they depend on the rectangle the dialog was opened with.
 */
#include "editor/save_as.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel_fixture.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/pixels.hpp"
#include "toolkit/theme.hpp"

namespace {

using namespace panel_test;
using toolkit_test::Canvas;
using K = core::Key::Kind;

// The drawing tests compare pixels with these default colours, so they hold as long as the dialog
// draws with the same ones.
const Theme THEME;

// The dialog where the editor view opens it on the faceplate.
const core::Rect DIALOG{420, 220, 280, 130};

// Names count from 0, while row 0 of the picker is the top level, so "Folder i" sits in row i + 1:
// "Folder 12" is row 13.
std::vector<std::string> folders(std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back("Folder " + std::to_string(i));
    return out;
}

// One call of the save callback. An empty `folder` means the top level, and the defaulted
// comparison lets tests compare whole vectors of saves.
struct Saved {
    std::string name;
    std::optional<std::string> folder;
    friend bool operator==(const Saved&, const Saved&) = default;
};

// A dialog whose saves are recorded; `failure` makes the next save fail.
struct DialogRig {
    // The callback captures `this`, so the rig has to stay where it was built: the callback of a
    // copied or moved dialog would still write to the first rig's `saves`.
    explicit DialogRig(std::optional<std::string> folder = std::nullopt,
                       std::vector<std::string> names = folders(3), core::Rect rect = DIALOG)
        : dialog(rect, "Warm Pad", std::move(folder), std::move(names), 1120, 570,
                 [this](std::string name, std::optional<std::string> folder,
                        EditorState&) -> common::Result<Reply> {
                     // Recorded before `failure` is looked at, so refused attempts count too. Two
                     // failed saves and a good one leave three entries.
                     saves.push_back({std::move(name), std::move(folder)});
                     // Reading `failure` does not clear it: saves go on failing with the same text
                     // until a test replaces or resets it.
                     if (failure) return common::fail(*failure);
                     return Reply::close();
                 }) {}

    // Returns the dialog's own reply and acts on nothing. After a Close or an Open the dialog is
    // still there and takes further events, which several tests rely on.
    Reply send(const core::RawEvent& e) { return dialog.input(e, rig.state); }

    Rig rig;
    std::vector<Saved> saves;
    std::optional<std::string> failure;
    // Declared last, so it is destroyed first, while the `saves` and `failure` that its callback
    // uses still exist.
    SaveAs dialog;
};

// ---- place and layout ------------------------------------------------------------------

TEST(SaveAsPlace, IsCentredOverTheViewsRectangle) {
    const core::Size faceplate{1120, 570};
    // The view's rectangle is {300, 125, 520, 320}, with its centre at (560, 285). Taking off half
    // of 280 by 130 gives (420, 220).
    EXPECT_EQ(SaveAs::place(preset_ui::browser_rect(faceplate), faceplate), DIALOG);
    // A faceplate smaller than 536 by 336: the view's rectangle shrinks, the
    // dialog keeps its size and stays centred.
    const core::Size small{400, 200};
    // Here the view shrinks to {8, 8, 384, 184} with its centre at (200, 100), which puts the
    // dialog at (60, 35).
    EXPECT_EQ(SaveAs::place(preset_ui::browser_rect(small), small), (core::Rect{60, 35, 280, 130}));
}

TEST(SaveAsDialog, StartsWithTheDefaultNameSelected) {
    DialogRig t;
    const TextField& name = t.dialog.name();
    EXPECT_EQ(name.text(), "Warm Pad");
    // The pair is a start and an end offset: 0 to 8 covers the eight characters of "Warm Pad", so
    // the first key typed replaces the whole name.
    EXPECT_EQ(name.selection(), (std::pair<std::size_t, std::size_t>{0, 8}));
    EXPECT_EQ(name.label(), "Save Preset As");
    EXPECT_EQ(name.rect(), (core::Rect{482, 230, 208, 20}));
    EXPECT_EQ(t.dialog.error(), std::nullopt);
    EXPECT_EQ(t.dialog.hovered(), std::nullopt);
    EXPECT_TRUE(t.dialog.takes_text());
    EXPECT_TRUE(t.dialog.takes_keys());
    // The opaque part is the dialog less 3 units on each side: 420 + 3, 220 + 3, 280 - 6 and 130 -
    // 6.
    EXPECT_EQ(t.dialog.opaque(), (core::Rect{423, 223, 274, 124}));
    EXPECT_EQ(t.dialog.cursor(600, 330), core::Cursor::Hand) << "Cancel at (540, 318)";
    EXPECT_EQ(t.dialog.cursor(500, 240), core::Cursor::Default);
}

// ---- saving ------------------------------------------------------------------------------

TEST(SaveAsSave, PassesTheNameAndFolderAndTheReplyOn) {
    DialogRig t(std::string("Folder 1"));
    EXPECT_EQ(t.send(raw::down(620, 330)).kind(), Reply::Kind::Close) << "the Save button (618, 318)";
    EXPECT_EQ(t.saves, (std::vector<Saved>{{"Warm Pad", "Folder 1"}}));
}

TEST(SaveAsSave, AFailedSaveStaysOpenWithTheErrorLine) {
    DialogRig t;
    t.failure = "a preset named \"Warm Pad\" exists";
    EXPECT_EQ(t.send(raw::named(K::Enter)).kind(), Reply::Kind::Handled);
    EXPECT_EQ(t.dialog.error(), "a preset named \"Warm Pad\" exists");
    EXPECT_EQ(t.dialog.error_lines(), std::vector<std::string>{"a preset named \"Warm Pad\" exists"});
    EXPECT_EQ(t.dialog.name().text(), "Warm Pad") << "the name is kept";
    EXPECT_EQ(t.dialog.folder(), std::nullopt);
    t.failure = "disk full";
    t.send(raw::down(620, 330));
    EXPECT_EQ(t.dialog.error(), "disk full") << "a later error replaces the earlier one";
    // Without this reset the next Enter would be refused as well, with "disk full".
    t.failure.reset();
    EXPECT_EQ(t.send(raw::named(K::Enter)).kind(), Reply::Kind::Close);
    EXPECT_EQ(t.saves.size(), 3u);
}

TEST(SaveAsInput, EnterSavesAndOtherKeysEditTheName) {
    DialogRig t;
    t.send(raw::move(100, 100));  // the pointer elsewhere
    // The default name is still selected, so 'B' replaces it and 'o' is added after it, which
    // gives the "Bo" saved below.
    t.send(raw::ch(U'B'));
    t.send(raw::ch(U'o'));
    EXPECT_EQ(t.send(raw::key(core::Key::named(K::Enter), {}, false)).kind(), Reply::Kind::Ignored)
        << "Enter's release goes to the field";
    EXPECT_TRUE(t.saves.empty());
    EXPECT_EQ(t.send(raw::named(K::Enter)).kind(), Reply::Kind::Close);
    EXPECT_EQ(t.saves, (std::vector<Saved>{{"Bo", std::nullopt}}));
    EXPECT_EQ(t.send(raw::named(K::Escape)).kind(), Reply::Kind::Ignored) << "the view's key";
}

// Walks through the dialog's areas with one press in each. The field spans x 482 up to but not
// including 690, so 689 is its last unit inside and 690 is already the dialog's own background.
TEST(SaveAsInput, PressesByPlace) {
    DialogRig t;
    EXPECT_EQ(t.send(raw::down(689, 240)).kind(), Reply::Kind::Handled) << "in the name field";
    EXPECT_EQ(t.dialog.name().caret(), 8u) << "the caret went to the nearest boundary";
    // Caret and anchor are equal, so the press also dropped the selection of the default name.
    EXPECT_EQ(t.dialog.name().anchor(), 8u);
    t.send(raw::up(689, 240));
    EXPECT_EQ(t.send(raw::down(690, 240)).kind(), Reply::Kind::Handled) << "right of the field: swallowed";
    EXPECT_EQ(t.send(raw::down(450, 240)).kind(), Reply::Kind::Handled) << "the label";
    Reply open = t.send(raw::down(600, 270));
    ASSERT_EQ(open.kind(), Reply::Kind::Open) << "the picker box";
    EXPECT_NE(dynamic_cast<List*>(open.as<Reply::Open>()->panel.get()), nullptr);
    // The point is one unit inside Cancel's top left corner at (540, 318). Save closes the dialog
    // too, so the empty `saves` checked next is what tells the two apart.
    EXPECT_EQ(t.send(raw::down(541, 319)).kind(), Reply::Kind::Close) << "Cancel";
    EXPECT_TRUE(t.saves.empty());
}

TEST(SaveAsInput, MovesRepaintTheButtonsAndDragInTheField) {
    DialogRig t;
    const auto row = dialog::buttons(DIALOG);
    // A move replies with the buttons whose highlight changed: entering Cancel repaints one,
    // moving within it repaints none, and crossing to Save repaints both, the one left and the one
    // entered.
    EXPECT_EQ(rects_of(t.send(raw::move(550, 330))), std::vector<core::Rect>{row[0]});
    EXPECT_EQ(t.send(raw::move(560, 330)).kind(), Reply::Kind::Ignored) << "within Cancel";
    EXPECT_EQ(rects_of(t.send(raw::move(630, 330))), (std::vector<core::Rect>{row[0], row[1]}));
    EXPECT_EQ(t.dialog.hovered(), 1u);

    // A drag in the name field selects; the move repaints the field too.
    t.send(raw::move(300, 300));
    // The move before this took the pointer off Save, so the drag's reply holds the field's
    // rectangle alone. The press lands near the left end of the text, and dragging to 689 reaches
    // its end, selecting 0 to 8.
    t.send(raw::down(488, 240));
    const Reply r = t.send(raw::move(689, 240));
    EXPECT_EQ(rects_of(r), std::vector<core::Rect>{t.dialog.name().rect()});
    EXPECT_EQ(t.dialog.name().selection(), (std::pair<std::size_t, std::size_t>{0, 8}));
    t.send(raw::up(689, 240));
    EXPECT_FALSE(t.dialog.name().dragging());
}

// ---- the folder picker ------------------------------------------------------------------------

TEST(SaveAsPicker, ListsTheTopLevelAndTheFolders) {
    DialogRig none(std::nullopt, {});
    std::unique_ptr<List> list = none.dialog.folder_list();
    EXPECT_EQ(list->rows, std::vector<std::string>{"Uncategorised"});
    // The box starts 38 below the dialog's top and is 20 high, so it ends at 278 and the list
    // starts at 279. The height is one row of 18 plus 6 for the list's edges.
    EXPECT_EQ(list->rect(), (core::Rect{482, 279, 208, 24})) << "one unit below the box";
    EXPECT_EQ(list->selected, 0u);

    DialogRig many(std::string("Folder 12"), folders(20));
    list = many.dialog.folder_list();
    EXPECT_EQ(list->rows.size(), 21u);
    EXPECT_FLOAT_EQ(list->rect().h, 150) << "8 rows in sight";
    EXPECT_EQ(list->selected, 13u);
    // The selected row starts at 13 * 18 = 234. Half of the 126 units left over in the 144 in
    // sight goes above it, so the scroll is 171.
    EXPECT_FLOAT_EQ(list->scroll, 13 * 18 - (144 - 18) / 2.0f) << "scrolled to the middle";
}

// A folder missing from the names falls back to row 0 in the list, but this is display alone: the
// dialog keeps the folder it was given until a row is picked.
TEST(SaveAsPicker, AFolderNotOfferedShowsButSelectsTheTopLevel) {
    DialogRig t(std::string("Elsewhere"));
    EXPECT_EQ(t.dialog.folder_list()->selected, 0u);
    EXPECT_EQ(t.dialog.folder(), "Elsewhere");
    t.send(raw::named(K::Enter));
    EXPECT_EQ(t.saves.back().folder, "Elsewhere") << "saved where it was asked to";
}

TEST(SaveAsPicker, APickChoosesTheFolderAndClosesTheList) {
    DialogRig t;
    std::unique_ptr<List> list = t.dialog.folder_list();
    // Rows from y 282: row 2 is "Folder 1".
    const float y = 282 + 2 * 18 + 9;
    list->input(raw::down(520, y), t.rig.state);
    // The pick happens on the release. The list passes the choice to the dialog itself, and its
    // Close reply tells the caller to drop it.
    EXPECT_EQ(list->input(raw::up(520, y), t.rig.state).kind(), Reply::Kind::Close);
    EXPECT_EQ(t.dialog.folder(), "Folder 1");
    list.reset();  // the list closed; the choice stays with the dialog
    EXPECT_EQ(t.dialog.folder_list()->selected, 2u);
    // A new list is built for each opening and starts from the dialog's current choice, row 2
    // here. Home moves to row 0 and Enter picks it.
    std::unique_ptr<List> again = t.dialog.folder_list();
    again->input(raw::named(K::Home), t.rig.state);
    again->input(raw::named(K::Enter), t.rig.state);
    EXPECT_EQ(t.dialog.folder(), std::nullopt) << "row 0 is the top level";
}

TEST(SaveAsPicker, NearTheBottomItOpensAboveButNeverAboveTwo) {
    DialogRig low(std::nullopt, folders(5), core::Rect{420, 420, 280, 130});
    const core::Rect r = low.dialog.folder_list()->rect();
    // Five folders and the top level make six rows, 114 high. Below the box the list would run
    // from 479 to 593, past the window's 570, so it goes above and starts at 343.
    EXPECT_FLOAT_EQ(r.h, 6 * 18 + 6);
    EXPECT_FLOAT_EQ(r.y, 420 + 38 - 1 - r.h) << "ends one unit above the box";

    // In a window 200 high neither way fits the 150 of eight rows.
    const SaveAs high(core::Rect{10, 40, 280, 130}, "Pad", std::nullopt, folders(20), 300, 200, nullptr);
    // Below, the list would end at 99 + 150 = 249; above, it would start at 77 - 150 = -73. The
    // top is therefore held at 2. The null callback is fine here because nothing is saved.
    EXPECT_FLOAT_EQ(high.folder_list()->rect().y, 2);
}

// ---- the prompt host -----------------------------------------------------------------------

class Host : public PromptHost {
public:
    // Makes a fresh slot for each question and shares it with the returned prompt, so an answer to
    // an earlier question cannot be taken for the new one.
    Prompt ask(std::string_view label, std::string_view current) override {
        asked.emplace_back(label, current);
        slot = Prompt::make_slot();
        return Prompt(slot);
    }
    // Call this after `ask`: an answer written earlier would be lost when `ask` replaces the slot.
    // The dialog acts on the answer at its next poll.
    void reply(PromptAnswer answer) { *slot.write() = std::move(answer); }
    std::vector<std::pair<std::string, std::string>> asked;
    Prompt::Slot slot;
};

TEST(SaveAsPrompt, AsksOnceAndSavesWithTheAnswer) {
    DialogRig t;
    EXPECT_EQ(t.dialog.poll(t.rig.state).kind(), Reply::Kind::Ignored) << "no host";
    auto host = std::make_shared<Host>();
    t.rig.state.preset_state.prompt = host;
    // This poll puts the question to the host. It still replies Ignored, since there is no answer
    // yet.
    EXPECT_EQ(t.dialog.poll(t.rig.state).kind(), Reply::Kind::Ignored);
    EXPECT_FALSE(t.dialog.takes_text());
    EXPECT_FALSE(t.dialog.takes_keys()) << "the keyboard stays with the host's prompt";
    EXPECT_EQ(host->asked,
              (std::vector<std::pair<std::string, std::string>>{{"Save Preset As", "Warm Pad"}}));
    t.failure = "no room";
    host->reply(PromptAnswer::entered("Lead"));
    EXPECT_EQ(t.dialog.poll(t.rig.state).kind(), Reply::Kind::Handled) << "the save's reply";
    EXPECT_EQ(t.saves, (std::vector<Saved>{{"Lead", std::nullopt}}));
    EXPECT_EQ(t.dialog.error(), "no room");
    // The failed save leaves the dialog open, yet polling does not bring the question back.
    EXPECT_EQ(t.dialog.poll(t.rig.state).kind(), Reply::Kind::Ignored);
    EXPECT_EQ(host->asked.size(), 1u) << "one question per dialog";
}

TEST(SaveAsPrompt, ACancelKeepsTheDialogAndAPressInTheFieldAsksAgain) {
    DialogRig t;
    auto host = std::make_shared<Host>();
    t.rig.state.preset_state.prompt = host;
    t.dialog.poll(t.rig.state);
    host->reply(PromptAnswer::cancelled());
    // The first poll takes the cancel and the second finds nothing waiting. Two are needed to show
    // that the question is not repeated on a later poll.
    EXPECT_EQ(t.dialog.poll(t.rig.state).kind(), Reply::Kind::Ignored);
    EXPECT_EQ(t.dialog.poll(t.rig.state).kind(), Reply::Kind::Ignored);
    EXPECT_EQ(host->asked.size(), 1u) << "it does not ask again by itself";
    EXPECT_EQ(t.send(raw::down(500, 240)).kind(), Reply::Kind::Handled);
    // The press itself asks, without a poll in between.
    EXPECT_EQ(host->asked.size(), 2u);
    EXPECT_EQ(t.dialog.name().caret(), 8u) << "a prompted field is not edited by the press";
    host->reply(PromptAnswer::entered("Keys"));
    EXPECT_EQ(t.dialog.poll(t.rig.state).kind(), Reply::Kind::Close);
    EXPECT_EQ(t.saves, (std::vector<Saved>{{"Keys", std::nullopt}}));
}

// ---- drawing ---------------------------------------------------------------------------------

// Whether anything but the fill shows in a logical rectangle.
bool ink_in(const Canvas& c, const core::Rect& r, core::Rgba8 fill) {
    for (float y = r.y; y < r.y + r.h; y += 0.5f) {
        for (float x = r.x; x < r.x + r.w; x += 0.5f) {
            if (toolkit_test::inked(c.at(x, y), fill, 10)) return true;
        }
    }
    return false;
}

// A failure message as long as the brief one of a write that was refused,
// and one for the longest name a preset can have.
const std::string DENIED =
    "Couldn't save: \u201cMy very long preset name.preset\u201d: Permission denied (os error 13)";
std::string denied_for(std::string_view name) {
    return "Couldn't save: \u201c" + std::string(name) + ".preset\u201d: Permission denied (os error 13)";
}
const std::string LONGEST =
    "Slow evolving pad with a long tail and a soft shimmering top end";  // 64 characters

TEST(SaveAsDraw, StaysInsideAndShowsTheWholeErrorInTwoLinesAboveTheButtons) {
    // The 300 by 150 canvas leaves a margin of 10 around the dialog, so that paint outside it can
    // be detected.
    const core::Rect d{10, 10, 280, 130};
    const core::Rgba8 fill = Canvas::as8(THEME.fill);
    const core::Rect area{d.x + 10, d.y + 62, d.w - 20, 32};
    // The error area is 32 high: one unit, two lines of 15, and one unit more.
    const core::Rect first{area.x, area.y + 1, area.w, 15}, second{area.x, area.y + 16, area.w, 15};
    const core::Rect beside_buttons{d.x + 10, d.y + d.h - 32, d.w - 174, 22};
    for (const float scale : {0.75f, 1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        Rig rig;
        SaveAs dialog(d, "Warm Pad", std::nullopt, {}, 300, 150,
                      [](std::string, std::optional<std::string>, EditorState&) -> common::Result<Reply> {
                          return common::fail(DENIED);
                      });
        {
            Canvas c(300, 150, scale);
            core::PixmapMut px = c.mut();
            dialog.draw(px, c.transform);
            // Shows that the area starts out blank, so the ink found after the save must come from
            // the message.
            EXPECT_FALSE(ink_in(c, area, fill)) << "no error yet";
        }
        dialog.save(rig.state);
        ASSERT_EQ(dialog.error_lines().size(), 2u);
        // The break falls on a space, which is dropped. Joining the lines with one gives back the
        // full message, so nothing was shortened.
        EXPECT_EQ(dialog.error_lines()[0] + " " + dialog.error_lines()[1], DENIED);
        EXPECT_EQ(dialog.rect(), d) << "two lines fit the dialog as it is";
        EXPECT_EQ(dialog.error_area(), (core::Rect{20, 72, 260, 32}));

        Canvas c(300, 150, scale);
        core::PixmapMut px = c.mut();
        dialog.draw(px, c.transform);
        const core::PixelRect p = d.to_physical(scale);
        EXPECT_EQ(c.touched_outside(p), 0);
        if (scale != 0.75f) {  // a frame on whole pixels: its ring is one pixel
            const core::Rgba8 ring = toolkit_test::over(THEME.border, THEME.fill);
            EXPECT_TRUE(toolkit_test::near(c.px(p.x + p.w / 2, p.y), ring));
            EXPECT_TRUE(toolkit_test::near(c.px(p.x + 1, p.y + p.h / 2), fill)) << "the fill inside the ring";
        }
        EXPECT_TRUE(ink_in(c, first, fill));
        EXPECT_TRUE(ink_in(c, second, fill)) << "the second line is drawn";
        EXPECT_TRUE(ink_in(c, core::Rect{second.x + 100, second.y, second.w - 100, second.h}, fill))
            << "\"Permission denied (os error 13)\" runs on past the Cancel button's left edge";
        EXPECT_FALSE(ink_in(c, beside_buttons, fill)) << "nothing beside the buttons any more";
    }
}

TEST(SaveAsError, AMessageOfMoreLinesMakesTheDialogTallerAndAShortOneShrinksItBack) {
    DialogRig t;
    t.failure = denied_for(LONGEST);
    EXPECT_EQ(t.send(raw::named(K::Enter)).kind(), Reply::Kind::Handled);
    const std::size_t n = t.dialog.error_lines().size();
    ASSERT_EQ(n, 3u);
    const core::Rect grown{DIALOG.x, DIALOG.y, DIALOG.w, DIALOG.h + 15};
    EXPECT_EQ(t.dialog.rect(), grown);
    EXPECT_EQ(t.dialog.error_area().h, 47) << "three lines of 15";
    EXPECT_EQ(t.dialog.name().rect(), (core::Rect{482, 230, 208, 20})) << "the top of the dialog stays";
    // The buttons sit 32 above the bottom edge, so growing by 15 moved them from y 318 to 333. The
    // old row ended at 340, and a press at 345 would have missed it.
    EXPECT_EQ(t.send(raw::down(620, 345)).kind(), Reply::Kind::Handled) << "Save moved down with the bottom";
    EXPECT_EQ(t.saves.size(), 2u);

    t.failure = "disk full";
    t.send(raw::named(K::Enter));
    EXPECT_EQ(t.dialog.error_lines(), std::vector<std::string>{"disk full"});
    EXPECT_EQ(t.dialog.rect(), DIALOG) << "never smaller than it opened";

    // The whole message is drawn: ink on the third line, nothing outside the dialog.
    t.failure = denied_for(LONGEST);
    t.send(raw::named(K::Enter));
    Canvas c(1120, 570, 1);
    core::PixmapMut px = c.mut();
    t.dialog.draw(px, c.transform);
    EXPECT_EQ(c.touched_outside(grown.to_physical(1)), 0);
    const core::Rect area = t.dialog.error_area();
    // The third line starts at 1 + 2 * 15 = 31 below the area's top, so this band misses nearly
    // all of the second.
    EXPECT_TRUE(ink_in(c, core::Rect{area.x, area.y + 30, area.w, 15}, Canvas::as8(THEME.fill)));
}

TEST(SaveAsError, ADialogNearTheWindowsBottomGrowsUpwards) {
    DialogRig t(std::nullopt, folders(3), core::Rect{420, 430, 280, 130});
    t.failure = denied_for(LONGEST);
    t.send(raw::named(K::Enter));
    // Growing downwards would end at 430 + 145 = 575. The bottom is held at 570 - 2 = 568 instead,
    // which puts the top at 423.
    EXPECT_EQ(t.dialog.rect(), (core::Rect{420, 423, 280, 145})) << "2 units above the window's bottom";
    EXPECT_EQ(t.dialog.name().rect(), (core::Rect{482, 433, 208, 20})) << "the name field moves with it";
}

}  // namespace

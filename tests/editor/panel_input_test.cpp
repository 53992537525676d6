// Input of the toolkit panels that only hand the editor state on to their
// callbacks: the list and the confirmation dialog.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "panel_fixture.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/list.hpp"

namespace {

using namespace panel_test;

// Feeds hand-made raw events to a List and a Confirm and checks the replies together with what the
// panel then holds: selection, press, hover, scroll and thumb drag. ListRig and ConfirmRig bundle
// a panel with an editor state and a callback that records its calls, so a test sees whether a
// pick or a confirmation went through. Events within one test build on each other, because a
// press, hover or drag left by one decides how the next is answered. Expected positions are worked
// out by hand from 18-unit rows, so a layout change means reworking the numbers.
std::vector<std::string> numbered(std::size_t n) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < n; ++i) rows.push_back("Row " + std::to_string(i));
    return rows;
}

// A list of ten rows in (20, 30, 120, 100): rows area (21, 33, 118, 94),
// overflow 86, bar at x 132, thumb 47 long. Picks are recorded.
struct ListRig {
    Rig rig;
    std::vector<std::size_t> picks;
    // Chooses the callback's reply: Handled keeps the list open, while any other value, the
    // default included, makes it return close().
    Reply::Kind answer = Reply::Kind::Close;
    // The callback captures this, so a rig has to stay where it was built; a copy would still
    // record into the first one's picks.
    List list{core::Rect{20, 30, 120, 100}, numbered(10), [this](std::size_t row, EditorState&) -> Reply {
                  picks.push_back(row);
                  if (answer == Reply::Kind::Handled) return Reply::handled();
                  return Reply::close();
              }};

    Reply send(const core::RawEvent& e) { return list.input(e, rig.state); }
    // The vertical middle of row r on screen.
    float row_y(std::size_t r) const { return 33 + static_cast<float>(r) * 18 + 9 - list.scroll; }
};

// ---- pointer -----------------------------------------------------------------------

TEST(ListPointer, PressAndReleaseOnTheSameRowPicksIt) {
    ListRig t;
    EXPECT_EQ(t.send(raw::down(60, t.row_y(2))).kind(), Reply::Kind::Handled);
    EXPECT_EQ(t.list.pressed(), 2u);
    EXPECT_EQ(t.list.selected, 2u) << "a press selects";
    // Row 2 spans y 69 to 87, so its middle is 78 and a release at 83 is still on it.
    EXPECT_EQ(t.send(raw::up(61, t.row_y(2) + 5)).kind(), Reply::Kind::Close) << "the callback's reply";
    EXPECT_EQ(t.picks, std::vector<std::size_t>{2});
    EXPECT_EQ(t.list.pressed(), std::nullopt);

    // Leaving the row (even the list) in between does not matter.
    t.send(raw::down(60, t.row_y(4)));
    // The press on row 4 has to survive these moves, since the release is compared with it.
    t.send(raw::move(300, 300));
    t.send(raw::move(60, t.row_y(1)));
    t.send(raw::move(60, t.row_y(4)));
    t.send(raw::up(60, t.row_y(4)));
    EXPECT_EQ(t.picks, (std::vector<std::size_t>{2, 4}));
}

TEST(ListPointer, ReleaseOnAnotherRowOrNowherePicksNothing) {
    ListRig t;
    t.send(raw::down(60, t.row_y(1)));
    // A release uses up the press whether or not it picks, so the second one finds nothing to
    // match even on the pressed row.
    EXPECT_EQ(t.send(raw::up(60, t.row_y(3))).kind(), Reply::Kind::Ignored);
    EXPECT_EQ(t.send(raw::up(60, t.row_y(1))).kind(), Reply::Kind::Ignored) << "the press was taken";
    t.send(raw::down(60, t.row_y(1)));
    // The height is right, but x 134 is past the bar's left edge at 132, so no row is hit.
    EXPECT_EQ(t.send(raw::up(134, t.row_y(1))).kind(), Reply::Kind::Ignored) << "released on the bar";
    EXPECT_TRUE(t.picks.empty());
    // A press beside the rows clears the press and is not the list's.
    t.send(raw::down(60, t.row_y(1)));
    // The rows begin at x 21, so 20.5 misses them although y 60 is the middle of row 1. Had the
    // old press survived, the next release would pick that row.
    EXPECT_EQ(t.send(raw::down(20.5f, 60)).kind(), Reply::Kind::Ignored);
    EXPECT_EQ(t.send(raw::up(60, t.row_y(1))).kind(), Reply::Kind::Ignored);
    EXPECT_TRUE(t.picks.empty());
}

TEST(ListPointer, APickThatStaysOpenKeepsTheList) {
    ListRig t;
    t.answer = Reply::Kind::Handled;
    // Two rounds, because a callback used up by its first call would still pass a single one.
    for (int i = 0; i < 2; ++i) {
        t.send(raw::down(60, t.row_y(0)));
        EXPECT_EQ(t.send(raw::up(60, t.row_y(0))).kind(), Reply::Kind::Handled);
    }
    EXPECT_EQ(t.picks, (std::vector<std::size_t>{0, 0})) << "the callback may be called again";
}

TEST(ListPointer, HoverRepaintsTheBandsOfTheRowsLeftAndEntered) {
    ListRig t;
    Reply r = t.send(raw::move(60, t.row_y(1)));
    // Row 1 starts at 33 + 18 = 51. Nothing was hovered before, so the entered row's band is the
    // only one.
    EXPECT_EQ(rects_of(r), std::vector<core::Rect>{(core::Rect{21, 51, 118, 18})}) << "the full rows width";
    EXPECT_EQ(t.list.hovered(), 1u);
    EXPECT_EQ(t.send(raw::move(80, t.row_y(1) + 4)).kind(), Reply::Kind::Ignored) << "the same row";
    r = t.send(raw::move(60, t.row_y(2)));
    EXPECT_EQ(rects_of(r), (std::vector<core::Rect>{{21, 51, 118, 18}, {21, 69, 118, 18}}));
    r = t.send(raw::move(300, 300));
    EXPECT_EQ(rects_of(r), std::vector<core::Rect>{(core::Rect{21, 69, 118, 18})});
    EXPECT_EQ(t.list.hovered(), std::nullopt);

    // A row half out of sight repaints only its visible part.
    t.list.scroll = 9;
    // Row 0 now reaches from 24 to 42 and the rows area starts at 33, which leaves 9 units to
    // repaint.
    r = t.send(raw::move(60, 35));
    EXPECT_EQ(rects_of(r), std::vector<core::Rect>{(core::Rect{21, 33, 118, 9})});
    // A hovered row scrolled away gives no rectangle.
    t.list.scroll = 86;
    // Row 0 now lies at −53 to −35, wholly above the area, so leaving it is Ignored rather than
    // answered with an empty repaint.
    EXPECT_EQ(t.send(raw::move(300, 300)).kind(), Reply::Kind::Ignored);
}

TEST(ListPointer, TheCursorIsTheHandOverRows) {
    ListRig t;
    EXPECT_EQ(t.list.cursor(60, t.row_y(0)), core::Cursor::Hand);
    // This point is also at the height of row 0, so the bar has to win over the row.
    EXPECT_EQ(t.list.cursor(134, 40), core::Cursor::Default) << "the bar";
}

// ---- scrolling ---------------------------------------------------------------------

TEST(ListScrollBar, DraggingTheThumbFollowsThePointerToTheEnds) {
    ListRig t;
    EXPECT_EQ(t.send(raw::down(133, 40)).kind(), Reply::Kind::Handled) << "on the thumb (35 .. 82)";
    EXPECT_TRUE(t.list.dragging_thumb());
    EXPECT_EQ(t.list.selected, std::nullopt);
    // 43 units of free track stand for the 86 units of overflow.
    EXPECT_EQ(t.send(raw::move(133, 61.5f)).kind(), Reply::Kind::Handled);
    // The pointer went 61.5 − 40 = 21.5 units, each worth 86 / 43 = 2 units of scroll.
    EXPECT_FLOAT_EQ(t.list.scroll, 43);
    t.send(raw::move(200, 500));
    EXPECT_FLOAT_EQ(t.list.scroll, 86) << "exactly the overflow at the bottom";
    // A clamp made of comparisons can let NaN through, and a NaN scroll would spoil every row
    // position computed from it. Starting from 86 tells a kept scroll from one reset to 0.
    t.send(raw::move(133, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FLOAT_EQ(t.list.scroll, 86) << "a position that is not a number moves nothing";
    t.send(raw::move(133, -500));
    EXPECT_FLOAT_EQ(t.list.scroll, 0);
    // The release ends the drag wherever it happens, here outside the list.
    EXPECT_EQ(t.send(raw::up(0, 0)).kind(), Reply::Kind::Handled);
    EXPECT_FALSE(t.list.dragging_thumb());
    EXPECT_TRUE(t.picks.empty());
}

TEST(ListScrollBar, ADragEndsWhenTheOwnerLeavesNothingToScroll) {
    ListRig t;
    t.send(raw::down(133, 40));
    // Three rows are 54 units tall and fit in 94, so no overflow is left. The next move has to
    // give up the drag and still be treated as an ordinary move.
    t.list.rows = numbered(3);
    const Reply r = t.send(raw::move(60, t.row_y(1)));
    EXPECT_FALSE(t.list.dragging_thumb());
    EXPECT_EQ(r.kind(), Reply::Kind::Redraw) << "the move hovers instead";
    EXPECT_EQ(t.list.hovered(), 1u);
}

TEST(ListScrollBar, ThePressesBesideTheThumbPage) {
    // The field start is the scroll before the press, scroll the one after it. The thumb's top is
    // at 35 + start / 2: for 40 it covers 55 to 102, so y 34 is above it and y 120 below; for 86
    // it covers 78 to 125.
    struct Case {
        const char* name;
        float start, x, y, scroll;
    };
    // A page is A.h − 18 = 76 units.
    const Case cases[] = {
        {"the bar below the thumb", 0, 133, 100, 76},
        {"the gap left of the bar", 0, 131, 100, 76},
        {"right of the bar at the thumb's height", 0, 138, 50, 76},
        {"the bar above the thumb", 86, 133, 40, 10},
        {"up at the top stops at 0", 40, 133, 34, 0},
        {"down at the end stops at the overflow", 40, 133, 120, 86},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListRig t;
        t.list.scroll = c.start;
        EXPECT_EQ(t.send(raw::down(c.x, c.y)).kind(), Reply::Kind::Handled);
        EXPECT_FLOAT_EQ(t.list.scroll, c.scroll);
        EXPECT_EQ(t.list.selected, std::nullopt) << "paging selects nothing";
        EXPECT_FALSE(t.list.dragging_thumb());
    }
}

// The rows area is 24 − 6 = 18 high, so a page of the height less one row would be 0 and the press
// would move nothing. The step is therefore at least one row.
TEST(ListScrollBar, AOneRowListStillPagesByARow) {
    Rig rig;
    List list(core::Rect{0, 0, 100, 24}, numbered(5), nullptr);
    list.input(raw::down(93, 20), rig.state);
    EXPECT_FLOAT_EQ(list.scroll, 18);
}

TEST(ListWheel, ScrollsByRowsAndStopsAtTheEnds) {
    ListRig t;
    EXPECT_EQ(t.send(raw::wheel(60, 60, 1)).kind(), Reply::Kind::Ignored) << "already at the top";
    // Negative scrolls down, one row per unit: 2 × 18 = 36. Another −10 would make 216 and stops
    // at 86.
    EXPECT_EQ(t.send(raw::wheel(60, 60, -2)).kind(), Reply::Kind::Handled);
    EXPECT_FLOAT_EQ(t.list.scroll, 36);
    t.send(raw::wheel(60, 60, -10));
    EXPECT_FLOAT_EQ(t.list.scroll, 86);
    EXPECT_EQ(t.send(raw::wheel(60, 60, -1)).kind(), Reply::Kind::Ignored) << "at the end";
    EXPECT_EQ(t.send(raw::wheel(60, 60, std::numeric_limits<float>::quiet_NaN())).kind(),
              Reply::Kind::Ignored);
    EXPECT_FLOAT_EQ(t.list.scroll, 86);
}

// ---- keys --------------------------------------------------------------------------

TEST(ListKeys, MoveTheSelectionAndKeepItInView) {
    using K = core::Key::Kind;
    // The scroll moves just far enough to show the target row whole. Row 5 ends at 108, so going
    // down to it gives 108 − 94 = 14; row 4 begins at 72, so going up to it from 86 gives 72. Page
    // down from row 1 reaches row 6, which ends at 126, hence 32.
    struct Case {
        const char* name;
        // Without a selection the keys tried here land on row 0, page down included, instead of
        // counting from it.
        std::optional<std::size_t> from;
        float scroll;
        K key;
        std::size_t to;
        float scroll_after;
    };
    // Five rows fit the rows area (94 / 18): a page is 5 rows.
    const Case cases[] = {
        {"down from nothing", std::nullopt, 0, K::ArrowDown, 0, 0},
        {"up from nothing", std::nullopt, 0, K::ArrowUp, 0, 0},
        {"page down from nothing", std::nullopt, 0, K::PageDown, 0, 0},
        {"down", 3, 0, K::ArrowDown, 4, 0},
        {"down out of sight scrolls it in at the bottom", 4, 0, K::ArrowDown, 5, 14},
        {"down on the last row stays", 9, 86, K::ArrowDown, 9, 86},
        {"up at the top stays", 0, 0, K::ArrowUp, 0, 0},
        {"up out of sight scrolls it in at the top", 5, 86, K::ArrowUp, 4, 72},
        {"home", 7, 86, K::Home, 0, 0},
        {"end", 2, 0, K::End, 9, 86},
        {"page down", 1, 0, K::PageDown, 6, 32},
        {"page down stops at the end", 7, 86, K::PageDown, 9, 86},
        {"page up", 8, 86, K::PageUp, 3, 54},
        {"page up stops at 0", 3, 0, K::PageUp, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListRig t;
        t.list.selected = c.from;
        t.list.scroll = c.scroll;
        // A key that cannot move the selection any further is still Handled, unlike the wheel at
        // its ends.
        EXPECT_EQ(t.send(raw::named(c.key)).kind(), Reply::Kind::Handled);
        EXPECT_EQ(t.list.selected, c.to);
        EXPECT_FLOAT_EQ(t.list.scroll, c.scroll_after);
    }
}

TEST(ListKeys, EnterPicksTheSelectedRow) {
    ListRig t;
    EXPECT_EQ(t.send(raw::named(core::Key::Kind::Enter)).kind(), Reply::Kind::Ignored) << "nothing selected";
    t.list.selected = 6;
    EXPECT_EQ(t.send(raw::named(core::Key::Kind::Enter)).kind(), Reply::Kind::Close);
    EXPECT_EQ(t.picks, std::vector<std::size_t>{6});
    // An owner that shortened the rows under the selection: nothing is picked.
    t.list.rows = numbered(3);
    // The selection still holds 6, past the three rows left, and such an index must not reach the
    // callback.
    EXPECT_EQ(t.send(raw::named(core::Key::Kind::Enter)).kind(), Reply::Kind::Ignored);
    // The stale 6 is first brought down to the last row, 2, and then moved up by one.
    EXPECT_EQ(t.send(raw::named(core::Key::Kind::ArrowUp)).kind(), Reply::Kind::Handled);
    EXPECT_EQ(t.list.selected, 1u) << "moving starts from the last row";
}

TEST(ListKeys, OtherKeysReleasesAndEmptyListsAreIgnored) {
    ListRig t;
    t.list.selected = 2;
    // The last event is a release of ArrowDown. Taken for a press, it would move the selection
    // from 2 to 3, which the check after the loop would notice.
    for (const core::RawEvent& e :
         {raw::named(core::Key::Kind::Escape), raw::named(core::Key::Kind::Tab), raw::ch(U'x'),
          raw::key(core::Key::named(core::Key::Kind::ArrowDown), {}, false)}) {
        EXPECT_EQ(t.send(e).kind(), Reply::Kind::Ignored);
    }
    EXPECT_EQ(t.list.selected, 2u);
    for (const core::RawEvent& e :
         {core::RawEvent{core::RawKind::Leave{}}, core::RawEvent{core::RawKind::FocusLost{}},
          core::RawEvent{core::RawKind::Drop{{}, {60, 60}}}}) {
        EXPECT_EQ(t.send(e).kind(), Reply::Kind::Ignored);
    }

    Rig rig;
    // There is neither a row nor a callback, so ArrowDown has no row 0 to select and the press has
    // nothing to hit.
    List empty(core::Rect{0, 0, 100, 24}, {}, nullptr);
    EXPECT_EQ(empty.input(raw::named(core::Key::Kind::ArrowDown), rig.state).kind(), Reply::Kind::Ignored);
    EXPECT_EQ(empty.input(raw::down(50, 10), rig.state).kind(), Reply::Kind::Ignored);
    EXPECT_EQ(empty.selected, std::nullopt);
}

// ---- Confirm -------------------------------------------------------------------------

struct ConfirmRig {
    Rig rig;
    // Cancel and the action both answer Close, so only this count tells them apart.
    int confirmed = 0;
    // 200 wide: Cancel at x + 40, the confirm button at x + 118, both at y + 42.
    Confirm dialog{core::Rect{100, 100, 200, 74}, "Delete “Warm Pad”?", "Delete", [this](EditorState&) {
                       ++confirmed;
                       return Reply::close();
                   }};
    Reply send(const core::RawEvent& e) { return dialog.input(e, rig.state); }
};

// The dialog acts on the press, where the list waits for the release. Close is just a reply: the
// same dialog goes on answering events after it.
TEST(ConfirmInput, CancelClosesAndTheConfirmButtonAndEnterAct) {
    ConfirmRig t;
    // The buttons start at (140, 142) and (218, 142), so this press and the one at (219, 143) are
    // just inside their top left corners.
    EXPECT_EQ(t.send(raw::down(141, 143)).kind(), Reply::Kind::Close) << "Cancel";
    EXPECT_EQ(t.confirmed, 0);
    EXPECT_EQ(t.send(raw::down(219, 143)).kind(), Reply::Kind::Close) << "the action's reply";
    EXPECT_EQ(t.confirmed, 1);
    EXPECT_EQ(t.send(raw::down(150, 120)).kind(), Reply::Kind::Handled) << "a press elsewhere is swallowed";
    EXPECT_EQ(t.send(raw::down(215, 143)).kind(), Reply::Kind::Handled) << "between the buttons";
    EXPECT_EQ(t.send(raw::named(core::Key::Kind::Enter)).kind(), Reply::Kind::Close);
    EXPECT_EQ(t.confirmed, 2);
    // If the release counted too, one stroke of Enter would confirm twice.
    EXPECT_EQ(t.send(raw::key(core::Key::named(core::Key::Kind::Enter), {}, false)).kind(),
              Reply::Kind::Ignored);
    EXPECT_EQ(t.send(raw::named(core::Key::Kind::Escape)).kind(), Reply::Kind::Ignored) << "the view's key";
    EXPECT_EQ(t.send(raw::up(219, 143)).kind(), Reply::Kind::Ignored);
    EXPECT_EQ(t.confirmed, 2);
    EXPECT_TRUE(t.dialog.takes_keys()) << "so the window hands it Enter and Escape";
    EXPECT_FALSE(t.dialog.takes_text());
}

TEST(ConfirmInput, MovingBetweenTheButtonsRepaintsBoth) {
    ConfirmRig t;
    // Index 0 is Cancel and 1 the confirm button, laid out from the dialog's own rectangle.
    const auto row = dialog::buttons(t.dialog.rect());
    EXPECT_EQ(rects_of(t.send(raw::move(150, 150))), std::vector<core::Rect>{row[0]});
    EXPECT_EQ(t.send(raw::move(160, 152)).kind(), Reply::Kind::Ignored) << "within one button";
    // The first move came from no button and repainted one; this one leaves Cancel for the other,
    // so both change.
    EXPECT_EQ(rects_of(t.send(raw::move(230, 150))), (std::vector<core::Rect>{row[0], row[1]}));
    EXPECT_EQ(t.dialog.hovered(), dialog::PRIMARY);
    EXPECT_EQ(t.dialog.cursor(230, 150), core::Cursor::Hand);
    EXPECT_EQ(t.dialog.cursor(110, 110), core::Cursor::Default);
}

}  // namespace

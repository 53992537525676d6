/*
 * Tests how two Reply values merge through and_, and how panel::Drawn overlays read a panel held
 * in a shared cell. The merge test runs a table: each case builds a left and a right reply, notes
 * the address of any panel they carry, moves both into and_, then compares the kind, the
 * rectangles, the surviving panel and the number of panels destroyed. Panels report their own
 * destruction through an int owned by the test, so ownership can be followed from outside. The
 * overlay tests rely on the cell's holder count and on a write borrow kept open while drawing is
 * tried.
 */
#include "toolkit/panel.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace loomwright;

// A panel that keeps every default and counts when it is dropped.
class Plain : public Panel {
public:
    // The counter is borrowed, so it must outlive the panel. Null, the default, turns counting
    // off.
    explicit Plain(int* dropped = nullptr) : dropped_(dropped) {}
    ~Plain() override {
        if (dropped_) ++*dropped_;
    }
    core::Rect rect() const override { return {10, 10, 100, 50}; }
    void draw(core::PixmapMut&, const core::Transform&) const override {}
    core::Cursor cursor(float, float) const override { return core::Cursor::Hand; }
    Reply input(const core::RawEvent&, EditorState&) override { return Reply::handled(); }

private:
    int* dropped_;
};

// Twelve different numbers, so a lost, repeated or reordered rectangle shows up when the lists are
// compared.
const core::Rect A{1, 2, 3, 4}, B{5, 6, 7, 8}, C{9, 10, 11, 12};

// ---- Reply::and_ -----------------------------------------------------------------

// What a combination should give: the kind, and for Redraw its rectangles,
// for Open and Replace which side's panel survived.
struct Expect {
    Reply::Kind kind;
    std::vector<core::Rect> rects{};
    // With 0 the surviving panel is not looked at.
    int panel_from = 0;  // 1 left, 2 right
};

// Cases hold factories rather than replies because filling the vector from an initializer list
// copies its elements, and a reply that owns a panel through a unique_ptr could not be copied.
// Each run also needs counters of its own.
struct AndCase {
    std::string name;
    std::function<Reply(int* dropped)> left;
    std::function<Reply(int* dropped)> right;
    Expect expect;
    int dropped = 0;  // panels dropped by the combination itself
};

TEST(ReplyAnd, CombinesByTheTable) {
    using K = Reply::Kind;
    auto ignored = [](int*) { return Reply::ignored(); };
    auto handled = [](int*) { return Reply::handled(); };
    auto close = [](int*) { return Reply::close(); };
    auto redraw_a = [](int*) { return Reply::redraw({A}); };
    auto redraw_bc = [](int*) { return Reply::redraw({B, C}); };
    auto open = [](int* d) { return Reply::open(std::make_unique<Plain>(d)); };
    auto replace = [](int* d) { return Reply::replace(std::make_unique<Plain>(d)); };

    // Ignored gives way to the other side, redraws join with the left rectangles first, and
    // Handled beats Redraw in either order. Where Close, Open or Replace meets one of those three,
    // it wins from either side. Where two of that group meet, the left wins and a panel on the
    // right is destroyed: open+replace keeps the left panel and drops 1.
    const std::vector<AndCase> cases = {
        {"ignored+ignored", ignored, ignored, {K::Ignored}},
        {"handled+ignored", handled, ignored, {K::Handled}},
        {"ignored+handled", ignored, handled, {K::Handled}},
        {"ignored+redraw", ignored, redraw_a, {K::Redraw, {A}}},
        {"redraw+ignored", redraw_bc, ignored, {K::Redraw, {B, C}}},
        {"redraw+redraw", redraw_a, redraw_bc, {K::Redraw, {A, B, C}}},
        {"redraw+handled", redraw_a, handled, {K::Handled}},
        {"handled+redraw", handled, redraw_a, {K::Handled}},
        {"handled+handled", handled, handled, {K::Handled}},
        {"close+open drops the panel", close, open, {K::Close}, 1},
        {"close+redraw", close, redraw_a, {K::Close}},
        {"redraw+close", redraw_a, close, {K::Close}},
        {"ignored+close", ignored, close, {K::Close}},
        {"handled+open", handled, open, {K::Open, {}, 2}},
        {"open+replace keeps the open", open, replace, {K::Open, {}, 1}, 1},
        {"replace+ignored", replace, ignored, {K::Replace, {}, 1}},
        {"redraw+replace", redraw_bc, replace, {K::Replace, {}, 2}},
        {"open+close", open, close, {K::Open, {}, 1}},
    };
    for (const AndCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the replies, so they are destroyed after them and a panel dying at the
        // end of the loop body still has a valid counter.
        int dropped_left = 0, dropped_right = 0;
        Reply left = c.left(&dropped_left);
        Reply right = c.right(&dropped_right);
        // Addresses are noted before the merge, since the replies are moved from afterwards. A
        // panel keeps its address while its owner moves, so the pointer identifies it later.
        const Panel* left_panel = nullptr;
        const Panel* right_panel = nullptr;
        if (auto* o = left.as<Reply::Open>()) left_panel = o->panel.get();
        if (auto* o = left.as<Reply::Replace>()) left_panel = o->panel.get();
        if (auto* o = right.as<Reply::Open>()) right_panel = o->panel.get();
        if (auto* o = right.as<Reply::Replace>()) right_panel = o->panel.get();

        Reply got = std::move(left).and_(std::move(right));
        EXPECT_EQ(got.kind(), c.expect.kind);
        // Read while the result is still alive, so a panel it kept has not been counted yet. For
        // close+open the sum is 0 + 1.
        EXPECT_EQ(dropped_left + dropped_right, c.dropped);
        if (const auto* r = got.as<Reply::Redraw>()) {
            EXPECT_EQ(r->rects, c.expect.rects);
        }
        const Panel* kept = nullptr;
        if (auto* o = got.as<Reply::Open>()) kept = o->panel.get();
        if (auto* o = got.as<Reply::Replace>()) kept = o->panel.get();
        if (c.expect.panel_from != 0) {
            // Checked on its own, because two null pointers would pass the equality below.
            EXPECT_NE(kept, nullptr);
            EXPECT_EQ(kept, c.expect.panel_from == 1 ? left_panel : right_panel);
        }
    }
}

// Pins the number behind each kind, so reordering or inserting one fails here. A redraw with no
// rectangles still counts as Redraw and does not fall back to Ignored.
TEST(ReplyAnd, KindsAreNumberedInTheirOrder) {
    EXPECT_EQ(static_cast<int>(Reply::ignored().kind()), 0);
    EXPECT_EQ(static_cast<int>(Reply::handled().kind()), 1);
    EXPECT_EQ(static_cast<int>(Reply::redraw({}).kind()), 2);
    EXPECT_EQ(static_cast<int>(Reply::close().kind()), 3);
    EXPECT_EQ(static_cast<int>(Reply::open(std::make_unique<Plain>()).kind()), 4);
    EXPECT_EQ(static_cast<int>(Reply::replace(std::make_unique<Plain>()).kind()), 5);
    EXPECT_EQ(static_cast<int>(Refresh::nothing().kind()), 0);
    EXPECT_EQ(static_cast<int>(Refresh::rects({A}).kind()), 1);
    EXPECT_EQ(static_cast<int>(Refresh::whole().kind()), 2);
}

// ---- panel::Drawn -------------------------------------------------------------------

// A panel with an opaque rectangle inside its own.
class Dialog : public Plain {
public:
    // Two units in from each side of {10, 10, 100, 50}: the width is 100 - 4 = 96 and the height
    // 50 - 4 = 46.
    std::optional<core::Rect> opaque() const override { return core::Rect{12, 12, 96, 46}; }
};

TEST(PanelDrawn, ShowsThePanelAndItsOpaqueRectOnlyWhenAllowed) {
    const PanelCell cell = panel::share(std::make_unique<Dialog>());
    const panel::Drawn opaque(cell, true);
    const panel::Drawn translucent(cell, false);
    EXPECT_EQ(opaque.rect(), (core::Rect{10, 10, 100, 50}));
    EXPECT_EQ(opaque.opaque(), (core::Rect{12, 12, 96, 46}));
    EXPECT_EQ(translucent.opaque(), std::nullopt)
        << "a translucent fill hides nothing, whatever the panel says";
    // The local cell is one holder and the two overlays are the others.
    EXPECT_EQ(cell.holders(), 3) << "the overlays share the view's cell";
}

TEST(PanelDrawn, APanelBusyWithInputCannotBeDrawn) {
    const PanelCell cell = panel::share(std::make_unique<Plain>());
    panel::Drawn drawn(cell, true);
    auto pixels = *core::Pixmap::create(4, 4);
    core::PixmapMut target = pixels.as_mut();
    // Named so that the write borrow lasts to the end of the test; an unnamed result would be
    // released at once and the calls below would find the cell free.
    const auto held = cell.write();
    EXPECT_THROW((void)drawn.rect(), common::Broken);
    EXPECT_THROW(drawn.draw(target, core::Transform{}), common::Broken);
    EXPECT_THROW(panel::share(nullptr), common::Broken);
}

}  // namespace

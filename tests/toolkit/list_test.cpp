/*
 * Checks a scrolling list in two ways: by the numbers it computes for rows, track and thumb, and
 * by the pixels it paints. Most geometry cases use a list 120 wide and 100 high at (20, 30) with
 * ten rows of 18 units, so the same figures return in the pointer, selection and drawing tests.
 * The scroll offset and the selected row are plain fields that a test may set directly; select
 * sets both together. geometry returns a snapshot, so it has to be asked again after the offset
 * changes.
 */
#include "toolkit/list.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pixels.hpp"
#include "toolkit/theme.hpp"

namespace {

using namespace loomwright;
using namespace toolkit_test;

const Theme THEME;

std::vector<std::string> numbered(std::size_t n) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < n; ++i) rows.push_back("Row " + std::to_string(i));
    return rows;
}

List list_of(core::Rect rect, std::size_t n) { return List(rect, numbered(n), nullptr); }

// ---- geometry ----------------------------------------------------------------------

TEST(ListGeometry, TenRowsInAHundredHighListGiveAThumbOf47) {
    List list = list_of({20, 30, 120, 100}, 10);
    List::Geometry g = list.geometry();
    // The rows lose 1 unit at each side and 3 above and below, leaving 94 of the 100. Ten rows
    // need 180, so 180 − 94 = 86 are out of sight.
    EXPECT_EQ(g.rows_area, (core::Rect{21, 33, 118, 94}));
    EXPECT_FLOAT_EQ(g.content, 180);
    EXPECT_FLOAT_EQ(g.overflow, 86);
    EXPECT_EQ(g.track, (core::Rect{132, 35, 5, 90}));
    EXPECT_FLOAT_EQ(g.row_w, 110) << "rows end one unit before the bar";
    EXPECT_FLOAT_EQ(g.thumb_top, 30 + 5);
    // The thumb takes the share of the track that the visible rows take of the content: 90 × 94 /
    // 180 = 47, from 35 to 82.
    EXPECT_FLOAT_EQ(g.thumb_bottom, 30 + 52);
    list.scroll = 86;
    g = list.geometry();
    // At the full offset of 86 the thumb has moved by all the room it has, 90 − 47 = 43 units,
    // from 35 to 78, and its end meets the end of the track at 125.
    EXPECT_FLOAT_EQ(g.thumb_top, 30 + 48);
    EXPECT_FLOAT_EQ(g.thumb_bottom, 30 + 95) << "the end of the track";
}

TEST(ListGeometry, RowsThatFitHaveNoBarAndTheFullWidth) {
    const List list = list_of({0, 0, 100, 100}, 5);
    const List::Geometry g = list.geometry();
    // Five rows take 90 of the 94 units, so nothing overflows and the rows keep the whole width
    // between the borders, 100 − 2 = 98.
    EXPECT_FALSE(g.scrolls());
    EXPECT_FLOAT_EQ(g.max_scroll(), 0);
    EXPECT_FLOAT_EQ(g.row_w, 98);
}

TEST(ListGeometry, TheThumbIsAtLeast16Long) {
    const List list = list_of({0, 0, 100, 100}, 1000);
    const List::Geometry g = list.geometry();
    // In proportion the thumb would be 90 × 94 / 18000 = 0.47 units long, so the minimum decides.
    EXPECT_FLOAT_EQ(g.thumb_bottom - g.thumb_top, 16);
}

TEST(ListGeometry, AnOffsetBeyondTheRowsKeepsTheThumbOnItsTrack) {
    List list = list_of({0, 0, 100, 100}, 10);
    // The offset is a public field, so geometry has to cope with values outside the range. NaN is
    // caught by the same two checks, because a comparison with it is false and a thumb at NaN
    // would fail them.
    for (const float s : {-50.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        list.scroll = s;
        const List::Geometry g = list.geometry();
        EXPECT_GE(g.thumb_top, g.track.y) << s;
        EXPECT_LE(g.thumb_bottom, g.track.y + g.track.h) << s;
    }
}

TEST(ListGeometry, RowsUnderThePointer) {
    List list = list_of({20, 30, 120, 100}, 10);
    EXPECT_EQ(list.row_at(21, 33), 0u) << "the rows area's top left corner";
    EXPECT_EQ(list.row_at(60, 50.99f), 0u);
    // Rows start at 33 and are 18 high, so row 1 begins at exactly 51; a boundary belongs to the
    // row below it.
    EXPECT_EQ(list.row_at(60, 51), 1u);
    EXPECT_EQ(list.row_at(130.9f, 40), 0u) << "just left of the gap before the bar";
    EXPECT_EQ(list.row_at(131, 40), std::nullopt) << "the gap before the bar";
    EXPECT_EQ(list.row_at(134, 40), std::nullopt) << "the bar";
    EXPECT_EQ(list.row_at(60, 32.9f), std::nullopt) << "the space above the rows";
    EXPECT_EQ(list.row_at(60, 127), std::nullopt) << "the space below the rows";
    EXPECT_EQ(list.row_at(20.5f, 40), std::nullopt) << "the border";
    EXPECT_EQ(list.row_at(std::numeric_limits<float>::quiet_NaN(), 40), std::nullopt);
    list.scroll = 86;
    // The offset is added before dividing: at the top edge 86 / 18 = 4.8 gives row 4, and at the
    // bottom (93.9 + 86) / 18 = 9.99 gives row 9, the last.
    EXPECT_EQ(list.row_at(60, 33), 4u);
    EXPECT_EQ(list.row_at(60, 126.9f), 9u);

    const List few = list_of({20, 30, 120, 100}, 3);
    EXPECT_EQ(few.row_at(60, 33 + 3 * 18), std::nullopt) << "below the last row";
    EXPECT_EQ(few.row_at(134, 40), 0u) << "without a bar the rows reach the border";
}

TEST(ListSelect, CentresTheRowAsFarAsTheRowsAllow) {
    List list = list_of({20, 30, 120, 100}, 10);
    struct Case {
        std::size_t row;
        float scroll;
    };
    // (A.h − 18) / 2 = 38 units above the row's top.
    for (const Case k : {Case{0, 0}, Case{2, 0}, Case{5, 52}, Case{9, 86}}) {
        list.select(k.row);
        EXPECT_EQ(list.selected, k.row);
        EXPECT_FLOAT_EQ(list.scroll, k.scroll) << k.row;
    }
    list.select(10);
    EXPECT_EQ(list.selected, 9u) << "a row beyond the rows changes nothing";
    EXPECT_FLOAT_EQ(list.scroll, 86);
}

TEST(ListPanel, OpaqueInsideItsCornersAndTheHandOverRows) {
    const List list = list_of({20, 30, 120, 100}, 3);
    EXPECT_EQ(list.opaque(), (core::Rect{23, 33, 114, 94}));
    // Taking 3 units off each side of a list 6 wide leaves no width, and the answer is then no
    // rectangle at all instead of an empty one.
    EXPECT_EQ(list_of({0, 0, 6, 40}, 1).opaque(), std::nullopt);
    EXPECT_EQ(list.cursor(40, 40), core::Cursor::Hand);
    // Inside the list but below its rows: three rows end at 33 + 54 = 87, and the hand shows only
    // where there is a row to click.
    EXPECT_EQ(list.cursor(40, 120), core::Cursor::Default);
    EXPECT_TRUE(list.takes_keys());
    EXPECT_FALSE(list.takes_text());
}

// ---- drawing -----------------------------------------------------------------------

TEST(ListDraw, StaysInsideAndRingsItselfWithTheBorder) {
    const core::Rect r{20, 30, 120, 100};
    List list = list_of(r, 10);
    list.select(0);
    Canvas c(160, 150, 1.5f);
    core::PixmapMut px = c.mut();
    list.draw(px, c.transform);
    const core::PixelRect p = r.to_physical(1.5f);
    EXPECT_EQ(c.touched_outside(p), 0);
    const core::Rgba8 ring = over(THEME.border, THEME.fill);
    EXPECT_TRUE(near(c.px(p.x + p.w / 2, p.y), ring)) << "top";
    EXPECT_TRUE(near(c.px(p.x, p.y + p.h / 2), ring)) << "left";
    EXPECT_TRUE(near(c.px(p.x + p.w / 2, p.y + p.h - 1), ring)) << "bottom";
    EXPECT_TRUE(near(c.px(p.x + p.w - 1, p.y + p.h / 2), ring)) << "right";
    EXPECT_TRUE(near(c.px(p.x - 1, p.y + p.h / 2), Canvas::as8(SENTINEL))) << "just outside";
}

TEST(ListDraw, BandsScrollBarAndClipping) {
    const core::Rect r{20, 30, 120, 100};
    List list = list_of(r, 10);
    list.selected = 0;
    // Set directly, because select would choose the offset itself. Row 0 now spans 24 to 42 with
    // only 33 to 42 in view, and row 1 starts at 42.
    list.scroll = 9;  // row 0 half out of sight
    Canvas c(160, 150, 2);
    core::PixmapMut px = c.mut();
    list.draw(px, c.transform);
    const core::Rgba8 fill = Canvas::as8(THEME.fill);
    const core::Rgba8 accent = over(THEME.accent, fill);
    // Right of the row text, left of the bar's gap.
    EXPECT_TRUE(near(c.at(128, 37), accent)) << "the visible half of the selected band";
    // The point lies within the band's full extent of 24 to 42 but above the rows area, which
    // starts at 33, so only clipping keeps it plain.
    EXPECT_TRUE(near(c.at(128, 32), fill)) << "the band is clipped to the rows area";
    EXPECT_TRUE(near(c.at(128, 45), fill)) << "row 1 is not selected";
    EXPECT_TRUE(near(c.at(131.5f, 37), fill)) << "the band stops one unit before the bar";
    // Thumb at round(35 + 43 × 9 / 86) = 40 .. 87 over the track 35 .. 125.
    const core::Rgba8 track = over(THEME.faint, fill);
    EXPECT_TRUE(near(c.at(134.5f, 37), track));
    // The thumb is a wash blended over the track, so the track has to be painted first. The probes
    // at 37 and 110 lie on either side of the thumb and show the bare track.
    EXPECT_TRUE(near(c.at(134.5f, 60), over(THEME.wash, track)));
    EXPECT_TRUE(near(c.at(134.5f, 110), track));
    EXPECT_TRUE(near(c.at(137.5f, 60), fill)) << "the bar is 5 wide";
}

TEST(ListDraw, RowTextStaysInItsColumnAndDimmedRowsAreFainter) {
    const core::Rect r{0, 0, 200, 60};
    // Three rows need 54 units and the area has 60 − 6 = 54, an exact fit, which must not bring up
    // a bar.
    List list(r, {std::string(60, 'W'), "Heading", "Heading"}, nullptr);
    list.dim = {false, true};  // shorter than the rows: row 2 is not dimmed
    Canvas c(200, 60, 2);
    core::PixmapMut px = c.mut();
    list.draw(px, c.transform);
    const core::Rgba8 fill = Canvas::as8(THEME.fill);
    // The long row is clipped at A.x + rw = 199 (no bar: 3 rows fit).
    bool beyond = false;
    // At scale 2 the point falls in pixel column 398, between the end of the rows at 199 and the
    // outermost column 399, which belongs to the border.
    for (float y = 3; y < 21; y += 0.5f) beyond |= inked(c.at(199.2f, y), fill, 8);
    EXPECT_FALSE(beyond);
    // Takes the highest green value in a row's strip as the strength of its text, which works
    // while the text is lighter than the fill. Both rows hold the same word, so dimming is the
    // only difference between them.
    const auto brightest = [&](float y0) {
        int best = 0;
        for (float y = y0; y < y0 + 18; y += 0.5f) {
            for (float x = 9; x < 60; x += 0.5f) best = std::max(best, int{c.at(x, y).g});
        }
        return best;
    };
    // Row 1 starts at 3 + 18 = 21 and row 2 at 39. The comparison is strict, so it also fails when
    // neither row shows any text and both strips give the same value.
    EXPECT_LT(brightest(21), brightest(39)) << "the dimmed heading against the plain one";
}

}  // namespace

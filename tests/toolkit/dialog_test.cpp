/*
 * Checks the dialog helpers by painting onto a Canvas and reading single pixels back, and by
 * comparing the rectangles, text lines and replies they return. Expected colours are built from
 * THEME with over, in the order the layers must be painted, and a pixel nothing has painted is
 * expected to hold SENTINEL. A check that needs an exact pixel goes through to_physical and c.px,
 * while c.at takes a logical position. The pieces come first, from frame, button and label to wrap
 * and centred_over; the Confirm test at the end relies on them together. No canvas is shared
 * between tests, so their order does not matter.
 */
#include "toolkit/dialog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "pixels.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/theme.hpp"

namespace {

using namespace loomwright;
using namespace toolkit_test;

// Expected colours come from a default-constructed Theme instead of literals. dialog::button,
// theme::draw_close and Confirm are handed no theme here, so the colour checks on them hold only
// while they paint with these same values.
const Theme THEME;

// ---- rounded rectangles and outlines ---------------------------------------------

// A dialog's frame: the rect filled, then the one-pixel outline inside it.
void frame(Canvas& c, const core::Rect& r) {
    // The fill has to go down first: the border is blended, and the tests expect over(border,
    // fill) on the ring. Painted the other way round, the fill would cover the outline.
    dialog::fill_rounded(c.mut(), r, THEME.fill, c.transform);
    // The thickness is given in logical units, so dividing by the scale makes it one physical
    // pixel: at scale 2 it is 0.5 units, which the transform turns back into 1 pixel.
    dialog::outline_in(c.mut(), r, THEME.border, c.transform, 1.0f / c.scale);
}

TEST(DialogOutline, IsTheOutermostRingOfPhysicalPixels) {
    const core::Rect r{10, 10, 72, 22};
    const core::Rgba8 fill = Canvas::as8(THEME.fill);
    const core::Rgba8 ring = over(THEME.border, THEME.fill);
    // The rectangle lands on whole pixels at each of these scales, 1.5 giving 15, 15, 108 and 33,
    // so ring and fill colours can be compared without partly covered edge pixels.
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Canvas c(100, 50, scale);
        frame(c, r);
        const core::PixelRect p = r.to_physical(scale);
        // Probing at the middle of an edge keeps clear of the rounded corners, where the outermost
        // pixel is only partly covered or not covered at all.
        const std::int32_t mx = p.x + p.w / 2, my = p.y + p.h / 2;
        // The middle of each edge: the border over the fill on the outermost
        // pixel, the plain fill on the next one in.
        EXPECT_TRUE(near(c.px(mx, p.y), ring)) << "top";
        EXPECT_TRUE(near(c.px(mx, p.y + 1), fill)) << "below the top ring";
        EXPECT_TRUE(near(c.px(mx, p.y + p.h - 1), ring)) << "bottom";
        EXPECT_TRUE(near(c.px(mx, p.y + p.h - 2), fill));
        EXPECT_TRUE(near(c.px(p.x, my), ring)) << "left";
        EXPECT_TRUE(near(c.px(p.x + 1, my), fill));
        EXPECT_TRUE(near(c.px(p.x + p.w - 1, my), ring)) << "right";
        EXPECT_TRUE(near(c.px(p.x + p.w - 2, my), fill));
        EXPECT_EQ(c.touched_outside(p), 0) << "nothing outside the rectangle is touched";
    }
}

TEST(DialogOutline, StaysInsideAnUnalignedRectangle) {
    // Edges between pixels: the shape may cover partial pixels, but only
    // those the rectangle touches.
    const core::Rect r{10.3f, 7.6f, 40.25f, 21.1f};
    // At 1.25 the left edge falls at 10.3 × 1.25 = 12.875 and the right one at 50.55 × 1.25 =
    // 63.19, so both end columns are only partly covered. Colours are therefore not compared here,
    // only the extent of what was touched.
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Canvas c(80, 40, scale);
        frame(c, r);
        EXPECT_EQ(c.touched_outside(r.to_physical(scale)), 0);
    }
}

TEST(DialogFillRounded, RoundsTheCornersByThree) {
    Canvas c(40, 40, 4);
    dialog::fill_rounded(c.mut(), {4, 4, 30, 20}, THEME.fill, c.transform);
    const core::Rgba8 fill = Canvas::as8(THEME.fill);
    const core::Rgba8 bg = Canvas::as8(SENTINEL);
    // The corner's circle has its centre at (7, 7). The point (4.1, 4.1) is 2.9 × √2 ≈ 4.1 away
    // from it, beyond the radius of 3, while (5.2, 5.2) is 1.8 × √2 ≈ 2.5 away and so filled.
    EXPECT_TRUE(near(c.at(4.1f, 4.1f), bg)) << "the corner is cut";
    EXPECT_TRUE(near(c.at(5.2f, 5.2f), fill)) << "inside the radius-3 curve";
    EXPECT_TRUE(near(c.at(7.2f, 4.1f), fill)) << "the straight edge begins 3 units in";
    EXPECT_TRUE(near(c.at(4.1f, 7.2f), fill));
}

// ---- buttons ---------------------------------------------------------------------

TEST(DialogButton, LayersHoverOverAccentAndOutlinesLast) {
    const core::Rect r{4, 4, 72, 22};
    const tooltip::Lettering kit = tooltip::Lettering::shared();
    const core::Rgba8 bg = Canvas::as8(SENTINEL);
    const core::Rgba8 accent = over(THEME.accent, bg);
    // Blending depends on the order: the hover wash goes over the accent, not under it. A plain
    // button that is not hovered has no plate, so its inside stays the background.
    const core::Rgba8 washed = over(THEME.hover, accent);

    struct Case {
        bool hovered, primary;
        core::Rgba8 inside;
    };
    for (const Case& k : {Case{false, false, bg}, Case{true, false, over(THEME.hover, bg)},
                          Case{false, true, accent}, Case{true, true, washed}}) {
        SCOPED_TRACE(std::string(k.hovered ? "hovered " : "") + (k.primary ? "primary" : "plain"));
        Canvas c(80, 30, 2);
        dialog::button(kit, c.mut(), "OK", r, k.hovered, k.primary, c.transform);
        const core::PixelRect p = r.to_physical(2);
        // Left of the label, clear of the outline.
        EXPECT_TRUE(near(c.at(r.x + 5, r.y + r.h / 2), k.inside));
        // Twenty pixels are 10 units at scale 2, which is past the rounded corner. Expecting the
        // border over k.inside, not over the bare background, is what proves that the outline is
        // painted after the accent and the hover wash.
        EXPECT_TRUE(near(c.px(p.x + 20, p.y), over(THEME.border, k.inside))) << "outline over the plate";
        EXPECT_EQ(c.touched_outside(p), 0);
    }
}

TEST(DialogButton, CentresItsLabel) {
    const core::Rect r{4, 4, 72, 22};
    const tooltip::Lettering kit = tooltip::Lettering::shared();
    Canvas c(80, 30, 2);
    dialog::button(kit, c.mut(), "Cancel", r, false, false, c.transform);
    // The ink of the label, column by column inside the outline.
    const core::PixelRect p = r.to_physical(2);
    const core::Rgba8 bg = Canvas::as8(SENTINEL);
    std::int32_t first = -1, last = -1;
    // Four pixels, 2 units at this scale, are left out on each side so that the button's own
    // outline is not taken for ink of the label.
    for (std::int32_t x = p.x + 4; x < p.x + p.w - 4; ++x) {
        for (std::int32_t y = p.y + 4; y < p.y + p.h - 4; ++y) {
            if (inked(c.px(x, y), bg, 60)) {
                // Columns are visited from left to right, so the first hit fixes the left end and
                // each later hit moves the right end along.
                if (first < 0) first = x;
                last = x;
            }
        }
    }
    // Without ink both ends would stay at −1 and the sums below would describe a label that is not
    // there, so the test stops here.
    ASSERT_GE(first, 0);
    // Both columns are inclusive, hence the + 1 for the right edge of the last one. The first
    // division finds the middle and the second undoes the scale: columns 50 to 109 give 160 / 2 /
    // 2 = 40, the centre of a button from 4 to 76.
    const float centre = (static_cast<float>(first) + static_cast<float>(last) + 1) / 2.0f / 2.0f;
    EXPECT_NEAR(centre, r.x + r.w / 2, 1.0f);
    const float ink = static_cast<float>(last - first + 1) / 2.0f;
    // The measured width and the visible ink need not agree exactly, since glyphs may have blank
    // space at their sides; 2 units are allowed for that.
    EXPECT_NEAR(ink, kit.width("Cancel", 2), 2.0f);
}

// ---- labels ------------------------------------------------------------------------

TEST(DialogLabel, CentresTheLineAndClipsToTheRect) {
    const tooltip::Lettering kit = tooltip::Lettering::shared();
    const core::Rect r{10, 10, 40, 20};
    Canvas c(80, 40, 2);
    // The rectangle clips and centres the line vertically, while the start of the text is a
    // separate argument. Here it begins 2 units inside the left edge and runs on until the right
    // edge cuts it.
    dialog::label(kit, c.mut(), "A label far longer than its rect", r, r.x + 2, THEME.text, c.transform);
    const core::PixelRect p = r.to_physical(2);
    EXPECT_EQ(c.touched_outside(p), 0);
    // Ink reaches the clip edge: the text was cut there, not shortened.
    const core::Rgba8 bg = Canvas::as8(SENTINEL);
    bool at_edge = false;
    for (std::int32_t y = p.y; y < p.y + p.h; ++y) at_edge |= inked(c.px(p.x + p.w - 1, y), bg, 10);
    EXPECT_TRUE(at_edge);
    // The baseline sits at the middle plus (ascent + descent) / 2: ink just
    // above it, none below it (the visible letters have no descender).
    const loomwright_text::LineMetrics m = kit.metrics();
    // This centres the line only with a descent counted as negative. With an ascent of 10 and a
    // descent of −3 the baseline lies 3.5 below the middle, and the line reaches from 6.5 above
    // the middle to 6.5 below it.
    const float baseline = r.y + r.h / 2 + (m.ascent + m.descent) / 2;
    bool above = false, below = false;
    // The loop steps through physical columns and halves them for c.at, which takes logical
    // positions, so at scale 2 no pixel column of the label is left out.
    for (std::int32_t x = p.x; x < p.x + p.w; ++x) {
        above |= inked(c.at(static_cast<float>(x) / 2.0f, baseline - 0.75f), bg, 10);
        below |= inked(c.at(static_cast<float>(x) / 2.0f, baseline + 1.0f), bg, 10);
    }
    EXPECT_TRUE(above);
    EXPECT_FALSE(below);
}

// ---- wrapping -----------------------------------------------------------------------

TEST(DialogWrap, FillsEachLineAndGivesBackTheWholeText) {
    const tooltip::Lettering kit = tooltip::Lettering::shared();
    const std::string long_name =
        "Couldn't save: \u201c" + std::string(64, 'W') + ".preset\u201d: Permission denied";
    struct Case {
        const char* name;
        std::string text;
        float width;
        std::size_t lines;  // 0: whatever it takes
    };
    // The cases reach the different ways a line can end: at a blank, inside a word too wide for
    // any line, and after a single character. The accented and quoted texts hold characters of
    // several bytes, so a cut between bytes instead of characters would show.
    const Case cases[] = {
        {"short", "a preset needs a name", 260, 1},
        {"two lines",
         "Couldn't save: \u201cMy very long preset name.preset\u201d: Permission denied (os error 13)", 260,
         2},
        {"a word wider than the line", long_name, 260, 0},
        {"blanks in a row and at the ends", " two  blanks ", 30, 0},
        {"a line narrower than any letter", "\u00c9t\u00e9", 0.5f, 3},
    };
    const auto width = [&](std::string_view t) { return kit.width(t, 1); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = dialog::wrap(kit, c.text, c.width);
        if (c.lines != 0) {
            EXPECT_EQ(lines.size(), c.lines);
        }
        // Walks through the original text beside the lines. For "Été" the lines are 2, 1 and 2
        // bytes long, so the offset goes 2, 3, 5 and ends at the size of the text.
        std::size_t at = 0;  // where the next line starts in the text
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Fatal on purpose: once a line does not match, the offset means nothing and the
            // checks after it would compare unrelated text.
            ASSERT_EQ(c.text.compare(at, line.size(), line), 0) << "line " << i << " is the text's next part";
            // A line of one character may be wider than the limit, because it cannot be split
            // further and still has to be shown. Characters are counted here, not bytes.
            if (common::utf8::count(line) > 1) {
                EXPECT_LE(width(line), c.width) << line;
            }
            at += line.size();
            if (i + 1 == lines.size()) break;
            if (c.text[at] == ' ') {
                // Broken at a blank: the next word would not have fitted.
                const std::size_t end = std::min(c.text.find(' ', at + 1), c.text.size());
                // The search for the end of the next word starts after the blank at the break, or
                // it would find that same blank. When no further blank exists, find returns npos,
                // the largest size, and min turns it into the end of the text.
                EXPECT_GT(width(line + c.text.substr(at, end - at)), c.width) << line;
                // The blank at a break belongs to neither line, so it is stepped over by hand.
                // Only one is dropped: the second of two blanks in a row has to show up at the
                // start of the next line.
                ++at;
            } else {
                // Cut inside a word: the line is full.
                const std::size_t next = common::utf8::next_boundary(c.text, at);
                // Adds one whole character, found by its UTF-8 boundary, to show that not even
                // that would have fitted. The offset stays where it is, as a cut inside a word
                // drops nothing.
                EXPECT_GT(width(line + c.text.substr(at, next - at)), c.width) << line;
            }
        }
        EXPECT_EQ(at, c.text.size()) << "every character shows, in order";
    }
    EXPECT_TRUE(dialog::wrap(kit, "", 100).empty());
    // The word of the 64-character name starts a line of its own.
    const auto lines = dialog::wrap(kit, long_name, 260);
    // Must hold before the first line is read below. The long word fits on no single line, so it
    // takes at least two after the opening words.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Couldn't save:");
}

// ---- centred_over ---------------------------------------------------------------------

TEST(DialogCentredOver, CentresAndKeepsTwoUnitsInside) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        core::Rect anchor;
        float w, h;
        core::Rect want;
    };
    // Without limits the corner is the anchor's corner plus half the difference in size, rounded:
    // 100 + (40 − 60) / 2 = 90, and 3.5 becomes 4. Near the right edge 340 is held at 400 − 2 −
    // 100 = 298. For a dialog 500 wide that upper limit is −102, below the lower limit of 2, and 2
    // has to win, so the lower limit must be applied last.
    const Case cases[] = {
        {"centred", {100, 100, 40, 20}, 60, 30, {90, 95, 60, 30}},
        {"halves round away from zero", {0, 0, 11, 11}, 4, 4, {4, 4, 4, 4}},
        {"near the right and bottom edges", {380, 280, 20, 20}, 100, 60, {298, 238, 100, 60}},
        {"near the left and top edges", {0, 0, 10, 10}, 100, 60, {2, 2, 100, 60}},
        {"larger than the bounds", {100, 100, 10, 10}, 500, 400, {2, 2, 500, 400}},
        {"exactly the bounds less four", {100, 100, 10, 10}, 396, 296, {2, 2, 396, 296}},
        {"an anchor that is not a number", {nan, nan, 10, 10}, 100, 60, {2, 2, 100, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The results are compared exactly, which works because the expected positions are whole
        // numbers. A NaN that survived would fail too, as it equals nothing, not even itself.
        EXPECT_EQ(dialog::centred_over(c.anchor, c.w, c.h, 400, 300), c.want);
    }
}

// ---- glyphs --------------------------------------------------------------------------

// The logical extent of ink around (cx, cy) along the row through cy + dy.
float ink_half_width(const Canvas& c, float cx, float y, core::Rgba8 base) {
    // Stays 0 when the row holds no ink, which is far below the reach the caller expects, so a
    // missing cross fails the test instead of slipping through.
    float reach = 0;
    for (std::uint32_t x = 0; x < c.pixmap.view().width; ++x) {
        // Samples at the centre of each pixel: at scale 4 column 0 stands for 0.125 units.
        // Sampling at the pixel's edge would shift the measured reach by half a pixel.
        const float lx = (static_cast<float>(x) + 0.5f) / c.scale;
        if (inked(c.at(lx, y), base, 20)) reach = std::max(reach, std::abs(lx - cx));
    }
    return reach;
}

TEST(ThemeClose, CrossesWithHalfSizeAtLeastTwoAndAHalf) {
    const core::Rgba8 bg = Canvas::as8(SENTINEL);
    struct Case {
        core::Rect rect;
        float half;  // the cross's half size s
    };
    // 18 high: 0.2 × 18 = 3.6; 6 high: 2.5, not 1.2.
    for (const Case& k : {Case{{2, 2, 18, 18}, 3.6f}, Case{{2, 2, 30, 6}, 2.5f}}) {
        SCOPED_TRACE(k.half);
        Canvas c(34, 22, 4);
        theme::draw_close(c.mut(), k.rect, false, c.transform);
        const float cx = k.rect.x + k.rect.w / 2, cy = k.rect.y + k.rect.h / 2;
        // At the arms' ends (cy ± s) the ink reaches s plus the round cap (0.7).
        EXPECT_NEAR(ink_half_width(c, cx, cy - k.half, bg), k.half + 0.7f, 0.4f);
        EXPECT_TRUE(near(c.at(cx, cy), Canvas::as8(THEME.glyph), 3)) << "the crossing at rest";
    }
}

TEST(ThemeClose, HoveredWashesThePlateAndInksInText) {
    const core::Rect r{2, 2, 18, 18};
    Canvas c(22, 22, 2);
    theme::draw_close(c.mut(), r, true, c.transform);
    // The probe at x = 4 sees only the washed plate: the cross reaches about 4.3 units from its
    // centre at 11, so its ink begins near 6.7.
    EXPECT_TRUE(near(c.at(r.x + 2, r.y + r.h / 2), over(THEME.hover, SENTINEL)));
    EXPECT_TRUE(near(c.at(r.x + r.w / 2, r.y + r.h / 2), Canvas::as8(THEME.text), 3));
}

TEST(DialogDots, ThreeDotsFourApart) {
    Canvas c(30, 10, 4);
    dialog::dots(c.mut(), THEME.text, c.transform, 15, 5);
    const core::Rgba8 ink = Canvas::as8(THEME.text);
    const core::Rgba8 bg = Canvas::as8(SENTINEL);
    for (const float x : {11.0f, 15.0f, 19.0f}) EXPECT_TRUE(near(c.at(x, 5), ink, 3)) << x;
    // The blank probes lie 1.5 units outside the end dots, and midway between neighbours, where a
    // gap from 12.2 to 13.8 is left by dots of radius 1.2.
    for (const float x : {9.5f, 13.0f, 17.0f, 20.5f}) EXPECT_TRUE(near(c.at(x, 5), bg, 3)) << x;
    EXPECT_TRUE(near(c.at(15, 6.5f), bg, 3)) << "radius 1.2";
}

// ---- the button row and Confirm -------------------------------------------------------

TEST(DialogButtons, SitAtTheBottomRightTenInAndSixApart) {
    const core::Rect d{30, 40, 200, 74};
    const auto row = dialog::buttons(d);
    // Placed from the bottom right corner: the primary button starts at 230 − 10 − 72 = 148,
    // Cancel at 148 − 6 − 72 = 70, and both at 114 − 10 − 22 = 82 down. Left and top edges count
    // as inside, right and bottom ones as outside.
    EXPECT_EQ(row[dialog::CANCEL], (core::Rect{30 + 40, 40 + 42, 72, 22}));
    EXPECT_EQ(row[dialog::PRIMARY], (core::Rect{30 + 118, 40 + 42, 72, 22}));
    EXPECT_EQ(dialog::button_at(d, 70, 82), dialog::CANCEL) << "the top left corner is inside";
    EXPECT_EQ(dialog::button_at(d, 141.9f, 90), dialog::CANCEL);
    EXPECT_EQ(dialog::button_at(d, 142, 90), std::nullopt) << "its right edge is outside";
    EXPECT_EQ(dialog::button_at(d, 147.9f, 90), std::nullopt) << "the six units between them";
    EXPECT_EQ(dialog::button_at(d, 148, 90), dialog::PRIMARY);
    EXPECT_EQ(dialog::button_at(d, 220, 90), std::nullopt) << "the right edge is outside";
    EXPECT_EQ(dialog::button_at(d, 100, 104), std::nullopt) << "the bottom edge is outside";
    EXPECT_EQ(dialog::cursor(d, 100, 90), core::Cursor::Hand);
    EXPECT_EQ(dialog::cursor(d, 100, 60), core::Cursor::Default);
}

TEST(DialogButtons, HoverRepaintsTheButtonsLeftAndEntered) {
    const core::Rect d{0, 0, 200, 74};
    const auto row = dialog::buttons(d);
    // The caller owns the hover state: each call compares the button under the pointer with this
    // value, updates it and names what to repaint. The calls below therefore build on one another
    // and cannot be reordered.
    std::optional<std::size_t> hovered;
    Reply r = dialog::hover(hovered, d, 80, 50);
    ASSERT_EQ(r.kind(), Reply::Kind::Redraw);
    EXPECT_EQ(r.as<Reply::Redraw>()->rects, std::vector<core::Rect>{row[dialog::CANCEL]});
    EXPECT_EQ(dialog::hover(hovered, d, 90, 60).kind(), Reply::Kind::Ignored) << "within one button";
    r = dialog::hover(hovered, d, 150, 50);
    ASSERT_EQ(r.kind(), Reply::Kind::Redraw);
    // Vectors compare in order, so the button just left has to come before the one just entered.
    EXPECT_EQ(r.as<Reply::Redraw>()->rects,
              (std::vector<core::Rect>{row[dialog::CANCEL], row[dialog::PRIMARY]}));
    EXPECT_EQ(hovered, dialog::PRIMARY);
    r = dialog::hover(hovered, d, 10, 10);
    EXPECT_EQ(r.as<Reply::Redraw>()->rects, std::vector<core::Rect>{row[dialog::PRIMARY]});
    EXPECT_EQ(hovered, std::nullopt);
}

TEST(ConfirmDraw, WrapsALongMessageInsideAndGrowsByWholeLines) {
    // A message of one word too wide for a line is cut, one of many words
    // broken between them; the dialog grows by 15 a line past the first,
    // evenly above and below, and draws nothing outside itself.
    const core::Rect d{10, 60, 200, 74};
    const struct {
        std::string message;
        std::size_t lines;
    } cases[] = {
        {"Delete \u201cWarm Pad\u201d?", 1},
        {std::string(80, 'M'), 5},
        {"Delete \u201cA preset whose name is far too long for one line\u201d and its 1,234 presets?", 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        const Confirm confirm(d, k.message, "Delete", nullptr);
        ASSERT_EQ(confirm.lines().size(), k.lines);
        std::string joined;
        for (const std::string& l : confirm.lines()) joined += l;
        std::string squeezed = k.message;
        // Wrapping drops the blank at a break, so joining the lines does not give the message back
        // exactly. Removing blanks from both sides leaves just the characters that must survive.
        std::erase(squeezed, ' ');
        std::erase(joined, ' ');
        EXPECT_EQ(joined, squeezed) << "the whole message";
        const float extra = 15.0f * static_cast<float>(k.lines - 1);
        const core::Rect r = confirm.rect();
        // Five lines add 60 units, which moves the top from 60 to 30 and makes the height 134. An
        // even number of lines would leave a half, 60 − 7.5 = 52.5, which is what the rounding is
        // for.
        EXPECT_EQ(r, (core::Rect{10, std::round(60 - extra / 2), 200, 74 + extra}));
        // Three units are taken off each side, the radius of the corners, because the cut corners
        // let what lies behind the dialog show through.
        EXPECT_EQ(confirm.opaque(), (core::Rect{r.x + 3, r.y + 3, r.w - 6, r.h - 6}));

        Canvas c(220, 200, 1.5f);
        core::PixmapMut px = c.mut();
        confirm.draw(px, c.transform);
        const core::PixelRect p = r.to_physical(1.5f);
        EXPECT_EQ(c.touched_outside(p), 0);
        const core::Rgba8 fill = Canvas::as8(THEME.fill);
        const core::Rgba8 ring = over(THEME.border, THEME.fill);
        // The outermost ring (the top edge lies on a pixel's edge only where
        // the dialog kept its place: 15 units are 22.5 pixels).
        if (k.lines == 1) {
            EXPECT_TRUE(near(c.px(p.x + p.w / 2, p.y), ring)) << "the outermost ring";
        }
        // The left edge can be checked for every message: growing moves the dialog only up and
        // down, and 10 × 1.5 = 15 is a whole pixel.
        EXPECT_TRUE(near(c.px(p.x, p.y + p.h / 2), ring));
        EXPECT_TRUE(near(c.px(p.x - 1, p.y + p.h / 2), Canvas::as8(SENTINEL))) << "just outside";
        // Each line (y + 10 + 15 i .. + 18) is inked and ends at x + w − 10;
        // between the last one and the buttons nothing is.
        const float text_end = r.y + 10 + extra + 18;
        for (std::size_t i = 0; i < k.lines; ++i) {
            bool line = false;
            const float top = r.y + 10 + 15.0f * static_cast<float>(i);
            // Lines are 15 apart but 18 high, so neighbours overlap by 3 units. Starting 3 down
            // and stopping at 15 keeps the ink of the lines above and below from counting for this
            // one. The step of 0.6 is smaller than a pixel, 0.67 units here, so no pixel row is
            // skipped.
            for (float y = top + 3; y < top + 15; y += 0.6f) {
                for (float x = 22; x < 200; x += 4) line |= inked(c.at(x, y), fill, 40);
            }
            EXPECT_TRUE(line) << "line " << i;
        }
        bool past = false, below = false;
        // The text column ends at 10 + 200 − 10 = 200, and 200.4 falls in the first pixel past it.
        for (float y = r.y + 10; y < text_end; y += 0.6f) past |= inked(c.at(200.4f, y), fill, 8);
        for (float x = 22; x < 200; x += 0.6f) below |= inked(c.at(x, text_end + 2), fill, 8);
        EXPECT_FALSE(past);
        EXPECT_FALSE(below);
        // The gap is 14 units whatever the length, since both sides grow by the same extra: with
        // one line the text ends at 88 and the buttons start at 102, with five it is 118 and 132.
        EXPECT_GE(dialog::buttons(r)[0].y, text_end) << "the buttons below the message";
    }
}

}  // namespace

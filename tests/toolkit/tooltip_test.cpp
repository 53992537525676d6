/*
 * Tests where a tooltip bubble is placed and what it draws. The place is worked out when the
 * bubble is made, from the text width, line metrics, anchor and window size; colours are taken
 * later, from the theme in force when it is drawn. Expected rectangles are rebuilt from the same
 * lettering kit, so no font measurement is hard-coded. The drawing tests render onto a canvas
 * filled with a sentinel colour and probe its pixels, inside and outside the bubble.
 */
#include "toolkit/tooltip.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixels.hpp"
#include "toolkit/theme.hpp"

namespace {

using namespace loomwright;
using namespace toolkit_test;

constexpr float W = 400, H = 200;

struct TipTest : ::testing::Test {
    // Members are initialised in this order, and each needs the one before: the metrics come from
    // the kit, the height from the metrics.
    tooltip::Lettering kit = tooltip::Lettering::shared();
    loomwright_text::LineMetrics m = kit.metrics();
    // Height of a one-line bubble: the negative descent is subtracted, and 6 adds 3 units of
    // padding above and below.
    float height = m.ascent - m.descent + 6;

    tooltip::Bubble make(const std::string& text, core::Rect anchor, float scale = 1, float w = W,
                         float h = H) {
        return tooltip::Bubble::make(text, anchor, kit, w, h, scale);
    }
};

TEST_F(TipTest, SitsCentredFourBelowTheControl) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        const core::Rect anchor{100, 50, 40, 30};
        const tooltip::Bubble tip = make("Cutoff  1.25 kHz", anchor, scale);
        // 12 is 6 units of padding on each side. The width is measured anew for each scale because
        // the measurement takes the scale as input.
        const float w = kit.width("Cutoff  1.25 kHz", scale) + 12;
        // The anchor's centre is 100 + 40 / 2 = 120, and its bottom edge 50 + 30 = 80 plus the gap
        // of 4 gives 84.
        EXPECT_EQ(tip.rect(), (core::Rect{120 - w / 2, 84, w, height}));
        EXPECT_EQ(tip.origin(), (core::Point{120 - w / 2 + 6, 84 + 3 + m.ascent}));
        EXPECT_EQ(tip.text(), "Cutoff  1.25 kHz");
    }
}

TEST_F(TipTest, GoesAboveNearTheBottomAndStaysInside) {
    // 4 + h below the anchor would pass H - 2.
    const core::Rect low{100, H - 30, 40, 20};
    // The anchor ends at 190, so a bubble below would start at 194 with only 4 units left before
    // 198. It goes above, its bottom edge 4 over the anchor's top.
    EXPECT_EQ(make("Level", low).rect().y, low.y - 4 - height);
    // With half a unit to spare it stays below.
    const core::Rect fits{100, H - 2 - height - 4 - 20 - 0.5f, 40, 20};
    EXPECT_EQ(make("Level", fits).rect().y, fits.y + 24);
    // No room above either: at 2.
    const core::Rect tall{100, 5, 40, 20};
    // In a window 30 high, below would start at 5 + 20 + 4 = 29, and above would start at 1 -
    // height, which is negative.
    EXPECT_EQ(make("Level", tall, 1, W, 30).rect().y, 2.0f);
}

TEST_F(TipTest, KeepsTwoUnitsFromTheSides) {
    const tooltip::Bubble right = make("A long text at the right edge", {390, 20, 10, 10});
    // Adding the width back to x can round, so this is not an exact comparison.
    EXPECT_FLOAT_EQ(right.rect().x + right.rect().w, W - 2);
    EXPECT_EQ(make("Left", {0, 20, 4, 10}).rect().x, 2.0f);
    // Wider than the window less four: at 2, running past the right side.
    const tooltip::Bubble wide = make("Far too long for a narrow window", {10, 20, 10, 10}, 1, 60);
    // 60 less 2 on each side is 56; this confirms that the text really is too wide for the case
    // being tested.
    EXPECT_GT(wide.rect().w, 56.0f);
    EXPECT_EQ(wide.rect().x, 2.0f);
}

TEST_F(TipTest, DrawsInTheThemeInForceInsideItsRect) {
    const float scale = 2;
    Canvas c(W, 60, scale);
    const tooltip::Bubble tip = make("Resonance  0.40", {100, 10, 40, 20}, scale, W, 60);
    const core::Rect r = tip.rect();
    Theme blue;
    blue.fill = core::Colour::rgba8(0, 0, 200);
    // The bubble was made before this theme was installed, so the blue can only have been picked
    // up while drawing.
    theme::with(blue, [&] { tip.draw(c.mut(), c.transform); });

    EXPECT_EQ(c.touched_outside(r.to_physical(scale)), 0);
    // Left of the text, inside the outline: the installed theme's fill.
    EXPECT_TRUE(near(c.at(r.x + 3, r.y + r.h / 2), Canvas::as8(blue.fill)));
    // Text ink on the baseline's row, from the origin on.
    bool ink = false;
    // Half a unit is one pixel at scale 2, so no column is skipped. Stopping 6 short of the edge
    // keeps the outline from counting as ink.
    for (float x = tip.origin().x; x < r.x + r.w - 6; x += 0.5f) {
        ink |= inked(c.at(x, tip.origin().y - 2), Canvas::as8(blue.fill), 80);
    }
    EXPECT_TRUE(ink);
    // Drawn again with the defaults back in force: the default fill.
    Canvas d(W, 60, scale);
    tip.draw(d.mut(), d.transform);
    EXPECT_TRUE(near(d.at(r.x + 3, r.y + r.h / 2), Canvas::as8(Theme{}.fill)));
}

TEST_F(TipTest, LinesStackOneLineHeightApartInABubbleAsWideAsTheWidest) {
    const float pitch = m.ascent - m.descent;
    const std::vector<std::string> lines = {"A first line of the text", "and a longer second line of it",
                                            "end"};
    const std::string text = "A first line of the text and a longer second line of it end";
    const float scale = 2;
    const core::Rect anchor{150, 20, 100, 20};
    const tooltip::Bubble bubble = tooltip::Bubble::make_lines(text, lines, anchor, kit, W, H, scale);
    const float w = kit.width(lines[1], scale) + 12;
    // The centre is 150 + 50 = 200 and the top 20 + 20 + 4 = 44. The vertical padding of 6 is
    // added once, not per line.
    EXPECT_EQ(bubble.rect(), (core::Rect{200 - w / 2, 44, w, 3 * pitch + 6}));
    EXPECT_EQ(bubble.origin(), (core::Point{200 - w / 2 + 6, 44 + 3 + m.ascent}));
    EXPECT_EQ(bubble.text(), text);
    EXPECT_EQ(bubble.lines(), lines);
    // One line is make's bubble.
    EXPECT_EQ(tooltip::Bubble::make_lines("Level", {"Level"}, anchor, kit, W, H, scale).rect(),
              make("Level", anchor, scale).rect());
    EXPECT_EQ(make("Level", anchor).lines(), std::vector<std::string>{"Level"});

    // Each line is drawn on its own baseline: ink on the row just above
    // each, and none of the text below the last.
    Canvas c(W, 120, scale);
    bubble.draw(c.mut(), c.transform);
    const core::Rect r = bubble.rect();
    EXPECT_EQ(c.touched_outside(r.to_physical(scale)), 0);
    const core::Rgba8 fill = Canvas::as8(Theme{}.fill);
    const auto inked_row = [&](float y) {
        for (float x = r.x + 6; x < r.x + r.w - 6; x += 0.5f) {
            if (inked(c.at(x, y), fill, 80)) return true;
        }
        return false;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(inked_row(bubble.origin().y + static_cast<float>(i) * pitch - 2)) << i;
    // Past the last line's descent by 1.5, which is halfway into the bottom padding of 3.
    EXPECT_FALSE(inked_row(bubble.origin().y + 2 * pitch - m.descent + 1.5f));
}

TEST_F(TipTest, TheOverlayIsItsBubbleAndHidesNothing) {
    const tooltip::Tip tip = tooltip::Tip::make("Cutoff  0.50", {100, 50, 40, 40}, kit, W, H, 1.5f);
    const tooltip::Bubble bubble = make("Cutoff  0.50", {100, 50, 40, 40}, 1.5f);
    EXPECT_EQ(tip.rect(), bubble.rect());
    EXPECT_EQ(tip.text(), "Cutoff  0.50");
    // Holds even though the default theme's fill is opaque.
    EXPECT_EQ(tip.opaque(), std::nullopt);
}

}  // namespace

// The compositor's bookkeeping: frame size, the damage rule, hidden
// controls, pages, overlays, the badge and the fold before each frame.
#include "core/compositor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compositor_fixture.hpp"
#include "core/badge.hpp"

namespace {

using namespace loomwright_core;
using namespace compositor_fixture;
using Rects = std::vector<PixelRect>;

// One inked control on a faceplate of 1120 x 570, and what a render of it takes.
struct OneControl {
    // Members are initialised in the order they are declared, not the order listed here: the
    // layout reads the controls, the compositor and the face read the layout. Keep the fields
    // below in that order.
    explicit OneControl(const Rect& where)
        : controls{{where, "c", nullptr, KindTag::Knob, ControlId{0}, std::nullopt}},
          layout{controls, {}, Size{1120, 570}},
          compositor(inked(layout)),
          face(layout.size),
          frame(*Pixmap::create(1120, 570)),
          states(1) {}
    // Copying is off, so the compositor stays with the layout object it was built from. Declaring
    // these also removes the implicit moves.
    OneControl(const OneControl&) = delete;
    OneControl& operator=(const OneControl&) = delete;

    // The frame keeps its first size, so this suits scale 1 only; Rig::render() makes a new frame
    // when the scale changes. Tests also call it to empty the damage list before the step they
    // want to watch.
    void render() { compositor.render(frame.as_mut(), face, states); }

    // Static because it runs while the object is still being built. The widget is pushed into the
    // list, since a braced list would have to copy the unique_ptr.
    static Compositor inked(const Layout& layout) {
        std::vector<std::unique_ptr<Widget>> list;
        list.push_back(std::make_unique<Ink>(0, nullptr));
        return Compositor::with_widgets(layout, std::move(list));
    }

    const std::vector<Control> controls;
    const Layout layout;
    Compositor compositor;
    CodedFace face;
    Pixmap frame;
    const std::vector<ControlState> states;
};

TEST(Compositor, StartsWithTheWholeFrameDamagedAndRescales) {
    Rig rig;
    EXPECT_EQ(rig.compositor.frame_size(), (FrameSize{1120, 570}));
    EXPECT_EQ(rig.compositor.scale(), 1.0f);
    // Nothing has been drawn yet, so the first render has to cover the entire frame.
    EXPECT_EQ(rig.damage(), (Rects{{0, 0, 1120, 570}}));
    // One entry per page group; the fixture has a single group, which starts on page 0.
    EXPECT_EQ(
        std::vector<std::uint16_t>(rig.compositor.shown_pages().begin(), rig.compositor.shown_pages().end()),
        std::vector<std::uint16_t>{0});

    // Empties the starting damage, so the full rectangle seen below must come from set_scale().
    rig.render();
    rig.compositor.set_scale(1.25f);
    // 570 × 1.25 = 712.5 goes to 713.
    EXPECT_EQ(rig.compositor.frame_size(), (FrameSize{1400, 713}));
    EXPECT_EQ(rig.damage(), (Rects{{0, 0, 1400, 713}}));

    // A tiny or broken scale still makes a frame of at least one pixel.
    for (float s : {0.0001f, std::nanf("")}) {
        // 1120 × 0.0001 is 0.112, which would round to no pixels at all. NaN has no size to round,
        // and it too ends at one by one.
        rig.compositor.set_scale(s);
        EXPECT_EQ(rig.compositor.frame_size(), (FrameSize{1, 1})) << s;
    }
}

TEST(Compositor, NeedsOneWidgetPerControl) {
    // The layout has five controls and gets four widgets.
    const std::string text = broken_text([] { Compositor::with_widgets(layout(), widgets(4).list); });
    // rfind() with position 0 tests how the text begins, so whatever follows these words may
    // change freely.
    EXPECT_EQ(text.rfind("one widget per control is required", 0), 0u) << text;
}

TEST(Compositor, DamageRuleClipsDropsContainedAndKeepsOrder) {
    struct Case {
        const char* what;
        Rects given;
        // The expected damage list, compared in order.
        Rects list;
    };
    // A new rectangle is first cut to the frame and dropped if nothing is left. It is also dropped
    // when a listed one holds it; otherwise it removes those it holds and goes to the end.
    // Rectangles that merely overlap or touch stay apart. In the last case INT32_MIN + INT32_MAX
    // is -1, so the first rectangle ends left of the frame and vanishes, while the second covers
    // the frame and is cut to it.
    const Case cases[] = {
        {"clipped at the top-left", {{-5, -5, 10, 10}}, {{0, 0, 5, 5}}},
        {"clipped at the bottom-right", {{1115, 565, 10, 10}}, {{1115, 565, 5, 5}}},
        {"wholly outside", {{1120, 0, 5, 5}, {0, -10, 5, 10}}, {}},
        {"empty", {{10, 10, 0, 5}, {10, 10, 5, -1}}, {}},
        {"contained in a listed one", {{0, 0, 100, 100}, {10, 10, 5, 5}}, {{0, 0, 100, 100}}},
        {"containing listed ones",
         {{10, 10, 5, 5}, {200, 0, 5, 5}, {0, 0, 100, 100}},
         {{200, 0, 5, 5}, {0, 0, 100, 100}}},
        {"the same twice", {{3, 4, 5, 6}, {3, 4, 5, 6}}, {{3, 4, 5, 6}}},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 10, 10}, {5, 5, 10, 10}}},
        {"touching", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 10, 10}, {10, 0, 10, 10}}},
        {"huge",
         {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {-10, -10, INT32_MAX, INT32_MAX}},
         {{0, 0, 1120, 570}}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.render();
        // A case is only worth checking from an empty list, since leftover damage could swallow
        // the rectangles given.
        ASSERT_TRUE(rig.damage().empty());
        for (const PixelRect& r : c.given) rig.compositor.damage(r);
        EXPECT_EQ(rig.damage(), c.list) << c.what;
        // The whole frame contains whatever was listed, so one rectangle remains in each case,
        // also where the list was empty.
        rig.compositor.damage_all();
        EXPECT_EQ(rig.damage(), (Rects{{0, 0, 1120, 570}})) << c.what;
    }
}

TEST(Compositor, OpaqueOverlaysHideControlsInsideTheirInnerRing) {
    // The panel's opaque rect is (100, 100, 50, 50) in pixels at scale 1; its
    // outermost ring may be partly covered, so only what lies within
    // (101, 101, 48, 48) is hidden.
    struct Case {
        const char* what;
        Rect control;
        std::optional<Rect> opaque;
        bool top;  // as the top overlay instead of on the stack
        bool damaged;
    };
    const Rect opaque{100, 100, 50, 50};
    // The bottom case ends at y = 150, past the inner limit of 149. The fraction ends at 149.5,
    // which widens to pixel 150. An opaque part two pixels wide loses one on each side, so no
    // inner part is left and it hides nothing.
    const Case cases[] = {
        {"inside the inner ring", {101, 101, 48, 48}, opaque, false, false},
        {"inside, as the top overlay", {120, 120, 10, 10}, opaque, true, false},
        {"reaching the left ring", {100, 110, 10, 10}, opaque, false, true},
        {"reaching the bottom ring", {110, 140, 10, 10}, opaque, false, true},
        {"touching the ring by a fraction", {101, 101, 48.5f, 10}, opaque, false, true},
        {"beside it", {200, 100, 10, 10}, opaque, false, true},
        {"under a panel without an opaque part", {120, 120, 10, 10}, std::nullopt, false, true},
        {"under an opaque part two pixels wide", {101, 101, 0.5f, 0.5f}, Rect{100, 100, 2, 50}, false, true},
    };
    for (const Case& c : cases) {
        OneControl one(c.control);
        Compositor& compositor = one.compositor;
        if (c.top)
            compositor.set_top(panel({90, 90, 80, 80}, c.opaque));
        else
            compositor.push_overlay(panel({90, 90, 80, 80}, c.opaque));
        // Adding the overlay damaged its own rectangle; this render clears that away, so the list
        // below shows only what damage_control() adds.
        one.render();

        compositor.damage_control(ControlId{0});
        const Rects list_now(compositor.damage_list().begin(), compositor.damage_list().end());
        // A hidden control adds nothing; a visible one adds its full pixel rectangle, even where
        // the panel covers part of it.
        EXPECT_EQ(list_now, c.damaged ? Rects{c.control.to_physical(1)} : Rects{}) << c.what;
    }
}

TEST(Compositor, PartsOfAControlAreDamagedApartUnlessSomethingAboveItMeetsIt) {
    // A control at (300, 200, 100, 50) damaged in two parts; above it (or
    // not) a tooltip as the top overlay, a panel on the stack or the badge.
    struct Case {
        const char* what;
        std::optional<Rect> top;
        std::optional<Rect> stacked;
        bool badge_over;  // the control moved under the badge's plate
        // Whether the full control is expected in the list in place of the two parts.
        bool whole;
    };
    // The control ends at x = 400 and y = 250. The tooltip at 401 therefore misses it, while the
    // one from 395, 245 meets its last five columns and rows. The fractional one starts at 399.5
    // and ends at y = 200.25; widened to whole pixels it shares just pixel (399, 200), and that is
    // enough.
    const Case cases[] = {
        {"nothing above", std::nullopt, std::nullopt, false, false},
        {"a tooltip over another control", Rect{600, 400, 80, 20}, std::nullopt, false, false},
        {"a tooltip a pixel beside it", Rect{401, 200, 80, 20}, std::nullopt, false, false},
        {"a tooltip over its corner", Rect{395, 245, 80, 20}, std::nullopt, false, true},
        {"a tooltip reaching in by a fraction", Rect{400.5f - 1, 100, 80, 100.25f}, std::nullopt, false,
         true},
        {"a panel elsewhere", std::nullopt, Rect{700, 50, 200, 100}, false, false},
        {"a panel over it", std::nullopt, Rect{250, 150, 200, 200}, false, true},
        {"the badge over it", std::nullopt, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        // The badge sits in the bottom-left corner of the frame, so the control goes there to lie
        // beneath it.
        const Rect where = c.badge_over ? Rect{0, 540, 100, 30} : Rect{300, 200, 100, 50};
        OneControl one(where);
        Compositor& compositor = one.compositor;
        if (c.top) compositor.set_top(panel(*c.top, std::nullopt));
        if (c.stacked) compositor.push_overlay(panel(*c.stacked, std::nullopt));
        if (c.badge_over) compositor.set_badge("v1");
        one.render();
        ASSERT_TRUE(compositor.damage_list().empty()) << c.what;

        const PixelRect at = where.to_physical(1);
        // Parts are given in frame pixels, not relative to the control: here (310, 210, 10, 10)
        // and (350, 220, 20, 5).
        const Rects parts{{at.x + 10, at.y + 10, 10, 10}, {at.x + 50, at.y + 20, 20, 5}};
        compositor.damage_control(ControlId{0}, parts);
        const Rects list_now(compositor.damage_list().begin(), compositor.damage_list().end());
        // What counts is whether something above meets the control, not the parts: the tooltip
        // over the corner touches neither part, yet the whole control is damaged.
        EXPECT_EQ(list_now, c.whole ? Rects{at} : parts) << c.what;
    }
}

TEST(Compositor, DamageControlUsesThePixelRectangleAtTheScale) {
    Rig rig;
    rig.compositor.set_scale(1.5f);
    rig.render();
    rig.compositor.damage_control(ControlId{1});
    // (100.5, 50.25, 30, 30) × 1.5: floor(150.75), floor(75.375), ceil(195.75), ceil(120.375).
    EXPECT_EQ(rig.damage(), (Rects{{150, 75, 46, 46}}));
    // The controls are numbered 0 to 4, so 5 is the first number out of range.
    EXPECT_THROW(rig.compositor.damage_control(ControlId{5}), common::Broken);
    EXPECT_THROW((void)rig.compositor.will_draw(ControlId{5}), common::Broken);
}

TEST(Compositor, WillDrawOnlyShownControlsThatMeetTheDamage) {
    Rig rig;
    rig.render();
    // With the whole frame damaged, only the page decides which of controls 2 and 3 is drawn.
    rig.compositor.damage(PixelRect{0, 0, 1120, 570});
    EXPECT_TRUE(rig.compositor.will_draw(ControlId{2}));
    EXPECT_FALSE(rig.compositor.will_draw(ControlId{3}));  // on page 1, not shown

    rig.render();
    rig.compositor.damage(PixelRect{30, 10, 10, 10});  // touches control 0's right edge
    EXPECT_FALSE(rig.compositor.will_draw(ControlId{0}));
    // Control 0 covers pixels 10 to 29 each way, so this is its last one. The earlier rectangle
    // began at 30 and shared no pixel with it.
    rig.compositor.damage(PixelRect{29, 29, 1, 1});
    EXPECT_TRUE(rig.compositor.will_draw(ControlId{0}));
    EXPECT_FALSE(rig.compositor.will_draw(ControlId{1}));
}

TEST(Compositor, ShowPageDamagesTheRegionOnce) {
    Rig rig;
    rig.compositor.set_scale(1.25f);
    rig.render();
    // Page 0 is already shown, so asking for it again costs no redraw.
    rig.compositor.show_page(0, 0);
    EXPECT_TRUE(rig.damage().empty());
    rig.compositor.show_page(0, 1);
    // The region (400, 300, 200, 100) becomes (500, 375, 250, 125) at this scale.
    EXPECT_EQ(rig.damage(), (Rects{REGION.to_physical(1.25f)}));
    EXPECT_EQ(rig.compositor.shown_pages()[0], 1);
    // The answer follows the new page at once, before any render.
    EXPECT_TRUE(rig.compositor.will_draw(ControlId{3}));
    EXPECT_FALSE(rig.compositor.will_draw(ControlId{2}));

    EXPECT_EQ(broken_text([&] { rig.compositor.show_page(0, 2); }), "page group fx has no page 2");
    EXPECT_THROW(rig.compositor.show_page(1, 0), common::Broken);
    // The two refused calls left the shown page as it was.
    EXPECT_EQ(rig.compositor.shown_pages()[0], 1);
}

TEST(Compositor, OverlayChangesDamageWhatCameAndWent) {
    const Rect a{10, 10, 20, 20}, b{100, 100, 20, 20}, c{300, 300, 10.5f, 10}, d{500, 0, 30, 30};
    Rig rig;
    rig.render();
    // Popping an empty stack and clearing an absent top overlay are both allowed and damage
    // nothing.
    rig.compositor.pop_overlay();  // empty stack: nothing
    rig.compositor.set_top(nullptr);
    EXPECT_TRUE(rig.damage().empty());

    rig.compositor.push_overlay(panel(a));
    rig.compositor.push_overlay(panel(b));
    EXPECT_EQ(rig.damage(), (Rects{a.to_physical(1), b.to_physical(1)}));
    EXPECT_EQ(rig.compositor.overlay_count(), 2u);

    rig.render();
    rig.compositor.pop_overlay();
    EXPECT_EQ(rig.damage(), (Rects{b.to_physical(1)}));
    EXPECT_EQ(rig.compositor.overlay_count(), 1u);

    rig.render();
    std::vector<std::unique_ptr<Overlay>> fresh;
    fresh.push_back(panel(c));
    // Replacing the stack damages what was on it, only a by now, and then what arrives. The new
    // panel ends at x = 310.5, which makes it 11 pixels wide.
    rig.compositor.set_overlays(std::move(fresh));
    EXPECT_EQ(rig.damage(), (Rects{a.to_physical(1), {300, 300, 11, 10}}));

    rig.render();
    rig.compositor.set_top(panel(d));
    EXPECT_EQ(rig.damage(), (Rects{d.to_physical(1)}));
    rig.render();
    // The old top is damaged before the new one, so its pixels are redrawn where the new one does
    // not reach.
    rig.compositor.set_top(panel(a));
    EXPECT_EQ(rig.damage(), (Rects{d.to_physical(1), a.to_physical(1)}));
    rig.render();
    rig.compositor.set_top(nullptr);
    EXPECT_EQ(rig.damage(), (Rects{a.to_physical(1)}));
    EXPECT_FALSE(rig.compositor.has_top());

    // Null clears the top overlay, but on the stack it is refused.
    EXPECT_THROW(rig.compositor.push_overlay(nullptr), common::Broken);
}

TEST(Compositor, BadgeChangesDamageTheOldPlateAndTheNew) {
    // Six characters: a plate 40.5 by 13.5 units, 4 from the left and 4 above the bottom.
    EXPECT_EQ(badge_plate(6, 570).to_physical(1), (PixelRect{4, 552, 41, 14}));
    EXPECT_EQ(badge_plate(0, 570), (Rect{4, 552.5f, 6, 13.5f}));

    Rig rig;
    rig.render();
    rig.compositor.set_badge(std::nullopt);
    EXPECT_TRUE(rig.damage().empty());

    rig.compositor.set_badge("v0");
    EXPECT_EQ(rig.damage(), (Rects{badge_plate(2, 570).to_physical(1)}));
    rig.render();
    // The text is compared, so setting an equal badge again causes no redraw.
    rig.compositor.set_badge(std::string("v0"));
    EXPECT_TRUE(rig.damage().empty());

    // The wider plate of three characters contains the old one.
    rig.compositor.set_badge("v0.");
    EXPECT_EQ(rig.damage(), (Rects{badge_plate(3, 570).to_physical(1)}));
    rig.render();
    rig.compositor.set_badge("v");
    // The narrower plate lies inside the old one, so only the old, wider rectangle is listed, and
    // it clears the characters that went.
    EXPECT_EQ(rig.damage(), (Rects{badge_plate(3, 570).to_physical(1)}));
    rig.render();
    // Characters, not bytes: two of them here.
    rig.compositor.set_badge("\xC3\xA9\xC3\xA9");
    EXPECT_EQ(rig.damage(), (Rects{badge_plate(2, 570).to_physical(1)}));
    rig.render();
    rig.compositor.set_badge(std::nullopt);
    EXPECT_EQ(rig.damage(), (Rects{badge_plate(2, 570).to_physical(1)}));
    EXPECT_FALSE(rig.compositor.badge());
}

TEST(Compositor, PrepareFoldsRectanglesUnderAnOverlay) {
    struct Case {
        const char* what;
        std::vector<Rect> overlays;
        Rects given;
        Rects after;
    };
    // In the first case the box runs from (110, 110) to (270, 280), and it goes to the end of the
    // list. In the fourth, the second overlay joins its two rectangles into (60, 10, 65, 35). That
    // box now reaches under the first overlay, where (10, 10, 5, 5) waits, so another pass joins
    // them into one from (10, 10) to (125, 45).
    const Case cases[] = {
        {"two under one overlay become their box, a third stays apart",
         {{100, 100, 200, 200}},
         {{110, 110, 10, 10}, {250, 260, 20, 20}, {600, 10, 5, 5}},
         {{600, 10, 5, 5}, {110, 110, 160, 170}}},
        {"a third inside the box goes with the fold",
         {{100, 100, 200, 200}},
         {{110, 110, 10, 10}, {400, 150, 5, 5}, {250, 260, 200, 20}},
         {{110, 110, 340, 170}}},
        {"one under the overlay is left alone",
         {{100, 100, 200, 200}},
         {{110, 110, 10, 10}, {600, 10, 5, 5}},
         {{110, 110, 10, 10}, {600, 10, 5, 5}}},
        {"the box of one fold folds again under the first overlay in a later pass",
         {{0, 0, 70, 30}, {100, 0, 100, 50}},
         {{10, 10, 5, 5}, {120, 10, 5, 5}, {60, 40, 50, 5}},
         {{10, 10, 115, 35}}},
        {"without overlays nothing folds",
         {},
         {{10, 10, 5, 5}, {20, 20, 5, 5}},
         {{10, 10, 5, 5}, {20, 20, 5, 5}}},
    };
    for (const Case& c : cases) {
        Rig rig;
        // The overlays go on before the render, so their own damage is gone when the case's
        // rectangles are added.
        for (const Rect& o : c.overlays) rig.compositor.push_overlay(panel(o));
        rig.render();
        for (const PixelRect& r : c.given) rig.compositor.damage(r);
        rig.compositor.prepare();
        EXPECT_EQ(rig.damage(), c.after) << c.what;
    }
}

TEST(Compositor, ATopOverlayFoldsAfterTheStack) {
    Rig rig;
    rig.compositor.set_top(panel({0, 0, 100, 100}));
    rig.render();
    rig.compositor.damage(PixelRect{10, 10, 5, 5});
    rig.compositor.damage(PixelRect{80, 80, 5, 5});
    rig.compositor.prepare();
    // The box runs from (10, 10) to (85, 85): a top overlay folds the damage beneath it just as
    // one on the stack does.
    EXPECT_EQ(rig.damage(), (Rects{{10, 10, 75, 75}}));
}

}  // namespace

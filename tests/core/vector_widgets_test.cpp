#include "core/vector_widgets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <typeinfo>

#include "core/canvas.hpp"
#include "core/meter.hpp"
#include "core/telemetry.hpp"
#include "probe.hpp"

namespace {

using namespace loomwright_core;
using probe::at;
using probe::near;
using probe::polar;
using probe::Sheet;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(DefaultWidget, EveryKindHasItsWidget) {
    struct Case {
        ControlKind kind;
        const std::type_info& type;
    };
    // clang-format off
    const Case cases[] = {
        {KindTag::Knob, typeid(Knob)},         {KindTag::Fader, typeid(Fader)},
        {KindTag::Selector, typeid(Selector)}, {KindTag::Toggle, typeid(Bat)},
        {KindTag::Button, typeid(Lamp)},       {ControlKind::radio(1, "wave"), typeid(Lamp)},
        {KindTag::Dropdown, typeid(Field)},    {KindTag::Preset, typeid(Field)},
        {KindTag::Action, typeid(Push)},       {KindTag::Scope, typeid(telemetry::Scope)},
        {KindTag::Meter, typeid(Meter)},       {KindTag::Canvas, typeid(Blank)},
        {ControlKind::tab(2, "fx"), typeid(Tab)},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::unique_ptr<Widget> w = default_widget(c.kind);
        ASSERT_TRUE(w);
        const Widget& ref = *w;
        EXPECT_EQ(typeid(ref), c.type) << c.kind.name();
        EXPECT_FALSE(w->draws_dimmed()) << c.kind.name();
    }
    // A blank draws nothing, whatever the state.
    Sheet sheet(20, 20);
    ControlState busy = at(1);
    busy.hovered = busy.pressed = busy.current = true;
    sheet.draw(*default_widget(KindTag::Canvas), {0, 0, 20, 20}, busy);
    EXPECT_TRUE(sheet.untouched());
}

TEST(KnobArc, SegmentsOfAtMostThreePixels) {
    struct Case {
        float radius, start, end, scale;
        std::size_t segments;
    };
    const Case cases[] = {
        {10, -135, 135, 1, 16},     // 47.1 px of arc
        {10, -135, 135, 2, 32},     // 94.2 px
        {1, 0, 10, 1, 2},           // under 3 px: still two segments
        {10, 0, 0, 1, 2},           // no length at all
        {5000, -135, 135, 8, 512},  // capped
        {10, 90, -90, 1, 11},       // either direction: 31.4 px
    };
    for (const Case& c : cases) {
        const std::optional<Path> p = Knob::arc(50, 50, c.radius, c.start, c.end, c.scale);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->points().size(), c.segments + 1) << c.radius << " " << c.scale;
        EXPECT_EQ(p->verbs().back(), PathVerb::Line);  // open
        const Point first = p->points().front(), last = p->points().back();
        const Point want_first = polar(50, 50, c.radius, c.start), want_last = polar(50, 50, c.radius, c.end);
        EXPECT_NEAR(first.x, want_first.x, 1e-3);
        EXPECT_NEAR(first.y, want_first.y, 1e-3);
        EXPECT_NEAR(last.x, want_last.x, 1e-2);
        EXPECT_NEAR(last.y, want_last.y, 1e-2);
    }
    EXPECT_FALSE(Knob::arc(NaN, 0, 10, 0, 90, 1));
}

// A 40-unit knob at zoom 2: R = 20, the arc at radius 17.6, stroke 2.4 units.
struct KnobSheet {
    static constexpr Rect RECT{0, 0, 40, 40};
    Sheet sheet{40, 40, 2};
    explicit KnobSheet(const ControlState& state) {
        Knob knob;
        sheet.draw(knob, RECT, state);
    }
    Rgba8 on_arc(float degrees) const {
        const Point p = polar(20, 20, 17.6f, degrees);
        return sheet.at(p.x, p.y);
    }
    int value_pixels() const {
        return sheet.count([](Rgba8 p) { return near(p, KNOB_COLOURS.value, 24); });
    }
};

TEST(KnobDraw, ValueArcFromTheOrigin) {
    const KnobSheet full(at(1));
    const KnobSheet empty(at(0));
    EXPECT_TRUE(near(full.on_arc(135), KNOB_COLOURS.value, 2));
    EXPECT_TRUE(near(full.on_arc(-135), KNOB_COLOURS.value, 2));
    EXPECT_TRUE(near(empty.on_arc(135), KNOB_COLOURS.track, 2));
    EXPECT_TRUE(near(empty.on_arc(-135), KNOB_COLOURS.track, 2));
    EXPECT_EQ(empty.value_pixels(), 0);

    ControlState bipolar = at(0.5f);
    bipolar.origin = 0.5f;
    EXPECT_EQ(KnobSheet(bipolar).value_pixels(), 0);
    bipolar.value = 0.25f;  // the arc from -67.5° to 0°
    const KnobSheet left(bipolar);
    EXPECT_TRUE(near(left.on_arc(-35), KNOB_COLOURS.value, 2));
    EXPECT_TRUE(near(left.on_arc(35), KNOB_COLOURS.track, 2));
    EXPECT_TRUE(near(left.on_arc(-100), KNOB_COLOURS.track, 2));
}

TEST(KnobDraw, PointerBodyAndOutOfRangeValues) {
    // At value 0 the pointer points 135° anticlockwise from straight up.
    const Point tip = polar(20, 20, 0.4f * 20, -135);
    const KnobSheet idle(at(0));
    EXPECT_TRUE(near(idle.sheet.at(tip.x, tip.y), KNOB_COLOURS.pointer, 2));
    EXPECT_TRUE(near(idle.sheet.at(28, 20), KNOB_COLOURS.body, 2));  // the body, clear of the pointer
    ControlState pressed = at(0);
    pressed.pressed = true;
    const KnobSheet held(pressed);
    EXPECT_TRUE(near(held.sheet.at(tip.x, tip.y), KNOB_COLOURS.value, 2));
    EXPECT_TRUE(near(held.sheet.at(28, 20), KNOB_COLOURS.body_lit, 2));
    ControlState hovered = at(0);
    hovered.hovered = true;
    EXPECT_TRUE(near(KnobSheet(hovered).sheet.at(28, 20), KNOB_COLOURS.body_lit, 2));

    EXPECT_TRUE(KnobSheet(at(1.5f)).sheet.same_pixels(KnobSheet(at(1)).sheet));
    EXPECT_TRUE(KnobSheet(at(-1)).sheet.same_pixels(KnobSheet(at(0)).sheet));
    EXPECT_TRUE(KnobSheet(at(NaN)).sheet.same_pixels(KnobSheet(at(0)).sheet));
}

// A 20 by 100 fader at scale 2: cap height 12, the slot 3.6 wide from
// y = 6 to 94, the cap's centre between y = 6 (value 1) and 94 (value 0).
TEST(FaderDraw, SlotLitFromTheCapDown) {
    const Rect rect{0, 0, 20, 100};
    Fader fader;
    Sheet top(20, 100, 2), bottom(20, 100, 2), middle(20, 100, 2);
    top.draw(fader, rect, at(1));
    bottom.draw(fader, rect, at(0));
    middle.draw(fader, rect, at(0.5f));
    for (float y : {14.0f, 30.0f, 60.0f, 85.0f}) {
        EXPECT_TRUE(near(top.at(10, y), SLIDER_COLOURS.value, 2)) << y;
    }
    for (float y : {6.5f, 30.0f, 60.0f, 80.0f}) {
        EXPECT_TRUE(near(bottom.at(10, y), SLIDER_COLOURS.slot, 2)) << y;
    }
    EXPECT_EQ(bottom.count([](Rgba8 p) { return near(p, SLIDER_COLOURS.value, 30); }), 0);
    // Half way: lit below the cap, unlit above it.
    EXPECT_TRUE(near(middle.at(10, 70), SLIDER_COLOURS.value, 2));
    EXPECT_TRUE(near(middle.at(10, 30), SLIDER_COLOURS.slot, 2));
    // The cap (value 0.5: from y = 44 to 56) with its mark across the middle.
    EXPECT_TRUE(near(middle.at(2, 46), SLIDER_COLOURS.cap, 2));
    EXPECT_TRUE(near(middle.at(10, 50), SLIDER_COLOURS.mark, 2));
    EXPECT_EQ(middle.at(1, 50).a, 255);
    EXPECT_EQ(middle.at(2, 40).a, 0);  // beside the slot, above the cap
    ControlState pressed = at(0.5f);
    pressed.pressed = true;
    Sheet held(20, 100, 2);
    held.draw(fader, rect, pressed);
    EXPECT_TRUE(near(held.at(2, 46), SLIDER_COLOURS.cap_lit, 2));
    EXPECT_TRUE(near(held.at(10, 50), SLIDER_COLOURS.value, 2));
}

// Runs of step-mark pixels down one column.
int mark_runs(const Sheet& sheet, float x) {
    int runs = 0;
    bool in = false;
    for (std::uint32_t y = 0; y < sheet.pixels.height(); ++y) {
        const bool mark =
            near(sheet.pixels.pixel(static_cast<std::uint32_t>(x), y), SLIDER_COLOURS.step_marks, 40);
        runs += mark && !in ? 1 : 0;
        in = mark;
    }
    return runs;
}

TEST(SelectorDraw, OnePairOfMarksPerStep) {
    // 20 by 200 at scale 2: marks 2.4 units high, slot 3.6 wide, marks 6.4
    // wide on each side (x 0 to 6.4 and 13.6 to 20).
    const Rect rect{0, 0, 20, 200};
    struct Case {
        std::uint16_t steps;
        int pairs;
    };
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 3}, Case{5, 5}, Case{12, 12}}) {
        Sheet sheet(20, 200, 2);
        Selector::draw_slot(SLIDER_COLOURS, sheet.pixels.as_mut(), rect, sheet.transform, c.steps);
        EXPECT_EQ(mark_runs(sheet, 3 * 2), c.pairs) << c.steps;
        EXPECT_EQ(mark_runs(sheet, 17 * 2), c.pairs) << c.steps;
        EXPECT_EQ(mark_runs(sheet, 10 * 2), 0) << c.steps;  // the slot has none
        // Mark 0 at the cap centre's lowest position, the last at its highest.
        EXPECT_TRUE(near(sheet.at(3, 194), SLIDER_COLOURS.step_marks, 2)) << c.steps;
        EXPECT_TRUE(near(sheet.at(3, 6), SLIDER_COLOURS.step_marks, 2)) << c.steps;
        // Standing off the slot by half its width.
        EXPECT_EQ(sheet.at(7, 194).a, 0);
        EXPECT_TRUE(near(sheet.at(10, 100), SLIDER_COLOURS.slot, 2));
    }
    // The whole widget: the cap at value 1 covers the top pair.
    Selector selector;
    ControlState state = at(1);
    state.steps = 5;
    Sheet sheet(20, 200, 2);
    sheet.draw(selector, rect, state);
    EXPECT_EQ(mark_runs(sheet, 3 * 2), 4);
    EXPECT_TRUE(near(sheet.at(3, 4), SLIDER_COLOURS.cap, 2));
}

TEST(BatDraw, LeverAndDotAtTheStepBoundaries) {
    // 40 units: R = 20, base radius 9, lever to 17 from the centre.
    enum Look { Up, Down, Dot };
    struct Case {
        std::uint16_t steps;
        float value;
        Look look;
    };
    const Case cases[] = {
        {3, 0.5f, Dot}, {3, 0.74f, Dot}, {3, 0.26f, Dot}, {3, 0.75f, Up},   {3, 0.25f, Down},
        {3, 1.0f, Up},  {3, 0.0f, Down}, {2, 0.5f, Up},   {2, 0.49f, Down}, {0, 0.5f, Up},
    };
    Bat bat;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.steps << " steps at " << c.value);
        ControlState s = at(c.value);
        s.steps = c.steps;
        Sheet sheet(40, 40, 2);
        sheet.draw(bat, {0, 0, 40, 40}, s);
        EXPECT_EQ(near(sheet.at(20, 6), BAT_COLOURS.lever, 2), c.look == Up);
        EXPECT_EQ(near(sheet.at(20, 34), BAT_COLOURS.lever, 2), c.look == Down);
        EXPECT_TRUE(near(sheet.at(20, 20), BAT_COLOURS.lever, 2));
        // The dot (radius 3.52) leaves the base visible beside it; a lever
        // (half width 2.2) too.
        EXPECT_TRUE(near(sheet.at(25, 20), BAT_COLOURS.base, 2));
        EXPECT_EQ(near(sheet.at(20, 17), BAT_COLOURS.lever, 2), c.look != Down);
        EXPECT_EQ(near(sheet.at(20, 22.5f), BAT_COLOURS.lever, 2), c.look != Up);
    }
    ControlState pressed = at(1);
    pressed.pressed = true;
    Sheet sheet(40, 40, 2);
    sheet.draw(bat, {0, 0, 40, 40}, pressed);
    EXPECT_TRUE(near(sheet.at(20, 6), BAT_COLOURS.lever_pressed, 2));
}

TEST(LampDraw, OnFromHalfLitWhenPointedAt) {
    struct Case {
        float value;
        bool hovered, pressed;
        Colour colour;
    };
    const Case cases[] = {
        {0.5f, false, false, LAMP_COLOURS.on},     {0.49f, true, false, LAMP_COLOURS.off_lit},
        {0.0f, false, true, LAMP_COLOURS.off_lit}, {0.2f, false, false, LAMP_COLOURS.off},
        {1.0f, true, true, LAMP_COLOURS.on},
    };
    Lamp lamp;
    for (const Case& c : cases) {
        ControlState s = at(c.value);
        s.hovered = c.hovered;
        s.pressed = c.pressed;
        Sheet sheet(30, 20);
        sheet.draw(lamp, {0, 0, 30, 20}, s);
        EXPECT_TRUE(near(sheet.at(15, 10), c.colour, 1)) << c.value;
        // Inset by 0.12 of the smaller side (2.4 units).
        EXPECT_EQ(sheet.at(1, 10).a, 0) << c.value;
        EXPECT_TRUE(near(sheet.at(3, 10), c.colour, 1)) << c.value;
    }
}

TEST(PushDraw, IdleLeavesThePixelsAlone) {
    Push push;
    const Rect rect{4, 4, 40, 20};
    // Over an opaque face with a pattern of its own.
    auto face = [] {
        Sheet s(48, 28);
        s.pixels.fill(Colour::rgba8(60, 80, 100));
        fill_rect(s.pixels.as_mut(), {10, 8, 20, 6}, Paint::solid(Colour::rgba8(200, 30, 30)), s.transform);
        return s;
    };
    const Sheet before = face();
    Sheet idle = face();
    ControlState s = at(1);
    s.current = s.focused = true;
    idle.draw(push, rect, s);
    EXPECT_TRUE(idle.same_pixels(before));

    Sheet hovered = face(), pressed = face();
    s.hovered = true;
    hovered.draw(push, rect, s);
    s.pressed = true;
    pressed.draw(push, rect, s);
    const Rgba8 b = before.at(40, 20), h = hovered.at(40, 20), p = pressed.at(40, 20);
    EXPECT_GT(h.r, b.r);
    EXPECT_GT(p.r, h.r);  // pressing washes more than hovering
    // 22/255 of white over (60, 80, 100).
    EXPECT_TRUE(near(h, Rgba8{77, 95, 113, 255}, 1)) << h;
    EXPECT_TRUE(near(before.at(2, 2), hovered.at(2, 2), 0));  // outside the rect
}

TEST(FieldDraw, OutlineIsOnePixelAtEveryZoom) {
    for (float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        // A field whose left edge lands on pixel 20 at either zoom.
        const Rect rect{20 / zoom, 10, 100, 20};
        Sheet sheet(140, 40, zoom);
        Field field;
        sheet.draw(field, rect);
        const auto y = static_cast<std::uint32_t>(20 * zoom);
        const Rgba8 outside = sheet.pixels.pixel(19, y), edge = sheet.pixels.pixel(20, y),
                    inside = sheet.pixels.pixel(21, y);
        EXPECT_EQ(outside, Rgba8{});
        EXPECT_TRUE(near(inside, FIELD_PALETTE.plate, 1)) << inside;
        // The outline pixel: half the plate, the whole outline over it.
        EXPECT_FALSE(near(edge, FIELD_PALETTE.plate, 4)) << edge;
        EXPECT_GT(edge.a, 100);
        EXPECT_GT(edge.r, inside.r);
        // Likewise at the top edge (pixel row 10 × zoom); the rasteriser
        // samples coverage more coarsely across rows than across columns.
        const auto top = static_cast<std::uint32_t>(10 * zoom);
        const std::uint32_t x = 60;
        EXPECT_EQ(sheet.pixels.pixel(x, top - 1), Rgba8{});
        EXPECT_TRUE(near(sheet.pixels.pixel(x, top), edge, 8)) << sheet.pixels.pixel(x, top) << edge;
        EXPECT_TRUE(near(sheet.pixels.pixel(x, top + 1), FIELD_PALETTE.plate, 1));
    }
}

TEST(FieldDraw, PaletteAndChevron) {
    const FieldPalette theme{Colour::rgba8(10, 60, 10), Colour::rgba8(20, 90, 20), Colour::rgba8(0, 0, 0, 0),
                             Colour::rgba8(250, 250, 0)};
    const Rect rect{0, 0, 100, 20};
    Sheet plain(100, 20, 2), hovered(100, 20, 2);
    ControlState s;
    Field::draw(theme, plain.pixels.as_mut(), rect, plain.transform, s);
    s.hovered = true;
    Field::draw(theme, hovered.pixels.as_mut(), rect, hovered.transform, s);
    EXPECT_TRUE(near(plain.at(30, 10), theme.plate, 1));
    EXPECT_TRUE(near(hovered.at(30, 10), theme.plate_lit, 1));
    // The chevron's tip: g = 16, hx = 92, k = 2.88, the tip at (92, 11.44).
    EXPECT_TRUE(near(plain.at(92, 11.2f), theme.chevron, 40)) << plain.at(92, 11.2f);
    EXPECT_TRUE(near(plain.at(92, 7), theme.plate, 1));
    // The widget draws the same in its own palette.
    Sheet own(100, 20, 2), direct(100, 20, 2);
    Field field;
    own.draw(field, rect, s);
    Field::draw(FIELD_PALETTE, direct.pixels.as_mut(), rect, direct.transform, s);
    EXPECT_TRUE(own.same_pixels(direct));
}

TEST(TabDraw, PlateAndLamp) {
    // 60 by 20: the lamp a 6-unit disc at (49.2, 7) to (55.2, 13).
    const Rect rect{0, 0, 60, 20};
    Tab tab;
    struct Case {
        bool current;
        float value;
        Colour plate, lamp;
    };
    const Case cases[] = {
        {false, 0, TAB_COLOURS.plate, TAB_COLOURS.lamp_off},
        {true, 0, TAB_COLOURS.current_plate, TAB_COLOURS.lamp_off},
        {false, 0.5f, TAB_COLOURS.plate, TAB_COLOURS.lamp_on},
        {true, 1, TAB_COLOURS.current_plate, TAB_COLOURS.lamp_on},
    };
    for (const Case& c : cases) {
        ControlState s = at(c.value);
        s.current = c.current;
        s.hovered = true;  // tabs do not light up under the pointer
        Sheet sheet(60, 20);
        sheet.draw(tab, rect, s);
        EXPECT_TRUE(near(sheet.at(20, 10), c.plate, 1)) << c.current << " " << c.value;
        EXPECT_TRUE(near(sheet.at(52, 10), c.lamp, 1)) << c.current << " " << c.value;
    }
}

}  // namespace

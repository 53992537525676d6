#include "instrument/displays/displays.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "instrument/curve/curve_editor.hpp"
#include "instrument/display_support.hpp"
#include "instrument/faceplate/shapes.hpp"
#include "ui/scope.hpp"

namespace {

using namespace display_test;
using engine::CurveSlot;
using engine::LaneField;
using quorlander::Ctx;
namespace displays = quorlander::displays;
namespace shapes = quorlander::shapes;
namespace id = fp::id;

const std::uint32_t SEED = engine::Param::Global(engine::Global::Seed).index();

struct Displays : ::testing::Test, Instrument {};

TEST_F(Displays, InstalledOnTheirControlsInOrder) {
    std::vector<std::string_view> names;
    for (const auto& [control, factory] : state.widgets) names.push_back(fp::CONTROLS[control.value].name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"editor", "edit_a", "edit_b", "closed", "shape_0",
                                                    "shape_1", "shape_2", "shape_3", "shape_4", "points",
                                                    "seed", "morphs", "gain_reduction", "scope"}));
    EXPECT_NE(dynamic_cast<quorlander::CurveEditor*>(widget(id::editor).get()), nullptr);
    EXPECT_NE(dynamic_cast<orvane_ui::scope::Scope*>(widget(id::scope).get()), nullptr);
    EXPECT_NE(dynamic_cast<displays::GrMeter*>(widget(id::gain_reduction).get()), nullptr);
    // The meters' style, and the output meter on the plug-in's output.
    EXPECT_EQ(state.live.meter_style.segments, 22);
    EXPECT_EQ(state.live.meter_style.floor_db, -60.0f);
    EXPECT_EQ(state.live.meter_style.top_db, 0.0f);
    EXPECT_EQ(state.live.meter_style.red_colour, core::Colour::rgba8(255, 106, 58));
    ASSERT_NE(state.live.slot_of(id::output), nullptr);
    EXPECT_EQ(state.live.slot_of(id::output)->source, loomwright_editor::MeterSource::output());
}

// The oscilloscope takes its windows from the state's telemetry copy.
TEST_F(Displays, ScopeFollowsTheCaptureCount) {
    auto scope = widget(id::scope);
    const auto& shown = dynamic_cast<const orvane_ui::scope::Scope&>(*scope);
    EXPECT_TRUE(scope->update(state));  // the first window, silence
    EXPECT_EQ(shown.window().size(), 288u);
    for (std::size_t i = 0; i < state.live.scope.size(); ++i)
        state.live.scope[i] = i % 32 < 16 ? 0.5f : -0.5f;
    EXPECT_FALSE(scope->update(state));  // the count did not move
    ++state.live.capture_count;
    state.now = 20;
    EXPECT_FALSE(scope->update(state));  // within 30 ms of the last window
    state.now = 30;
    EXPECT_TRUE(scope->update(state));
    EXPECT_EQ(shown.window().front(), 0.5f);  // from a rising crossing
}

TEST_F(Displays, Readouts) {
    auto seed = widget(id::seed);
    auto points = widget(id::points);
    const auto text = [](const std::unique_ptr<loomwright_editor::EditorWidget>& w) {
        return dynamic_cast<const displays::Glass&>(*w).text();
    };
    struct Case {
        float seed;
        const char* text;
    };
    for (const Case c :
         {Case{42, "00000042"}, Case{16777215, "16777215"}, Case{0, "00000000"}, Case{7654321, "07654321"}}) {
        set(SEED, c.seed);
        seed->update(state);
        EXPECT_EQ(text(seed), c.text);
        EXPECT_FALSE(seed->update(state));
    }
    set(engine::Param::Points(0).index(), 2);
    set(engine::Param::Points(1).index(), 3);
    ASSERT_TRUE(points->update(state));
    EXPECT_EQ(text(points), "2");  // oscillator 1 is shown
    state.show_page(fp::OSC, 1);
    EXPECT_TRUE(points->update(state));
    EXPECT_EQ(text(points), "3");
    // The text is centred on the glass: ink on both sides of the middle.
    Sheet sheet(rect_of(id::seed), 2);
    sheet.draw(*seed);
    const core::Rect r = rect_of(id::seed);
    bool left = false, right = false;
    for (float x = r.x; x < r.x + r.w; x += 0.5f) {
        const bool ink = sheet.at(x, r.y + r.h / 2) != GLASS_PIXEL;
        (x < r.x + r.w / 2 ? left : right) = (x < r.x + r.w / 2 ? left : right) || ink;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

// Full at 30 dB of reduction, falling at 60 dB per second once it ends.
TEST_F(Displays, GainReductionBar) {
    displays::GrMeter bar;
    const auto update = [&](double now, float reduction) {
        state.now = now;
        engine_value(fr::VALUE_GAIN_REDUCTION, reduction);
        return bar.update(state);
    };
    const core::Rect r = rect_of(id::gain_reduction);
    const auto drawn_to = [&](float y) {
        Sheet sheet(r, 1);
        sheet.draw(bar);
        return sheet.at(r.x + 3, y) == (core::Rgba8{232, 162, 60, 255});
    };
    EXPECT_FALSE(update(1000, 0));  // nothing to show
    EXPECT_TRUE(update(1016, -30));
    EXPECT_FLOAT_EQ(bar.shown_db(), 30);
    EXPECT_TRUE(drawn_to(r.y + r.h - 0.5f));
    EXPECT_TRUE(update(1266, 0));
    EXPECT_FLOAT_EQ(bar.shown_db(), 15);
    EXPECT_TRUE(drawn_to(r.y + 0.7f * r.h));
    EXPECT_FALSE(drawn_to(r.y + 0.8f * r.h));
    EXPECT_TRUE(update(1516, 0));
    EXPECT_FLOAT_EQ(bar.shown_db(), 0);
    Sheet empty(r, 1);
    empty.draw(bar);
    EXPECT_TRUE(empty.untouched());
    // A reduction that is not a number counts as none and does not stick.
    EXPECT_FALSE(update(1532, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FLOAT_EQ(bar.shown_db(), 0);
    EXPECT_TRUE(update(1548, -6));
    EXPECT_FLOAT_EQ(bar.shown_db(), 6);
}

TEST_F(Displays, LampsLitAndUnlit) {
    auto closed = widget(id::closed);
    const core::Rect r = rect_of(id::closed);
    const auto socket = [&](const Sheet& s) { return s.at(r.x + 6, r.y + r.h / 2); };
    set(engine::Param::Closed(0).index(), 0);
    ASSERT_TRUE(closed->update(state));
    Sheet off(r, 1);
    off.draw(*closed);
    EXPECT_EQ(socket(off), (core::Rgba8{29, 28, 26, 255}));
    EXPECT_EQ(off.at(r.x + 6 + 4, r.y + r.h / 2), GLASS_PIXEL);  // no halo

    set(engine::Param::Closed(0).index(), 1);
    ASSERT_TRUE(closed->update(state));
    EXPECT_FALSE(closed->update(state));
    Sheet on(r, 1);
    on.draw(*closed);
    EXPECT_EQ(socket(on), (core::Rgba8{127, 224, 176, 255}));
    const core::Rgba8 halo = on.at(r.x + 6 + 4, r.y + r.h / 2);
    EXPECT_GT(halo.g, GLASS_PIXEL.g + 10);
    EXPECT_LT(halo.g, 100);
    EXPECT_EQ(on.at(r.x + 40, r.y + r.h / 2), GLASS_PIXEL);

    // Pressed: a faint white wash over the whole key.
    core::ControlState pressed;
    pressed.pressed = true;
    Sheet held(r, 1);
    held.draw(*closed, pressed);
    const core::Rgba8 washed = held.at(r.x + 40, r.y + r.h / 2);
    EXPECT_GT(washed.r, GLASS_PIXEL.r + 10);
    EXPECT_LT(washed.r, GLASS_PIXEL.r + 20);
}

// A shape key is lit while the selected segment exists and has its shape;
// after a tab switch the selection is gone and so is every shape lamp.
TEST_F(Displays, ShapeLampsFollowTheSelectionAndTheTab) {
    std::vector<std::unique_ptr<loomwright_editor::EditorWidget>> shapes;
    for (const auto control : {id::shape_0, id::shape_1, id::shape_2, id::shape_3, id::shape_4})
        shapes.push_back(widget(control));
    const auto lit = [&] {
        std::vector<bool> out;
        for (auto& w : shapes) {
            w->update(state);
            out.push_back(dynamic_cast<const displays::LampKey&>(*w).lit().value_or(false));
        }
        return out;
    };
    using L = std::vector<bool>;
    set(engine::Param::Points(0).index(), 2);
    set(lane(LaneField::SegShape, 1), 2);  // segment 1 of curve A: Sine
    set(lane(LaneField::SegShape, 1, 0, CurveSlot::B), 4);
    EXPECT_EQ(lit(), (L{false, false, false, false, false}));  // nothing selected
    ctx.write()->selected = 1;
    EXPECT_EQ(lit(), (L{false, false, true, false, false}));
    ctx.write()->curve = CurveSlot::B;
    EXPECT_EQ(lit(), (L{false, false, false, false, true}));
    ctx.write()->selected = 3;  // beyond the curve's three segments
    EXPECT_EQ(lit(), (L{false, false, false, false, false}));
    ctx.write()->selected = 1;
    EXPECT_EQ(lit(), (L{false, false, false, false, true}));
    state.show_page(fp::OSC, 1);
    EXPECT_EQ(lit(), (L{false, false, false, false, false}));
    EXPECT_EQ(ctx.read()->osc, 1);
    EXPECT_EQ(ctx.read()->selected, std::nullopt);
}

TEST_F(Displays, EditKeysShowTheEditedCurve) {
    auto a = widget(id::edit_a);
    auto b = widget(id::edit_b);
    const auto lit = [&](auto& w) {
        w->update(state);
        return *dynamic_cast<const displays::LampKey&>(*w).lit();
    };
    EXPECT_TRUE(lit(a));
    EXPECT_FALSE(lit(b));
    state.controller().handle_control(state.model(), id::edit_b, core::ControlEvent::Click{{}, 1});
    EXPECT_FALSE(lit(a));
    EXPECT_TRUE(lit(b));
}

// The first update of a window's widgets repaints every lamp, both
// readouts and the morph display; the gain-reduction bar only with
// reduction. An idle second round repaints nothing.
TEST_F(Displays, FirstUpdateRepaintsAndIdleDoesNot) {
    std::vector<std::pair<std::string_view, std::unique_ptr<loomwright_editor::EditorWidget>>> made;
    for (const auto& [control, factory] : state.widgets)
        if (control != id::editor && control != id::scope)
            made.emplace_back(fp::CONTROLS[control.value].name, factory(state));
    for (auto& [name, w] : made) EXPECT_EQ(w->update(state), name != "gain_reduction") << name;
    state.now = 500;
    for (auto& [name, w] : made) EXPECT_FALSE(w->update(state)) << name;
}

TEST_F(Displays, MorphDisplayRepaintsOnVisibleSteps) {
    displays::Morphs morphs(ctx, quorlander::lettering::Lettering::shared());
    const auto update = [&](float m1) {
        engine_value(fr::VALUE_MORPH1, m1);
        state.live.engine_values[fr::VALUE_MORPH2] = 0.75f;
        return morphs.update(state);
    };
    Sheet before(rect_of(id::morphs), 1);
    before.draw(morphs);
    EXPECT_TRUE(before.untouched());  // nothing until the first update
    EXPECT_TRUE(update(0.301f));
    EXPECT_FLOAT_EQ(morphs.shown()[0][1], 0.3f);
    EXPECT_FALSE(update(0.302f));  // the same 1/200 step
    EXPECT_TRUE(update(0.31f));
    EXPECT_TRUE(update(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(update(std::numeric_limits<float>::quiet_NaN()));  // it does not stick
    set(engine::Param::Morph(1).index(), 0.9f);
    EXPECT_TRUE(update(0));
    state.show_page(fp::OSC, 1);
    EXPECT_TRUE(update(0));  // the other label is lit

    // The live dot sits at the live position, the tick at the Morph knob.
    const core::Rect r = rect_of(id::morphs);
    Sheet sheet(r, 2);
    sheet.draw(morphs);
    const float x0 = r.x + 58, length = r.w - 76;
    const float row2 = r.y + 0.7f * r.h;
    EXPECT_EQ(sheet.at(x0 + 0.75f * length, row2), (core::Rgba8{111, 224, 196, 255}));
    EXPECT_GT(sheet.at(x0 + 0.9f * length, row2 - 3).r, 150);
}

// After an update that moved only live positions: one part per oscillator
// whose disc moved, around its old and new places; the whole display for
// anything else, or where a part would reach the "A" or the "B".
TEST_F(Displays, MorphDisplayNamesThePartsItsLiveDiscsMoved) {
    displays::Morphs morphs(ctx, quorlander::lettering::Lettering::shared());
    const core::Rect r = rect_of(id::morphs);
    const float x0 = r.x + 58, length = r.w - 76;
    constexpr float SCALE = 2;
    const auto update = [&](float m1, float m2) {
        state.live.engine_values[fr::VALUE_MORPH1] = m1;
        state.live.engine_values[fr::VALUE_MORPH2] = m2;
        EXPECT_TRUE(morphs.update(state));
        const auto parts = morphs.changed_parts(r, SCALE);
        return std::vector<core::PixelRect>(parts.begin(), parts.end());
    };
    // Around a disc (radius 3.5) at position `from` and at `to` on a row.
    const auto around = [&](float from, float to, float row) {
        const float y = r.y + row * r.h;
        return core::Rect{x0 + std::min(from, to) * length - 3.5f, y - 3.5f,
                          std::fabs(to - from) * length + 7, 7}
            .to_physical(SCALE);
    };
    EXPECT_TRUE(update(0.3f, 0.6f).empty());  // the first update

    auto parts = update(0.35f, 0.6f);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].contains(around(0.3f, 0.35f, 0.3f)));
    EXPECT_LT(parts[0].w, around(0.3f, 0.35f, 0.3f).w + 8);
    EXPECT_LT(parts[0].h, 7 * SCALE + 8);

    parts = update(0.9f, 0.1f);  // both, each across most of its track
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].contains(around(0.35f, 0.9f, 0.3f)));
    EXPECT_TRUE(parts[1].contains(around(0.6f, 0.1f, 0.7f)));
    EXPECT_FALSE(parts[0].meets(parts[1]));

    set(engine::Param::Morph(0).index(), 0.5f);
    EXPECT_TRUE(update(0.8f, 0.1f).empty());  // and the knob's tick
    EXPECT_EQ(update(0.7f, 0.1f).size(), 1u);
    EXPECT_TRUE(update(0.01f, 0.1f).empty());  // beside the "A"
    EXPECT_TRUE(update(0.1f, 0.1f).empty());   // from beside it
    EXPECT_EQ(update(0.2f, 0.1f).size(), 1u);
    EXPECT_TRUE(update(0.2f, 0.995f).empty());  // beside the "B"
    EXPECT_TRUE(update(0.2f, 1.2f).empty());    // from beside it
    // Beyond the end before and after: drawn the same, nothing damaged.
    parts = update(0.2f, 1.4f);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].empty());
}

TEST(Lamp, DiscIsFilledAndAntiAliased) {
    core::Pixmap p = *core::Pixmap::create(20, 20);
    p.fill(GLASS);
    shapes::disc(p.as_mut(), core::Colour::rgba8(255, 255, 255), core::Transform::identity(), 10, 10, 4);
    EXPECT_EQ(p.pixel(10, 10), (core::Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(p.pixel(10, 2), GLASS_PIXEL);
    const core::Rgba8 edge = p.pixel(12, 12);  // the rim passes through this pixel
    EXPECT_GT(edge.r, GLASS_PIXEL.r);
    EXPECT_LT(edge.r, 255);
}

}  // namespace

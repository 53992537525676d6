#include "instrument/curve/curve_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "instrument/display_support.hpp"

namespace {

using namespace display_test;
using engine::CurveSlot;
using engine::LaneField;
using quorlander::Ctx;
using quorlander::CurveEditor;
using quorlander::Target;

// The editor control is (22, 100, 728, 230); its plot (36, 142, 700, 176).
const core::Rect EDITOR = rect_of(fp::id::editor);
constexpr float PX = 36, PW = 700, MID = 230, HALF = 88;
float hx(float u) { return PX + PW * u; }
float hy(float v) { return MID - HALF * v; }

// The instrument at its defaults but with oscillator 1's curves flat at 0
// (A) and 0.5 (B) over three points, weights 1: handles at u 0, 0.25, 0.5,
// 0.75 and 1.
struct Editor : ::testing::Test, Instrument {
    std::unique_ptr<loomwright_editor::EditorWidget> made = widget(fp::id::editor);
    CurveEditor& editor = dynamic_cast<CurveEditor&>(*made);

    Editor() {
        set(engine::Param::Points(0).index(), 3);
        set(engine::Param::Closed(0).index(), 0);
        for (std::uint8_t k = 0; k < 8; ++k) {
            set(lane(LaneField::PointY, k), 0);
            set(lane(LaneField::PointY, k, 0, CurveSlot::B), 0.5f);
        }
        for (std::uint8_t k = 0; k < 7; ++k) set(lane(LaneField::SegWeight, k), 1);
    }
    bool update() { return editor.update(state); }
    // An update after a display frame arrived.
    bool update(const std::vector<float>& f, std::uint64_t count) {
        frame(f, count);
        return editor.update(state);
    }
};

TEST_F(Editor, PaintsNothingBeforeItsFirstUpdate) {
    Sheet sheet(EDITOR, 1);
    sheet.draw(editor);
    EXPECT_TRUE(sheet.untouched());
    EXPECT_TRUE(update());
    sheet.draw(editor);
    EXPECT_FALSE(sheet.untouched());
}

// Any value of either oscillator block changes what is shown; effect
// settings and the Seed do not.
TEST_F(Editor, UpdateAnswersForOscillatorValuesOnly) {
    struct Case {
        const char* what;
        std::uint32_t index;
        float value;
        bool redraw;
    };
    const Case cases[] = {
        {"Osc 1 A Point 2 Y", lane(LaneField::PointY, 2), 0.3f, true},
        {"Osc 2 B Seg 3 Weight", lane(LaneField::SegWeight, 2, 1, CurveSlot::B), 0.4f, true},
        {"Osc 2 A Start Y Walk", lane(LaneField::YWalk, 0, 1), 0.1f, true},
        {"Osc 2 Level", engine::Param::Level(1).index(), 0.2f, true},
        {"Osc 1 Morph Env", engine::Param::MorphEnv(0).index(), 0.5f, true},
        {"Osc 1 Points", engine::Param::Points(0).index(), 5, true},
        {"Osc 2 Closed", engine::Param::Closed(1).index(), 0, true},
        {"Delay Mix", engine::Param::Global(engine::Global::DelayMix).index(), 0.9f, false},
        {"Seed", engine::Param::Global(engine::Global::Seed).index(), 1234, false},
        {"Volume", engine::Param::Global(engine::Global::Volume).index(), 0.1f, false},
    };
    ASSERT_TRUE(update());
    EXPECT_FALSE(update());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(value(c.index), c.value);
        set(c.index, c.value);
        EXPECT_EQ(update(), c.redraw);
        EXPECT_FALSE(update());
    }
}

TEST_F(Editor, UpdateAnswersForTheContextAndNewFrameValues) {
    ASSERT_TRUE(update());
    ctx.write()->hover = Target::point(2);
    EXPECT_TRUE(update());
    ctx.write()->hover = Target::point(2);
    EXPECT_FALSE(update());
    ctx.write()->curve = CurveSlot::B;
    EXPECT_TRUE(update());

    const std::vector<float> f = frame_of(0.5f, true);
    EXPECT_TRUE(update(f, 1));
    ASSERT_TRUE(editor.live(0).has_value());
    EXPECT_FALSE(update(f, 1));  // the same count
    EXPECT_FALSE(update(f, 2));  // a new frame with the same values
    EXPECT_TRUE(update(frame_of(0.6f, true), 3));
    EXPECT_FALSE(update(std::vector<float>(10, 0.0f), 4));  // too short: kept as it was
    EXPECT_FLOAT_EQ(editor.live(1)->curve[7], 0.6f);
}

TEST_F(Editor, ATabSwitchDropsTheSelectionAndShowsTheOtherOscillator) {
    ctx.write()->selected = 2;
    ASSERT_TRUE(update());
    EXPECT_FALSE(update());
    state.show_page(fp::OSC, 1);
    EXPECT_TRUE(update());
    EXPECT_EQ(ctx.read()->osc, 1);
    EXPECT_EQ(ctx.read()->selected, std::nullopt);
    EXPECT_EQ(editor.status().substr(0, 5), "OSC 2");
}

TEST_F(Editor, StatusLines) {
    struct Case {
        std::uint16_t page;
        CurveSlot curve;
        float points;
        const char* text;
    };
    const Case cases[] = {
        {1, CurveSlot::B, 3, "OSC 2   EDIT B   3 POINTS"},
        {0, CurveSlot::A, 1, "OSC 1   EDIT A   1 POINT"},
        {0, CurveSlot::B, 0, "OSC 1   EDIT B   0 POINTS"},
        {1, CurveSlot::A, 6, "OSC 2   EDIT A   6 POINTS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        state.show_page(fp::OSC, c.page);
        ctx.write()->curve = c.curve;
        set(engine::Param::Points(c.page).index(), c.points);
        update();
        EXPECT_EQ(editor.status(), c.text);
    }
    // Under the pointer the status line describes what lies there.
    state.show_page(fp::OSC, 0);
    ctx.write()->curve = CurveSlot::A;
    set(engine::Param::Points(0).index(), 3);
    ctx.write()->hover = Target::point(2);
    update();
    EXPECT_EQ(editor.status(), "A point 2   x 0.500   y +0.00");
}

// A picture of the static layers stands in for them only on whole pixels,
// and then paints exactly what drawing them paints.
TEST_F(Editor, StillPictureIsTheSameAsDrawing) {
    ctx.write()->selected = 1;
    set(lane(LaneField::SegWalk, 1), 0.2f);
    ASSERT_TRUE(update(frame_of(0.3f, true, true), 1));
    struct Case {
        float scale;
        bool kept;
    };
    const Case cases[] = {{1.0f, true}, {1.5f, true}, {2.0f, true}, {1.25f, false}, {0.75f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Sheet drawn(EDITOR, c.scale);
        drawn.draw(editor);
        EXPECT_EQ(editor.has_still(), c.kept);
        Sheet again(EDITOR, c.scale);
        again.draw(editor);
        EXPECT_TRUE(std::equal(drawn.pixmap.words().begin(), drawn.pixmap.words().end(),
                               again.pixmap.words().begin()));
    }
    // A change of the key makes a new picture: the selection moved.
    Sheet before(EDITOR, 1);
    before.draw(editor);
    ctx.write()->selected = 2;
    ASSERT_TRUE(update());
    Sheet after(EDITOR, 1);
    after.draw(editor);
    EXPECT_NE(before.at(hx(0.3f), hy(-0.8f)), after.at(hx(0.3f), hy(-0.8f)));
    EXPECT_EQ(after.at(hx(0.6f), hy(-0.8f)), (core::Rgba8{36, 44, 54, 255}));
    // The picture holds what lay under the control: it goes when that changes.
    ASSERT_TRUE(editor.has_still());
    editor.backdrop_changed();
    EXPECT_FALSE(editor.has_still());
}

TEST_F(Editor, NoPictureFromAPixmapWithoutTheWholeControl) {
    ASSERT_TRUE(update());
    // The compositor's scratch of a damaged corner: a part of the control.
    const auto part = [&] {
        core::Pixmap p = *core::Pixmap::create(300, 120);
        p.fill(GLASS);
        core::PixmapMut m = p.as_mut();
        editor.draw(m, EDITOR, core::Transform::translate(-22, -100), {});
        return p;
    };
    const core::Pixmap drawn = part();
    EXPECT_FALSE(editor.has_still());
    Sheet whole(EDITOR, 1);
    whole.draw(editor);
    ASSERT_TRUE(editor.has_still());
    // A part drawn from the picture shows what the whole shows there.
    const core::Pixmap copied = part();
    EXPECT_TRUE(editor.has_still());
    for (std::uint32_t y = 0; y < 120; ++y)
        for (std::uint32_t x = 0; x < 300; ++x) {
            ASSERT_EQ(drawn.pixel(x, y),
                      whole.at(22.5f + static_cast<float>(x), 100.5f + static_cast<float>(y)));
            ASSERT_EQ(copied.pixel(x, y), drawn.pixel(x, y));
        }
}

TEST_F(Editor, HandlesAndCurvesInTheirColours) {
    ASSERT_TRUE(update());
    Sheet sheet(EDITOR, 2);
    sheet.draw(editor);
    // The edited curve's handle squares, opaque.
    for (const float u : {0.0f, 0.25f, 0.5f, 0.75f})
        EXPECT_EQ(sheet.at(hx(u), hy(0)), (core::Rgba8{232, 220, 192, 255}));
    // Curve B's handles, dimmer; no live curve without a frame.
    const core::Rgba8 b = sheet.at(hx(0.25f), hy(0.5f));
    EXPECT_GT(b.b, b.g);
    EXPECT_LT(b.b, 224);
    // The selected-segment column and the halos are absent.
    EXPECT_EQ(sheet.at(hx(0.3f), hy(-0.8f)), GLASS_PIXEL);
}

TEST_F(Editor, LiveCurveInThePlot) {
    struct Case {
        bool voice;
        int least_green;  // of the live curve's centre pixel over glass
    };
    for (const Case c : {Case{true, 180}, Case{false, 100}}) {
        SCOPED_TRACE(c.voice);
        ASSERT_TRUE(update(frame_of(-0.6f, c.voice, false, 0.5f), c.voice ? 1 : 2));
        Sheet sheet(EDITOR, 1);
        sheet.draw(editor);
        const core::Rgba8 p = sheet.at(hx(0.4f), hy(-0.6f) - 0.5f);
        EXPECT_GE(p.g, c.least_green);
        EXPECT_GT(p.g, p.r + 40);
        // With a voice the curve glows a few units away from it; without one it does not.
        const core::Rgba8 off = sheet.at(hx(0.4f), hy(-0.6f) + 3);
        EXPECT_EQ(off.g > GLASS_PIXEL.g + 5, c.voice);
    }
}

// The modulation ranges around Morph, drawn only where they reach and
// clamped to the bar.
TEST_F(Editor, MorphBarRanges) {
    const float t = EDITOR.y;
    const auto x_of = [](float m) { return PX + m * PW; };
    const core::Rgba8 env{232, 162, 60, 255};
    const core::Rgba8 lfo1{76, 200, 224, 255};
    const core::Rgba8 lfo2{224, 108, 154, 255};
    struct Case {
        const char* what;
        float morph, env, lfo1, lfo2;
        float at;  // a morph value to probe
        float y;
        core::Rgba8 colour;
        bool drawn;
    };
    const Case cases[] = {
        {"no Morph Env", 0.5f, 0.0f, 0.0f, 0.0f, 0.6f, t + 19.5f, env, false},
        {"Morph Env clamped at 1", 0.9f, 0.5f, 0.0f, 0.0f, 0.97f, t + 19.5f, env, true},
        {"nothing of Morph Env below Morph", 0.9f, 0.5f, 0.0f, 0.0f, 0.85f, t + 19.5f, env, false},
        {"a negative Morph Env reaches down", 0.5f, -0.3f, 0.0f, 0.0f, 0.3f, t + 19.5f, env, true},
        {"Morph LFO 1 on both sides", 0.5f, 0.0f, -0.2f, 0.0f, 0.35f, t + 23.5f, lfo1, true},
        {"Morph LFO 2 on both sides", 0.2f, 0.0f, 0.0f, 0.3f, 0.45f, t + 27.5f, lfo2, true},
        {"Morph LFO 2 clamped at 0", 0.2f, 0.0f, 0.0f, 0.3f, 0.02f, t + 27.5f, lfo2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(engine::Param::Morph(0).index(), c.morph);
        set(engine::Param::MorphEnv(0).index(), c.env);
        set(engine::Param::MorphLfo1(0).index(), c.lfo1);
        set(engine::Param::MorphLfo2(0).index(), c.lfo2);
        update();
        Sheet sheet(EDITOR, 1);
        sheet.draw(editor);
        EXPECT_EQ(sheet.at(x_of(c.at), c.y) == c.colour, c.drawn);
        // The Morph tick always stands at Morph.
        EXPECT_GT(sheet.at(x_of(c.morph), t + 29).r, 120);
    }
}

TEST_F(Editor, NonFiniteLiveSamplesSitOnTheMiddleLine) {
    std::vector<float> f = frame_of(0.0f, true);
    for (std::size_t i = 0; i < fr::CURVE_SAMPLES; ++i)
        f[fr::osc_block(0) + fr::FRAME_CURVE + i] =
            i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    ASSERT_TRUE(update(f, 1));
    Sheet sheet(EDITOR, 1);
    sheet.draw(editor);
    const core::Rgba8 p = sheet.at(hx(0.4f), hy(0) - 0.5f);
    EXPECT_GT(p.g, 200);
}

}  // namespace

/*
 * Drives the curve editor's binding with control events and checks what it does to the model, the
 * shared context and the undo history. A primary press picks a target from the pointer position,
 * and the clicks and drags that follow act on that target. A drag opens gestures for the
 * parameters it may move, writes values as it goes and becomes one undo step when it ends.
 * Hovering sets the cursor and the status text separately from the press. The context decides
 * which oscillator and curve the events reach, and the binding needs to be attached first so that
 * its plot matches the control.
 */
#include "instrument/curve/editor_binding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument/faceplate/faceplate.hpp"
#include "instrument/params.hpp"

namespace {

namespace core = loomwright_core;
namespace model = loomwright_model;
namespace engine = quorlander_engine;
namespace fp = quorlander::faceplate;
using core::ControlEvent;
using engine::CurveSlot;
using engine::LaneField;
using quorlander::Ctx;
using quorlander::EditorBinding;
using quorlander::Target;

// The editor control sits at (22, 100, 728, 230): its plot is (36, 142, 700,
// 176), so a handle at (u, v) is drawn at (36 + 700 u, 230 - 88 v).
constexpr float PX = 36, PW = 700, MID = 230, HALF = 88;
// The plot is 176 high for heights from -1 to 1, so one unit of height is 88 pixels and a positive
// height lies above the middle.
float hx(float u) { return PX + PW * u; }
float hy(float v) { return MID - HALF * v; }

std::uint32_t lane(LaneField f, std::uint8_t e, std::uint8_t osc = 0, CurveSlot c = CurveSlot::A) {
    return engine::Param::Lane(osc, c, f, e).index();
}
const std::uint32_t POINTS_1 = engine::Param::Points(0).index();
const std::uint32_t CLOSED_1 = engine::Param::Closed(0).index();

// The editor binding attached to its control, over a model whose oscillator 1
// has three interior points, unit weights, flat curves at 0, no walks and
// Closed off; handles then sit at u = 0, 0.25, 0.5, 0.75 and 1.
struct Editor : ::testing::Test {
    // The context has to be declared before the binding, because members are initialised in this
    // order and the binding is built from it.
    quorlander::SharedCtx ctx = Ctx::make();
    model::Model model{quorlander::PARAMS};
    EditorBinding binding{ctx};

    Editor() {
        EXPECT_TRUE(binding.attach(fp::CONTROLS[fp::id::editor.value], quorlander::PARAMS, fp::LAYOUT));
        set(POINTS_1, 3);
        set(CLOSED_1, 0);
        // A curve has eight height slots but seven segments, so the segment rows stop at k = 6.
        // Both oscillators and both curves are reset, which lets tests check that an edit left the
        // others at 0.
        for (std::uint8_t osc = 0; osc < 2; ++osc)
            for (CurveSlot c : {CurveSlot::A, CurveSlot::B})
                for (std::uint8_t k = 0; k < 8; ++k) {
                    set(lane(LaneField::PointY, k, osc, c), 0);
                    set(lane(LaneField::YWalk, k, osc, c), 0);
                    if (k < 7) {
                        set(lane(LaneField::SegWeight, k, osc, c), 1);
                        set(lane(LaneField::SegWalk, k, osc, c), 0);
                        set(lane(LaneField::SegShape, k, osc, c), 1);
                    }
                }
        // Leaves the history empty, so that undo_steps() counts only what a test does.
        model.undo_stack().clear();
    }

    // A value set as a loaded preset would: no undo step of the editor's.
    void set(std::uint32_t index, float v) { model.replay(index, v); }
    float value(std::uint32_t index) const { return model.value(index); }
    // Each event gets an edit of its own, which ends before the next event is sent. A drag
    // therefore spans several edits, and its state has to live on between them.
    void send(const ControlEvent& event) {
        auto edit = model.edit(model::Origin::Ui);
        binding.on_event(event, edit);
    }
    void press(float x, float y, core::Button b = core::Button::left()) {
        send(ControlEvent::Press{{}, {x, y}, b});
    }
    // Neither a click nor a drag start carries a useful position here, so both act on the target
    // of the last primary press.
    void click() { send(ControlEvent::Click{{}, 1}); }
    void start() { send(ControlEvent::DragStart{{}, {}}); }
    // The offsets are steps from the previous move, not totals from the press, so two moves add
    // up.
    void move(float dx, float dy, bool shift = false) {
        core::Modifiers mods;
        mods.shift = shift;
        send(ControlEvent::Drag{mods, {dx, dy}, {}});
    }
    void finish() { send(ControlEvent::DragEnd{fp::id::editor, {}}); }
    void hover(float x, float y) { send(ControlEvent::Hover{{x, y}}); }
    std::size_t undo_steps() const { return model.undo_stack().undo().size(); }
    std::optional<std::string> tip() const { return binding.describe(model); }
};

// Covers the binding before it is attached: its plot is the one of a 100 by 100 control at the
// origin, and there is no target, drag or text yet.
TEST(EditorBindingMade, DrivesEveryCurveRowWithADefaultPlot) {
    const auto ctx = Ctx::make();
    const auto made = Ctx::editor(ctx);
    const auto& editor = dynamic_cast<const EditorBinding&>(*made);
    const auto rows = quorlander::EditorBinding::curve_rows();
    EXPECT_EQ(editor.params(), std::vector<std::uint32_t>(rows.begin(), rows.end()));
    EXPECT_EQ(editor.plot(), (core::Rect{14, 42, 72, 46}));
    EXPECT_EQ(editor.press_target(), std::nullopt);
    EXPECT_EQ(editor.drag_kind(), EditorBinding::DragKind::None);
    model::Model m{quorlander::PARAMS};
    EXPECT_EQ(editor.display(m), core::ControlState{});
    EXPECT_EQ(editor.describe(m), std::nullopt);
    EXPECT_EQ(editor.cursor(), core::Cursor::Default);
}

TEST_F(Editor, AttachTakesThePlotOfTheControl) { EXPECT_EQ(binding.plot(), (core::Rect{36, 142, 700, 176})); }

TEST(EditorMoves, NameTheParametersADragChanges) {
    const auto ctx = Ctx::make();
    EditorBinding b{ctx};
    using V = std::vector<std::uint32_t>;
    const auto w = [](std::uint8_t k) { return lane(LaneField::SegWeight, k); };
    // Dragging an interior point lists every weight in use, not just the two beside it, because
    // dividing by the largest weight can change the others too.
    EXPECT_EQ(b.moves(Target::point(2), 3, false), (V{lane(LaneField::PointY, 2), w(0), w(1), w(2), w(3)}));
    EXPECT_EQ(b.moves(Target::point(0), 3, false), (V{lane(LaneField::PointY, 0)}));
    EXPECT_EQ(b.moves(Target::point(4), 3, false), (V{lane(LaneField::PointY, 7)}));
    // With Closed on, the End handle edits slot 0, the slot it is drawn from, and slot 7 is left
    // out.
    EXPECT_EQ(b.moves(Target::point(4), 3, true), (V{lane(LaneField::PointY, 0)}));
    EXPECT_EQ(b.moves(Target::point(6), 9, false).size(), 8u);  // above six counts as six
    EXPECT_EQ(b.moves(Target::point(7), 9, false), (V{lane(LaneField::PointY, 7)}));
    // The walk of the segment left of a point is the one its halo sets, so point 2 goes with
    // segment walk 1. Start has no segment to its left, and a request for a weight walk there is
    // dropped.
    EXPECT_EQ(b.moves(Target::walk(2, true, true, false), 3, false),
              (V{lane(LaneField::SegWalk, 1), lane(LaneField::YWalk, 2)}));
    EXPECT_EQ(b.moves(Target::walk(2, true, false, false), 3, false), (V{lane(LaneField::SegWalk, 1)}));
    EXPECT_EQ(b.moves(Target::walk(0, true, true, false), 3, false), (V{lane(LaneField::YWalk, 0)}));
    EXPECT_EQ(b.moves(Target::walk(1, false, true, false), 0, true), (V{lane(LaneField::YWalk, 0)}));
    EXPECT_EQ(b.moves(Target::segment(1), 3, false), V{});
    // The shown oscillator and the edited curve choose the rows.
    ctx.write()->osc = 1;
    ctx.write()->curve = CurveSlot::B;
    EXPECT_EQ(b.moves(Target::point(0), 3, false), (V{lane(LaneField::PointY, 0, 1, CurveSlot::B)}));
}

TEST_F(Editor, ClicksSelectASegmentThenStepItsShape) {
    const auto shape = lane(LaneField::SegShape, 1);
    set(shape, 0);
    press(300, 300);  // u 0.377: segment 1, far below the handles
    EXPECT_EQ(binding.press_target(), Target::segment(1));
    // The first click on a segment only selects it and leaves no undo step. Later clicks find it
    // selected and move its shape on by one.
    click();
    EXPECT_EQ(ctx.read()->selected, 1);
    EXPECT_EQ(value(shape), 0.0f);
    EXPECT_EQ(undo_steps(), 0u);

    hover(300, 300);
    EXPECT_EQ(tip(), "A segment 2   Step   weight 1.00   click for the next shape");
    EXPECT_EQ(binding.cursor(), core::Cursor::Default);
    // The clicks in the loop need no new press, since the press target outlasts a click. Smooth,
    // value 4, is followed by Step, value 0, and each change is an undo step of its own.
    const float steps[] = {1, 2, 3, 4, 0};  // Linear, Sine, Cosine, Smooth, Step
    for (std::size_t k = 0; k < 5; ++k) {
        click();
        EXPECT_EQ(value(shape), steps[k]) << k;
        EXPECT_EQ(undo_steps(), k + 1);
    }
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(value(shape), 4.0f);

    // Another segment is selected first; clicks on a handle do nothing.
    press(100, 300);
    click();
    EXPECT_EQ(ctx.read()->selected, 0);
    press(hx(0.5f), hy(0));
    click();
    EXPECT_EQ(ctx.read()->selected, 0);
    // Five steps less the one undone: selecting a segment and clicking a handle added none.
    EXPECT_EQ(undo_steps(), 4u);
}

TEST_F(Editor, DraggingAPointMovesItInOneUndoStep) {
    press(hx(0.5f) + 2, hy(0) + 3);  // off centre: the handle does not jump
    ASSERT_EQ(binding.press_target(), Target::point(2));
    start();
    EXPECT_EQ(ctx.read()->drag, Target::point(2));
    EXPECT_EQ(binding.cursor(), core::Cursor::Grab);
    move(50, -20);
    // The two moves add up to 87.5 across and 44 up, which is 87.5 / 700 = 0.125 in u and 44 / 88
    // = 0.5 in height. Point 2 is now three quarters of the way between its neighbours at 0.25 and
    // 0.75, hence the split into 1.5 and 0.5.
    move(37.5f, -24);  // to u 0.625, v 0.5
    EXPECT_FLOAT_EQ(value(lane(LaneField::PointY, 2)), 0.5f);
    // Segments 1 and 2 share their weight 2 as 1.5 and 0.5; the largest then becomes 1.
    const float expected[] = {1 / 1.5f, 1, 0.5f / 1.5f, 1 / 1.5f};
    for (std::uint8_t k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(value(lane(LaneField::SegWeight, k)), expected[k]) << int(k);
    // No hover was sent, so this text comes from the element being dragged, and it already shows
    // the new values.
    EXPECT_EQ(tip(), "A point 2   x 0.625   y +0.50");
    EXPECT_EQ(undo_steps(), 0u);
    finish();
    EXPECT_EQ(ctx.read()->drag, std::nullopt);
    EXPECT_EQ(binding.drag_kind(), EditorBinding::DragKind::None);
    ASSERT_EQ(undo_steps(), 1u);
    EXPECT_EQ(model.undo_stack().undo().back().size(), 4u);  // weight 1 ends where it began
    EXPECT_FALSE(model.any_gesture_open());

    // A single undo brings back the height and the weights together.
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(value(lane(LaneField::PointY, 2)), 0.0f);
    for (std::uint8_t k = 0; k < 4; ++k) EXPECT_EQ(value(lane(LaneField::SegWeight, k)), 1.0f);
}

TEST_F(Editor, DraggingPastANeighbourStopsAtIt) {
    struct Case {
        float dx;
        float weights[4];
    };
    // Right: the left segment takes the pair's weight 2, then all are halved.
    // Left: mirrored.
    const Case cases[] = {{500, {0.5f, 1, 0, 0.5f}}, {-500, {0.5f, 0, 1, 0.5f}}};
    for (const auto& c : cases) {
        for (std::uint8_t k = 0; k < 4; ++k) set(lane(LaneField::SegWeight, k), 1);
        press(hx(0.5f), hy(0));
        start();
        // A move of 500 is about 0.71 in u, far past the neighbour at 0.75 or 0.25. The point
        // stops there and one segment of the pair is left with weight 0.
        move(c.dx, 0);
        finish();
        for (std::uint8_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(value(lane(LaneField::SegWeight, k)), c.weights[k]) << c.dx << " " << int(k);
    }
    // Small weights are not scaled up: only the pair shares out.
    for (std::uint8_t k = 0; k < 4; ++k) set(lane(LaneField::SegWeight, k), 0.5f);
    press(hx(0.5f), hy(0));
    start();
    move(500, 0);
    finish();
    const float small[] = {0.5f, 1, 0, 0.5f};
    for (std::uint8_t k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(value(lane(LaneField::SegWeight, k)), small[k]) << int(k);
}

// Shift scales only the moves made while it is held. The first 10 pixels count as 1, the next 10
// count in full, and the sum is 11 / 88 below the middle, with no jump when Shift is let go.
TEST_F(Editor, ShiftDragsTenTimesFiner) {
    press(hx(0.25f), hy(0));
    start();
    move(0, 10, true);  // one unit down
    EXPECT_NEAR(value(lane(LaneField::PointY, 1)), -1.0f / HALF, 1e-6f);
    move(0, 10);
    EXPECT_NEAR(value(lane(LaneField::PointY, 1)), -11.0f / HALF, 1e-6f);
    move(0, 1000);  // clamped at the bottom
    EXPECT_EQ(value(lane(LaneField::PointY, 1)), -1.0f);
    finish();
    EXPECT_EQ(undo_steps(), 1u);
}

// With all weights 0 the segments are drawn equal, so point 2 is still found at u = 0.5. The pair
// has no weight to share out, so the sideways part of the drag changes nothing.
TEST_F(Editor, AllZeroWeightsStillMoveTheHeight) {
    for (std::uint8_t k = 0; k < 4; ++k) set(lane(LaneField::SegWeight, k), 0);
    press(hx(0.5f), hy(0));
    start();
    move(100, -44);
    finish();
    EXPECT_FLOAT_EQ(value(lane(LaneField::PointY, 2)), 0.5f);
    for (std::uint8_t k = 0; k < 4; ++k) EXPECT_EQ(value(lane(LaneField::SegWeight, k)), 0.0f);
}

TEST_F(Editor, TheEndOfAClosedCurveMovesTheStart) {
    set(CLOSED_1, 1);
    set(lane(LaneField::PointY, 0), 0.2f);
    set(lane(LaneField::PointY, 7), -0.9f);
    press(hx(1), hy(0.2f));  // the End is drawn at the Start's height
    ASSERT_EQ(binding.press_target(), Target::point(4));
    start();
    // The move up is 17.6 / 88 = 0.2, on top of the Start's 0.2. The 300 to the left are ignored
    // because End has no sideways travel, and the stored height in slot 7 survives for when the
    // curve is opened again.
    move(-300, -17.6f);
    finish();
    EXPECT_NEAR(value(lane(LaneField::PointY, 0)), 0.4f, 1e-5f);
    EXPECT_EQ(value(lane(LaneField::PointY, 7)), -0.9f);
    for (std::uint8_t k = 0; k < 4; ++k) EXPECT_EQ(value(lane(LaneField::SegWeight, k)), 1.0f);
    EXPECT_EQ(undo_steps(), 1u);
}

TEST_F(Editor, TheStartHaloSetsOnlyItsHeightWalk) {
    press(hx(0), hy(0) + 7);
    ASSERT_EQ(binding.press_target(), Target::walk(0, false, true, false));
    start();
    EXPECT_EQ(binding.cursor(), core::Cursor::ResizeVertical);
    // The pointer is below the handle, so moving down moves it outward and the walk grows by 8.8 /
    // 88 = 0.1. The sideways 40 has no parameter to go to.
    move(40, 8.8f);
    EXPECT_FLOAT_EQ(value(lane(LaneField::YWalk, 0)), 0.1f);
    finish();
    for (std::uint8_t k = 0; k < 7; ++k) EXPECT_EQ(value(lane(LaneField::SegWalk, k)), 0.0f);
    for (std::uint8_t k = 1; k < 8; ++k) EXPECT_EQ(value(lane(LaneField::YWalk, k)), 0.0f);
    ASSERT_EQ(undo_steps(), 1u);
    EXPECT_EQ(model.undo_stack().undo().back().size(), 1u);
}

TEST_F(Editor, AHaloGrabbedOnTheLeftGrowsToTheLeft) {
    const auto walk = lane(LaneField::SegWalk, 1);
    set(walk, 0.2f);  // segment 1 is 175 wide: a halo 35 each side of point 2
    press(hx(0.5f) - 20, hy(0));
    ASSERT_EQ(binding.press_target(), Target::walk(2, true, false, true));
    EXPECT_EQ(binding.cursor(), core::Cursor::Default);  // hover, not the press, sets it
    start();
    EXPECT_EQ(binding.cursor(), core::Cursor::ResizeHorizontal);
    // Depth changes by the move divided by the segment's 175 pixels, and outward is left here.
    // From 0.2 the signed depth goes to 0.3, then 0, then -0.1, and the stored value is its size.
    // Past the point the halo thus grows again on the other side instead of staying at 0.
    const std::pair<float, float> steps[] = {{-17.5f, 0.3f}, {52.5f, 0.0f}, {17.5f, 0.1f}};
    for (const auto& [dx, depth] : steps) {
        move(dx, 0);
        EXPECT_NEAR(value(walk), depth, 1e-6f) << dx;
    }
    finish();
    EXPECT_EQ(undo_steps(), 1u);
    ASSERT_TRUE(model.undo());
    EXPECT_FLOAT_EQ(value(walk), 0.2f);
}

TEST_F(Editor, CursorsFollowTheHoveredElement) {
    struct Case {
        float x, y;
        core::Cursor cursor;
        std::optional<std::string> tip;
    };
    set(lane(LaneField::PointY, 1), -0.5f);
    set(lane(LaneField::YWalk, 1), 0.25f);  // a halo 22 high each side of point 1
    // The halo is 8 wide and 22 high each side, so 6 across and 14 down are shares of 0.75 and
    // 0.64, and both axes take part. The row at y = 140 is a little above the plot, which begins
    // at 142, and still finds a segment, because segments are chosen by x alone.
    const std::vector<Case> cases = {
        {hx(0.25f), hy(-0.5f), core::Cursor::Hand, "A point 1   x 0.250   y -0.50"},
        {hx(0.25f) + 6, hy(-0.5f) + 14, core::Cursor::ResizeDiagonalUp,
         "A point 1 walks   weight 0.00   y 0.250"},
        {hx(0.25f) - 6, hy(-0.5f) + 14, core::Cursor::ResizeDiagonalDown,
         "A point 1 walks   weight 0.00   y 0.250"},
        {hx(0.25f), hy(-0.5f) + 15, core::Cursor::ResizeVertical, "A point 1 walks   weight 0.00   y 0.250"},
        {hx(0.25f) + 9, hy(-0.5f), core::Cursor::ResizeHorizontal, "A point 1 walks   weight 0.00   y 0.250"},
        {300, 140, core::Cursor::Default, "A segment 2   Linear   weight 1.00   click to select"},
        {10, 140, core::Cursor::Default, std::nullopt},
    };
    for (const auto& c : cases) {
        hover(c.x, c.y);
        EXPECT_EQ(binding.cursor(), c.cursor) << c.x << ", " << c.y;
        EXPECT_EQ(tip(), c.tip) << c.x << ", " << c.y;
    }
    hover(hx(0.25f), hy(-0.5f));
    // Leaving clears the hover in the context, and the text goes with it as no drag is open.
    send(ControlEvent::Leave{});
    EXPECT_EQ(ctx.read()->hover, std::nullopt);
    EXPECT_EQ(tip(), std::nullopt);
}

TEST_F(Editor, FollowsTheShownOscillatorAndCurve) {
    ctx.write()->osc = 1;
    ctx.write()->curve = CurveSlot::B;
    set(engine::Param::Points(1).index(), 1);  // handles at u 0, 0.5, 1
    press(hx(0.5f), hy(0));
    ASSERT_EQ(binding.press_target(), Target::point(1));
    start();
    move(0, -44);
    finish();
    // Only the row of the second oscillator's curve B may move; the checks below cover the same
    // slot in both curve A rows nearby.
    EXPECT_FLOAT_EQ(value(lane(LaneField::PointY, 1, 1, CurveSlot::B)), 0.5f);
    EXPECT_EQ(value(lane(LaneField::PointY, 1, 1, CurveSlot::A)), 0.0f);
    EXPECT_EQ(value(lane(LaneField::PointY, 1)), 0.0f);
    hover(hx(0.5f), hy(0.5f));
    EXPECT_EQ(tip(), "B point 1   x 0.500   y +0.50");
}

TEST_F(Editor, OnlyThePrimaryButtonPicksTheTarget) {
    const std::uint64_t logged = model.log().end();
    press(300, 300);
    press(hx(0.5f), hy(0), core::Button::right());
    // The right press leaves the earlier target alone rather than clearing it.
    EXPECT_EQ(binding.press_target(), Target::segment(1));
    // A drag from a segment moves nothing and opens no gesture.
    start();
    EXPECT_EQ(binding.drag_kind(), EditorBinding::DragKind::None);
    EXPECT_EQ(ctx.read()->drag, std::nullopt);
    move(10, 10);
    finish();
    EXPECT_FALSE(model.any_gesture_open());
    // An unchanged log end shows that the drag wrote nothing to the model at all, not even a value
    // equal to the old one.
    EXPECT_EQ(model.log().end(), logged);
    // Without a press target a drag does nothing either.
    EditorBinding fresh{ctx};
    auto edit = model.edit(model::Origin::Ui);
    fresh.on_event(ControlEvent::DragStart{{}, {}}, edit);
    EXPECT_EQ(fresh.drag_kind(), EditorBinding::DragKind::None);
    EXPECT_FALSE(model.any_gesture_open());
}

// A drag ends exactly the gestures it began, whatever changed under it: a
// state load that drops points, or the other oscillator's page shown.
TEST_F(Editor, ADragEndsWhatItBeganWhenTheCurveChangesUnderIt) {
    struct Case {
        const char* what;
        void (*change)(Editor&);
        float height;  // point 3's height after the drag
    };
    const Case cases[] = {
        // Point 3 is no longer a handle: the rest of the drag leaves it where it was.
        {"Points loaded down to 1", [](Editor& e) { e.set(POINTS_1, 1); }, 0.25f},
        {"Closed loaded on", [](Editor& e) { e.set(CLOSED_1, 1); }, 0.5f},
        {"the other oscillator shown", [](Editor& e) { e.ctx.write()->osc = 1; }, 0.5f},
        {"the other curve edited", [](Editor& e) { e.ctx.write()->curve = CurveSlot::B; }, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh model and context, so the fixture is built by hand inside the
        // loop. An empty TestBody makes it a concrete class, and the constructor does all the
        // setup.
        struct Fresh final : Editor {
            void TestBody() override {}
        } e;
        e.press(hx(0.75f), hy(0));  // point 3: its height and four weights
        e.start();
        const std::vector<std::uint32_t> begun = e.binding.drag_params();
        ASSERT_EQ(begun.size(), 5u);
        // Each move of 22 up adds 22 / 88 = 0.25 to the height. A case that ends at 0.5 took both
        // moves, and one that ends at 0.25 took only the first.
        e.move(-20, -22);
        c.change(e);
        e.move(-20, -22);  // still the oscillator and curve the drag began on
        e.finish();
        // The gestures to end come from the list stored at the start of the drag. Working them out
        // again from the present point count or the shown curve would name other parameters and
        // leave some open.
        EXPECT_FALSE(e.model.any_gesture_open());
        EXPECT_TRUE(e.binding.drag_params().empty());
        EXPECT_FLOAT_EQ(e.value(lane(LaneField::PointY, 3)), c.height);
        EXPECT_EQ(e.value(lane(LaneField::PointY, 3, 1)), 0.0f);
        EXPECT_EQ(e.value(lane(LaneField::PointY, 3, 0, CurveSlot::B)), 0.0f);
        ASSERT_EQ(e.undo_steps(), 1u);
        EXPECT_TRUE(e.model.undo());
        EXPECT_EQ(e.value(lane(LaneField::PointY, 3)), 0.0f);
    }
}

// A drag start that finds a drag still open closes it first.
TEST_F(Editor, ASecondDragStartClosesTheFirst) {
    press(hx(0.5f), hy(0));
    start();
    move(0, -44);
    press(hx(0.25f), hy(0));
    start();
    // The count is 1 before any drag end was sent, so the second start has already turned the
    // first drag's height change into its own undo step.
    EXPECT_EQ(undo_steps(), 1u);
    finish();
    EXPECT_FALSE(model.any_gesture_open());
}

}  // namespace

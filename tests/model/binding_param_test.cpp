/*
 * Plays pointer events into the knob, fader, radio and toggle bindings and checks the value, the
 * log, the undo groups and the display state that result. Most checks turn on the difference
 * between log and undo: a gesture is logged with its begin and end even if the value finishes
 * where it started, but an undo group appears just when the value has changed. The log keeps
 * events until drained, so tests that compare it drain it after their setup.
 */
#include "model/binding_param.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "binding_fixture.hpp"

namespace {

using namespace fixture;
using namespace fixture::ev;

// Inheriting from Bench lets the tests call send(), value() and the rest directly. GoogleTest
// builds a new object for each test, so each starts with the cutoff at its default of 0.5.
class KnobTest : public ::testing::Test, public Bench {
protected:
    ParamKnob knob{CUTOFF};
    void SetUp() override { attach(knob, KNOB); }
};

TEST_F(KnobTest, DragIsOneEditorGestureAndOneUndoGroup) {
    drain(model);
    send(knob, drag_start());
    send(knob, drag(-40));
    send(knob, drag(-60));
    send(knob, drag_end());
    // A drag of 200 covers the full range, so 40 up gives 0.5 + 0.2 = 0.7 and 60 more gives 1.0.
    EXPECT_FLOAT_EQ(value(CUTOFF), 1.0f);
    const auto log = drain(model);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.front(), begin(Origin::Ui, CUTOFF));
    EXPECT_EQ(log[1].kind, LogEvent::Set);
    EXPECT_EQ(log[1].origin, Origin::Ui);
    EXPECT_FLOAT_EQ(log[1].value, 0.7f);
    EXPECT_EQ(log.back(), end(Origin::Ui, CUTOFF));
    ASSERT_EQ(undo_groups(), 1u);
    // The group holds the values from before and after the drag; the 0.7 in between is in the log
    // but not in the undo stack.
    EXPECT_EQ(model.undo_stack().undo().back(), (UndoGroup{{CUTOFF, 0.5f, 1.0f}}));
}

TEST_F(KnobTest, DragAmounts) {
    struct Case {
        const char* name;
        std::vector<float> moves;
        core::Modifiers mods;
        float expected;
    };
    // The value is clamped at each step and the overshoot is forgotten. From 0.5, 300 up would be
    // 2.0 but stops at 1.0, so 50 back down gives 1.0 - 0.25 = 0.75. In the last case 400 down
    // stops at 0 and 20 up gives 0.1.
    const std::vector<Case> cases{
        {"100 up moves half the range", {-100}, NONE, 1.0f},
        {"with shift a tenth of that", {-100}, SHIFT, 0.55f},
        {"300 up stops at the top, 50 back gives 0.75", {-300, 50}, NONE, 0.75f},
        {"down past the bottom and back", {400, -20}, NONE, 0.1f},
    };
    for (const Case& c : cases) {
        host_set(CUTOFF, 0.5f);
        send(knob, drag_start());
        for (float dy : c.moves) send(knob, drag(dy, c.mods));
        send(knob, drag_end());
        EXPECT_NEAR(value(CUTOFF), c.expected, 1e-6f) << c.name;
    }
}

TEST_F(KnobTest, DragStepsWithoutADragAreIgnored) {
    send(knob, drag(-50));
    send(knob, drag_end());
    EXPECT_FLOAT_EQ(value(CUTOFF), 0.5f);
    // Nothing was drained beforehand, so this also shows that attaching a knob logs nothing.
    EXPECT_TRUE(drain(model).empty());
}

TEST_F(KnobTest, DoubleOrPrimaryClickResetsSingleClickDoesNothing) {
    host_set(CUTOFF, 0.9f);
    drain(model);
    send(knob, click(1));
    EXPECT_FLOAT_EQ(value(CUTOFF), 0.9f);
    // Still zero after the host's change and a plain click, so the counts below come from the
    // resets alone.
    EXPECT_EQ(undo_groups(), 0u);
    send(knob, click(2));
    EXPECT_FLOAT_EQ(value(CUTOFF), 0.5f);
    EXPECT_EQ(undo_groups(), 1u);
    host_set(CUTOFF, 0.9f);
    send(knob, click(1, PRIMARY));
    EXPECT_FLOAT_EQ(value(CUTOFF), 0.5f);
    EXPECT_EQ(undo_groups(), 2u);
}

struct ScrollCase {
    const char* name;
    std::uint32_t param;
    std::uint16_t control;
    float from;
    float dy;
    core::Modifiers mods;
    float expected;
};

TEST(ParamKnobScroll, Amounts) {
    // A continuous parameter moves by 0.01 per line, or 0.001 with shift. A stepped one moves one
    // position per event by the sign of the delta, so 4 with shift and -0.5 both count as one
    // step.
    const ScrollCase cases[] = {
        {"continuous up a line", CUTOFF, KNOB, 0.5f, 1, NONE, 0.51f},
        {"continuous down a line", CUTOFF, KNOB, 0.5f, -1, NONE, 0.49f},
        {"continuous fine", CUTOFF, KNOB, 0.5f, 1, SHIFT, 0.501f},
        {"continuous, three lines", CUTOFF, KNOB, 0.5f, 3, NONE, 0.53f},
        {"continuous at the top", CUTOFF, KNOB, 1.0f, 1, NONE, 1.0f},
        {"stepped up one position", WAVE, KNOB, 0, 1, NONE, 1},
        {"stepped, a large delta is still one position", WAVE, KNOB, 0, 4, SHIFT, 1},
        {"stepped down one position", WAVE, KNOB, 2, -0.5f, NONE, 1},
        {"stepped at the top stays", WAVE, KNOB, 2, 1, NONE, 2},
        {"stepped count without labels", VOICES, KNOB, 3, 1, NONE, 4},
        {"no vertical delta", CUTOFF, KNOB, 0.5f, 0, NONE, 0.5f},
    };
    for (const auto& c : cases) {
        // A new bench for each case, so the undo count at the end belongs to this one scroll.
        Bench b;
        ParamKnob knob(c.param);
        b.attach(knob, c.control);
        b.host_set(c.param, c.from);
        drain(b.model);
        b.send(knob, scroll(c.dy, c.mods));
        EXPECT_NEAR(b.value(c.param), c.expected, 1e-6f) << c.name;
        const auto log = drain(b.model);
        if (c.dy == 0) {
            EXPECT_TRUE(log.empty()) << c.name;
        } else {
            // At the top of the range the value cannot move, so the begin and end may be the only
            // two events; a scroll that moves it adds a set between them.
            ASSERT_GE(log.size(), 2u) << c.name;
            EXPECT_EQ(log.front(), begin(Origin::Ui, c.param)) << c.name;
            EXPECT_EQ(log.back(), end(Origin::Ui, c.param)) << c.name;
        }
        // The exact float comparison works because the cases that stay put use the same literal
        // for both values.
        EXPECT_EQ(b.undo_groups(), c.from == c.expected ? 0u : 1u) << c.name;
    }
}

TEST(ParamKnobDisplay, OriginAndSteps) {
    Bench b;
    ParamKnob plain(CUTOFF), bipolar(PAN), stepped(WAVE);
    b.attach(plain, KNOB);
    b.attach(bipolar, KNOB);
    b.attach(stepped, KNOB);
    b.host_set(PAN, 0.5f);
    b.host_set(WAVE, 1);
    const core::ControlState p = plain.display(b.model);
    // Display values run from 0 to 1 whatever the parameter's range. Pan at 0.5 within -1 to 1
    // shows as (0.5 + 1) / 2 = 0.75, with its origin at 0.5, where pan is 0. Wave at position 1 of
    // 0 to 2 shows as 0.5 and reports 3 steps; a continuous parameter reports 0.
    EXPECT_EQ(p.value, 0.5f);
    EXPECT_EQ(p.origin, 0);
    EXPECT_EQ(p.steps, 0);
    const core::ControlState bp = bipolar.display(b.model);
    EXPECT_FLOAT_EQ(bp.value, 0.75f);
    EXPECT_EQ(bp.origin, 0.5f);
    EXPECT_EQ(bp.steps, 0);
    const core::ControlState s = stepped.display(b.model);
    EXPECT_EQ(s.value, 0.5f);
    EXPECT_EQ(s.origin, 0);
    EXPECT_EQ(s.steps, 3);
    EXPECT_EQ(stepped.positions, 3);
    EXPECT_EQ(plain.params(), (std::vector<std::uint32_t>{CUTOFF}));
    EXPECT_EQ(plain.cursor(), std::nullopt);
    EXPECT_EQ(plain.describe(b.model), std::nullopt);
}

class FaderTest : public ::testing::Test, public Bench {
protected:
    ParamFader fader{LEVEL};
    void SetUp() override {
        attach(fader, FADER);   // 20 wide, 100 high at (100, 0): cap 12, travel 88
        host_set(LEVEL, 0.5f);  // cap from 44 to 56
        drain(model);
    }
};

TEST_F(FaderTest, AttachTakesTheGeometry) {
    ASSERT_TRUE(fader.geometry);
    EXPECT_EQ(fader.geometry->cap_height, 12);
    EXPECT_EQ(fader.geometry->rect, (core::Rect{100, 0, 20, 100}));
}

TEST_F(FaderTest, PressOffTheCapJumpsOnRelease) {
    send(fader, press(110, 80));
    EXPECT_FLOAT_EQ(value(LEVEL), 0.5f);  // nothing on the press
    send(fader, click());
    // The jump centres the 12-high cap on the pointer: its top goes to 80 - 6 = 74 of the 88
    // travel, and as the top means 1 the value is 1 - 74/88, about 0.16.
    EXPECT_NEAR(value(LEVEL), 1.0f - 74.0f / 88.0f, 1e-6f);
    EXPECT_EQ(undo_groups(), 1u);
    send(fader, click());  // the jump is used up
    EXPECT_EQ(undo_groups(), 1u);
}

TEST_F(FaderTest, PressOnTheCapChangesNothing) {
    // The cap covers 44 up to but not including 56, so 55.9 is still on it and the press at 56
    // below jumps.
    for (float y : {44.0f, 50.0f, 55.9f}) {
        send(fader, press(110, y));
        send(fader, click());
        EXPECT_FLOAT_EQ(value(LEVEL), 0.5f) << y;
    }
    send(fader, press(110, 56));  // just below the cap
    send(fader, click());
    EXPECT_NE(value(LEVEL), 0.5f);
    EXPECT_TRUE(!drain(model).empty());
}

TEST_F(FaderTest, OtherButtonsAndDragsNeverJump) {
    send(fader, press(110, 90, core::Button::right()));
    send(fader, click());
    EXPECT_FLOAT_EQ(value(LEVEL), 0.5f);
    send(fader, press(110, 90));
    // Starting the drag cancels the jump that the press prepared, so the click at the end changes
    // nothing and the one undo group is the drag's.
    send(fader, drag_start(110, 90));
    send(fader, drag(-4));
    send(fader, drag_end());
    send(fader, click());
    EXPECT_NEAR(value(LEVEL), 0.5f + 4.0f / 88.0f, 1e-6f);
    EXPECT_EQ(undo_groups(), 1u);
}

TEST_F(FaderTest, DragFollowsThePointerOneToOne) {
    send(fader, drag_start());
    // The travel is 88, so 22 up adds 0.25, and the same distance with shift adds a tenth of that,
    // 0.025. The 500 down stops at 0, from where 44 up gives 0.5.
    send(fader, drag(-22));
    EXPECT_FLOAT_EQ(value(LEVEL), 0.75f);
    send(fader, drag(-22, SHIFT));
    EXPECT_FLOAT_EQ(value(LEVEL), 0.775f);
    send(fader, drag(500));
    send(fader, drag(-44));
    EXPECT_FLOAT_EQ(value(LEVEL), 0.5f);
    send(fader, drag_end());
    EXPECT_EQ(undo_groups(), 0u);  // ended where it began
    const auto log = drain(model);
    EXPECT_EQ(log.front(), begin(Origin::Ui, LEVEL));
    EXPECT_EQ(log.back(), end(Origin::Ui, LEVEL));
}

TEST_F(FaderTest, DoubleClickResetsAndScrollMovesLikeAKnob) {
    send(fader, press(110, 90));
    send(fader, click(2));
    // The double click wins over the pending jump: the value is the default 0.25, not the place
    // that was pressed.
    EXPECT_FLOAT_EQ(value(LEVEL), 0.25f);
    EXPECT_EQ(undo_groups(), 1u);
    send(fader, click());  // the reset cleared the pending jump
    EXPECT_EQ(undo_groups(), 1u);
    send(fader, scroll(1));
    EXPECT_FLOAT_EQ(value(LEVEL), 0.26f);
    const core::ControlState s = fader.display(model);
    EXPECT_FLOAT_EQ(s.value, 0.26f);
    EXPECT_EQ(s.steps, 0);
    EXPECT_EQ(s.origin, 0);
}

TEST(ParamRadio, ClickSelectsItsPositionOnce) {
    Bench b;
    ParamRadio second(WAVE);
    b.attach(second, RADIO_1);
    // The position comes from the control, which is button 1 of its group, not from the
    // constructor.
    EXPECT_EQ(second.position, 1);
    drain(b.model);
    EXPECT_EQ(second.display(b.model), (core::ControlState{0, 0, 2}));
    b.send(second, press(15, 205));
    b.send(second, click());
    EXPECT_EQ(b.value(WAVE), 1);
    EXPECT_EQ(drain(b.model), (std::vector<LogEvent>{begin(Origin::Ui, WAVE), set(Origin::Ui, WAVE, 1),
                                                     end(Origin::Ui, WAVE)}));
    b.send(second, click());
    // Clicking the button that is already selected logs no gesture at all, unlike a scroll at the
    // end of its range.
    EXPECT_TRUE(drain(b.model).empty());
    EXPECT_EQ(b.undo_groups(), 1u);
    EXPECT_EQ(second.display(b.model), (core::ControlState{1, 0, 2}));
}

TEST(ParamToggle, ClicksFlip) {
    Bench b;
    ParamToggle toggle(SYNC);
    b.attach(toggle, TOGGLE);
    b.send(toggle, click());
    EXPECT_EQ(b.value(SYNC), 1);
    EXPECT_EQ(toggle.display(b.model), (core::ControlState{1, 0, 2}));
    b.send(toggle, click());
    EXPECT_EQ(b.value(SYNC), 0);
    b.send(toggle, click(1));
    b.send(toggle, click(2));  // a double click toggles twice
    EXPECT_EQ(b.value(SYNC), 0);
    // Each of the four clicks is an undo step of its own, the second half of the double click
    // included.
    EXPECT_EQ(b.undo_groups(), 4u);
    ParamToggle on_button(SYNC), on_key(SYNC);
    b.attach(on_button, BUTTON);
    // Attaching is the whole check here: a button and a two-frame skin must both be accepted.
    b.attach(on_key, KEY);  // a two-frame skin flips
}

}  // namespace

/*
 * Checks the controller that stands between input and model: it hands a control event to the
 * binding with that control's id, and applies host updates to the parameters itself. The fixture
 * builds one binding per control, in id order, and attaches them before a test sends anything.
 * Single host values are logged without an undo entry, while a whole state also clears the undo
 * history and moves the start of an open gesture. The last fixture test feeds raw pointer input
 * through a gesture recogniser to cover the full path.
 */
#include "model/controller.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "binding_fixture.hpp"
#include "core/gesture.hpp"
#include "model/binding_param.hpp"
#include "model/binding_request.hpp"

namespace {

using namespace fixture;
using namespace fixture::ev;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// One binding per control of the fixture layout.
Controller make_controller() {
    // The place in this vector is the control id a binding answers to, so the order has to match
    // the controls of the layout.
    std::vector<std::unique_ptr<Binding>> b;
    b.push_back(std::make_unique<ParamKnob>(CUTOFF));
    b.push_back(std::make_unique<ParamFader>(LEVEL));
    // The three radios are built alike; what tells them apart is the control each one is attached
    // to in SetUp.
    for (int i = 0; i < 3; ++i) b.push_back(std::make_unique<ParamRadio>(WAVE));
    b.push_back(std::make_unique<ParamToggle>(SYNC));
    b.push_back(std::make_unique<TabButton>());
    b.push_back(std::make_unique<PresetButton>());
    b.push_back(std::make_unique<PresetCommand>(PresetAction::Save));
    b.push_back(std::make_unique<Unbound>());
    return Controller(std::move(b));
}

class ControllerTest : public ::testing::Test {
protected:
    Model model{PARAMS};
    Controller controller = make_controller();

    void SetUp() override {
        for (std::uint16_t i = 0; i < controller.size(); ++i) {
            const auto ok = controller.binding(core::ControlId(i)).attach(control(i), PARAMS, LAYOUT);
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
            // binding that is not attached.
            ASSERT_TRUE(ok) << ok.error();
        }
    }
    void host(std::uint32_t index, float value) {
        controller.handle_host(model, HostUpdate::One{index, value});
    }
    void load(std::vector<std::pair<std::uint32_t, float>> values) {
        controller.handle_host(model, HostUpdate::All{std::move(values)});
    }
    void ui(std::uint16_t control, const core::ControlEvent& e) {
        controller.handle_control(model, core::ControlId(control), e);
    }
};

TEST_F(ControllerTest, ControlEventsEditWithUiOrigin) {
    ui(KNOB, drag_start());
    ui(KNOB, drag(-20));
    ui(KNOB, drag_end());
    EXPECT_EQ(drain(model), (std::vector<LogEvent>{begin(Origin::Ui, CUTOFF), set(Origin::Ui, CUTOFF, 0.6f),
                                                   end(Origin::Ui, CUTOFF)}));
    EXPECT_EQ(model.undo_stack().undo().size(), 1u);
    // The ids run from 0 to size() - 1, so size() itself is the first one refused.
    EXPECT_THROW(ui(static_cast<std::uint16_t>(controller.size()), click()), common::Broken);
    EXPECT_THROW(controller.binding(core::ControlId(200)), common::Broken);
}

TEST_F(ControllerTest, OneHostValueIsAHostEdit) {
    host(CUTOFF, 0.8f);
    host(CUTOFF, 0.8f);  // no change, nothing logged
    host(WAVE, 1.6f);    // clamped and rounded
    host(LEVEL, 7);
    EXPECT_EQ(drain(model), (std::vector<LogEvent>{set(Origin::Host, CUTOFF, 0.8f),
                                                   set(Origin::Host, WAVE, 2), set(Origin::Host, LEVEL, 1)}));
    // NaN and an index outside the table are dropped quietly when they come from the host, though
    // an unknown control id throws. Minus infinity is not dropped but clamped to the minimum, 0.
    host(CUTOFF, NaN);
    host(99, 0.5f);
    EXPECT_EQ(model.value(CUTOFF), 0.8f);
    EXPECT_TRUE(drain(model).empty());
    host(CUTOFF, -INF);
    EXPECT_EQ(drain(model), (std::vector<LogEvent>{set(Origin::Host, CUTOFF, 0)}));
    EXPECT_TRUE(model.undo_stack().undo().empty());
}

TEST_F(ControllerTest, WholeStateTakesDefaultsForWhatItLacks) {
    host(PAN, 0.3f);
    host(WAVE, 2);
    ui(RADIO_1, click());  // an editor change that can be undone
    // Undo puts WAVE back to 2 and leaves one redo entry, so the load below has both a value to
    // reset and a history to clear.
    ASSERT_TRUE(model.undo());
    ASSERT_EQ(model.undo_stack().redo().size(), 1u);
    // CUTOFF still has its default of 0.5, so this reset changes no value.
    ui(KNOB, click(2));
    drain(model);

    // Infinity gives the default here, whereas a single host value is clamped. Index 42 is outside
    // the table and is skipped. CUTOFF ends where it was, so it is missing from the log, and the
    // log follows the table's order, not the order of this list.
    load({{LEVEL, 0.1f}, {LEVEL, 0.9f}, {CUTOFF, NaN}, {PAN, INF}, {42, 0.3f}, {VOICES, 5}});
    EXPECT_EQ(model.value(LEVEL), 0.9f);   // the later pair wins
    EXPECT_EQ(model.value(CUTOFF), 0.5f);  // NaN: the default
    EXPECT_EQ(model.value(PAN), 0.0f);     // not finite: the default
    EXPECT_EQ(model.value(WAVE), 0.0f);    // not listed: the default
    EXPECT_EQ(model.value(VOICES), 5.0f);
    EXPECT_FALSE(model.undo());
    EXPECT_FALSE(model.redo());
    // Only what changed is logged, in index order, as host edits.
    EXPECT_EQ(drain(model),
              (std::vector<LogEvent>{set(Origin::Host, PAN, 0), set(Origin::Host, WAVE, 0),
                                     set(Origin::Host, VOICES, 5), set(Origin::Host, LEVEL, 0.9f)}));
}

TEST_F(ControllerTest, WholeStateRebasesAnOpenGesture) {
    ui(KNOB, drag_start());
    ui(KNOB, drag(-40));  // 0.7
    load({{CUTOFF, 0.2f}});
    EXPECT_EQ(model.value(CUTOFF), 0.2f);
    ASSERT_TRUE(model.gestures()[CUTOFF].is_open());
    // The open gesture now starts from the loaded value. Otherwise its undo entry would lead back
    // to 0.5, a value from before the load.
    EXPECT_EQ(model.gestures()[CUTOFF].before, 0.2f);
    ui(KNOB, drag(-20));  // the knob carries on from the position it reached: 0.8
    ui(KNOB, drag_end());
    ASSERT_EQ(model.undo_stack().undo().size(), 1u);
    EXPECT_EQ(model.undo_stack().undo().back(), (UndoGroup{{CUTOFF, 0.2f, 0.8f}}));
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(model.value(CUTOFF), 0.2f);
}

TEST_F(ControllerTest, WholeStateKeepsAnOpenGroup) {
    model.undo_stack().begin_group();
    load({});
    // The load must leave the group open, since whoever began it will still call end_group(). The
    // click that follows then lands in that group.
    EXPECT_TRUE(model.undo_stack().open().has_value());
    ui(RADIO_2, click());
    model.undo_stack().end_group();
    EXPECT_EQ(model.undo_stack().undo().size(), 1u);
}

TEST(Controller, EveryControlNeedsABinding) {
    std::vector<std::unique_ptr<Binding>> b;
    b.push_back(std::make_unique<Unbound>());
    // A null entry is refused at construction, not when the first event for its control arrives.
    b.push_back(nullptr);
    EXPECT_THROW(Controller(std::move(b)), common::Broken);
}

// From raw pointer input to the model: the recogniser's events through the
// controller make one undo group per gesture.
TEST_F(ControllerTest, PointerGesturesBecomeOneUndoGroupEach) {
    core::GestureRecognizer gestures(400, 500, 3);
    // One raw event can yield any number of control events. They are collected first and then
    // passed on in order, so the recogniser itself never touches the model.
    const auto feed = [&](core::RawKind kind, double t) {
        core::ControlEvents out;
        gestures.handle(LAYOUT, core::RawEvent{std::move(kind), t}, out);
        for (const auto& [id, e] : out) controller.handle_control(model, id, e);
    };
    using R = core::RawKind;
    const core::Modifiers none{};
    feed(R::Down{none, {20, 20}, core::Button::left()}, 0);
    // Ten moves of 10 climb 100 in all, half the range, which takes CUTOFF from 0.5 to 1.0. They
    // still count as one gesture and one undo group.
    for (int i = 1; i <= 10; ++i) feed(R::Move{none, {20, 20.0f - 10.0f * i}}, i);
    feed(R::Up{none, {20, -80}, core::Button::left()}, 11);
    EXPECT_FLOAT_EQ(model.value(CUTOFF), 1.0f);
    EXPECT_EQ(model.undo_stack().undo().size(), 1u);

    // Two quick press and release pairs on the same spot make a double click. The first click
    // alone adds no group, so the total rises only to 2.
    feed(R::Down{none, {20, 20}, core::Button::left()}, 100);
    feed(R::Up{none, {20, 20}, core::Button::left()}, 110);
    feed(R::Down{none, {20, 20}, core::Button::left()}, 200);
    feed(R::Up{none, {20, 20}, core::Button::left()}, 210);
    EXPECT_EQ(model.value(CUTOFF), 0.5f);  // the double click reset it
    EXPECT_EQ(model.undo_stack().undo().size(), 2u);

    // A scroll of 2 adds 0.02, which is 0.01 per unit.
    feed(R::Scroll{none, {20, 20}, {0, 2}}, 300);
    EXPECT_FLOAT_EQ(model.value(CUTOFF), 0.52f);
    feed(R::Down{none, {15, 205}, core::Button::left()}, 400);
    feed(R::Up{none, {15, 205}, core::Button::left()}, 410);
    EXPECT_EQ(model.value(WAVE), 1);
    // The four groups are the drag, the reset, the scroll and the radio click. Undo takes the
    // newest first, which is why only WAVE goes back.
    EXPECT_EQ(model.undo_stack().undo().size(), 4u);
    for (const LogEvent& e : drain(model)) EXPECT_EQ(e.origin, Origin::Ui);
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(model.value(WAVE), 0);
}

}  // namespace

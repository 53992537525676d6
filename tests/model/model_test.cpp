/*
 * Checks the model, which holds the parameter values together with the open gestures, the event
 * log, the undo history and a queue of requests. Changes go through an Edit that carries an
 * origin, and the usual order is begin, set, end. Ending a gesture makes an undo group only if the
 * editor opened it and the value differs from where it started. Undo and redo write to the same
 * log under an origin of their own. Most checks compare the drained log or the newest undo group
 * with an exact list.
 */
#include "model/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/error.hpp"

namespace {

using loomwright_model::Change;
using loomwright_model::ControlId;
using loomwright_model::Edit;
using loomwright_model::LogEvent;
using loomwright_model::Model;
using loomwright_model::Origin;
using loomwright_model::ParamSpec;
using loomwright_model::Request;

constexpr std::string_view SHAPES[] = {"Sine", "Saw", "Square", "Noise"};

// Rows 0..7 are 0..1 with default 0.5; 8 is -1..1 (default +0); 9 is a 4-way choice.
const std::vector<ParamSpec>& table() {
    static const std::vector<ParamSpec> rows = [] {
        std::vector<ParamSpec> r;
        for (std::uint32_t i = 0; i < 8; ++i)
            r.push_back(ParamSpec::continuous("Knob", 0.0f, 1.0f, 0.5f).id(i));
        r.push_back(ParamSpec::continuous("Pan", -1.0f, 1.0f, 0.0f).bipolar().id(8));
        // Four shapes give the whole values 0 to 3, and the default of 1 is "Saw".
        r.push_back(ParamSpec::stepped("Shape", SHAPES, 1.0f).id(9));
        return r;
    }();
    return rows;
}

std::vector<LogEvent> drain(Model& m) {
    std::uint64_t cursor = m.log().base();
    std::vector<LogEvent> out;
    for (const LogEvent& e : m.log().read(cursor)) out.push_back(e);
    // read() has moved the cursor to the end, so compacting there empties the log. The events are
    // copied out before they are dropped.
    m.log().compact({cursor});
    return out;
}

LogEvent begin(Origin o, std::uint32_t i) { return {LogEvent::Begin, o, i, 0.0f}; }
LogEvent set(Origin o, std::uint32_t i, float v) { return {LogEvent::Set, o, i, v}; }
LogEvent end(Origin o, std::uint32_t i) { return {LogEvent::End, o, i, 0.0f}; }

// One complete editor gesture. It leaves an undo group only when v, once clamped, differs from the
// current value.
void gesture(Model& m, std::uint32_t i, float v) {
    Edit e = m.edit(Origin::Ui);
    e.begin(i);
    e.set(i, v);
    e.end(i);
}

class ModelTest : public ::testing::Test {
protected:
    Model model{table()};
    Edit ui() { return model.edit(Origin::Ui); }
    Edit host() { return model.edit(Origin::Host); }
};

TEST_F(ModelTest, StartsAtDefaultsWithNothingLogged) {
    EXPECT_EQ(model.values().size(), 10u);
    EXPECT_EQ(model.value(0), 0.5f);
    EXPECT_EQ(model.value(9), 1.0f);
    EXPECT_FALSE(model.any_gesture_open());
    EXPECT_EQ(model.log().size(), 0u);
    EXPECT_EQ(model.undo_stack().limit(), 100u);
    EXPECT_FALSE(model.undo());
    EXPECT_FALSE(model.redo());
}

TEST_F(ModelTest, DragLogsEachChangedStepAndMakesOneGroup) {
    Edit e = ui();
    e.begin(0);
    e.set(0, 0.2f);
    e.set(0, 0.2f);  // same bits: nothing
    e.set(0, 0.3f);
    e.set(0, 7.0f);  // clamped to 1
    e.end(0);
    EXPECT_EQ(drain(model),
              (std::vector<LogEvent>{begin(Origin::Ui, 0), set(Origin::Ui, 0, 0.2f), set(Origin::Ui, 0, 0.3f),
                                     set(Origin::Ui, 0, 1.0f), end(Origin::Ui, 0)}));
    ASSERT_EQ(model.undo_stack().undo().size(), 1u);
    // A change reads index, value before, value after. The steps 0.2 and 0.3 were logged, but undo
    // goes straight back to 0.5.
    EXPECT_EQ(model.undo_stack().undo().back(), (std::vector<Change>{{0, 0.5f, 1.0f}}));
}

TEST_F(ModelTest, DragBackToItsStartMakesNoGroupAndKeepsRedo) {
    gesture(model, 1, 0.9f);
    ASSERT_TRUE(model.undo());
    ASSERT_EQ(model.undo_stack().redo().size(), 1u);
    Edit e = ui();
    e.begin(2);
    e.set(2, 0.8f);
    // The value moved twice, but it ends at the 0.5 it began with. With no group to record, the
    // redo entry has no reason to go.
    e.set(2, 0.5f);
    e.end(2);
    EXPECT_TRUE(model.undo_stack().undo().empty());
    EXPECT_EQ(model.undo_stack().redo().size(), 1u);
}

TEST_F(ModelTest, WhoOpensAGestureDecidesTheUndoEntry) {
    // A set without a gesture: logged, never undone.
    host().set(3, 0.1f);
    ui().set(3, 0.2f);
    EXPECT_TRUE(model.undo_stack().undo().empty());

    // Opened by the editor, ended by the host: the change is recorded and the
    // end carries the host's origin.
    ui().begin(4);
    host().begin(4);  // already open: the editor keeps it
    host().set(4, 0.9f);
    host().end(4);
    ASSERT_EQ(model.undo_stack().undo().size(), 1u);
    EXPECT_EQ(model.undo_stack().undo().back(), (std::vector<Change>{{4, 0.5f, 0.9f}}));

    // Opened by the host, ended by the editor: no entry.
    host().begin(5);
    ui().set(5, 0.1f);
    ui().end(5);
    EXPECT_EQ(model.undo_stack().undo().size(), 1u);

    // Entries 0 and 1 are the two plain sets of parameter 3. The host's begin on an open gesture
    // logs nothing, or entry 3 would not be the set.
    const auto log = drain(model);
    EXPECT_EQ(log[2], begin(Origin::Ui, 4));
    EXPECT_EQ(log[3], set(Origin::Host, 4, 0.9f));
    EXPECT_EQ(log[4], end(Origin::Host, 4));
}

TEST_F(ModelTest, ValuesCompareByBits) {
    drain(model);
    ui().set(8, 0.0f);
    EXPECT_TRUE(drain(model).empty());
    // As floats, -0 and +0 are equal; only their bits differ, and that is enough to store and log
    // the change. The sign is tested with signbit because an ordinary comparison could not tell
    // them apart.
    ui().set(8, -0.0f);
    const auto log = drain(model);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::signbit(log[0].value));
    EXPECT_TRUE(std::signbit(model.value(8)));
}

TEST_F(ModelTest, NanNeverReachesTheModel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Edit e = ui();
    e.set(0, nan);
    e.set_normalized(1, nan);
    e.set(9, nan);
    EXPECT_EQ(model.log().size(), 0u);
    for (float v : model.values()) EXPECT_FALSE(std::isnan(v));

    std::vector<float> values(model.values().begin(), model.values().end());
    values[2] = nan;
    values[3] = 0.25f;
    // The NaN row is passed over and keeps its value, while the rest of the array is still
    // applied.
    e.group(values);
    EXPECT_EQ(drain(model),
              (std::vector<LogEvent>{begin(Origin::Ui, 3), set(Origin::Ui, 3, 0.25f), end(Origin::Ui, 3)}));
    EXPECT_EQ(model.value(2), 0.5f);
}

TEST_F(ModelTest, StoredValuesAreClampedAndWhole) {
    Edit e = ui();
    e.set(9, 2.6f);
    EXPECT_EQ(model.value(9), 3.0f);
    e.set(9, -4.0f);
    EXPECT_EQ(model.value(9), 0.0f);
    e.set_normalized(9, 0.5f);
    EXPECT_EQ(model.value(9), 2.0f);  // 1.5 rounds away from zero
    e.set_normalized(0, 0.25f);
    EXPECT_EQ(model.value(0), 0.25f);
}

TEST_F(ModelTest, ResetIsOneGestureToTheDefault) {
    gesture(model, 6, 0.1f);
    drain(model);
    ui().reset(6);
    EXPECT_EQ(model.value(6), 0.5f);
    EXPECT_EQ(drain(model),
              (std::vector<LogEvent>{begin(Origin::Ui, 6), set(Origin::Ui, 6, 0.5f), end(Origin::Ui, 6)}));
    // One group from the gesture that set 0.1 and one from the reset, so a reset can be undone
    // like any other edit.
    EXPECT_EQ(model.undo_stack().undo().size(), 2u);
}

TEST_F(ModelTest, IndicesOutsideTheTableAreBroken) {
    Edit e = ui();
    EXPECT_THROW(e.set(10, 0.0f), common::Broken);
    EXPECT_THROW(e.begin(10), common::Broken);
    EXPECT_THROW(e.end(99), common::Broken);
    EXPECT_THROW(e.reset(10), common::Broken);
    EXPECT_THROW((void)model.value(10), common::Broken);
    // The table has ten rows, so an array of eleven has a value with no parameter to go to.
    EXPECT_THROW(e.group(std::vector<float>(11, 0.5f)), common::Broken);
    EXPECT_NO_THROW(e.group(std::vector<float>(3, 0.5f)));  // shorter arrays cover a prefix
}

TEST_F(ModelTest, UnsoundTableIsBrokenAtConstruction) {
    const ParamSpec bad[] = {ParamSpec::continuous("Bad", 1.0f, 0.0f, 0.5f)};
    // Caught by hand, since the text is checked as well as the type: the message has to name the
    // row and its label.
    try {
        Model m(bad);
        FAIL() << "an unsound table was accepted";
    } catch (const common::Broken& e) {
        EXPECT_STREQ(e.what(), "param 0 (\"Bad\") has a minimum above its maximum");
    }
}

TEST_F(ModelTest, UndoKeepsTheNewestHundredGroups) {
    // The values run from 0.001 to 0.101 and no two in a row are equal, so each gesture makes a
    // group. The 101st pushes out the oldest, the one that led from 0.5 to 0.001.
    for (int k = 1; k <= 101; ++k) gesture(model, 0, static_cast<float>(k) / 1000.0f);
    EXPECT_EQ(model.undo_stack().undo().size(), 100u);
    for (int k = 0; k < 100; ++k) ASSERT_TRUE(model.undo()) << "undo " << k;
    EXPECT_FALSE(model.undo());
    // The first gesture's group was dropped, so its value stays.
    EXPECT_EQ(model.value(0), 1.0f / 1000.0f);
    EXPECT_EQ(model.undo_stack().redo().size(), 100u);
    for (int k = 0; k < 100; ++k) ASSERT_TRUE(model.redo());
    EXPECT_FALSE(model.redo());
    // A group stores the values themselves and not differences, so a hundred steps back and forth
    // return the exact float.
    EXPECT_EQ(model.value(0), 101.0f / 1000.0f);
    EXPECT_EQ(model.undo_stack().undo().size(), 100u);
}

TEST_F(ModelTest, RedoRules) {
    gesture(model, 0, 0.1f);
    gesture(model, 1, 0.2f);
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(model.value(1), 0.5f);
    ASSERT_TRUE(model.redo());
    EXPECT_EQ(model.value(1), 0.2f);

    // A group that changes nothing leaves redo alone...
    ASSERT_TRUE(model.undo());
    std::vector<float> same(model.values().begin(), model.values().end());
    // The array equals the current values, so the group comes out empty and is not recorded.
    ui().group(same);
    EXPECT_EQ(model.undo_stack().redo().size(), 1u);
    // ...and a new editor gesture empties it.
    gesture(model, 2, 0.3f);
    EXPECT_TRUE(model.undo_stack().redo().empty());
    EXPECT_FALSE(model.redo());
    // A host change is no gesture of the editor and keeps redo.
    ASSERT_TRUE(model.undo());
    // Undoing the gesture on parameter 2 refilled the redo stack. The host's set has no undo entry
    // of its own and leaves that stack alone.
    host().set(4, 0.9f);
    EXPECT_TRUE(model.redo());
}

TEST_F(ModelTest, OpenGestureRefusesUndoAndRedo) {
    gesture(model, 0, 0.1f);
    gesture(model, 1, 0.2f);
    ASSERT_TRUE(model.undo());
    host().begin(3);  // any origin's open gesture blocks replays
    EXPECT_FALSE(model.undo());
    EXPECT_FALSE(model.redo());
    EXPECT_EQ(model.value(0), 0.1f);
    EXPECT_EQ(model.value(1), 0.5f);
    EXPECT_EQ(model.undo_stack().undo().size(), 1u);
    EXPECT_EQ(model.undo_stack().redo().size(), 1u);
    host().end(3);
    // The refused calls left both stacks as they were, so redo and undo work again once the
    // gesture has ended.
    EXPECT_TRUE(model.redo());
    EXPECT_TRUE(model.undo());
}

TEST_F(ModelTest, GroupsReplayBackwardsOnUndoAndForwardsOnRedo) {
    model.undo_stack().begin_group();
    model.undo_stack().begin_group();  // nesting is flat
    gesture(model, 3, 0.3f);
    gesture(model, 7, 0.7f);
    // One end closes the group although begin was called twice; there is no depth count to
    // balance.
    model.undo_stack().end_group();
    ASSERT_EQ(model.undo_stack().undo().size(), 1u);
    EXPECT_FALSE(model.undo_stack().open().has_value());
    drain(model);

    ASSERT_TRUE(model.undo());
    // Backwards order matters if a parameter changes twice in a row of changes: going 0.5, 0.3,
    // 0.7, it must pass 0.3 again to finish at 0.5.
    EXPECT_EQ(drain(model), (std::vector<LogEvent>{begin(Origin::Replay, 7), set(Origin::Replay, 7, 0.5f),
                                                   end(Origin::Replay, 7), begin(Origin::Replay, 3),
                                                   set(Origin::Replay, 3, 0.5f), end(Origin::Replay, 3)}));
    ASSERT_TRUE(model.redo());
    EXPECT_EQ(drain(model), (std::vector<LogEvent>{begin(Origin::Replay, 3), set(Origin::Replay, 3, 0.3f),
                                                   end(Origin::Replay, 3), begin(Origin::Replay, 7),
                                                   set(Origin::Replay, 7, 0.7f), end(Origin::Replay, 7)}));
    // Replays make no undo entries of their own.
    EXPECT_EQ(model.undo_stack().undo().size(), 1u);
    EXPECT_TRUE(model.undo_stack().redo().empty());
}

TEST_F(ModelTest, GroupLoadIsOneUndoStep) {
    std::vector<float> preset(model.values().begin(), model.values().end());
    preset[1] = 0.1f;
    preset[9] = 3.0f;
    ui().group(preset);
    EXPECT_EQ(drain(model).size(), 6u);  // begin, set, end for the two changed rows
    ASSERT_EQ(model.undo_stack().undo().size(), 1u);
    // Rows whose value stays the same are left out, so ten loaded values give two changes, in
    // index order.
    EXPECT_EQ(model.undo_stack().undo().back(), (std::vector<Change>{{1, 0.5f, 0.1f}, {9, 1.0f, 3.0f}}));
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(model.value(1), 0.5f);
    EXPECT_EQ(model.value(9), 1.0f);
}

TEST_F(ModelTest, LoadedStateForgetsHistoryButNotOpenGestures) {
    gesture(model, 0, 0.1f);
    gesture(model, 1, 0.2f);
    ASSERT_TRUE(model.undo());
    ui().begin(2);
    host().set(2, 0.9f);  // the loaded value
    // This clears both stacks and also takes the current value as the new start of an open
    // gesture. It therefore has to come after the loaded values are set; called earlier, it would
    // keep 0.5 as the start.
    model.forget_history();
    EXPECT_TRUE(model.undo_stack().undo().empty());
    EXPECT_TRUE(model.undo_stack().redo().empty());
    EXPECT_TRUE(model.gestures()[2].is_open());
    ui().set(2, 0.4f);
    ui().end(2);
    ASSERT_EQ(model.undo_stack().undo().size(), 1u);
    // The entry starts at the loaded 0.9, not at the default 0.5 the gesture was opened on.
    EXPECT_EQ(model.undo_stack().undo().back(), (std::vector<Change>{{2, 0.9f, 0.4f}}));
}

TEST_F(ModelTest, RequestsQueueInOrderAndAreTakenWhole) {
    ui().request(Request::show_page(ControlId(4)));
    ui().request(Request::step_preset(true));
    ui().request(Request::match_level(2, 7, -12.0f));
    const std::vector<Request> taken = model.take_requests();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].kind, Request::ShowPage);
    EXPECT_EQ(taken[0].control, ControlId(4));
    EXPECT_EQ(taken[1].kind, Request::StepPreset);
    EXPECT_TRUE(taken[1].forward);
    // A step made without a control leaves that field empty, so a reader has to test it before
    // use.
    EXPECT_FALSE(taken[1].control.has_value());
    EXPECT_EQ(taken[2].meter, 2u);
    EXPECT_EQ(taken[2].param, 7u);
    EXPECT_EQ(taken[2].level, -12.0f);
    // Taking the requests hands over the whole queue and leaves it empty, so no request is handled
    // twice.
    EXPECT_TRUE(model.requests().empty());
}

}  // namespace

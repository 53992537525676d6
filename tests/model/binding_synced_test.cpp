/*
 * Checks a knob that edits RATE while SYNC is off and DIVISION while it is on. Divisions are
 * walked by their length and not by their index, through a table that sorts the indices from
 * shortest to longest. The first test queries that table directly; the rest attach a knob to a
 * Bench, send it events and compare values, log and undo groups. The log is drained before the
 * steps under test, so an expected list holds only what those steps caused.
 */
#include "model/binding_synced.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "binding_fixture.hpp"

namespace {

using namespace fixture;
using namespace fixture::ev;

constexpr float LENGTHS[] = {4, 2, 1};  // "1/1", "1/2", "1/4" in beats

TEST(SyncedKnobOrder, ShortestFirstByTotalOrder) {
    const SyncedKnob k(RATE, DIVISION, SYNC, LENGTHS);
    EXPECT_EQ(k.order, (std::vector<std::uint32_t>{2, 1, 0}));
    // A position is scaled to the slots 0..2, rounded, and looked up in order. 0.74 gives 1.48,
    // hence slot 1; 0.75 gives 1.5, hence slot 2, which holds index 0. Positions below the range
    // and NaN both end at slot 0, the shortest length.
    EXPECT_EQ(k.division_at(0), 2);
    EXPECT_EQ(k.division_at(1), 0);
    EXPECT_EQ(k.division_at(0.5f), 1);
    EXPECT_EQ(k.division_at(0.74f), 1);
    EXPECT_EQ(k.division_at(0.75f), 0);  // halves away from zero
    EXPECT_EQ(k.division_at(-3), 2);
    EXPECT_EQ(k.division_at(std::numeric_limits<float>::quiet_NaN()), 2);
    // The inverse: a stored division value becomes the place of its slot. Index 1 is in slot 1 of
    // 0..2, hence 0.5. A value of -4 counts as index 0, the longest, and 9 counts as index 2, the
    // shortest.
    EXPECT_EQ(k.position(1), 0.5f);
    EXPECT_EQ(k.position(0), 1.0f);
    EXPECT_EQ(k.position(2), 0.0f);
    EXPECT_EQ(k.position(-4), 1.0f);  // negative values give position 0
    EXPECT_EQ(k.position(9), 0.0f);   // beyond the last gives the last

    // Equal lengths keep their index order, so the table is the same on each construction.
    constexpr float equal[] = {1, 1};
    EXPECT_EQ(SyncedKnob(RATE, DIVISION, SYNC, equal).order, (std::vector<std::uint32_t>{0, 1}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Total order puts -nan first, then -0, +0, 1 and nan, which gives 4, 2, 3, 1, 0. A plain
    // less-than gives no consistent order once NaN is among the values, and sorting needs one.
    const float odd[] = {nan, 1, -0.0f, 0.0f, -nan};
    EXPECT_EQ(SyncedKnob(RATE, DIVISION, SYNC, odd).order, (std::vector<std::uint32_t>{4, 2, 3, 1, 0}));
    // With no divisions, or just one, there is no range to scale by, and the answers fall back to
    // 0.
    const SyncedKnob none(RATE, DIVISION, SYNC, {});
    EXPECT_EQ(none.division_at(0.5f), 0);
    EXPECT_EQ(none.position(1), 0);
    constexpr float one[] = {3};
    EXPECT_EQ(SyncedKnob(RATE, DIVISION, SYNC, one).position(0), 0);
}

class SyncedKnobTest : public ::testing::Test, public Bench {
protected:
    SyncedKnob knob{RATE, DIVISION, SYNC, LENGTHS};
    void SetUp() override {
        attach(knob, KNOB);
        drain(model);
    }
    // The mode is switched by the host, so it adds no undo group to the counts below.
    void sync(bool on) { host_set(SYNC, on ? 1.0f : 0.0f); }
};

TEST_F(SyncedKnobTest, FreeModeIsAPlainKnobOnRate) {
    EXPECT_EQ(knob.params(), (std::vector<std::uint32_t>{RATE, DIVISION, SYNC}));
    send(knob, drag_start());
    // A full range is 200 of drag and up is negative: -100 adds 0.5 to the default 0.5 and reaches
    // 1.0, where the next drag can add nothing.
    send(knob, drag(-100));
    send(knob, drag(-10, SHIFT));
    send(knob, drag_end());
    EXPECT_FLOAT_EQ(value(RATE), 1.0f);
    host_set(RATE, 0.5f);
    send(knob, drag_start());
    // Shift makes the drag ten times finer, so the same -100 adds 0.05 and not 0.5.
    send(knob, drag(-100, SHIFT));
    send(knob, drag_end());
    EXPECT_FLOAT_EQ(value(RATE), 0.55f);
    EXPECT_EQ(value(DIVISION), 0);
    EXPECT_EQ(knob.display(model), knob.knob.display(model));
    EXPECT_EQ(knob.describe(model), std::nullopt);
    send(knob, click(2));
    EXPECT_FLOAT_EQ(value(RATE), 0.5f);
}

TEST_F(SyncedKnobTest, SyncedDragWalksTheDivisionsByLength) {
    sync(true);
    drain(model);
    EXPECT_FLOAT_EQ(knob.display(model).value, 1.0f);  // "1/1" is the longest
    send(knob, drag_start());
    send(knob, drag(100));  // half the range down: the middle length
    EXPECT_EQ(value(DIVISION), 1);
    send(knob, drag(100));
    EXPECT_EQ(value(DIVISION), 2);
    // Were the position to run on to -0.5, the next -60 would only bring it back to -0.2 and the
    // division would not move. Held at 0, it rises to 0.3, and 0.3 of two steps is 0.6, which
    // rounds to slot 1.
    send(knob, drag(100));  // past the end: the reached position stays at 0
    send(knob, drag(-60));  // 0.3 rounds to the middle at once
    EXPECT_EQ(value(DIVISION), 1);
    send(knob, drag_end());
    EXPECT_FLOAT_EQ(value(RATE), 0.5f);
    EXPECT_EQ(drain(model), (std::vector<LogEvent>{begin(Origin::Ui, DIVISION), set(Origin::Ui, DIVISION, 1),
                                                   set(Origin::Ui, DIVISION, 2), set(Origin::Ui, DIVISION, 1),
                                                   end(Origin::Ui, DIVISION)}));
    ASSERT_EQ(undo_groups(), 1u);
    // The group joins the first value to the last one, 0 to 1; the stop at division 2 on the way
    // is not kept.
    EXPECT_EQ(model.undo_stack().undo().back(), (UndoGroup{{DIVISION, 0, 1}}));
    const core::ControlState s = knob.display(model);
    EXPECT_FLOAT_EQ(s.value, 0.5f);
    EXPECT_EQ(s.origin, 0);
    EXPECT_EQ(s.steps, 0);
}

// The mode is fixed at drag_start. If the drag followed SYNC instead, it could begin a gesture on
// one parameter and end it on the other, leaving the first one open.
TEST_F(SyncedKnobTest, ADragKeepsTheModeItStartedIn) {
    send(knob, drag_start());
    sync(true);
    send(knob, drag(-50));
    send(knob, drag_end());
    EXPECT_FLOAT_EQ(value(RATE), 0.75f);
    EXPECT_EQ(value(DIVISION), 0);
    EXPECT_FALSE(model.any_gesture_open());

    send(knob, drag_start());  // synced now
    sync(false);
    send(knob, drag(200));
    send(knob, drag_end());
    EXPECT_EQ(value(DIVISION), 2);
    EXPECT_FLOAT_EQ(value(RATE), 0.75f);
    EXPECT_FALSE(model.any_gesture_open());
    send(knob, drag(-50));  // not dragging any more: ignored in free mode too
    EXPECT_FLOAT_EQ(value(RATE), 0.75f);
}

TEST_F(SyncedKnobTest, DoubleClickResetsTheParamOfTheMode) {
    host_set(RATE, 0.9f);
    host_set(DIVISION, 2);
    sync(true);
    send(knob, click(1));
    EXPECT_EQ(value(DIVISION), 2);
    send(knob, click(2));
    EXPECT_EQ(value(DIVISION), 0);
    EXPECT_FLOAT_EQ(value(RATE), 0.9f);
    host_set(DIVISION, 2);
    sync(false);
    // A single click with PRIMARY held resets as a double click does, again on the parameter of
    // the current mode.
    send(knob, click(1, PRIMARY));
    EXPECT_FLOAT_EQ(value(RATE), 0.5f);
    EXPECT_EQ(value(DIVISION), 2);
}

TEST_F(SyncedKnobTest, ScrollStepsOneDivisionLongerOrShorter) {
    sync(true);
    host_set(DIVISION, 2);
    drain(model);
    send(knob, scroll(1));
    EXPECT_EQ(value(DIVISION), 1);
    // Only the direction of a scroll counts while synced: 0.2 with Shift still moves a whole
    // division. A scroll of 0 has no direction and moves nothing.
    send(knob, scroll(0.2f, SHIFT));
    EXPECT_EQ(value(DIVISION), 0);
    EXPECT_EQ(undo_groups(), 2u);
    drain(model);
    send(knob, scroll(1));  // the longest stays; begin and end are still logged
    EXPECT_EQ(value(DIVISION), 0);
    EXPECT_EQ(drain(model), (std::vector<LogEvent>{begin(Origin::Ui, DIVISION), end(Origin::Ui, DIVISION)}));
    EXPECT_EQ(undo_groups(), 2u);
    send(knob, scroll(-1));
    EXPECT_EQ(value(DIVISION), 1);
    send(knob, scroll(0));
    EXPECT_EQ(value(DIVISION), 1);
}

TEST_F(SyncedKnobTest, TooltipNamesTheDivisionWhileSynced) {
    sync(true);
    host_set(DIVISION, 1);
    EXPECT_EQ(knob.describe(model), "LFO Division  1/2");
    sync(false);
    EXPECT_EQ(knob.describe(model), std::nullopt);
    host_set(SYNC, 0.5f);  // a toggle rounds 0.5 up: synced
    EXPECT_EQ(knob.describe(model), "LFO Division  1/2");
}

}  // namespace

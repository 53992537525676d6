/*
 * Builds an editor state on a small fixed layout and checks what comes out of it: engine events,
 * log size, saved pairs, tooltips and error texts. Editor gestures and host changes go into the
 * model, whose log has two readers, the engine flush and the view, each with its own cursor. A
 * flush turns editor entries into engine events, while host entries pass without an echo. The log
 * is trimmed to the slower cursor, so many tests check its size after a flush. Most tests drain
 * the engine queue between steps, because leftover events would show up in the next comparison.
 */
#include "editor/state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/input.hpp"
#include "editor_fixture.hpp"

namespace {

using namespace editor_test;
namespace model = loomwright_model;
using core::ControlEvent;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// One editor gesture on a parameter: begin, set, end.
void gesture(EditorState& s, std::uint32_t index, float value) {
    // This changes the model and its log only. The engine sees the three entries once the caller
    // runs flush_engine or pump.
    auto edit = s.model().edit(model::Origin::Ui);
    edit.begin(index);
    edit.set(index, value);
    edit.end(index);
}

// ---- construction -------------------------------------------------------------

TEST(EditorStateNew, AnnouncesPageZeroOfEveryGroupAndNothingElse) {
    Rig rig;
    EXPECT_EQ(rig.drain(), (std::vector<EngineEvent>{ev::page(0, 0), ev::page(1, 0)}));
    // The page list is copied into a vector so that it can be compared, and printed on failure, as
    // a whole.
    EXPECT_EQ(std::vector<std::uint16_t>(rig.state.pages().begin(), rig.state.pages().end()),
              (std::vector<std::uint16_t>{0, 0}));
    EXPECT_EQ(rig.state.current_values(), defaults());
    EXPECT_FALSE(rig.state.wants_flush);
    EXPECT_FALSE(rig.state.pages_changed);
    EXPECT_EQ(rig.state.engine_cursor(), 0u);
    EXPECT_EQ(rig.state.view_cursor(), 0u);
}

TEST(EditorStateNew, IndexesTheControlsOfEveryParameter) {
    Rig rig;
    // Copies the ids into plain numbers, in the order controls_of gives them, so a wrong order
    // fails as well as a wrong member.
    auto ids = [&](std::uint32_t p) {
        auto c = rig.state.controls_of(p);
        std::vector<std::uint16_t> out;
        for (auto id : c) out.push_back(id.value);
        return out;
    };
    EXPECT_EQ(ids(CUTOFF), std::vector<std::uint16_t>{KNOB});
    EXPECT_EQ(ids(LEVEL), std::vector<std::uint16_t>{LEVEL_KNOB});
    EXPECT_EQ(ids(SYNC), std::vector<std::uint16_t>{TOGGLE});
    // The table has four parameters, so 99 lies outside it; the lookup answers with an empty range
    // instead of failing.
    EXPECT_TRUE(ids(99).empty());
}

TEST(EditorStateNew, WithoutPageGroupsSendsNothingAndSavesOnlyPresetPairs) {
    // With no page groups there is neither a page to announce nor a page pair to save, so the
    // saved list stays empty until a preset field is filled in.
    Rig rig(FLAT);
    EXPECT_TRUE(rig.drain().empty());
    EXPECT_TRUE(rig.state.ui_state().empty());
    rig.state.preset_state.name = "Sub";
    EXPECT_EQ(rig.state.ui_state(), (std::vector<UiPair>{{"preset.name", "Sub"}}));
}

// A binding that names parameters and records whether attach ran.
struct Probe : model::Binding {
    Probe(std::vector<std::uint32_t> p, bool* attached) : driven(std::move(p)), attached(attached) {}
    void on_event(const ControlEvent&, model::Edit&) override {}
    core::ControlState display(const model::Model&) const override { return {}; }
    std::vector<std::uint32_t> params() const override { return driven; }
    // The flag is set before the refusal, so a test can tell a failure inside attach from one that
    // stopped earlier.
    common::Status attach(const core::Control&, std::span<const ParamSpec>, const core::Layout&) override {
        *attached = true;
        return common::fail("refuses everything");
    }
    std::vector<std::uint32_t> driven;
    // Points at a flag owned by the test. The state takes over the probe itself, so the result has
    // to live outside it and outlive it.
    bool* attached;
};

TEST(EditorStateNew, WiringErrorsAreReportedWithTheControlsIdText) {
    struct Case {
        const char* what;
        std::size_t replace;                           // binding index to replace
        // A maker function rather than a finished binding: a unique_ptr can't be moved out of the
        // const table, so each row builds its binding when its turn comes.
        std::unique_ptr<model::Binding> (*binding)();  // replacement
        // An empty text means that only the control id at the start of the error is checked.
        std::string message;
    };
    // The rows break different rules. Parameter 9 is past a table of four; a fader binding sits on
    // a knob; a knob binding fits its control but drives the discrete Sync parameter; a preset
    // field gets a binding that has nothing to do with presets.
    const Case cases[] = {
        {"parameter outside the table", KNOB,
         [] { return std::unique_ptr<model::Binding>(new model::ParamKnob(9)); },
         "control \"knob.cutoff\" is bound to param 9 but the param table has only 4 entries"},
        {"binding of another kind", KNOB,
         [] { return std::unique_ptr<model::Binding>(new model::ParamFader(CUTOFF)); },
         "control \"knob.cutoff\" is a knob but is bound with ParamFader, which drives faders. "
         "Use the knob's own binding"},
        {"toggle under a knob", LEVEL_KNOB,
         [] { return std::unique_ptr<model::Binding>(new model::ParamKnob(SYNC)); },
         "control \"knob.level\" uses ParamKnob on param \"Sync\", which is discrete (a toggle). ParamKnob "
         "needs a continuous param; use a selector, toggle or radio control for discrete ones"},
        {"display binding on a preset field", PRESET,
         [] { return std::unique_ptr<model::Binding>(new model::Unbound()); }, ""},
    };
    for (const Case& c : cases) {
        auto b = bindings();
        // Bindings are matched to controls by position, so replacing entry KNOB rewires exactly
        // the control named in the expected message.
        b[c.replace] = c.binding();
        auto [ui, end] = ends();
        auto made = EditorState::create(LAYOUT, PARAMS, std::move(b), link_of(std::move(ui)));
        ASSERT_FALSE(made) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(made.error(), c.message) << c.what;
        } else {
            EXPECT_TRUE(made.error().starts_with("control \"preset.preset\" ")) << made.error();
        }
        // The engine end outlives the failed creation, so its queue can still be read. A page
        // event here would mean that announcing began before the wiring was checked.
        EXPECT_FALSE(end.pop()) << c.what << ": nothing is announced by a state that was not made";
    }
}

TEST(EditorStateNew, ParametersAreCheckedBeforeAttach) {
    bool attached = false;
    auto b = bindings();
    // The first parameter is valid and the second is not, so the check has to go through the whole
    // list and not stop at the first entry.
    b[SCOPE] = std::make_unique<Probe>(std::vector<std::uint32_t>{CUTOFF, 7}, &attached);
    auto [ui, end] = ends();
    auto made = EditorState::create(LAYOUT, PARAMS, std::move(b), link_of(std::move(ui)));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(),
              "control \"scope.scope\" is bound to param 7 but the param table has only 4 entries");
    EXPECT_FALSE(attached);

    b = bindings();
    // With valid parameters the same probe gets as far as attach. The flag is still false from the
    // first half, so a true value must come from this call.
    b[SCOPE] = std::make_unique<Probe>(std::vector<std::uint32_t>{CUTOFF}, &attached);
    auto [ui2, end2] = ends();
    made = EditorState::create(LAYOUT, PARAMS, std::move(b), link_of(std::move(ui2)));
    ASSERT_FALSE(made);
    // The binding supplies only the reason; the control's id is put in front of it by the state.
    EXPECT_EQ(made.error(), "control \"scope.scope\" refuses everything");
    EXPECT_TRUE(attached);
}

TEST(EditorStateNew, OneBindingPerControlIsRequired) {
    auto b = bindings();
    b.pop_back();
    auto [ui, end] = ends();
    auto made = EditorState::create(LAYOUT, PARAMS, std::move(b), link_of(std::move(ui)));
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().starts_with("one binding per control is required")) << made.error();
    // Both counts must appear in the message: five bindings are left for six controls.
    EXPECT_NE(made.error().find('5'), std::string::npos) << made.error();
    EXPECT_NE(made.error().find('6'), std::string::npos) << made.error();

    // The throwing form carries the same message for builders without an error path.
    auto b2 = bindings();
    // One binding too many this time, seven for six controls, so a surplus is refused just like a
    // shortage.
    b2.push_back(std::make_unique<model::Unbound>());
    auto [ui2, end2] = ends();
    try {
        EditorState state(LAYOUT, PARAMS, std::move(b2), link_of(std::move(ui2)));
        FAIL() << "a wiring error must end the call";
    } catch (const common::Broken& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("one binding per control is required")) << e.what();
    }
}

TEST(EditorStateNew, PageGroupsMustFitSixteenBits) {
    // 65536 is one more than the largest 16-bit number, 65535. The layout has no controls and gets
    // no bindings, so the one-per-control rule holds and the group count is what fails.
    const std::vector<core::PageGroup> groups(65536, core::PageGroup{"g", FX_LAYERS, {}});
    const core::Layout many{{}, groups, core::Size{100, 100}};
    auto [ui, end] = ends();
    auto made = EditorState::create(many, PARAMS, {}, link_of(std::move(ui)));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "page groups fit u16");
    EXPECT_FALSE(end.pop());
}

TEST(EditorStateNew, ControlIdTexts) {
    const core::Control knob{{}, "program", nullptr, core::KindTag::Knob, {}, {}};
    // A radio button's id is made from its group and its value, not from its name, while the tab
    // below uses its name and leaves out its group and number.
    const core::Control radio{{}, "ignored", nullptr, core::ControlKind::radio(1, "mode"), {}, {}};
    const core::Control tab{{}, "delay", nullptr, core::ControlKind::tab(2, "fx"), {}, {}};
    const core::Control action{{}, "save", nullptr, core::KindTag::Action, {}, {}};
    EXPECT_EQ(editor::svg_id(knob), "knob.program");
    EXPECT_EQ(editor::svg_id(radio), "radio.mode.1");
    EXPECT_EQ(editor::svg_id(tab), "tab.delay");
    EXPECT_EQ(editor::svg_id(action), "action.save");
}

// ---- flush and pump ---------------------------------------------------------------

class EditorStateTest : public ::testing::Test {
protected:
    // Throws away the page announcements made at construction, so the tests compare only the
    // events they cause themselves.
    void SetUp() override { rig.drain(); }
    Rig rig;
    // Must stay below rig: members are initialised in the order they are declared, and this
    // reference binds to a part of rig.
    EditorState& s = rig.state;
};

TEST_F(EditorStateTest, FlushSendsEditorEventsInLogOrderAndMarksTheEdit) {
    s.controller().handle_control(s.model(), core::ControlId(KNOB), ControlEvent::DragStart{{}, {5, 5}});
    // The pointer goes from y = 5 to y = -95, which is 100 up, and takes Cutoff from its default
    // 0.5 to 1.0.
    s.controller().handle_control(s.model(), core::ControlId(KNOB),
                                  ControlEvent::Drag{{}, {0, -100}, {5, -95}});
    s.controller().handle_control(s.model(), core::ControlId(KNOB), ControlEvent::DragEnd{{}, {}});
    s.flush_engine();
    EXPECT_EQ(rig.drain(),
              (std::vector<EngineEvent>{ev::begin(CUTOFF), ev::param(CUTOFF, 1.0f), ev::end(CUTOFF)}));
    EXPECT_TRUE(s.wants_flush);
    EXPECT_TRUE(s.preset_state.modified);
    EXPECT_EQ(s.model().log().size(), 0u) << "compacted to the slower reader";
    EXPECT_EQ(s.engine_cursor(), s.model().log().end());
}

TEST_F(EditorStateTest, HostEventsAreNotSentBack) {
    // handle_host runs the flush itself: the log is already empty afterwards, without a separate
    // call.
    s.handle_host(model::HostUpdate::One{LEVEL, 7.0f});
    EXPECT_TRUE(rig.drain().empty());
    EXPECT_FALSE(s.wants_flush);
    EXPECT_FALSE(s.preset_state.modified);
    EXPECT_EQ(s.model().log().size(), 0u);
    EXPECT_EQ(s.model().value(LEVEL), 7.0f);
}

TEST_F(EditorStateTest, GesturesWithoutValuesAndValuesDuringALoadLeaveThePresetUnmodified) {
    {
        auto edit = s.model().edit(model::Origin::Ui);
        edit.begin(CUTOFF);
        edit.end(CUTOFF);
    }
    s.flush_engine();
    EXPECT_EQ(rig.drain(), (std::vector<EngineEvent>{ev::begin(CUTOFF), ev::end(CUTOFF)}));
    EXPECT_TRUE(s.wants_flush);
    // Begin and end alone reach the engine and ask for a flush, but only a changed value marks the
    // preset as modified.
    EXPECT_FALSE(s.preset_state.modified);

    // The loading flag affects only the modified mark. The begin, value and end events are still
    // sent, hence the count of three below.
    s.preset_state.loading = true;
    gesture(s, CUTOFF, 0.75f);
    s.flush_engine();
    s.preset_state.loading = false;
    EXPECT_EQ(rig.drain().size(), 3u);
    EXPECT_FALSE(s.preset_state.modified);
}

TEST_F(EditorStateTest, UndoAndRedoReplayToTheEngineAndRefuseDuringADrag) {
    gesture(s, LEVEL, 8.0f);
    s.flush_engine();
    rig.drain();
    // The gesture has set this already; it is cleared so that the check after undo shows what undo
    // itself does.
    s.preset_state.modified = false;

    // Undo sends its events without a flush from the caller, wrapped in begin and end like a
    // gesture. Level goes from 8.0 back to its default 5.0.
    EXPECT_TRUE(s.undo());
    EXPECT_EQ(rig.drain(),
              (std::vector<EngineEvent>{ev::begin(LEVEL), ev::param(LEVEL, 5.0f), ev::end(LEVEL)}));
    EXPECT_TRUE(s.preset_state.modified) << "replayed values count as edits";
    EXPECT_TRUE(s.redo());
    EXPECT_EQ(s.model().value(LEVEL), 8.0f);
    rig.drain();

    // This drag is left without a DragEnd on purpose: undo and redo must refuse, and change no
    // value, while a gesture is open.
    s.controller().handle_control(s.model(), core::ControlId(KNOB), ControlEvent::DragStart{{}, {5, 5}});
    s.controller().handle_control(s.model(), core::ControlId(KNOB),
                                  ControlEvent::Drag{{}, {0, -20}, {5, -15}});
    const auto during = s.current_values();
    EXPECT_FALSE(s.undo());
    EXPECT_FALSE(s.redo());
    EXPECT_EQ(s.current_values(), during);
}

TEST_F(EditorStateTest, PumpMovesHostValuesIntoTheModel) {
    rig.end.publish_host(LEVEL, 7.5f);
    rig.end.publish_host(CUTOFF, 0.25f);
    EXPECT_EQ(s.pump(), 2u);
    EXPECT_EQ(s.model().value(CUTOFF), 0.25f);
    EXPECT_EQ(s.model().value(LEVEL), 7.5f);
    EXPECT_TRUE(rig.drain().empty());
    EXPECT_FALSE(s.wants_flush);
    EXPECT_EQ(s.pump(), 0u) << "each change is taken once";
}

TEST_F(EditorStateTest, PumpWithNothingNewStillFlushesEditorEvents) {
    gesture(s, SYNC, 1.0f);
    // The return value counts host changes taken in, so it is zero here even though three editor
    // events go out.
    EXPECT_EQ(s.pump(), 0u);
    EXPECT_EQ(rig.drain(), (std::vector<EngineEvent>{ev::begin(SYNC), ev::param(SYNC, 1.0f), ev::end(SYNC)}));
}

TEST_F(EditorStateTest, AWholeHostStateLoadsDefaultsForMissingValuesAndClearsUndo) {
    gesture(s, CUTOFF, 0.9f);
    s.flush_engine();
    rig.drain();
    s.wants_flush = false;

    // Wave is the only usable entry. Cutoff is missing and falls from 0.9 to its default 0.5,
    // Level's NaN is replaced by its default 5.0, and index 42 is skipped because no such
    // parameter exists.
    s.handle_host(model::HostUpdate::All{{{WAVE, 2.0f}, {LEVEL, NaN}, {42, 1.0f}}});
    EXPECT_EQ(s.current_values(), (std::vector<float>{0.5f, 2.0f, 0.0f, 5.0f}));
    EXPECT_FALSE(s.undo()) << "undo history is cleared";
    EXPECT_TRUE(s.wants_flush);
    EXPECT_TRUE(rig.drain().empty()) << "a whole set travels as one load, not as events";
    // Asking also clears the mark, which is why the same question further down gets false after a
    // single host change.
    ASSERT_TRUE(rig.end.take_loaded());
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(rig.end.ui_value(i), s.model().value(i)) << i;

    s.wants_flush = false;
    s.handle_host(model::HostUpdate::One{WAVE, 1.0f});
    EXPECT_FALSE(s.wants_flush);
    EXPECT_FALSE(rig.end.take_loaded());
}

// The log must not grow while no window reads it: nobody would ever read
// those events (a new view starts at the end).
TEST_F(EditorStateTest, HostChangesWithoutAViewKeepTheLogBounded) {
    std::size_t largest = 0;
    for (int i = 0; i < 100000; ++i) {
        rig.end.publish_host(static_cast<std::uint32_t>(i % 4 == 1 ? LEVEL : CUTOFF),
                             static_cast<float>(i % 1000) / 1000.0f);
        s.pump();
        // Measured after every pump, so a peak of zero means each round empties the log, not just
        // the last one.
        largest = std::max(largest, s.model().log().size());
    }
    EXPECT_EQ(largest, 0u);
    // With no view open its cursor moves along with the end; if it stayed behind, it would hold
    // every later entry in the log.
    EXPECT_EQ(s.view_cursor(), s.model().log().end());
}

TEST_F(EditorStateTest, AnOpenViewKeepsWhatItHasNotReadUntilItCloses) {
    s.handle_host(model::HostUpdate::One{CUTOFF, 0.1f});
    s.open_view();
    EXPECT_EQ(s.view_cursor(), s.model().log().end()) << "a new view skips what came before it";

    s.handle_host(model::HostUpdate::One{CUTOFF, 0.2f});
    gesture(s, LEVEL, 1.0f);
    s.flush_engine();
    // One host change plus begin, set and end make four entries. The engine has passed them, but
    // the open view's cursor still holds them.
    EXPECT_EQ(s.model().log().size(), 4u) << "kept for the view";
    EXPECT_EQ(s.model().log().read(s.view_cursor()).size(), 4u);
    // Nothing else moves the view's cursor here, so this call itself counts the entries as read by
    // the view and then drops them.
    s.compact_log();
    EXPECT_EQ(s.model().log().size(), 0u);

    s.handle_host(model::HostUpdate::One{CUTOFF, 0.3f});
    EXPECT_EQ(s.model().log().size(), 1u);
    s.close_view();
    // Closing the view gives up its claim: the entry kept from 0.3 goes together with the new one.
    s.handle_host(model::HostUpdate::One{CUTOFF, 0.4f});
    EXPECT_EQ(s.model().log().size(), 0u);
}

// ---- tooltips -------------------------------------------------------------------------

TEST_F(EditorStateTest, DescribeFallsBackOnTheParameterAndThePresetComment) {
    EXPECT_EQ(s.describe(core::ControlId(KNOB)), "Cutoff  0.50");
    EXPECT_EQ(s.describe(core::ControlId(LEVEL_KNOB)), "Level  5.0 dB");
    gesture(s, LEVEL, 7.3f);
    // The text follows the model at once, with no flush in between.
    EXPECT_EQ(s.describe(core::ControlId(LEVEL_KNOB)), "Level  7.3 dB");
    EXPECT_EQ(s.describe(core::ControlId(WAVE_KNOB)), "Wave  Sine");
    EXPECT_EQ(s.describe(core::ControlId(PRESET)), std::nullopt);
    s.preset_state.comment = "Warm and wide";
    EXPECT_EQ(s.describe(core::ControlId(PRESET)), "Warm and wide");
    EXPECT_EQ(s.describe(core::ControlId(SCOPE)), std::nullopt);
    // An empty comment gives no tooltip, not an empty box.
    s.preset_state.comment = "";
    EXPECT_EQ(s.describe(core::ControlId(PRESET)), std::nullopt);
}

// ---- pages and saved settings -----------------------------------------------------------

TEST_F(EditorStateTest, ShowPageAnnouncesOnlyChanges) {
    s.show_page(0, 0);
    EXPECT_TRUE(rig.drain().empty());
    EXPECT_FALSE(s.pages_changed);

    s.show_page(0, 3);
    EXPECT_EQ(rig.drain(), std::vector<EngineEvent>{ev::page(0, 3)});
    EXPECT_TRUE(s.pages_changed);
    EXPECT_EQ(s.pages()[0], 3);

    try {
        // Pages count from zero, so page 2 is the first one past the end of a group with two
        // pages. An unknown group, as in the last check, throws the same type.
        s.show_page(1, 2);
        FAIL() << "osc has two pages";
    } catch (const common::Broken& e) {
        EXPECT_STREQ(e.what(), "page group osc has no page 2");
    }
    EXPECT_THROW(s.show_page(2, 0), common::Broken);
}

TEST_F(EditorStateTest, SavedPagesRoundTrip) {
    s.show_page(0, 2);
    s.show_page(1, 1);
    const auto saved = s.ui_state();
    // Pairs come in group order with the page as decimal text. No preset field is set, so no
    // preset pair appears.
    EXPECT_EQ(saved, (std::vector<UiPair>{{"page.fx", "2"}, {"page.osc", "1"}}));

    Rig other;
    other.drain();
    other.state.restore_ui_state(saved);
    EXPECT_EQ(other.state.pages()[0], 2);
    EXPECT_EQ(other.state.pages()[1], 1);
    EXPECT_EQ(other.drain(), (std::vector<EngineEvent>{ev::page(0, 2), ev::page(1, 1)}));
    EXPECT_EQ(other.state.ui_state(), saved);
}

TEST_F(EditorStateTest, MalformedPagePairsAreIgnored) {
    struct Case {
        std::string key, value;
        std::uint16_t fx;  // the fx page afterwards (it starts at 1)
    };
    // Page 3 is accepted and 4 is not, so fx has pages 0 to 3. A leading plus and leading zeros
    // are allowed, but spaces and a minus are not. 65536 must be refused rather than cut to 16
    // bits, which would give page 0. Keys must match exactly, including case.
    const Case cases[] = {
        {"page.fx", "+3", 3}, {"page.fx", "3 ", 1},   {"page.fx", "-1", 1},    {"page.fx", "x", 1},
        {"page.fx", "", 1},   {"page.fx", "+", 1},    {"page.fx", "65536", 1}, {"page.fx", "9", 1},
        {"page.fx", "4", 1},  {"page.fx", "0002", 2}, {"page.FX", "2", 1},     {"page.nope", "2", 1},
        {"pagefx", "2", 1},
    };
    for (const Case& c : cases) {
        // Starting from page 1 separates an ignored pair, which leaves 1, from one wrongly read as
        // page 0.
        s.show_page(0, 1);
        const std::vector<UiPair> pairs{{c.key, c.value}};
        s.restore_ui_state(pairs);
        EXPECT_EQ(s.pages()[0], c.fx) << c.key << " = \"" << c.value << '"';
        EXPECT_EQ(s.pages()[1], 0);
    }
    // A later pair for the same key wins.
    const std::vector<UiPair> twice{{"page.osc", "1"}, {"page.osc", "0"}};
    s.restore_ui_state(twice);
    EXPECT_EQ(s.pages()[1], 0);
}

// ---- the shared cell ----------------------------------------------------------------------

TEST(EditorCell, AConflictingBorrowFailsWithTheBusyMessage) {
    auto [ui, end] = ends();
    editor::Cell cell = editor::share(EditorState(LAYOUT, PARAMS, bindings(), link_of(std::move(ui))));
    {
        auto reading = cell.borrow();
        ASSERT_TRUE(reading);
        EXPECT_TRUE(cell.borrow()) << "readers share";
        auto writing = cell.borrow_mut();
        ASSERT_FALSE(writing);
        EXPECT_EQ(writing.error(), "editor state is busy");
    }
    auto writing = cell.borrow_mut();
    ASSERT_TRUE(writing);
    (*writing)->pump();
    // The write borrow is still held here, so even a reader is turned away, with an error rather
    // than a wait.
    auto reading = cell.borrow();
    ASSERT_FALSE(reading);
    EXPECT_EQ(reading.error(), "editor state is busy");
}

}  // namespace

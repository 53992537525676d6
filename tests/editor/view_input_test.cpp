// The editor view's input side: gestures to bindings, the requests they
// queue, the panel stack with its modal capture and replies, the pointer
// shape and the window interface's busy rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "presets/memory_store.hpp"
#include "support/temp_dir.hpp"
#include "toolkit/list.hpp"
#include "toolkit/prompt.hpp"
#include "view_fixture.hpp"

namespace {

using namespace view_test;
using core::PixelRect;
using loomwright_model::Request;
namespace ps = loomwright_presets;

// These three build the expected engine events, so that whole lists can be compared with ==.
EngineEvent param(std::uint32_t i, float v) { return {EngineEvent::Param{i, v}}; }
EngineEvent begin(std::uint32_t i) { return {EngineEvent::GestureBegin{i}}; }
EngineEvent end(std::uint32_t i) { return {EngineEvent::GestureEnd{i}}; }

// The test keeps its own share of `seen`, so what the panel recorded can still be read after the
// view has closed and destroyed the panel.
std::unique_ptr<Recorder> recorder(std::string name, core::Rect rect, std::shared_ptr<Seen> seen) {
    return std::make_unique<Recorder>(std::move(name), rect, std::move(seen));
}

// Asks for exactly this rectangle; one that merely covers it does not count.
bool has(const std::vector<PixelRect>& list, const PixelRect& r) {
    return std::find(list.begin(), list.end(), r) != list.end();
}

// ---- gestures to bindings ------------------------------------------------------------------

TEST(ViewInput, AKnobDragIsOneGestureThatOneUndoTakesBack) {
    ViewRig rig;
    rig.settle();
    // Two moves within one press, 40 units upwards in all. They must form a single gesture: one
    // begin, the values, one end.
    rig.run({"down cutoff @0", "move cutoff:0,-20 @10", "move cutoff:0,-40 @20", "up cutoff:0,-40 @30"});
    const std::vector<EngineEvent> sent = rig.sent();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent.front(), begin(sample::CUTOFF));
    EXPECT_EQ(sent.back(), end(sample::CUTOFF));
    // Everything between the first and last event must be a value of the same parameter, so a
    // second begin or end inside the drag fails here.
    for (std::size_t i = 1; i + 1 < sent.size(); ++i) {
        const auto* p = std::get_if<EngineEvent::Param>(&sent[i].event);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->index, sample::CUTOFF);
    }
    const float moved = rig.with_state([](EditorState& s) { return s.model().value(sample::CUTOFF); });
    EXPECT_GT(moved, 0.5f);
    rig.run("undo");
    // One undo takes back both moves. The comparison is exact, because undo has to restore the
    // stored value and not one worked out again.
    EXPECT_EQ(rig.with_state([](EditorState& s) { return s.model().value(sample::CUTOFF); }), 0.5f);
    const std::vector<EngineEvent> undone = rig.sent();
    // The engine must hear of the undo too. Only the presence of the value is asked for, not what
    // else is sent with it.
    EXPECT_NE(std::find(undone.begin(), undone.end(), param(sample::CUTOFF, 0.5f)), undone.end());
}

TEST(ViewInput, ATabPressShowsItsPageAndRepaintsTheRegionAndBothTabs) {
    ViewRig rig;
    rig.settle();
    // The press alone turns the page; no release is sent. The event reads as page 1 of group 0,
    // the same pair that `pages()[0]` shows below.
    rig.run("down tab_b @0");
    EXPECT_EQ(rig.sent(), (std::vector<EngineEvent>{EngineEvent{EngineEvent::PageShown{0, 1}}}));
    const auto damage = rig.damage();
    // The page's region, and then both tabs: the old one loses its mark as the current tab and the
    // new one gains it.
    EXPECT_TRUE(has(damage, PixelRect{20, 220, 200, 120}));
    EXPECT_TRUE(has(damage, ViewRig::rect_of(sample::TAB_A)));
    EXPECT_TRUE(has(damage, ViewRig::rect_of(sample::TAB_B)));
    rig.run("render");
    EXPECT_TRUE(rig.view().control_states()[sample::TAB_B].current);
    // A request to show a page for a control that is no tab does nothing.
    rig.with_state([&](EditorState& s) {
        // The request is queued by hand and dispatched in the same borrow, since no gesture on a
        // knob would produce it. The page stays at 1 and the engine hears nothing.
        s.model().requests().push_back(Request::show_page(core::ControlId(sample::KNOB_CUTOFF)));
        rig.view().dispatch(s);
        EXPECT_EQ(s.pages()[0], 1);
    });
    EXPECT_TRUE(rig.sent().empty());
}

TEST(ViewInput, HoverMovesAloneDoNotSyncUnlessATooltipWasArmed) {
    ViewRig rig;
    rig.settle();
    rig.run("move cutoff @0");
    EXPECT_TRUE(rig.view().synced()) << "entering a control is a change";
    rig.run("move cutoff:2,2 @10");
    EXPECT_FALSE(rig.view().synced()) << "a hover inside the same control changes nothing";
    // The pointer has rested for 590 ms at the tick, long enough for the tooltip to matter. The
    // next move stays inside the control but has that to undo, so this time the view must sync.
    rig.run({"tick @600", "move cutoff:3,3 @700"});
    EXPECT_TRUE(rig.view().synced()) << "the dwell was disarmed";
    EXPECT_FALSE(rig.view().tip());
}

TEST(ViewInput, CancelEndsADragInProgress) {
    ViewRig rig;
    rig.settle();
    rig.run({"down gain @0", "move gain:0,-20 @10"});
    (void)rig.sent();
    // Exactly one event is expected: the gesture's end, with no further value. Without it the
    // engine would be left with a gesture that never closes.
    rig.run("cancel");
    EXPECT_EQ(rig.sent(), std::vector<EngineEvent>{end(sample::GAIN)});
    EXPECT_FALSE(rig.view().gestures().pressed());
}

// ---- requests ------------------------------------------------------------------------------------

TEST(ViewRequests, MatchLevelSetsTheGainFromTheEngineMeter) {
    ViewRig rig;
    rig.settle();
    // The click has to make one complete edit of the gain, begin, value and end, just as a drag
    // would.
    rig.run({"meter 0 0.5 0.25", "tick @16", "click match @20"});
    const float gain = rig.with_state([](EditorState& s) { return s.model().value(sample::GAIN); });
    EXPECT_NEAR(gain, 1.0024f, 1e-4f);
    const auto sent = rig.sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], begin(sample::GAIN));
    EXPECT_EQ(sent[2], end(sample::GAIN));
}

// A store whose writes fail.
class Refusing final : public ps::PresetStore {
public:
    // All but write goes to the memory store, so listing and reading work as usual and a failed
    // save is the only difference.
    ps::SharedListing listing() const override { return inner.listing(); }
    std::optional<std::string> read(const ps::PresetPath& p) const override { return inner.read(p); }
    common::Status write(const ps::PresetPath&, std::string_view) override {
        return common::fail("disk full");
    }
    common::Status remove(const ps::PresetPath& p) override { return inner.remove(p); }
    common::Status add_folder(std::string_view n) override { return inner.add_folder(n); }
    common::Status rename_folder(std::string_view a, std::string_view b) override {
        return inner.rename_folder(a, b);
    }
    common::Status remove_folder(std::string_view n) override { return inner.remove_folder(n); }
    ps::MemoryStore inner;
};

TEST(ViewRequests, SaveFlashesItsOutcome) {
    ViewRig rig;
    rig.settle();
    // A user preset saves in place.
    rig.with_state([](EditorState& s) {
        // The name and place are set directly, with no such file in the store yet; saving in place
        // needs only these two.
        s.preset_state.name = "Mine";
        s.preset_state.place = Place::user(std::nullopt);
    });
    rig.run({"click save @0", "tick @16"});
    EXPECT_EQ(rig.view().flash_shown(), "Saved \u201cMine\u201d");
    // The time counts from the click at 0, not from the tick at 16 that first showed the words: 0
    // + 1500.
    EXPECT_EQ(rig.view().flash_deadline(), 1500);
    // Saved again: the same words, said anew for their whole time.
    rig.run({"click save @1000", "tick @1016", "tick @1600"});
    EXPECT_EQ(rig.view().flash_shown(), "Saved \u201cMine\u201d");
    // The second click at 1000 moves the end to 2500. The tick at 1600 has already passed the old
    // end at 1500, so a view that took the same words for the same flash would have dropped them.
    EXPECT_EQ(rig.view().flash_deadline(), 2500);
    rig.run("tick @2499");
    // The end is exclusive: still shown at 2499, gone at 2500.
    EXPECT_TRUE(rig.view().flash_shown());
    rig.run("tick @2500");
    EXPECT_FALSE(rig.view().flash_shown());
    // A factory preset needs Save As: the dialog opens instead, 280 by 130
    // centred over the faceplate, and nothing is flashed.
    rig.with_state([](EditorState& s) {
        // Clears the session's flash, so that the check below speaks of this save alone.
        s.preset_state.flash.reset();
        s.preset_state.place = Place::factory("Bass");
    });
    rig.run({"click save @100", "tick @116"});
    EXPECT_FALSE(rig.view().flash_shown());
    ASSERT_EQ(rig.view().panels().size(), 1u);
    // Centred on the 1120 by 570 faceplate: 420 + 280 / 2 = 560 and 220 + 130 / 2 = 285.
    EXPECT_EQ(panel::rect_of(rig.view().panels()[0]), (core::Rect{420, 220, 280, 130}));
    rig.run("key Escape @120");
    // A failed write flashes the store's message.
    rig.with_state([](EditorState& s) {
        // The store is swapped first, and the user place makes the next save write directly, so
        // the click goes straight to the write that fails.
        s.set_presets(std::make_unique<Refusing>(), sample::factory_presets());
        s.preset_state.name = "Mine";
        s.preset_state.place = Place::user(std::nullopt);
    });
    rig.run({"click save @200", "tick @216"});
    EXPECT_EQ(rig.view().flash_shown(), "disk full");
}

TEST(ViewRequests, SaveAsSavesANewNameAndAsksBeforeReplacing) {
    ViewRig rig;
    rig.settle();
    // The dialog starts with the current name, so Enter alone accepts "Night".
    rig.with_state([](EditorState& s) { s.preset_state.name = "Night"; });
    rig.run({"click save_as @0", "key Enter @10", "tick @20"});
    EXPECT_TRUE(rig.view().panels().empty());
    EXPECT_EQ(rig.view().flash_shown(), "Saved \u201cNight\u201d");
    EXPECT_EQ(rig.with_state([](EditorState& s) { return s.preset_state.place; }), Place::user(std::nullopt));

    // "Night" now exists, so the same two inputs lead to a question. The count stays at 1, because
    // the question takes the dialog's place and is not stacked on it.
    rig.run({"click save_as @100", "key Enter @110"});
    ASSERT_EQ(rig.view().panels().size(), 1u) << "the question replaces the dialog";
    EXPECT_EQ(panel::rect_of(rig.view().panels()[0]), (core::Rect{430, 248, 260, 74}));
    // Clears the first save's flash. The same words below can then only come from the confirmed
    // replacement.
    rig.with_state([](EditorState& s) { s.preset_state.flash.reset(); });
    rig.run({"key Enter @120", "tick @130"});
    EXPECT_TRUE(rig.view().panels().empty());
    EXPECT_EQ(rig.view().flash_shown(), "Saved \u201cNight\u201d");
}

// A host that asks for text, and one that gives the clipboard's.
class Host final : public PromptHost {
public:
    // Records the question and keeps a handle on the slot that the returned Prompt also holds. The
    // call returns at once; the test writes the answer into the slot later, as a host with its own
    // text window would.
    Prompt ask(std::string_view label, std::string_view current) override {
        asked.emplace_back(label, current);
        slot = Prompt::make_slot();
        return Prompt(slot);
    }
    std::vector<std::pair<std::string, std::string>> asked;
    Prompt::Slot slot;
};
class Pasteboard final : public Clipboard {
public:
    std::optional<std::string> text() override { return "Dawn"; }
};

TEST(ViewRequests, TheDialogReachesTheHostServicesThroughTheView) {
    // Without a prompt host the dialog takes the keyboard, and a paste uses
    // the clipboard.
    {
        ViewRig rig;
        rig.settle();
        // The dialog finds the clipboard through the state, so it is placed there before the
        // paste.
        rig.with_state([](EditorState& s) { s.clipboard = std::make_shared<Pasteboard>(); });
        rig.run("click save_as @0");
        EXPECT_TRUE(rig.view().takes_text());
        EXPECT_TRUE(rig.view().takes_keys());
        rig.with_state([&](EditorState& s) {
            // The event goes through the handle overload that is given the state. The state is
            // already borrowed here, and the window's own handle would find it busy.
            core::Modifiers ctrl;
            ctrl.ctrl = ctrl.primary = true;
            rig.view().handle(s, {core::RawKind::Key{core::Key::character(U'v'), ctrl, true}, 10});
        });
        rig.run({"key Enter @20", "tick @30"});
        EXPECT_EQ(rig.view().flash_shown(), "Saved \u201cDawn\u201d");
    }
    // With one, the view's tick polls the dialog, which asks the host once
    // and saves with its answer.
    ViewRig rig;
    rig.settle();
    auto host = std::make_shared<Host>();
    rig.with_state([&](EditorState& s) {
        s.preset_state.prompt = host;
        s.preset_state.name = "Dusk";
    });
    // Two ticks poll the dialog twice, yet the host must have been asked only once. The name it is
    // offered is the current one.
    rig.run({"click save_as @0", "tick @10", "tick @20"});
    EXPECT_FALSE(rig.view().takes_text()) << "the host edits the text";
    EXPECT_FALSE(rig.view().takes_keys());
    ASSERT_EQ(host->asked, (std::vector<std::pair<std::string, std::string>>{{"Save Preset As", "Dusk"}}));
    *host->slot.write() = PromptAnswer::entered("Dusk 2");
    // Writing the slot changes nothing by itself; the poll in the next tick finds the answer,
    // saves and closes the dialog.
    rig.run("tick @30");
    EXPECT_TRUE(rig.view().panels().empty());
    EXPECT_EQ(rig.view().flash_shown(), "Saved \u201cDusk 2\u201d");
}

TEST(ViewRequests, ADropDownOpensItsMenuAndAPickIsOneUndoableEdit) {
    ViewRig rig;
    rig.settle();
    rig.run("click wave @0");
    ASSERT_EQ(rig.view().panels().size(), 1u);
    // The pointer leads into the open panel and outlives the short borrow that yielded it. The
    // pick below closes and destroys that panel, so the rectangle is copied out first and `menu`
    // is not touched again.
    const auto* menu = dynamic_cast<const List*>(rig.view().panels()[0].read()->get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->rows, (std::vector<std::string>{"Sine", "Triangle", "Saw", "Square", "Noise"}));
    EXPECT_EQ(menu->selected, 0u);
    // Measured from the list's top, the middle of row 3 lies at 3 + 3 * 18 + 9 = 66.
    const core::Rect r = menu->rect();
    // Rows of 18 below three units of border and space: row 3 of the list.
    const std::string at = std::to_string(r.x + 20) + " " + std::to_string(r.y + 3 + 3 * 18 + 9);
    (void)rig.sent();
    rig.run({"down " + at + " @10", "up " + at + " @20"});
    EXPECT_TRUE(rig.view().panels().empty());
    // Row 3, "Square", becomes the value 3. The begin and end around it make the pick a single
    // step for undo, which returns to 0, "Sine".
    EXPECT_EQ(rig.sent(),
              (std::vector<EngineEvent>{begin(sample::WAVE), param(sample::WAVE, 3), end(sample::WAVE)}));
    rig.run("undo");
    EXPECT_EQ(rig.with_state([](EditorState& s) { return s.model().value(sample::WAVE); }), 0.0f);

    // A toggle without labels of its own offers "Off" and "On"; on selects "On".
    rig.run({"click sync @100", "click sync_menu @110"});
    ASSERT_EQ(rig.view().panels().size(), 1u);
    const auto* toggle = dynamic_cast<const List*>(rig.view().panels()[0].read()->get());
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->rows, (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(toggle->selected, 1u);
}

TEST(ViewRequests, StepsWrapAndWithoutPresetsFlashWhy) {
    ViewRig rig;
    rig.settle();
    // An offset of -125 hits the field's left arrow and 125 its right one. With no preset loaded,
    // a step back gives the last preset; the step forward from there wraps to the first.
    rig.run({"click preset:-125,0 @0", "tick @16"});
    EXPECT_EQ(rig.with_state([](EditorState& s) { return s.preset_state.name; }), "Glass")
        << "back from no preset wraps to the last one";
    rig.run({"click preset:125,0 @100", "tick @116"});
    EXPECT_EQ(rig.with_state([](EditorState& s) { return s.preset_state.name; }), "Round");
    // An empty user store and no factory presets leave nothing to step to, so the arrow has to say
    // so.
    rig.with_state([](EditorState& s) { s.set_presets(std::make_unique<ps::MemoryStore>(), {}); });
    rig.run({"click preset:125,0 @200", "tick @216"});
    EXPECT_EQ(rig.view().flash_shown(), std::string(preset_ui::NO_PRESETS_YET));
}

TEST(ViewRequests, APanelRequestOpensTheRegisteredPanelOnly) {
    ViewRig rig;
    rig.settle();
    // The knob has no panel registered, so its request must be dropped quietly. The card, which
    // has one, opens it at the rectangle checked below.
    rig.with_state([&](EditorState& s) {
        s.model().requests().push_back(Request::panel(core::ControlId(sample::KNOB_CUTOFF)));
        rig.view().dispatch(s);
    });
    EXPECT_TRUE(rig.view().panels().empty()) << "no factory for that control";
    rig.run("click card @0");
    ASSERT_EQ(rig.view().panels().size(), 1u);
    EXPECT_EQ(panel::rect_of(rig.view().panels()[0]), (core::Rect{300, 220, 240, 90}));
}

TEST(ViewRequests, ADroppedPresetFileIsImportedEvenWithAPanelOpen) {
    test_support::TempDir dir("view-drop");
    const std::string file = dir.file("Warm.preset");
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the drop reads it.
    std::ofstream(file) << "# loomwright preset\nformat = 1\nname = Warm\np0 = 0.125\n";
    ViewRig rig;
    rig.settle();
    rig.run("click card @0");
    rig.run("drop " + file + " @10");
    EXPECT_EQ(rig.view().flash_shown(), "Imported \u201cWarm\u201d");
    // 0.125 is exact in binary, so the value read from the file's text can be compared without a
    // tolerance.
    EXPECT_EQ(rig.with_state([](EditorState& s) { return s.model().value(sample::CUTOFF); }), 0.125f);
    EXPECT_EQ(rig.view().panels().size(), 1u) << "the drop does not touch the panel";
}

// ---- the panel stack -------------------------------------------------------------------------------

TEST(ViewPanels, APressOutsideClosesThePanelAndReachesNothingTheNextPressDoes) {
    ViewRig rig;
    rig.settle();
    rig.run("click card @0");
    ASSERT_EQ(rig.view().panels().size(), 1u);
    // The toggle lies outside the card's panel. The press closes the panel and the whole click,
    // release included, is used up by that.
    rig.run("click sync @100");
    EXPECT_TRUE(rig.view().panels().empty());
    EXPECT_TRUE(rig.sent().empty()) << "the toggle below saw nothing";
    rig.run("click sync @200");
    EXPECT_EQ(rig.sent(),
              (std::vector<EngineEvent>{begin(sample::SYNC), param(sample::SYNC, 1), end(sample::SYNC)}));
}

TEST(ViewPanels, OpeningTheFirstPanelEndsTheDragAndTheHover) {
    ViewRig rig;
    rig.settle();
    rig.run({"down gain @0", "move gain:0,-20 @10"});
    (void)rig.sent();
    auto seen = std::make_shared<Seen>();
    // Opened straight through the view while the gain is still held, which a click could not do.
    // The view has to end the gesture itself, since the release will no longer reach the
    // faceplate.
    rig.with_state([&](EditorState& s) {
        rig.view().open_panel(s, recorder("a", {600, 300, 200, 100}, seen));
    });
    EXPECT_EQ(rig.sent(), std::vector<EngineEvent>{end(sample::GAIN)});
    EXPECT_FALSE(rig.view().gestures().hovered());
    EXPECT_FALSE(rig.view().gestures().pressed());
    // The pointer is outside the panel's rectangle, yet the panel receives the move. Moves go to
    // it wherever they are, unlike the wheel.
    rig.run("move gain @20");
    EXPECT_FALSE(rig.view().gestures().hovered()) << "the faceplate sees no input behind a panel";
    EXPECT_EQ(seen->input.size(), 1u);
}

TEST(ViewPanels, EscapeClosesOnlyTheTopPanelAndOtherKeysGoToIt) {
    ViewRig rig;
    rig.settle();
    rig.run({"click card @0", "key Enter @10"});
    ASSERT_EQ(rig.view().panels().size(), 2u) << "the card opened another above it";
    rig.run("key Escape @20");
    EXPECT_EQ(rig.view().panels().size(), 1u);
    // Only pressing Escape closes a panel. If its release did too, one stroke of the key would
    // close two of them.
    rig.run("key Escape up @30");
    EXPECT_EQ(rig.view().panels().size(), 1u) << "a release goes to the panel";
    rig.run("key Escape @40");
    EXPECT_TRUE(rig.view().panels().empty());
}

TEST(ViewPanels, TheWheelReachesThePanelOnlyInsideIt) {
    ViewRig rig;
    rig.settle();
    auto seen = std::make_shared<Seen>();
    rig.with_state([&](EditorState& s) {
        rig.view().open_panel(s, recorder("a", {600, 300, 200, 100}, seen));
    });
    // Four inputs, of which one may arrive: the scroll at 700, 350, inside the rectangle. The one
    // over the knob must not fall through to it either, which the empty list of sent events shows.
    rig.run({"scroll cutoff 1 @0", "scroll 700 350 1 @10", "leave @20", "focus-lost @30"});
    ASSERT_EQ(seen->input.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<core::RawKind::Scroll>(seen->input[0].kind.v));
    EXPECT_TRUE(rig.sent().empty());
}

TEST(ViewPanels, RepliesRepaintCloseOpenAndReplace) {
    ViewRig rig;
    rig.settle();
    auto seen = std::make_shared<Seen>();
    // The view takes ownership below; `a` stays usable because this panel remains at the bottom of
    // the stack for the whole test.
    auto first = recorder("a", {600, 300, 200, 100}, seen);
    Recorder* a = first.get();
    rig.with_state([&](EditorState& s) { rig.view().open_panel(s, std::move(first)); });
    rig.run("render");

    // Handled repaints the rectangle before the call and the one after it.
    a->answer = [a](const core::RawEvent&) {
        a->area = {650, 300, 100, 100};
        return Reply::handled();
    };
    rig.run("move 700 350 @0");
    EXPECT_EQ(rig.damage(), (std::vector<PixelRect>{{600, 300, 200, 100}}));
    rig.run("render");
    // A redraw names its own rectangles, and they replace the panel's: nothing of 650, 300 is
    // repainted.
    a->answer = [](const core::RawEvent&) { return Reply::redraw({{10, 10, 5, 5}}); };
    rig.run("move 700 350 @10");
    EXPECT_EQ(rig.damage(), (std::vector<PixelRect>{{10, 10, 5, 5}}));

    // Open puts a panel above; Replace swaps the top one.
    a->answer = [seen](const core::RawEvent&) {
        return Reply::open(recorder("b", {100, 100, 50, 50}, seen));
    };
    rig.run("move 700 350 @20");
    ASSERT_EQ(rig.view().panels().size(), 2u);
    Recorder* b = nullptr;
    // The new panel was made inside the reply, so it has to be fetched from the stack. The next
    // move replaces it, after which `b` must not be used.
    rig.with_state([&](EditorState&) { b = static_cast<Recorder*>(rig.view().panels()[1].write()->get()); });
    b->answer = [seen](const core::RawEvent&) {
        return Reply::replace(recorder("c", {120, 120, 50, 50}, seen));
    };
    // The point lies in b's rectangle, 100 to 150 both ways. The stack keeps its two panels, with
    // c above an untouched a.
    rig.run("move 110 110 @30");
    ASSERT_EQ(rig.view().panels().size(), 2u);
    EXPECT_EQ(panel::rect_of(rig.view().panels()[1]), (core::Rect{120, 120, 50, 50}));
    EXPECT_EQ(panel::rect_of(rig.view().panels()[0]), (core::Rect{650, 300, 100, 100}));

    // Updates reach every panel bottom first; polls only the top one.
    seen->order.clear();
    // All the panels share one Seen, so a rise of exactly 1 with two panels open means that only
    // one of them was polled.
    const int polls = seen->polls;
    rig.run("tick @40");
    EXPECT_EQ(seen->order, (std::vector<std::string>{"update a", "update c"}));
    EXPECT_EQ(seen->polls, polls + 1);
}

TEST(ViewPanels, RefreshesRepaintWhatTheyName) {
    ViewRig rig(2.0f);
    rig.settle();
    auto seen = std::make_shared<Seen>();
    auto made = recorder("a", {600, 300, 200, 100}, seen);
    Recorder* a = made.get();
    rig.with_state([&](EditorState& s) { rig.view().open_panel(s, std::move(made)); });
    rig.run("render");
    // At scale 2 the rectangle runs from 2.5 to 6.5. It is rounded outwards to 2 and 7, giving 5
    // pixels each way, so no partly covered pixel is missed.
    a->refresh = [] { return Refresh::rects({{1.25f, 1.25f, 2, 2}}); };
    rig.run("tick @0");
    EXPECT_EQ(rig.damage(), (std::vector<PixelRect>{{2, 2, 5, 5}}))
        << "logical rectangles at the view's scale";
    rig.run("render");
    a->refresh = [] { return Refresh::whole(); };
    rig.run("tick @16");
    EXPECT_EQ(rig.damage(), (std::vector<PixelRect>{{1200, 600, 400, 200}}));
}

TEST(ViewPanels, APollCanCloseThePanel) {
    ViewRig rig;
    rig.settle();
    auto seen = std::make_shared<Seen>();
    auto made = recorder("a", {600, 300, 200, 100}, seen);
    // The hook is set before the panel moves into the view. A single tick has to take the reply,
    // close the panel and also show the flash raised in the same poll.
    made->on_poll = [](EditorState& s) {
        s.flash_preset("done");
        return Reply::close();
    };
    rig.with_state([&](EditorState& s) { rig.view().open_panel(s, std::move(made)); });
    rig.run("tick @0");
    EXPECT_TRUE(rig.view().panels().empty());
    EXPECT_EQ(rig.view().flash_shown(), "done");
}

// ---- pointer shape, keyboard, busy state ----------------------------------------------------------------

TEST(ViewPointer, TheShapeFollowsTheControlThePanelAndTheDrag) {
    ViewRig rig;
    rig.settle();
    const auto shape = [&] { return rig.with_state([&](EditorState& s) { return rig.view().cursor(s); }); };
    EXPECT_EQ(shape(), core::Cursor::Default);
    rig.run("move cutoff @0");
    EXPECT_EQ(shape(), core::Cursor::ResizeVertical);
    rig.run("move card @10");
    EXPECT_EQ(shape(), core::Cursor::Hand);
    // The pointer is dragged off the knob to an empty part of the faceplate. The shape belongs to
    // the held control until the release at 50, and only then to what lies under the pointer.
    rig.run({"down cutoff @20", "move cutoff:0,-10 @30", "move 900 500 @40"});
    EXPECT_EQ(shape(), core::Cursor::ResizeVertical) << "the dragged control keeps its shape";
    rig.run("up 900 500 @50");
    EXPECT_EQ(shape(), core::Cursor::Default);

    auto seen = std::make_shared<Seen>();
    auto made = recorder("a", {600, 300, 200, 100}, seen);
    // This flag answers whether the panel takes text; the pointer's shape comes from
    // Recorder::cursor. It answers Text for every point, so the Default at 10, 10 shows that the
    // view asks it only inside its rectangle.
    made->text = true;
    rig.with_state([&](EditorState& s) { rig.view().open_panel(s, std::move(made)); });
    EXPECT_TRUE(rig.view().takes_text());
    rig.run("move 700 350 @60");
    EXPECT_EQ(shape(), core::Cursor::Text);
    rig.run("move 10 10 @70");
    EXPECT_EQ(shape(), core::Cursor::Default);
    rig.run("leave @80");
    EXPECT_EQ(shape(), core::Cursor::Default);
}

TEST(ViewWindow, CallsThatFindTheStateBorrowedChangeNothing) {
    ViewRig rig;
    rig.settle();
    // Through this interface the calls borrow the state themselves, whereas the view's own
    // overloads are handed it. That is what lets them come back as Busy.
    core::WindowView& window = rig.view();
    core::Pixmap frame = *core::Pixmap::create(1120, 570);
    {
        // A held reader shuts out writers but not other readers. All the calls below need to write
        // except cursor, which still gets its answer.
        const auto held = rig.session->cell().read();
        EXPECT_EQ(window.tick(16), core::StateUse::Busy);
        EXPECT_EQ(window.handle({core::RawKind::Move{{}, {64, 64}}, 20}), core::StateUse::Busy);
        EXPECT_EQ(window.render(frame.as_mut()), std::nullopt);
        EXPECT_EQ(window.cancel(), core::StateUse::Busy);
        EXPECT_EQ(window.menu(core::MenuCommand::Undo), core::StateUse::Busy);
        EXPECT_EQ(window.cursor(), core::Cursor::Default) << "a reader does not stop another reader";
    }
    // The refused move left no trace. The window has to send it again, and the identical event is
    // accepted once the borrow is gone.
    EXPECT_FALSE(rig.view().gestures().hovered());
    EXPECT_EQ(window.handle({core::RawKind::Move{{}, {64, 64}}, 20}), core::StateUse::Done);
    EXPECT_EQ(window.cursor(), core::Cursor::ResizeVertical);
    {
        // A held writer shuts out readers too, so now even the cursor has no answer, which is
        // different from answering Default.
        const auto held = rig.session->cell().write();
        EXPECT_EQ(window.cursor(), std::nullopt);
    }
    EXPECT_EQ(window.tick(40), core::StateUse::Done);
    const auto drawn = window.render(frame.as_mut());
    ASSERT_TRUE(drawn);
    // Only control 0, which the accepted move entered, is redrawn. Had a refused call changed
    // anything, more rectangles would appear here.
    EXPECT_EQ(std::vector<PixelRect>(drawn->begin(), drawn->end()),
              std::vector<PixelRect>{ViewRig::rect_of(0)});
}

}  // namespace

// The editor view's construction, tick, sync and render: what is damaged
// when, the flash text's life, the tooltip's, pages and the theme.
#include "editor/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

#include "editor/preset_field.hpp"
#include "model/binding_param.hpp"
#include "model/binding_request.hpp"
#include "presets/dir_listing.hpp"
#include "presets/dir_store.hpp"
#include "presets/library.hpp"
#include "presets/memory_store.hpp"
#include "support/temp_dir.hpp"
#include "toolkit/pixels.hpp"
#include "view_fixture.hpp"

namespace {

using namespace view_test;
using core::PixelRect;

// Compares whole rectangles for equality: a damage entry that merely covers or overlaps r does not
// count as a match.
bool has(const std::vector<PixelRect>& list, const PixelRect& r) {
    return std::find(list.begin(), list.end(), r) != list.end();
}

// ---- construction ---------------------------------------------------------------------

TEST(ViewBuild, FrameSizeFollowsTheScale) {
    struct Case {
        float scale;
        core::FrameSize size;
    };
    // At 1.25 the height is 570 * 1.25 = 712.5 and the expected frame is 713 high, so the half
    // pixel is rounded up and no part of the layout is cut off. The other cases come out whole.
    for (const Case c : {Case{1.0f, {1120, 570}}, Case{2.0f, {2240, 1140}}, Case{1.25f, {1400, 713}}}) {
        ViewRig rig(c.scale);
        EXPECT_EQ(rig.view().frame_size(), c.size) << c.scale;
        // The rig is not settled here, so the damage is that of a view which has drawn nothing
        // yet: one rectangle over the whole frame.
        EXPECT_EQ(rig.damage(),
                  std::vector<PixelRect>{PixelRect(0, 0, static_cast<std::int32_t>(c.size.width),
                                                   static_cast<std::int32_t>(c.size.height))});
    }
}

// A layout with a canvas, for the widget factory rules.
const core::Control CANVAS_CONTROLS[] = {
    {core::Rect{10, 10, 100, 60}, "pad", nullptr, core::KindTag::Canvas, core::ControlId(0), {}},
    {core::Rect{120, 10, 40, 40}, "amount", nullptr, core::KindTag::Knob, core::ControlId(1), {}},
};
const core::Layout CANVAS_LAYOUT{CANVAS_CONTROLS, {}, core::Size{200, 100}};
constexpr loomwright_model::ParamSpec ONE_PARAM[] = {
    loomwright_model::ParamSpec::continuous("Amount", 0.0f, 1.0f, 0.5f).id(0)};

// The bindings stand in the order of the control ids: Unbound for "pad" (0), then the knob on
// parameter 0 for "amount" (1). The vector holds unique pointers and is moved into the state, so
// each state needs a fresh call.
EditorState canvas_state() {
    std::vector<std::unique_ptr<loomwright_model::Binding>> b;
    b.push_back(std::make_unique<loomwright_model::Unbound>());
    b.push_back(std::make_unique<loomwright_model::ParamKnob>(0));
    return EditorState(CANVAS_LAYOUT, ONE_PARAM, std::move(b), offscreen::LinkPair::make().link);
}

// An editor widget that counts its calls and reports a change when told.
struct Counts {
    // Lives outside the widget, behind a shared pointer, since the widget itself is handed over by
    // the factory and the test has no other way to see its calls or to steer it.
    int updates = 0;
    int draws = 0;
    // Starts true, so the first update reports a change; after that the test has to set it again
    // for each change it wants.
    bool changed = true;
};
class Counting : public EditorWidget {
public:
    explicit Counting(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {}
    bool update(const EditorState&) override {
        ++counts_->updates;
        // Returns the flag and clears it in one step, so one change is reported by exactly one
        // update.
        return std::exchange(counts_->changed, false);
    }
    // A const method can still count: the const covers the pointer member, not the Counts it
    // points to.
    void draw(core::PixmapMut&, const core::Rect&, const core::Transform&,
              const core::ControlState&) const override {
        ++counts_->draws;
    }

private:
    std::shared_ptr<Counts> counts_;
};

// The raster is static so that it outlives this call for the source built on it. A later call
// overwrites it, which does no harm as long as every caller passes a layout of the same size, as
// the two here do.
std::unique_ptr<core::RasterSource> plain_face(const core::Layout& layout) {
    static core::Raster raster{};
    raster = core::Raster{0, {}, layout.size.w, layout.size.h};
    return std::make_unique<core::EmbeddedRaster>(raster, core::Colour::rgba8(10, 10, 10, 255));
}

TEST(ViewBuild, ACanvasNeedsAWidgetFactoryAndAFactoryComesFirst) {
    {
        // A cell of its own, so the refused creation cannot touch the state used further down.
        editor::Cell cell = editor::share(canvas_state());
        const auto view = EditorView::create(cell, plain_face(CANVAS_LAYOUT));
        ASSERT_FALSE(view);
        EXPECT_EQ(
            view.error(),
            "control \"canvas.pad\" has nothing to paint it: give it a widget with EditorState::set_widget");
        EXPECT_FALSE(cell.read()->has_view()) << "a refused view leaves the state as it was";
    }
    auto counts = std::make_shared<Counts>();
    EditorState state = canvas_state();
    // The factory has to be set before EditorView::create, which refuses a canvas that has none.
    // It captures the shared counts by value, so they live as long as the factory does.
    state.set_widget(core::ControlId(0),
                     [counts](const EditorState&) { return std::make_unique<Counting>(counts); });
    editor::Cell cell = editor::share(std::move(state));
    auto view = EditorView::create(cell, plain_face(CANVAS_LAYOUT));
    ASSERT_TRUE(view) << view.error();
    auto frame = *core::Pixmap::create(200, 100);
    // Write access is held to the end of the test, because render and tick both take the state by
    // reference.
    const auto s = cell.write();
    (*view)->render(*s, frame.as_mut());
    // No tick has run yet: the render asks the widget for changes itself before it draws.
    EXPECT_EQ(counts->updates, 1);
    EXPECT_EQ(counts->draws, 1);
    (*view)->tick(*s, 16);
    EXPECT_EQ(counts->updates, 2) << "every sync asks the widget";
    EXPECT_TRUE((*view)->render(*s, frame.as_mut()).empty()) << "an unchanged widget is not redrawn";
    // Arms the widget for one more change, so the next tick has to damage the canvas, and here its
    // rectangle is expected first in the list.
    counts->changed = true;
    (*view)->tick(*s, 32);
    EXPECT_EQ((*view)->compositor().damage_list()[0], (core::Rect{10, 10, 100, 60}.to_physical(1)));
}

TEST(ViewBuild, MovesTheStatesReadPositionAndDropsItWithTheView) {
    auto pair = offscreen::LinkPair::make();
    EditorState state = sample::state(std::move(pair.link));
    // Arrives before there is a view, so it is already in the model's log when the view is
    // created. A read position at the log's start would make the view replay it.
    state.handle_host(loomwright_model::HostUpdate::One{sample::CUTOFF, 0.9f});
    editor::Cell cell = editor::share(std::move(state));
    {
        auto view = EditorView::create(cell, sample::faceplate());
        ASSERT_TRUE(view);
        // Declared after the view and so destroyed before it: write access has ended by the time
        // the view goes and the state's has_view() turns false.
        const auto s = cell.write();
        EXPECT_TRUE(s->has_view());
        EXPECT_EQ(s->view_cursor(), s->model().log().end()) << "what came before the view is skipped";
    }
    EXPECT_FALSE(cell.read()->has_view());
}

// ---- ticks and damage -------------------------------------------------------------------

TEST(ViewTick, AnIdleTickDamagesNothingAndRendersNothing) {
    ViewRig rig;
    rig.settle();
    // The text returned by run lists what changed, so an empty string stands for two ticks without
    // any damage, flash or tooltip change.
    EXPECT_EQ(rig.run({"tick @16", "tick @32"}), "");
    EXPECT_EQ(rig.run("render"), "drawn: none\n");
    EXPECT_TRUE(rig.sent().empty());
}

// The user store's listing is read by the ticks, before anybody asks for
// it: the first step over a user folder on disk then reads no folder.
TEST(ViewTick, TicksReadTheUserStoresListingAheadOfTheFirstStep) {
    ViewRig rig;
    rig.settle();
    test_support::TempDir dir("ql-view-listing");
    const std::filesystem::path root = dir.path / "presets";
    // Takes a text the state itself produced, so the files written below hold real presets and
    // stepping onto one can succeed.
    const std::string text = rig.with_state([](EditorState& s) { return s.current_preset_text().second; });
    for (const char* folder : {"A", "B", "C"}) {
        std::filesystem::create_directories(root / folder);
        for (int i = 0; i < 50; ++i)
            std::ofstream(root / folder / ("P" + std::to_string(i) + ".preset")) << text;
    }
    // The read counter is watched through this listing while the state reads through its DirStore.
    // The expected count of 4 shows that both work on the same listing for this root.
    const auto listing = loomwright_presets::DirListing::of(root);
    rig.with_state(
        [&](EditorState& s) { s.set_presets(std::make_unique<loomwright_presets::DirStore>(root), {}); });
    // Installing the store reads nothing by itself; the reading is left to the ticks.
    EXPECT_EQ(listing->reads(), 0u);
    rig.run("tick @100");
    EXPECT_EQ(listing->reads(), 4u) << "the root and its three folders";
    // ASSERT_TRUE returns from the function it stands in, here only the lambda: if the step fails,
    // the test is marked as failed but the check below still runs.
    rig.with_state([&](EditorState& s) { ASSERT_TRUE(s.step_preset(true)); });
    EXPECT_EQ(listing->reads(), 4u);
}

// The work spread over ticks shares one budget of the work clock a tick:
// an import first (up to its own share), then the reading of the listing,
// then the refinement of a new scale's stand-ins, each one step at least.
// On a clock that a read moves on by a quarter of a millisecond and a
// slice of refinement by five (as if every slice took that long), every
// tick ends within the budget, one slice and the few reads that see it
// spent; the refinement goes on at every tick beside the import, and both
// end.
TEST(ViewTick, TheWorkSpreadOverTicksSharesOneBudget) {
    ViewRig rig(offscreen::Options{true, 1.0f});
    rig.settle();
    const core::Compositor& compositor = rig.compositor();
    constexpr double SLICE_MS = 5;
    double reads = 0;
    // Reads the time without moving it on, so the test can measure without disturbing the result.
    // For example, 8 reads and 2 slices give 8 / 4 + 2 * 5 = 12 ms.
    const auto clock = [&] { return reads / 4 + SLICE_MS * static_cast<double>(compositor.slices_done()); };
    rig.with_state([&](EditorState& s) {
        // Serves only to produce the text to import and goes with the lambda. The state gets an
        // empty store of its own below, so no name clashes with a preset already there.
        loomwright_presets::MemoryStore source;
        const std::string text = s.current_preset_text().second;
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(
                source.write(loomwright_presets::PresetPath(std::nullopt, "P" + std::to_string(i)), text));
        s.set_presets(std::make_unique<loomwright_presets::MemoryStore>(), {});
        // The state's clock, unlike the plain one, counts each reading before it answers. It is
        // set before the import starts, so that the import's work is timed by it from its first
        // step.
        s.work_clock = [&] {
            reads += 1;
            return clock();
        };
        s.start_import_text(loomwright_presets::library::export_library(source, std::nullopt).text);
    });
    rig.run({"scale 1.25", "render"});
    int ticks = 0, ticks_importing = 0;
    bool importing = true;
    double now = 100;
    while (importing || compositor.refining()) {
        // Bounds the loop, so work that never finishes fails the test instead of hanging it. The
        // count goes up inside the assertion, once a round.
        ASSERT_LT(++ticks, 2000);
        const double before = clock();
        const std::uint64_t slices = compositor.slices_done();
        const bool refining = compositor.refining();
        rig.run({"tick @" + std::to_string(now += 16), "render"});
        // A tick may start its last slice just before the budget runs out, so it can overrun by
        // one slice of 5 ms. The further 2 ms allow for 8 clock readings at a quarter of a
        // millisecond each.
        EXPECT_LE(clock() - before, view::TICK_WORK_MS + SLICE_MS + 2) << "tick " << ticks;
        // Checked only when refinement was under way both before and after the tick; a tick in
        // which it ended is left out.
        if (refining && compositor.refining()) {
            EXPECT_GE(compositor.slices_done() - slices, 1u) << "tick " << ticks;
        }
        importing = rig.with_state([](EditorState& s) { return s.importing(); });
        // Adds one for a tick after which both the import and the refinement still have work left,
        // which shows that they really ran side by side.
        ticks_importing += importing && compositor.refining();
    }
    // The import took the first share of the ticks the refinement ran in.
    EXPECT_GT(ticks_importing, 0);
    // The flash is read after the loop, so it must still be alive there: with a life of 1500 ms
    // and ticks 16 ms apart, the refinement may end at most 93 ticks after the one that started
    // the flash's life.
    EXPECT_EQ(rig.with_state([](EditorState& s) { return s.preset_state.flash; }), "Imported 3,000 presets");
}

TEST(ViewTick, AHostChangeDamagesExactlyTheControlsOfItsParameter) {
    ViewRig rig;
    rig.settle();
    rig.run({"host 0 0.8", "tick @16"});
    // Both knobs are bound to parameter 0, so one host value damages two places. The vectors are
    // compared as they are, so the order of the rectangles counts as well.
    EXPECT_EQ(rig.damage(), (std::vector<PixelRect>{ViewRig::rect_of(sample::KNOB_CUTOFF),
                                                    ViewRig::rect_of(sample::KNOB_FINE)}));
    EXPECT_TRUE(rig.sent().empty()) << "host values are not sent back";
    EXPECT_EQ(rig.run("render"), "drawn: (40, 40, 48, 48) (160, 130, 32, 32)\n");
    // The control states are indexed by control id and hold what the view last synced, here the
    // new host value.
    const float drawn = rig.view().control_states()[sample::KNOB_CUTOFF].value;
    EXPECT_FLOAT_EQ(drawn, 0.8f);
}

TEST(ViewTick, ThePagesOfTheStateShowAndTheirTabsRepaint) {
    ViewRig rig;
    rig.settle();
    // Group 0 goes to page 1. The render follows without a tick, so the checks below also show
    // that a render syncs the pages by itself.
    rig.with_state([](EditorState& s) { s.show_page(0, 1); });
    rig.run("render");
    const auto& states = rig.view().control_states();
    EXPECT_TRUE(states[sample::TAB_B].current);
    EXPECT_FALSE(states[sample::TAB_A].current);
    EXPECT_EQ(rig.compositor().shown_pages()[0], 1);
    // The next page change shows in the damage before the render.
    rig.with_state([](EditorState& s) { s.show_page(0, 0); });
    rig.run("tick @16");
    const auto damage = rig.damage();
    EXPECT_TRUE(has(damage, PixelRect{20, 220, 200, 120})) << "the group's region";
    EXPECT_TRUE(has(damage, ViewRig::rect_of(sample::TAB_A)));
    EXPECT_TRUE(has(damage, ViewRig::rect_of(sample::TAB_B)));
    // Exactly three: the group's region and the two tabs, one losing its current mark and the
    // other gaining it. Damage to anything else would be needless repainting.
    EXPECT_EQ(damage.size(), 3u);
}

TEST(ViewTick, AThemeChangeRepaintsAllAndThePanelsFollowTheFillAlpha) {
    ViewRig rig;
    rig.settle();
    // The click opens the card's panel, and the render clears the damage of its opening, so that
    // the next check sees the host change alone.
    rig.run({"click card @0", "render"});
    ASSERT_EQ(rig.view().panels().size(), 1u);
    // The gain knob lies under the opaque card: nothing to repaint.
    rig.run({"host 7 2", "tick @16"});
    EXPECT_TRUE(rig.damage().empty());
    // The last two hex digits are the alpha: 80 is 128 of 255, so the panel's fill lets through
    // what lies below it.
    rig.run({"render", "theme fill 18181B80", "tick @32"});
    EXPECT_EQ(rig.damage(), std::vector<PixelRect>{PixelRect(0, 0, 1120, 570)});
    // The render between the two steps is needed: without it the full-frame damage of the theme
    // change would still be listed and would hide the knob's own.
    rig.run({"render", "host 7 3", "tick @48"});
    EXPECT_EQ(rig.damage(), std::vector<PixelRect>{ViewRig::rect_of(sample::KNOB_GAIN)})
        << "a translucent fill hides nothing";
}

// ---- the flash text ---------------------------------------------------------------------

TEST(ViewFlash, EachFlashHasItsWholeLifeWhateverTheLastOneSaid) {
    ViewRig rig;
    rig.settle();
    rig.run({"flash Saved", "tick @100"});
    // The life starts at the tick that first shows the text, not when the text is set: 100 + 1500
    // = 1600.
    EXPECT_EQ(rig.view().flash_deadline(), 1600);
    rig.run({"flash Saved", "tick @1000"});
    EXPECT_EQ(rig.view().flash_deadline(), 2500) << "set again, the same text starts afresh";
    rig.run("render");
    // 1600 was the first flash's deadline. It must no longer count, since the second flash moved
    // the deadline to 1000 + 1500 = 2500.
    EXPECT_EQ(rig.run("tick @1600"), "");
    EXPECT_EQ(rig.run("tick @2499"), "");
    // The deadline itself already ends the flash: it is shown at 2499 and gone at 2500, with the
    // preset field damaged.
    EXPECT_EQ(rig.run("tick @2500"), "damage: (400, 20, 260, 24)\nflash: none\n");
    EXPECT_FALSE(rig.with_state([](EditorState& s) { return s.preset_state.flash.has_value(); }));
    // The second text replaces the first before its deadline of 4500 and gets its own, 3500 + 1500
    // = 5000.
    rig.run({"flash One", "tick @3000", "flash Two", "tick @3500"});
    EXPECT_EQ(rig.view().flash_shown(), "Two");
    EXPECT_EQ(rig.view().flash_deadline(), 5000);
}

// A failure stays until the musician's first press or key once it has shown
// 4 s, 15 s at most; presses and keys in its first 4 s, releases, moves and
// wheel turns leave it. A done flash keeps its 1.5 s whatever comes. Each
// case flashes at 100 and then plays its lines; a line with a "+" in front
// is expected to leave the flash shown, with a "-" to take it away (input
// takes it away at once, before any tick).
TEST(ViewFlash, AFailureStaysUntilAPressOrAKeyAfterItsFirstFourSeconds) {
    // Shown at 100, a failure can be dismissed from 100 + 4000 = 4100 and ends by itself at 100 +
    // 15000 = 15100. Both limits belong to the later side: a click at 4100 already removes it, and
    // so does a tick at 15100. An early press is not remembered: the one at 3000 has no effect
    // later, nor has its release at 4500.
    const struct Case {
        const char* name;
        const char* flash;
        std::vector<std::string> lines;
    } cases[] = {
        {"no input: 15 s",
         "fail Couldn't import: the file is not UTF-8 text",
         {"+tick @4100", "+tick @15099", "-tick @15100"}},
        {"a click after 4 s",
         "fail Couldn't import: the file is not UTF-8 text",
         {"+click 600 450 @2000", "+tick @4099", "+tick @4100", "-click 600 450 @4100"}},
        {"a key after 4 s",
         "fail Couldn't import: the file is not UTF-8 text",
         {"+key a @1000", "+key a up @4200", "-key a @4300"}},
        {"a press held from before",
         "fail Couldn't write: the disk is full",
         {"+down 600 450 @3000", "+up 600 450 @4500", "+move 610 450 @5000", "+scroll 600 450 -1 @6000",
          "+tick @7000", "-down 600 450 @7000"}},
        {"a right press after 4 s", "fail Couldn't write: the disk is full", {"-down 600 450 right @9000"}},
        {"a press in a panel after 4 s",
         "fail Couldn't write: the disk is full",
         {"+click card @1000", "+key Enter @2000", "-click 400 260 @4100"}},
        {"done: 1.5 s", "flash Saved \u201cPad\u201d", {"+click 600 450 @200", "+tick @1599", "-tick @1600"}},
        {"done, a click after 1.5 s changes nothing",
         "flash Saved \u201cPad\u201d",
         {"-tick @1600", "-click 600 450 @5000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so no flash, open panel or held button carries over to the
        // next one.
        ViewRig rig;
        rig.settle();
        // The script's first word decides the kind, and with it the expected deadline: "fail"
        // gives 15100, "flash" 1600.
        const bool failed = std::string_view(c.flash).starts_with("fail");
        rig.run({c.flash, "tick @100"});
        ASSERT_TRUE(rig.view().flash_shown());
        EXPECT_EQ(rig.view().flash_kind(), failed ? FlashKind::Failed : FlashKind::Done);
        EXPECT_EQ(rig.view().flash_deadline(), failed ? 15100 : 1600);
        for (const std::string& line : c.lines) {
            // Drops the leading sign, which is the test's own mark and no part of the script line.
            rig.run(std::string_view(line).substr(1));
            EXPECT_EQ(rig.view().flash_shown().has_value(), line[0] == '+') << line;
            EXPECT_EQ(rig.with_state([](EditorState& s) { return s.preset_state.flash.has_value(); }),
                      line[0] == '+')
                << line << ": the state's flash goes with it";
        }
    }
}

// A file service whose outcomes the test queues.
class QueuedIo : public loomwright_presets::PresetIo {
public:
    // Exporting and importing do nothing here: the outcomes come only from the queue, so a test
    // can place one in exactly the tick it wants.
    void export_file(std::string_view, std::string_view) override {}
    void import_file() override {}
    // Hands out one outcome a call, oldest first, and nothing once the queue is empty.
    std::optional<loomwright_presets::IoEvent> take_event() override {
        if (events.empty()) return std::nullopt;
        // Moved out before pop_front, which destroys the element that the reference points to.
        auto e = std::move(events.front());
        events.pop_front();
        return e;
    }
    std::deque<loomwright_presets::IoEvent> events;
};

TEST(ViewFlash, AnExpiryKeepsAFlashSetInTheSameTick) {
    ViewRig rig;
    rig.settle();
    auto io = std::make_shared<QueuedIo>();
    // The test keeps its own shared pointer to the service, so it can queue outcomes after the
    // state has been given it.
    rig.with_state([&](EditorState& s) { s.set_preset_io(io); });
    rig.run({"flash First", "tick @0"});
    ASSERT_EQ(rig.view().flash_deadline(), 1500);
    // Queued just before the tick in which "First" expires, so the expiry and the new flash meet
    // in one tick. Clearing the state's flash without regard to the newcomer would lose it.
    io->events.push_back({loomwright_presets::IoEvent::Exported{"all.presetbank"}});
    rig.run("tick @1500");
    EXPECT_EQ(rig.view().flash_shown(), "Exported \u201call.presetbank\u201d");
    EXPECT_EQ(rig.view().flash_deadline(), 3000) << "the new text gets a deadline of its own";
    // The same text again, as the last one expires.
    io->events.push_back({loomwright_presets::IoEvent::Exported{"all.presetbank"}});
    rig.run("tick @3000");
    EXPECT_EQ(rig.view().flash_shown(), "Exported \u201call.presetbank\u201d");
    EXPECT_EQ(rig.view().flash_deadline(), 4500) << "the same text is a new flash too";
    // A failure lives 15 s, so this one, shown at 4500, ends at 4500 + 15000 = 19500, the time of
    // the tick further down.
    io->events.push_back({loomwright_presets::IoEvent::Failed{"disk full"}});
    rig.run("tick @4500");
    EXPECT_EQ(rig.view().flash_shown(), "disk full");

    // A panel's poll in the expiring tick.
    auto seen = std::make_shared<Seen>();
    auto polled = std::make_unique<Recorder>("p", core::Rect{600, 300, 100, 100}, seen);
    // Sets a flash from within the tick, while the panel is polled. The handler has to be in place
    // before the panel is moved into the view. As a done flash it gets 19500 + 1500 = 21000.
    polled->on_poll = [](EditorState& s) {
        s.flash_preset("from the panel");
        return Reply::ignored();
    };
    rig.with_state([&](EditorState& s) { rig.view().open_panel(s, std::move(polled)); });
    rig.run("tick @19500");
    EXPECT_EQ(rig.view().flash_shown(), "from the panel");
    EXPECT_EQ(rig.view().flash_deadline(), 21000);
}

// ---- the flash bubble ------------------------------------------------------------------------

// A flash text the preset field (260 wide) cuts.
const std::string CUT = "Couldn't import: \u201CHuge.presetbank\u201D: the file is larger than 64 MiB";

// Copies the frame row by row from the top left, so pixel (x, y) is at y * width + x, which the
// comparison of two copies relies on. A copy is needed because later renders change the frame.
std::vector<core::Rgba8> frame_pixels(ViewRig& rig) {
    const core::PixmapRef frame = rig.session->frame();
    std::vector<core::Rgba8> out;
    out.reserve(std::size_t{frame.width} * frame.height);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) out.push_back(frame.pixel(x, y));
    }
    return out;
}

// The right and bottom edges are outside: a rectangle at x 10 with a width of 5 covers 10 to 14,
// so rectangles side by side share no pixel.
bool inside(const PixelRect& r, std::int32_t x, std::int32_t y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Takes the rectangles in any order, unlike a plain comparison of the vectors. The equal sizes
// rule out extra damage, as long as the wanted rectangles differ from each other.
void expect_damage(ViewRig& rig, const std::vector<PixelRect>& want) {
    const std::vector<PixelRect> got = rig.damage();
    EXPECT_EQ(got.size(), want.size()) << offscreen::rects_text(got);
    for (const PixelRect& r : want) EXPECT_TRUE(has(got, r)) << offscreen::rects_text(got);
}

TEST(ViewFlashBubble, ACutFlashShowsWholeBelowTheFieldAsLongAsTheFlashDamagingOnlyItsRect) {
    const core::Rect field = sample::layout().controls[sample::PRESET].rect;
    for (const float scale : {0.75f, 1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ViewRig rig(scale);
        rig.settle();
        // The faceplate before any flash: the reference both for the pixels around the bubble and
        // for the whole frame once it has gone.
        const std::vector<core::Rgba8> before = frame_pixels(rig);

        rig.run({"flash " + CUT, "tick @100"});
        ASSERT_TRUE(rig.view().flash_bubble());
        ASSERT_TRUE(rig.view().flash_bubble()->bubble);
        // A copy, so the geometry checked below does not depend on what the view does with its own
        // bubble later.
        const tooltip::Bubble bubble = *rig.view().flash_bubble()->bubble;
        EXPECT_EQ(bubble.lines(), std::vector<std::string>{CUT}) << "the whole text, on one line";
        // Placed 4 layout units below the field's lower edge and, by the next check, centred on
        // the field.
        EXPECT_EQ(bubble.rect().y, field.y + field.h + 4);
        EXPECT_FLOAT_EQ(bubble.rect().x + bubble.rect().w / 2, field.x + field.w / 2);
        const PixelRect field_px = ViewRig::rect_of(sample::PRESET, scale);
        const PixelRect bubble_px = bubble.rect().to_physical(scale);
        expect_damage(rig, {field_px, bubble_px});
        EXPECT_EQ(rig.compositor().overlay_count(), 1u);

        // Drawn: the fill left of the text, the text's ink on its row, and
        // nothing changed outside the field and the bubble.
        rig.run("render");
        const std::vector<core::Rgba8> shown = frame_pixels(rig);
        const core::PixmapRef frame = rig.session->frame();
        // Takes layout coordinates and scales them to frame pixels, so the same points can be
        // checked at every scale: x 403 is pixel 806 at scale 2.
        const auto px = [&](float x, float y) {
            return frame.pixel(common::saturating_cast<std::uint32_t>(x * scale),
                               common::saturating_cast<std::uint32_t>(y * scale));
        };
        const core::Rect r = bubble.rect();
        EXPECT_EQ(px(r.x + 3, r.y + r.h / 2), toolkit_test::Canvas::as8(Theme{}.fill));
        int ink = 0;
        // Walks along a row slightly above the text's origin, where letters leave ink. Half-unit
        // steps reach each pixel column at scale 2; at the smaller scales a column can be sampled
        // twice, so ink counts samples and not pixels.
        for (float x = bubble.origin().x; x < r.x + r.w - 6; x += 0.5f) {
            const core::Rgba8 p = px(x, bubble.origin().y - 2);
            ink += p.r > 150 && p.g > 150 && p.b > 150;
        }
        EXPECT_GT(ink, 20);
        for (std::uint32_t y = 0; y < frame.height; ++y) {
            for (std::uint32_t x = 0; x < frame.width; ++x) {
                const auto ix = static_cast<std::int32_t>(x), iy = static_cast<std::int32_t>(y);
                if (inside(field_px, ix, iy) || inside(bubble_px, ix, iy)) continue;
                const std::size_t at = std::size_t{y} * frame.width + x;
                // An assertion rather than an expectation: it stops at the first wrong pixel
                // instead of reporting thousands.
                ASSERT_EQ(shown[at], before[at]) << x << ", " << y;
            }
        }

        // An idle tick leaves it alone; the flash's expiry takes it away.
        EXPECT_EQ(rig.run("tick @1599"), "");
        EXPECT_TRUE(rig.view().flash_bubble());
        rig.run("tick @1600");
        EXPECT_FALSE(rig.view().flash_bubble());
        EXPECT_EQ(rig.compositor().overlay_count(), 0u);
        // The same two rectangles as on its arrival: the field gets its usual text back and the
        // faceplate returns where the bubble stood.
        expect_damage(rig, {field_px, bubble_px});
        rig.run("render");
        // Compared inside EXPECT_TRUE, so a mismatch does not print two whole frames of pixels.
        EXPECT_TRUE(frame_pixels(rig) == before) << "the faceplate as it was";
    }
}

TEST(ViewFlashBubble, AFlashTheFieldShowsWholeHasNone) {
    ViewRig rig;
    rig.settle();
    rig.run({"flash Saved \u201CGlass\u201D", "tick @100"});
    // There are two levels: the outer value is present while a flash is shown, the inner bubble
    // only if the field cuts the text. Here the first is set and the second empty.
    ASSERT_TRUE(rig.view().flash_bubble());
    EXPECT_FALSE(rig.view().flash_bubble()->bubble);
    EXPECT_EQ(rig.damage(), std::vector<PixelRect>{ViewRig::rect_of(sample::PRESET)});
    EXPECT_EQ(rig.compositor().overlay_count(), 0u);
    // A cut text after it brings the bubble; a short one after that takes it away.
    rig.run({"render", "flash " + CUT, "tick @200"});
    ASSERT_TRUE(rig.view().flash_bubble()->bubble);
    // Kept before the short text comes, because the bubble that holds the rectangle is gone after
    // that tick.
    const PixelRect bubble_px = rig.view().flash_bubble()->bubble->rect().to_physical(1);
    rig.run({"render", "flash Saved", "tick @300"});
    EXPECT_FALSE(rig.view().flash_bubble()->bubble);
    expect_damage(rig, {ViewRig::rect_of(sample::PRESET), bubble_px});
}

TEST(ViewFlashBubble, TooLongForTheWidestBubbleTheTextWrapsWhole) {
    ViewRig rig;
    rig.settle();
    std::string text = "Imported 40 presets (2 renamed, 38 skipped:";
    // Eight quoted names make the text wider than the widest bubble allowed, which forces it to
    // wrap.
    for (int i = 0; i < 8; ++i) text += " \u201CKeys/.hidden " + std::to_string(i) + "\u201D";
    text += ")";
    rig.run({"flash " + text, "tick @100"});
    ASSERT_TRUE(rig.view().flash_bubble() && rig.view().flash_bubble()->bubble);
    const tooltip::Bubble& bubble = *rig.view().flash_bubble()->bubble;
    ASSERT_GE(bubble.lines().size(), 2u);
    std::string joined;
    for (const std::string& line : bubble.lines()) joined += (joined.empty() ? "" : " ") + line;
    // Joining the lines with single blanks gives back the text exactly, so the wrapping breaks
    // only at blanks and drops nothing, not even the end.
    EXPECT_EQ(joined, text);
    EXPECT_LE(bubble.rect().w, preset_ui::FLASH_BUBBLE_MAX_W);
    EXPECT_GE(bubble.rect().x, 2.0f);
    // The bubble stays at least 2 units inside the layout on both sides, even at its widest.
    EXPECT_LE(bubble.rect().x + bubble.rect().w, sample::layout().size.w - 2);
}

TEST(ViewFlashBubble, APanelTakesItDownTheScaleRemeasuresItTheFieldsTooltipWaitsForIt) {
    ViewRig rig;
    rig.settle();
    // This is a done flash shown at 100, so it lives until 1600. The steps that expect the bubble
    // all have to come before that.
    rig.run({"flash " + CUT, "tick @100", "render"});
    ASSERT_TRUE(rig.view().flash_bubble() && rig.view().flash_bubble()->bubble);
    const PixelRect bubble_px = rig.view().flash_bubble()->bubble->rect().to_physical(1);

    // A panel opens: the bubble goes (its rect damaged) and the panel is the
    // only overlay; when the panel closes the bubble is back.
    rig.run({"click card @200", "tick @216"});
    ASSERT_EQ(rig.view().panels().size(), 1u);
    // With a panel open even the outer value is empty, although the flash itself is still alive;
    // that is why the bubble can come back after Escape.
    EXPECT_FALSE(rig.view().flash_bubble());
    EXPECT_EQ(rig.compositor().overlay_count(), 1u);
    EXPECT_TRUE(has(rig.damage(), bubble_px));
    rig.run({"render", "key Escape @300", "tick @316"});
    ASSERT_TRUE(rig.view().panels().empty());
    ASSERT_TRUE(rig.view().flash_bubble() && rig.view().flash_bubble()->bubble);
    EXPECT_EQ(rig.compositor().overlay_count(), 1u);

    // A new scale measures it again; a theme change keeps it.
    rig.run({"scale 2", "tick @400"});
    ASSERT_TRUE(rig.view().flash_bubble() && rig.view().flash_bubble()->bubble);
    // The bubble remembers the scale it was measured for, which shows that it was made anew and
    // not just drawn larger.
    EXPECT_EQ(rig.view().flash_bubble()->scale, 2.0f);
    EXPECT_EQ(rig.compositor().overlay_count(), 1u);
    rig.run({"theme fill 102030FF", "tick @416"});
    ASSERT_TRUE(rig.view().flash_bubble() && rig.view().flash_bubble()->bubble);
    EXPECT_EQ(rig.compositor().overlay_count(), 1u);
    rig.run({"scale 1", "tick @432", "render"});

    // The preset field's own tooltip stands where the bubble is: it waits
    // until the flash has gone.
    rig.with_state([](EditorState& s) { s.preset_state.comment = "A soft pad"; });
    // The pointer rests from 500, so the tooltip is due at 1000, but the flash lives until 1600.
    // The tick at 1600 removes the bubble and shows the waiting tooltip in one go.
    rig.run({"move preset @500", "tick @1000"});
    EXPECT_FALSE(rig.view().tip());
    rig.run("tick @1600");
    EXPECT_FALSE(rig.view().flash_bubble());
    ASSERT_TRUE(rig.view().tip());
    EXPECT_EQ(rig.view().tip()->text, "A soft pad");
}

// ---- the tooltip ----------------------------------------------------------------------------

TEST(ViewTip, ComesAfterAFullDwellWithTwoBlanksBeforeTheValue) {
    ViewRig rig;
    rig.settle();
    rig.run({"move cutoff @0", "tick @499"});
    EXPECT_FALSE(rig.view().tip());
    // The bubble sits under the knob as the flash bubble does under its field: the knob ends at 40
    // + 48 = 88, and 4 more gives 92. Both are centred on x 64, as 28 + 72 / 2 = 64.
    EXPECT_EQ(rig.run("tick @500"),
              "damage: (40, 40, 48, 48) (28, 92, 72, 22)\ntip: \"Cutoff  0.50\" on cutoff\n");
    // The same text again (another parameter changed) leaves the tooltip alone.
    rig.run({"render", "host 1 0.7", "tick @516"});
    EXPECT_EQ(rig.damage(), std::vector<PixelRect>{ViewRig::rect_of(sample::KNOB_RESONANCE)});
    // Any move disarms it.
    EXPECT_EQ(rig.run("move cutoff:1,0 @600"), "damage: (100, 40, 48, 48) (28, 92, 72, 22)\ntip: none\n");
}

TEST(ViewTip, ShowsAtOnceDuringADragFollowsTheValueAndGoesWithTheDrag) {
    ViewRig rig;
    rig.settle();
    // No tick runs in this script: the move with the button held brings up the tooltip by itself.
    rig.run({"down cutoff @0", "move cutoff:0,-10 @10"});
    ASSERT_TRUE(rig.view().tip());
    const std::string first = rig.view().tip()->text;
    rig.run("move cutoff:0,-30 @20");
    EXPECT_NE(rig.view().tip()->text, first);
    // The tooltip has to equal what the state says of the control now, so it cannot lag behind the
    // value being dragged.
    EXPECT_EQ(rig.view().tip()->text, rig.with_state([](EditorState& s) {
        return *s.describe(core::ControlId(sample::KNOB_CUTOFF));
    }));
    // The pointer is still over the control's surroundings after the release, yet the tooltip goes
    // at once instead of staying on as a hover.
    rig.run("up cutoff:0,-30 @30");
    EXPECT_FALSE(rig.view().tip()) << "no dwell after the drag";
}

TEST(ViewTip, NoTooltipWithAPanelOpenAndNoneAfterAScaleChange) {
    ViewRig rig;
    rig.settle();
    rig.run({"move cutoff @0", "tick @500"});
    ASSERT_TRUE(rig.view().tip());
    // Takes effect without a tick: the tooltip was measured for the old scale, so it goes at once,
    // from the compositor's top as well.
    rig.run("scale 1.5");
    EXPECT_FALSE(rig.view().tip());
    EXPECT_FALSE(rig.compositor().has_top());
    // A new move starts a new dwell, 600 + 500 = 1100, and the tooltip that then comes is measured
    // at 1.5.
    rig.run({"move card @600", "tick @1100"});
    ASSERT_TRUE(rig.view().tip());
    EXPECT_EQ(rig.view().tip()->scale, 1.5f);
    // 1800 is 600 ms after the click, longer than a full dwell, so it is the open panel and not a
    // lack of time that keeps the tooltip away.
    rig.run({"click card @1200", "tick @1800"});
    EXPECT_EQ(rig.view().panels().size(), 1u);
    EXPECT_FALSE(rig.view().tip());
    EXPECT_FALSE(rig.compositor().has_top());
}

}  // namespace

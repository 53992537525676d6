// The editor window over a fake shell: construction, the tick guard, what a
// busy state defers, key routing and zoom keys, pointer shapes, drops,
// exposes, the keyboard focus, the opening and its hand-off, and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes.hpp"
#include "host-native/window.hpp"
#include "host-native/zoom.hpp"
#include "support/test_view.hpp"

namespace hn = loomwright_host_native;
namespace core = loomwright_core;
using E = hn::WindowEvent;
using test_view::Probe;
using test_view::ProbeCell;
using test_view::TestView;

namespace {

// Time in milliseconds, moved by the tests through plain assignment. It is a global shared by both
// fixtures and would carry over from one test to the next, so each SetUp sets it back to 0.
double fake_now = 0.0;
double fake_clock() { return fake_now; }

const hn::MouseButton LEFT{hn::MouseButton::Kind::Left, 1};

// The sizes expected below follow from this base: at zoom 1.25, 1120 by 570 becomes 1400 by 712.5,
// which a frame rounds to 1400 by 713.
hn::WindowOptions options(float zoom = 1.0f) {
    hn::WindowOptions o;
    o.title = "Test";
    o.base = {1120, 570};
    o.zoom = zoom;
    return o;
}

struct WindowTest : testing::Test {
    void SetUp() override { fake_now = 0.0; }

    // A test may open twice: context and window are replaced, while both views write to the same
    // probe. A scale of nullopt plays a shell that reports none.
    void open(hn::WindowOptions o = options(), std::optional<double> scale = 1.0) {
        context = std::make_shared<fakes::FakeContext>(scale);
        auto made = hn::EditorWindow::create(context, std::make_unique<TestView>(probe), o, fake_clock);
        ASSERT_TRUE(made) << made.error();
        window = std::move(*made);
    }
    // The result of read() is a temporary that ends with this statement, so the reference returned
    // holds no lock and the window can go on using the state. The cast lets a test set flags such
    // as panel directly, without the window being told.
    Probe& seen() { return const_cast<Probe&>(*probe.read()); }
    fakes::FramebufferLog& fb() { return *context->framebuffer_log; }
    // Picks one control's events out of the log and keeps their order, so back() is the latest
    // that control got.
    std::vector<core::ControlEvent> events_of(core::ControlId id) {
        std::vector<core::ControlEvent> out;
        for (const auto& [c, e] : seen().events)
            if (c == id) out.push_back(e);
        return out;
    }

    // Declared before the window, so it is destroyed after it: members go in reverse order.
    ProbeCell probe = ProbeCell::make();
    std::shared_ptr<fakes::FakeContext> context;
    std::unique_ptr<hn::EditorWindow> window;
};

}  // namespace

TEST_F(WindowTest, OpeningStartsTheTimerAndPresentsTheWholeFrame) {
    open();
    EXPECT_EQ(context->timer_periods, std::vector<double>{16.0});
    EXPECT_EQ(context->timers.size(), 1u);
    EXPECT_EQ(seen().frame_size, (core::FrameSize{1120, 570}));
    ASSERT_EQ(fb().resizes.back(), (std::pair<std::uint32_t, std::uint32_t>{1120, 570}));
    // The opening itself has drawn once, which is why later tests count presents and resizes from
    // one and not from zero.
    ASSERT_EQ(fb().presents.size(), 1u);
    EXPECT_EQ(fb().presents[0], (std::vector<core::PixelRect>{{0, 0, 1120, 570}}));
    // Words lie row by row, so the pixel at x 30, y 200 is word 200 * 1120 + 30 = 224030. The mask
    // drops the top byte, which the framebuffer's words leave at zero.
    EXPECT_EQ(fb().words[200 * 1120 + 30], test_view::background(30, 200) & 0xFFFFFFu);
    // Keys stay with the host while no panel takes keys.
    EXPECT_EQ(context->keyboard, std::vector<hn::KeyboardMode>{hn::KeyboardMode::Host});
}

TEST_F(WindowTest, TheFrameIsZoomTimesTheWindowScale) {
    // Zoom and window scale multiply: 1.25 * 2.0 = 2.5, and 1120 by 570 times 2.5 is 2800 by 1425.
    open(options(1.25f), 2.0);
    EXPECT_EQ(seen().frame_size, (core::FrameSize{2800, 1425}));
    open(options(1.25f), std::nullopt);  // a shell that knows no scale: 1.0
    EXPECT_EQ(seen().frame_size, (core::FrameSize{1400, 713}));
}

// No frame is made with a side beyond 32767 pixels (the X server's limit):
// such a scale is refused, from the shell's report as at the opening.
TEST_F(WindowTest, AScaleWhoseFrameWouldPassTheLimitIsRefused) {
    const core::Size base{1120, 570};
    EXPECT_EQ(hn::frame_too_large(base, 29.25), std::nullopt);  // 32760 by 16673
    // 1120 * 29.26 = 32771.2, which rounds to 32771 and is over the limit by 4. The width decides
    // here, since the height is about half of it.
    EXPECT_EQ(hn::frame_too_large(base, 29.26),
              "the editor's frame at scale 29.26 would be 32771 by 16678 pixels, more than 32767 on a side");
    // A scale this large gives a side that fits no integer type, so only the refusal is checked
    // and not its text.
    EXPECT_TRUE(hn::frame_too_large(base, 1e300));

    open(options(2.0f));
    const std::size_t resizes = fb().resizes.size();
    // The limit applies to the product: zoom 2 times the reported 16 is scale 32, and 1120 * 32 =
    // 35840. The refusal must leave the old frame and framebuffer as they were, which the two
    // checks after the text confirm.
    const auto refused = window->resized({0, 0, 16.0});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "the editor's frame at scale 32 would be 35840 by 18240 pixels, more than 32767 on a side");
    EXPECT_EQ(seen().frame_size, (core::FrameSize{2240, 1140}));
    EXPECT_EQ(fb().resizes.size(), resizes);

    // The same product of 32, this time from the scale the shell knows at the opening. The error
    // must match word for word, and no framebuffer may have been resized before the check.
    context = std::make_shared<fakes::FakeContext>(16.0);
    auto made =
        hn::EditorWindow::create(context, std::make_unique<TestView>(probe), options(2.0f), fake_clock);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), refused.error());
    EXPECT_TRUE(context->framebuffer_log->resizes.empty());
}

TEST_F(WindowTest, OpeningFailsWithTheFramebuffersText) {
    context = std::make_shared<fakes::FakeContext>();
    // The opening can fail at two points, making the framebuffer and then giving it its first
    // size. The second attempt clears the first failure so that it gets as far as the resize, and
    // each error text must come through unchanged.
    context->fail_framebuffer = "no framebuffer here";
    auto made = hn::EditorWindow::create(context, std::make_unique<TestView>(probe), options(), fake_clock);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "no framebuffer here");
    context->fail_framebuffer.reset();
    context->framebuffer_log->fail_resize = "cannot resize";
    made = hn::EditorWindow::create(context, std::make_unique<TestView>(probe), options(), fake_clock);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "cannot resize");
    EXPECT_TRUE(context->timers.empty());  // the timer went with the failed window
}

TEST_F(WindowTest, ATickLessThanEightMillisecondsAfterTheLastIsSkipped) {
    open();
    fake_now = 100.0;
    window->on_timer();  // the first tick always runs
    // 7.9 ms after the tick at 100 is too early; 108.0 is exactly 8 ms after it and runs, so the
    // limit itself is allowed.
    fake_now = 107.9;
    window->on_timer();
    fake_now = 108.0;
    window->on_timer();
    EXPECT_EQ(seen().ticks, (std::vector<double>{100.0, 108.0}));
}

TEST_F(WindowTest, ATickThatFindsTheStateBusyStillCountsAsTheLast) {
    open();
    {
        // Holding write access to the probe is how these tests make the state busy; it ends with
        // the block.
        const auto busy = probe.write();
        fake_now = 50.0;
        window->on_timer();
    }
    fake_now = 57.9;
    // Measured from the busy tick at 50, this is 7.9 ms and is skipped although the view has had
    // no tick at all. At 58.0 the 8 ms are over.
    window->on_timer();
    EXPECT_TRUE(seen().ticks.empty());
    fake_now = 58.0;
    window->on_timer();
    EXPECT_EQ(seen().ticks, std::vector<double>{58.0});
}

TEST_F(WindowTest, ADrawWhileTheWindowIsBusyBecomesAFullDrawAtTheNextTick) {
    open();
    // A shell that draws as soon as it is asked, from inside the handler call that asked.
    window->on_event(E::PointerMoved{140, 140, {}});
    // The redraw request comes while on_event still has the window in use, so this draw cannot
    // paint. It must still report success, because putting the work off is no error.
    context->on_redraw = [&] { EXPECT_TRUE(window->draw()); };
    window->on_event(E::WheelScrolled{{0, 1}, {}});
    ASSERT_EQ(fb().presents.size(), 1u) << "the draw inside the event was deferred";
    // Clears what earlier draws left in the log, so that converted() below counts only the pixels
    // written from here on.
    fb().untouch();
    window->on_timer();
    // The wheel changed only the knob, yet the whole frame is converted and presented: the
    // deferred draw does not remember which part it was meant for.
    ASSERT_TRUE(window->draw());
    ASSERT_EQ(fb().presents.size(), 2u);
    EXPECT_EQ(fb().presents[1], (std::vector<core::PixelRect>{{0, 0, 1120, 570}}));
    EXPECT_EQ(fb().converted(), 1120u * 570u);
}

TEST_F(WindowTest, OnlyTheLaterOfTwoDeferredResizesIsApplied) {
    open();
    window->on_event(E::PointerMoved{140, 140, {}});
    // Both reports arrive while the wheel event is being handled. Only the last one is kept, so
    // the frame goes from 1120 by 570 straight to 1680 by 855 and is never 2240 by 1140.
    context->on_redraw = [&] {
        EXPECT_TRUE(window->resized({0, 0, 2.0}));
        EXPECT_TRUE(window->resized({0, 0, 1.5}));
    };
    window->on_event(E::WheelScrolled{{0, 1}, {}});
    // Still only the opening's own resize: a deferred one waits for the next tick.
    EXPECT_EQ(fb().resizes.size(), 1u);
    window->on_timer();
    EXPECT_EQ(fb().resizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1120, 570}, {1680, 855}}));
    // The translator follows the new scale: 168 pixels are 112 units.
    window->on_event(E::PointerMoved{168, 168, {}});
    window->on_event(E::ButtonPressed{LEFT, {}});
    const auto press = events_of(test_view::KNOB);
    ASSERT_FALSE(press.empty());
    ASSERT_NE(press.back().as<core::ControlEvent::Press>(), nullptr);
    EXPECT_EQ(press.back().as<core::ControlEvent::Press>()->pos, (core::Point{112, 112}));
}

TEST_F(WindowTest, AResizeAppliesTheScaleAndAsksForARedraw) {
    open();
    // Only an increase is checked, so the window is free to ask more than once. The new size is
    // presented by the draw that follows, not by the resize.
    const int before = context->redraws;
    ASSERT_TRUE(window->resized({0, 0, 2.0}));
    EXPECT_EQ(fb().resizes.back(), (std::pair<std::uint32_t, std::uint32_t>{2240, 1140}));
    EXPECT_GT(context->redraws, before);
    ASSERT_TRUE(window->draw());
    EXPECT_EQ(fb().presents.back(), (std::vector<core::PixelRect>{{0, 0, 2240, 1140}}));
}

TEST_F(WindowTest, WithTextInputKeysReachTheEditorOnlyWhileThePanelOnTopTakesKeys) {
    open();
    window->on_event(E::PointerMoved{140, 140, {}});
    window->on_event(E::ButtonPressed{LEFT, {}});  // the knob has the keyboard focus now
    window->on_event(E::ButtonReleased{LEFT, {}});
    const std::size_t before = seen().events.size();
    // Focus on a control inside the editor is not enough: the key is left to the host, and the
    // view does not see it.
    EXPECT_EQ(window->on_event(E::KeyInput{"a", true, {}, true}), hn::EventStatus::Ignored);
    EXPECT_EQ(seen().events.size(), before);

    // The flags are set behind the window's back with no tick in between, so the window has to ask
    // the view again at each key.
    seen().panel = true;
    seen().takes_keys = true;
    EXPECT_EQ(window->on_event(E::KeyInput{"a", true, {}, true}), hn::EventStatus::Captured);
    ASSERT_EQ(seen().events.size(), before + 1);
    EXPECT_NE(seen().events.back().second.as<core::ControlEvent::Key>(), nullptr);
}

TEST_F(WindowTest, WithoutTextInputEveryKeyIsTranslated) {
    auto o = options();
    o.text_input = false;
    open(o);
    // With text input off, the keyboard mode is Listen from the opening on, whether or not a panel
    // is open.
    EXPECT_EQ(context->keyboard, std::vector<hn::KeyboardMode>{hn::KeyboardMode::Listen});
    // A lone Shift translates to nothing and is still captured.
    EXPECT_EQ(window->on_event(E::KeyInput{"Shift", false, {}, true}), hn::EventStatus::Captured);
    EXPECT_EQ(window->on_event(E::KeyInput{"x", true, {}, true}), hn::EventStatus::Captured);
}

TEST_F(WindowTest, DigitKeysOneToFiveChooseAZoomStepWhenZoomKeysAreOn) {
    auto o = options();
    o.zoom_keys = true;
    o.text_input = false;
    open(o);
    // The third step is 1.25. The shell is asked for the unrounded size, 1400 by 712.5; rounding
    // to whole pixels happens only when the frame is made.
    EXPECT_EQ(window->on_event(E::KeyInput{"3", true, {}, true}), hn::EventStatus::Captured);
    ASSERT_EQ(context->resizes.size(), 1u);
    EXPECT_EQ(context->resizes[0].first, 1400.0);
    EXPECT_EQ(context->resizes[0].second, 712.5);
    // The shell has not reported the first resize yet, but the new zoom already counts as the
    // current one, so the same key asks for nothing.
    EXPECT_EQ(window->on_event(E::KeyInput{"3", true, {}, true}), hn::EventStatus::Captured);
    EXPECT_EQ(context->resizes.size(), 1u);  // the zoom it already has
    // Releases, other digits and digits while a panel is open are ordinary keys.
    for (const char* key : {"0", "7"}) window->on_event(E::KeyInput{key, true, {}, true});
    // The last field is false for a release, which must not choose a zoom.
    window->on_event(E::KeyInput{"2", true, {}, false});
    seen().panel = true;
    window->on_event(E::KeyInput{"1", true, {}, true});
    EXPECT_EQ(context->resizes.size(), 1u);
}

// Every step has its digit key, the first step '1': from the first step,
// then walked from the last step down, each key asks for the base size at
// its step; the digit after the last step's is an ordinary key.
TEST_F(WindowTest, EachZoomStepHasTheDigitKeyOfItsPlace) {
    // Starting at the first step makes every key in the walk a real change. Had the window started
    // at the step of the first key pressed, that key would ask for no resize and the counts below
    // would be one short.
    auto o = options(hn::zoom::ZOOM_STEPS.front());
    o.zoom_keys = true;
    o.text_input = false;
    open(o);
    constexpr std::size_t STEPS = hn::zoom::ZOOM_STEPS.size();
    // The index is unsigned, so it is tested before it is lowered: the body sees STEPS - 1 down to
    // 0 and the loop ends without wrapping round.
    for (std::size_t i = STEPS; i-- > 0;) {
        const std::string key(1, static_cast<char>('1' + i));
        EXPECT_EQ(window->on_event(E::KeyInput{key, true, {}, true}), hn::EventStatus::Captured) << key;
        // One request for each key so far: with five steps, i is 4 at the first key and the count
        // is 5 - 4 = 1.
        ASSERT_EQ(context->resizes.size(), STEPS - i) << key;
        const float step = hn::zoom::ZOOM_STEPS[i];
        EXPECT_EQ(context->resizes.back(), (std::pair<double, double>{1120.0f * step, 570.0f * step})) << key;
    }
    window->on_event(E::KeyInput{std::string(1, static_cast<char>('1' + STEPS)), true, {}, true});
    EXPECT_EQ(context->resizes.size(), STEPS);
}

TEST_F(WindowTest, TheZoomTakesEffectWhenTheShellReportsTheResize) {
    auto o = options();
    o.zoom_keys = true;
    open(o);
    // Zoom keys work here although text input is on and no panel takes keys, so they are looked at
    // before the rule that leaves keys to the host.
    window->on_event(E::KeyInput{"5", true, {}, true});
    EXPECT_EQ(seen().frame_size, (core::FrameSize{1120, 570}));
    // The report carries a window scale of 1.0; the frame doubles because the zoom of 2 chosen by
    // the key is applied now.
    ASSERT_TRUE(window->resized({2240, 1140, 1.0}));
    ASSERT_TRUE(window->draw());
    EXPECT_EQ(seen().frame_size, (core::FrameSize{2240, 1140}));
}

TEST_F(WindowTest, DragsOverTheWindowAreAcceptedAsCopiesAndADropReachesTheControl) {
    open();
    // The status is the answer to the drag's source, so it is given both on entering and on each
    // move.
    EXPECT_EQ(window->on_event(E::DragEntered{600, 350}), hn::EventStatus::AcceptDropCopy);
    EXPECT_EQ(window->on_event(E::DragMoved{610, 360}), hn::EventStatus::AcceptDropCopy);
    const std::vector<std::filesystem::path> files = {"/sounds/a.preset", "/sounds/b.presetbank"};
    EXPECT_EQ(window->on_event(E::DragDropped{610, 360, files}), hn::EventStatus::Captured);
    const auto drops = events_of(test_view::DROP);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].as<core::ControlEvent::Drop>()->payload.files, files);
}

TEST_F(WindowTest, ThePointerShapeIsSetOnlyWhenTheCursorChanges) {
    open();
    // The first two positions are both over the knob and set one shape between them. The last is
    // over no control and brings the arrow back.
    window->on_event(E::PointerMoved{140, 140, {}});
    window->on_event(E::PointerMoved{150, 150, {}});
    window->on_event(E::PointerMoved{320, 120, {}});
    window->on_event(E::PointerMoved{10, 10, {}});
    EXPECT_EQ(context->pointers,
              (std::vector<hn::PointerShape>{hn::PointerShape::ResizeNorthSouth,
                                             hn::PointerShape::PointingHand, hn::PointerShape::Arrow}));
}

TEST_F(WindowTest, AnEventThatFindsTheStateBusyIsDropped) {
    open();
    {
        const auto busy = probe.write();
        // The event is reported as captured although nothing was done with it, so the host does
        // not act on it either.
        EXPECT_EQ(window->on_event(E::PointerMoved{140, 140, {}}), hn::EventStatus::Captured);
    }
    EXPECT_TRUE(seen().events.empty());
    EXPECT_TRUE(context->pointers.empty());
}

TEST_F(WindowTest, AfterAnExposeTheDamageIsConvertedAndTheWholeBufferPresented) {
    open();
    // An expose means that the window's contents on the screen are gone, while the frame in the
    // buffer is still good. So only the changed knob is converted, but everything is presented.
    window->damage();
    window->on_event(E::PointerMoved{140, 140, {}});
    window->on_event(E::WheelScrolled{{0, 1}, {}});  // the knob's value changes
    fb().untouch();
    ASSERT_TRUE(window->draw());
    const core::PixelRect knob = test_view::CONTROLS[0].rect.to_physical(1.0f);
    EXPECT_EQ(seen().rendered.back(), std::vector<core::PixelRect>{knob});
    EXPECT_EQ(fb().converted(), std::size_t(knob.w) * std::size_t(knob.h));
    EXPECT_EQ(fb().presents.back(), (std::vector<core::PixelRect>{{0, 0, 1120, 570}}));
    // The next change is presented alone.
    window->on_event(E::WheelScrolled{{0, 1}, {}});
    // The draw before has used up the expose, so presenting is back to the changed rectangle.
    ASSERT_TRUE(window->draw());
    EXPECT_EQ(fb().presents.back(), std::vector<core::PixelRect>{knob});
}

TEST_F(WindowTest, TheKeyboardFocusIsTakenOnlyWhileThePanelOnTopTakesKeys) {
    open();
    seen().panel = true;
    seen().takes_keys = true;
    window->on_timer();
    seen().panel = false;
    // Far enough past the first tick, at 0, for the 8 ms guard to let this one run. The focus is
    // given back at a tick, not at the moment the panel closes.
    fake_now = 100;
    window->on_timer();
    EXPECT_EQ(context->keyboard,
              (std::vector<hn::KeyboardMode>{hn::KeyboardMode::Host, hn::KeyboardMode::Focus,
                                             hn::KeyboardMode::Host}));
}

TEST_F(WindowTest, TheTimerCarriesOutQueuedMenuCommandsAndSkipsThemWhileBusy) {
    open();
    // The queue is reached through a free function and not through the window, so commands wait
    // there until a tick collects them, in the order they were pushed.
    hn::menu::push(core::MenuCommand::Undo);
    hn::menu::push(core::MenuCommand::Redo);
    window->on_timer();
    EXPECT_EQ(seen().menu,
              (std::vector<core::MenuCommand>{core::MenuCommand::Undo, core::MenuCommand::Redo}));
    hn::menu::push(core::MenuCommand::Undo);
    {
        const auto busy = probe.write();
        fake_now = 100;
        // This tick takes the command off the queue and drops it. The tick at 200 finds the state
        // free and still has nothing to carry out, so the count stays at 2.
        window->on_timer();
    }
    fake_now = 200;
    window->on_timer();
    EXPECT_EQ(seen().menu.size(), 2u);
}

// ---- the opening, through a fake shell -------------------------------------------

namespace {

// Here the window is made by open_embedded through a fake shell, and the tests hold the handle it
// returns. The window itself is reached through shell.last.
struct OpeningTest : testing::Test {
    void SetUp() override { fake_now = 0.0; }
    // Notes the context each view is made with. The function captures the fixture, so it must not
    // be called after the test has ended.
    hn::ViewMaker maker() {
        return [this](const std::shared_ptr<hn::WindowContext>& window)
                   -> common::Result<std::unique_ptr<core::WindowView>> {
            contexts.push_back(window);
            return std::make_unique<TestView>(probe);
        };
    }
    common::Result<hn::EmbeddedWindow> open(hn::ParentHandle parent = {hn::ParentHandle::Kind::Xlib,
                                                                       0x400001},
                                            hn::WindowOptions o = options()) {
        return hn::open_embedded(parent, o, maker(), shell, fake_clock);
    }
    const Probe& seen() { return *probe.read(); }

    ProbeCell probe = ProbeCell::make();
    fakes::FakeShell shell;
    std::vector<std::shared_ptr<hn::WindowContext>> contexts;
};

}  // namespace

TEST_F(OpeningTest, TheViewIsMadeWithTheNewWindowsContext) {
    auto window = open();
    ASSERT_TRUE(window) << window.error();
    EXPECT_EQ(shell.parents, std::vector<std::uint32_t>{0x400001});
    EXPECT_EQ(shell.last->settings.width, 1120.0);
    EXPECT_EQ(shell.last->settings.height, 570.0);
    ASSERT_EQ(contexts.size(), 1u);
    // Compares addresses: the view must get the very context of its window, not an equal one.
    EXPECT_EQ(contexts[0].get(), shell.last->context.get());
    EXPECT_TRUE(hn::handoff::empty());
}

TEST_F(OpeningTest, ParentHandlesThatNameNoX11WindowAreRefused) {
    // 0x100000000 is 2 to the power of 32, the first value that no longer fits in an X11 id of 32
    // bits.
    const struct {
        hn::ParentHandle parent;
        const char* error;
    } cases[] = {
        {{hn::ParentHandle::Kind::Xlib, 0}, "Invalid parent window handle: the X11 window id is 0"},
        {{hn::ParentHandle::Kind::Xlib, 0x100000000ull},
         "Invalid parent window handle: the X11 window id 0x100000000 does not fit in 32 bits"},
        {{hn::ParentHandle::Kind::Other, 5}, "Invalid parent window handle: not an X11 window"},
    };
    for (const auto& c : cases) {
        const auto window = open(c.parent);
        ASSERT_FALSE(window);
        EXPECT_EQ(window.error(), c.error);
        EXPECT_TRUE(hn::handoff::empty());
    }
    // All three were refused before the shell was asked for a window.
    EXPECT_TRUE(shell.parents.empty());
    EXPECT_TRUE(open({hn::ParentHandle::Kind::Xcb, 0}));  // an XCB id is taken as it is
}

TEST_F(OpeningTest, ABuilderOnAnotherThreadFindsTheHandOffEmpty) {
    // The hand-off belongs to a thread: what the opening puts there cannot be seen by a builder
    // that runs on another one.
    shell.build_on_other_thread = true;
    const auto window = open();
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error(), hn::HANDOFF_EMPTY);
    EXPECT_TRUE(hn::handoff::empty());  // the payload the builder did not take is gone
}

TEST_F(OpeningTest, AHandOffOfAnotherTypeIsRefused) {
    // Calls the builder directly, without the shell, so that the test decides what lies in the
    // hand-off. A payload of the wrong type is taken out as well, or it would be left for the next
    // opening.
    hn::handoff::put(std::any(42));
    auto context = std::make_shared<fakes::FakeContext>();
    const auto built = hn::window_builder(options(), fake_clock)(context);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), hn::HANDOFF_MISMATCH);
    EXPECT_TRUE(hn::handoff::empty());
}

TEST_F(OpeningTest, SetZoomSnapsRefusesNaNAndIgnoresTheCurrentZoom) {
    auto window = open();
    ASSERT_TRUE(window);
    auto& context = *shell.last->context;
    const int redraws = context.redraws;
    window->set_zoom(1.0f);
    // NaN is unequal to every number, itself included, so a comparison with the current zoom would
    // not stop it; it has to be refused in its own right.
    window->set_zoom(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(context.resizes.empty());
    EXPECT_EQ(context.redraws, redraws);
    EXPECT_EQ(window->zoom(), 1.0f);

    // 1.3 is no step and becomes the nearest one, 1.25. The handle reports the new zoom at once,
    // before the frame has changed.
    window->set_zoom(1.3f);
    EXPECT_EQ(window->zoom(), 1.25f);
    ASSERT_EQ(context.resizes.size(), 1u);
    EXPECT_EQ(context.resizes[0], (std::pair<double, double>{1400.0, 712.5}));
    window->tick();  // the shell reports the resize: the frame follows
    EXPECT_EQ(seen().frame_size, (core::FrameSize{1400, 713}));
}

TEST_F(OpeningTest, ANewScaleReachesTheFrameThroughTheShell) {
    auto window = open();
    ASSERT_TRUE(window);
    // 29.26 would make the frame 32771 pixels wide: refused before the window grows.
    for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 29.26})
        window->set_scale(bad);
    // None of the five values got as far as asking the shell for a new size.
    EXPECT_FALSE(shell.last->resize_pending);
    window->set_scale(1.25);
    window->tick();
    EXPECT_EQ(seen().frame_size, (core::FrameSize{1400, 713}));
    EXPECT_EQ(shell.last->context->framebuffer_log->presents.back(),
              (std::vector<core::PixelRect>{{0, 0, 1400, 713}}));
}

// A frame of more pixels than the largest at host scale 2 is made in the
// call that resizes it and drawn, whole, at the next tick; one no larger is
// drawn in the same call.
TEST_F(OpeningTest, AFrameLargerThanAtHostScale2IsDrawnAtTheNextTick) {
    auto window = open();
    ASSERT_TRUE(window);
    const fakes::FramebufferLog& log = *shell.last->context->framebuffer_log;
    // The limit is zoom 2 at scale 2, 4480 by 2280 or 10,214,400 pixels, and that frame itself
    // still counts as small. The smallest frame put off here is 5600 by 2850, 15,960,000 pixels.
    // Large and small alternate, so every case changes the size.
    const struct {
        float zoom;
        double scale;
        core::FrameSize frame;
        bool next_tick;
    } cases[] = {
        {2.0f, 2.0, {4480, 2280}, false},
        {1.5f, 4.0, {6720, 3420}, true},
        {1.0f, 1.0, {1120, 570}, false},
        {1.25f, 4.0, {5600, 2850}, true},
    };
    for (const auto& c : cases) {
        window->set_zoom(c.zoom);
        window->set_scale(c.scale);
        const std::size_t presents = log.presents.size();
        // 20 ms is well past the 8 ms guard, so a missing present can only come from the frame's
        // size.
        fake_now += 20;
        window->tick();
        EXPECT_EQ(log.resizes.back(), std::make_pair(c.frame.width, c.frame.height))
            << c.zoom << " at " << c.scale;
        EXPECT_EQ(log.presents.size(), presents + (c.next_tick ? 0 : 1)) << c.zoom << " at " << c.scale;
        fake_now += 20;
        window->tick();
        // One present in all for either kind: the large frame has now been drawn, and the small
        // one is not drawn a second time.
        ASSERT_EQ(log.presents.size(), presents + 1) << c.zoom << " at " << c.scale;
        EXPECT_EQ(seen().frame_size, c.frame) << c.zoom << " at " << c.scale;
        const core::PixelRect whole{0, 0, static_cast<std::int32_t>(c.frame.width),
                                    static_cast<std::int32_t>(c.frame.height)};
        EXPECT_EQ(log.presents.back(), std::vector<core::PixelRect>{whole}) << c.zoom << " at " << c.scale;
    }
}

TEST_F(OpeningTest, TheBadgeReachesTheViewAndAsksForARedraw) {
    auto window = open();
    ASSERT_TRUE(window);
    const int redraws = shell.last->context->redraws;
    window->set_badge("v0.1.7 0000000 00:00");
    EXPECT_EQ(seen().badge, "v0.1.7 0000000 00:00");
    EXPECT_GT(shell.last->context->redraws, redraws);
}

// The handle's calls when it cannot have the window's state: while the
// state is in use (by a call of the window's own further up) and once the
// window has dropped it. Nothing reaches the view, no new size is asked
// for, and the zoom is none.
TEST_F(OpeningTest, TheHandleLeavesAStateInUseOrGoneAlone) {
    auto window = open();
    ASSERT_TRUE(window);
    const auto& context = *shell.last->context;
    // The handler is seen through its base type; the cast gives access to inner(), from which the
    // test can take the state as the window's own calls do.
    const auto* editor = dynamic_cast<const hn::EditorWindow*>(shell.last->handler.get());
    ASSERT_NE(editor, nullptr);
    const auto left_alone = [&](const char* when) {
        const int redraws = context.redraws;
        const std::size_t ticks = seen().ticks.size();
        // Moves past the guard, so that a missing tick is due to the state and not to the time.
        fake_now += 20;
        window->tick();
        window->set_zoom(2.0f);
        window->set_badge("not shown");
        EXPECT_EQ(window->zoom(), std::nullopt) << when;
        EXPECT_TRUE(context.resizes.empty()) << when;
        EXPECT_EQ(context.redraws, redraws) << when;
        EXPECT_EQ(seen().ticks.size(), ticks) << when;
        EXPECT_NE(seen().badge, "not shown") << when;
    };
    {
        // Holds the window's own state, not the probe, so seen() can still be read while the
        // handle's calls are tried.
        const auto in_use = editor->inner().lock().write();
        left_alone("in use");
    }
    EXPECT_EQ(window->zoom(), 1.0f);  // the state given back is the handle's again
    // Destroys the window while its handle lives on: the handle must not keep the state alive.
    // From here on editor points to nothing and must not be used.
    shell.last->handler.reset();
    left_alone("gone");
}

TEST_F(OpeningTest, ClosingCancelsTheGestureAndStopsTheTimer) {
    {
        // The handle lives only in this block; its destruction is what closes the window.
        auto window = open();
        ASSERT_TRUE(window);
        EXPECT_EQ(shell.last->context->timers.size(), 1u);
    }
    EXPECT_EQ(seen().cancels, 1);
    EXPECT_TRUE(shell.last->closed);
    EXPECT_FALSE(shell.last->handler);
    EXPECT_TRUE(shell.last->context->timers.empty());
    // The one holder left is the fixture's own probe.
    EXPECT_EQ(probe.holders(), 1);  // nothing of the window holds the state any more
}

TEST_F(OpeningTest, TicksAreSkippedWhileTheStateIsBusyAndGuardedAcrossSources) {
    auto window = open();
    ASSERT_TRUE(window);
    fake_now = 20;
    window->tick();
    // The handle's ticks and the window's timer share one guard: 25 - 20 is 5 ms, so the second is
    // skipped.
    fake_now = 25;  // the window's own timer, 5 ms later
    shell.last->handler->on_timer();
    EXPECT_EQ(seen().ticks, std::vector<double>{20});
}

// While the host's timer ticks, it alone drives the ticks: the window's own
// timer, due in the dispatch right after a host tick that took longer than
// the guard, does not tick again at once. Once the host's timer stops, the
// window's ticks.
TEST_F(OpeningTest, TheHostsTimerDrivesTheTicksWhileItTicks) {
    auto window = open();
    ASSERT_TRUE(window);
    fake_now = 20;
    window->tick();
    // 12 ms is past the 8 ms guard, so the guard alone would let this tick through; it is held
    // back because the host ticked so recently.
    fake_now = 32;  // the window's own timer, after a host tick of 12 ms
    shell.last->handler->on_timer();
    fake_now = 36;
    window->tick();
    // Counted from the host's last tick at 36: 52 is 16 ms later and still held back, while 61 is
    // 25 ms later and runs. 77 follows the window's own tick by 16 ms and runs too, as the host
    // has stayed silent.
    for (const double at : {52.0, 61.0, 77.0}) {
        fake_now = at;
        shell.last->handler->on_timer();
    }
    EXPECT_EQ(seen().ticks, (std::vector<double>{20, 36, 61, 77}));
}

// The gui and timer-support answers without an X server: the API, sizes in
// zoom steps at the host's scale, resize hints, scales that are refused,
// set_parent failures with their one standard-error line, the zoom kept
// with the state, and the timer and destroy paths with no window open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <regex>
#include <string>

#include "gui_plugin.hpp"
#include "records.hpp"
#include "rig.hpp"

using namespace shell_test;

namespace {

struct GuiLive : Live<GuiPlugin> {
    // Dereferences what the plug-in answers for the gui extension. The first test below checks
    // that this pointer is not null.
    const clap_plugin_gui& gui() const { return *ext<clap_plugin_gui>(CLAP_EXT_GUI); }
    // w and h start at 0, so a failed call shows up as 0x0 in the comparison as well as in the
    // check here.
    std::pair<std::uint32_t, std::uint32_t> size() const {
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE(gui().get_size(plugin, &w, &h));
        return {w, h};
    }
    // The id is stored as an X11 window whatever the API name is, so a test can pair a foreign
    // name with a usable number.
    bool set_parent(const char* api, clap_xwnd id) const {
        clap_window window{};
        window.api = api;
        window.x11 = id;
        return gui().set_parent(plugin, &window);
    }
};

using Size = std::pair<std::uint32_t, std::uint32_t>;

// Counts line ends, so a last line without its newline would not be counted.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST(Gui, OfferedOnlyByADescriptionWithAnEditorView) {
    GuiLive live;
    ASSERT_TRUE(live.ok);
    EXPECT_NE(live.ext<clap_plugin_gui>(CLAP_EXT_GUI), nullptr);
    EXPECT_NE(live.ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT), nullptr);
    // TestPlugin is the base of GuiPlugin and differs from it in the id and in having no
    // editor_view. Timer support goes together with the gui, as the editor is what needs the
    // ticks.
    Live<TestPlugin> plain;
    EXPECT_EQ(plain.ext<clap_plugin_gui>(CLAP_EXT_GUI), nullptr);
    EXPECT_EQ(plain.ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT), nullptr);
}

TEST(Gui, EmbeddedX11Only) {
    GuiLive live;
    const auto& gui = live.gui();
    EXPECT_TRUE(gui.is_api_supported(live.plugin, "x11", false));
    EXPECT_FALSE(gui.is_api_supported(live.plugin, "x11", true));
    EXPECT_FALSE(gui.is_api_supported(live.plugin, "wayland", false));
    EXPECT_TRUE(live.host.log.empty()) << "a question answered no is no failure";
    // Create succeeds without an X server: the connection is tried in set_parent.
    EXPECT_TRUE(gui.create(live.plugin, "x11", false));
    EXPECT_TRUE(live.host.log.empty());
    // A refused create says why, as a warning.
    const struct {
        const char* api;
        bool floating;
        // When both the API and floating are wrong, the API is named: a floating "cocoa" gives the
        // message about the window, not the one about floating.
        const char* logged;
    } refused[] = {
        {"x11", true,
         "gui.create refused: the editor opens only embedded in an \"x11\" window, not floating"},
        {"win32", false,
         "gui.create refused: the editor opens only embedded in an \"x11\" window, not in a \"win32\" window"},
        {"cocoa", true,
         "gui.create refused: the editor opens only embedded in an \"x11\" window, not in a \"cocoa\" window"},
    };
    for (const auto& r : refused) {
        // Cleared for each case, so that entry 0 is the line of this very call.
        live.host.log.clear();
        EXPECT_FALSE(gui.create(live.plugin, r.api, r.floating)) << r.api;
        ASSERT_EQ(live.host.log.size(), 1u) << r.api;
        EXPECT_EQ(live.host.log[0].text, r.logged);
        EXPECT_EQ(live.host.log[0].severity, CLAP_LOG_WARNING);
    }
    // Both start with values that differ from the expected answer, so a call that writes nothing
    // would fail the checks.
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui.get_preferred_api(live.plugin, &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    EXPECT_TRUE(gui.can_resize(live.plugin));
}

TEST(Gui, SizesAreZoomStepsAtTheHostsScale) {
    GuiLive live;
    EXPECT_EQ(live.size(), (Size{1120, 570}));
    ASSERT_TRUE(live.gui().set_scale(live.plugin, 2.0));
    EXPECT_EQ(live.size(), (Size{2240, 1140}));

    const struct {
        double scale;
        // 1000x1000 is 0.89 of the base width and 1.75 of its height, and lands on step 1.25
        // between them. 0x0 goes to the smallest step, 0.75. At scale 3.5, step 2 would be 7840
        // wide, over the 7680 of 8K UHD, so step 1.5 is given: 5880x2993.
        Size proposed, snapped;
    } cases[] = {
        {1.0, {1000, 1000}, {1400, 713}},
        {1.0, {2240, 1140}, {2240, 1140}},
        {1.0, {800, 400}, {840, 428}},
        {2.0, {1120, 570}, {1680, 855}},
        {1.0, {0, 0}, {840, 428}},
        {1.0, {100000, 100000}, {2240, 1140}},
        // No frame larger than a screen (8K UHD): the largest step that fits.
        {4.0, {8960, 4560}, {6720, 3420}},
        {4.0, {5600, 2850}, {5600, 2850}},
        {3.0, {6720, 3420}, {6720, 3420}},
        {3.5, {7840, 3990}, {5880, 2993}},
        {2.0, {4480, 2280}, {4480, 2280}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(live.gui().set_scale(live.plugin, c.scale));
        // Copies, because adjust_size overwrites its arguments and the failure message still needs
        // the proposed size.
        auto [w, h] = c.proposed;
        ASSERT_TRUE(live.gui().adjust_size(live.plugin, &w, &h));
        EXPECT_EQ((Size{w, h}), c.snapped)
            << c.proposed.first << "x" << c.proposed.second << " at " << c.scale;
    }
}

TEST(Gui, AdjustSizeKeepsTheZoomAndSetSizeStoresIt) {
    GuiLive live;
    std::uint32_t w = 1000, h = 1000;
    ASSERT_TRUE(live.gui().adjust_size(live.plugin, &w, &h));
    EXPECT_EQ((Size{w, h}), (Size{1400, 713}));
    // adjust_size just answers what would fit. The zoom is still 1, and it takes set_size to
    // change it.
    EXPECT_EQ(live.size(), (Size{1120, 570}));
    ASSERT_TRUE(live.gui().set_size(live.plugin, 1000, 1000));
    EXPECT_EQ(live.size(), (Size{1400, 713}));
    // The zoom goes into the state record.
    const auto bytes = save(live);
    // The zoom lies behind the parameter rows, so its offset moves by 8 bytes for each row added
    // to TABLE. What is stored is the step, 1400 / 1120 = 1.25, which a float holds exactly.
    EXPECT_EQ(f32_at(bytes, 12 + 8 * std::size(TABLE)), 1.25f);
}

TEST(Gui, ResizeHintsKeepTheFaceplatesAspect) {
    GuiLive live;
    clap_gui_resize_hints hints{};
    ASSERT_TRUE(live.gui().get_resize_hints(live.plugin, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    // The ratio is given by the unrounded base size. A rounded step such as 1400x713 would be
    // slightly off it.
    EXPECT_EQ(hints.aspect_ratio_width, 1120u);
    EXPECT_EQ(hints.aspect_ratio_height, 570u);
}

// Scales from 0.5 to 4 are taken; anything else is refused with one line to
// the host's log that shows the scale as the host gave it, and the size
// stays that of the scale before.
TEST(Gui, OnlyAScaleFromAHalfTo4IsTaken) {
    GuiLive live;
    // The zoom stays 1 here, so each size is the base times the scale. The last scale taken is
    // 1.5, and its 1680x855 is the size the refused scales below must leave in place.
    const struct {
        double scale;
        Size size;
    } taken[] = {{0.5, {560, 285}},   {0.75, {840, 428}},  {1.0, {1120, 570}},
                 {2.0, {2240, 1140}}, {4.0, {4480, 2280}}, {1.5, {1680, 855}}};
    for (const auto& t : taken) {
        ASSERT_TRUE(live.gui().set_scale(live.plugin, t.scale)) << t.scale;
        EXPECT_EQ(live.size(), t.size) << t.scale;
    }
    EXPECT_TRUE(live.host.log.empty());
    // clang-format off
    const struct {
        // The range has to be checked on the double: as a float, 4.0000001 becomes 4 and would
        // pass, and 1e-46 would be logged as 0. NaN compares false with both limits, so a check
        // for "below or above" would let it through.
        double scale;
        const char* shown;
    } refused[] = {
        {4.0000001, "4.0000001"}, {4.01, "4.01"}, {16.0, "16"}, {0.49999, "0.49999"}, {5e-4, "0.0005"},
        {1e-46, "1e-46"}, {1e-300, "1e-300"}, {0.0, "0"}, {-0.0, "-0"}, {-1.0, "-1"},
        {std::numeric_limits<double>::infinity(), "infinity"}, {-std::numeric_limits<double>::infinity(), "-infinity"},
        {std::nan(""), "NaN"},
    };
    // clang-format on
    for (const auto& r : refused) {
        // The log is not cleared between the cases, so each one is measured by its growth of one
        // line and read from the back.
        const std::size_t before = live.host.log.size();
        EXPECT_FALSE(live.gui().set_scale(live.plugin, r.scale)) << r.shown;
        EXPECT_EQ(live.size(), (Size{1680, 855})) << r.shown;
        ASSERT_EQ(live.host.log.size(), before + 1) << r.shown;
        EXPECT_EQ(live.host.log.back().text,
                  std::string("gui.set_scale refused: the scale must be from 0.5 to 4, not ") + r.shown);
    }
}

// A frame larger than a screen is not offered (the sizes above): at host
// scale 4 the largest zoom step is 1.5. The zoom chosen is kept (and saved),
// and shows again where it fits.
TEST(Gui, ZoomStepsWhoseFrameIsLargerThanAScreenAreNotOffered) {
    GuiLive live;
    ASSERT_TRUE(live.gui().set_scale(live.plugin, 4.0));
    // Asks for step 2 at scale 4, 8960 wide, and gets step 1.5: 1120 * 1.5 * 4 = 6720.
    ASSERT_TRUE(live.gui().set_size(live.plugin, 8960, 4560));
    EXPECT_EQ(live.size(), (Size{6720, 3420}));

    // Zoom 2 chosen at host scale 2, then the host's scale grows to 4.
    ASSERT_TRUE(live.gui().set_scale(live.plugin, 2.0));
    ASSERT_TRUE(live.gui().set_size(live.plugin, 4480, 2280));
    // The chosen step 2 no longer fits, so 1.5 is shown while 2 stays remembered. The size shown
    // and the zoom chosen are two separate values from here on.
    ASSERT_TRUE(live.gui().set_scale(live.plugin, 4.0));
    EXPECT_EQ(live.size(), (Size{6720, 3420}));
    // The host confirms the size it was given.
    ASSERT_TRUE(live.gui().set_size(live.plugin, 6720, 3420));
    // Setting the size already shown did not count as a new choice. Otherwise 1.5 would be saved,
    // and going back to a smaller scale could not bring step 2 back.
    EXPECT_EQ(f32_at(save(live), 12 + 8 * std::size(TABLE)), 2.0f) << "the zoom chosen is saved";
    ASSERT_TRUE(live.gui().set_scale(live.plugin, 2.0));
    EXPECT_EQ(live.size(), (Size{4480, 2280}));
    // A size the host picks itself is the zoom chosen from then on.
    ASSERT_TRUE(live.gui().set_size(live.plugin, 3360, 1710));
    ASSERT_TRUE(live.gui().set_scale(live.plugin, 1.0));
    // 3360 at scale 2 is step 1.5 and was not the size shown, so it replaced step 2. At scale 1 it
    // gives 1680.
    EXPECT_EQ(live.size(), (Size{1680, 855}));
}

TEST(Gui, AZeroParentFailsWithOneStandardErrorLineAndNoTimer) {
    GuiLive live;
    // The capture encloses the one call under test, so that lines from creating the instance
    // cannot mix with it.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(live.set_parent("x11", 0));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err,
        "labs.orvane.gui-test: could not open the editor: Invalid parent window handle: the X11 window id is 0\n");
    // The timer serves an open window, so a failed opening must leave none registered with the
    // host.
    EXPECT_EQ(live.host.timer_registrations, 0);
    // The host's log has the reason too, a host rarely shows standard error.
    ASSERT_EQ(live.host.log.size(), 1u);
    // The same reason is reported twice with different openings: standard error names the
    // plug-in's id, the host's log names the call.
    EXPECT_EQ(
        live.host.log[0].text,
        "gui.set_parent failed: could not open the editor window: Invalid parent window handle: the X11 "
        "window id is 0");
    EXPECT_EQ(live.host.log[0].severity, CLAP_LOG_ERROR);
}

TEST(Gui, AWindowOfAnotherApiHasNoUsableHandle) {
    GuiLive live;
    testing::internal::CaptureStderr();
    // The number 5 is not zero, so the refusal comes from the API name. Unlike the zero parent
    // above, it writes nothing to standard error.
    EXPECT_FALSE(live.set_parent("wayland", 5));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(live.host.timer_registrations, 0);
    ASSERT_EQ(live.host.log.size(), 1u);
    EXPECT_EQ(live.host.log[0].text, "gui.set_parent failed: host window has no usable handle");
}

TEST(Gui, WithoutAnXServerTheEditorFailsToOpenAndTheInstancePlays) {
    unsetenv("DISPLAY");
    GuiLive live;
    testing::internal::CaptureStderr();
    // A nonzero id gets past the check for a zero parent, so the attempt goes as far as connecting
    // to the server.
    EXPECT_FALSE(live.set_parent("x11", 0x400001));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(err), 1u);
    EXPECT_EQ(
        err,
        "labs.orvane.gui-test: could not open the editor: could not connect to the X server (DISPLAY is not set)\n");
    // made() is one object for the whole process, so this also needs that no earlier test in the
    // same run has made a view.
    EXPECT_EQ(made().count, 0);
    ASSERT_TRUE(live.plugin->activate(live.plugin, 48000.0, 1, 64));
    ASSERT_TRUE(live.plugin->start_processing(live.plugin));
    EXPECT_EQ(live.process(64, test_host::InputList{}), CLAP_PROCESS_CONTINUE);
    // The sample shows that audio was really rendered, beyond the status that process returns.
    EXPECT_EQ(live.left[10], RENDERED);
}

// An editor that cannot reach its X server: the host's log says why, as
// standard error does, and the instance goes on without it.
TEST(Gui, AnEditorWhoseDisplayHasNoServerSaysWhyInTheHostsLog) {
    const char* before = std::getenv("DISPLAY");
    // Copied before setenv, which may invalidate the text that getenv returned. Afterwards the old
    // pointer serves just to tell whether the variable was set.
    const std::string kept = before ? before : "";
    setenv("DISPLAY", ":59123", 1);  // no server: no socket, no port
    GuiLive live;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(live.set_parent("x11", 0x400001));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "labs.orvane.gui-test: could not open the editor: could not connect to the X server at "
              "DISPLAY=:59123\n");
    ASSERT_EQ(live.host.log.size(), 1u);
    EXPECT_EQ(live.host.log[0].text,
              "gui.set_parent failed: could not open the editor window: could not connect to the X server at "
              "DISPLAY=:59123");
    EXPECT_EQ(live.host.log[0].severity, CLAP_LOG_ERROR);
    EXPECT_EQ(live.host.timer_registrations, 0);
    EXPECT_EQ(live.size(), (Size{1120, 570})) << "the gui still answers";
    // An unset variable goes back to unset, not to an empty string, because later tests share this
    // environment.
    if (before) {
        setenv("DISPLAY", kept.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

// The size calls fail only while the editor state is borrowed further up;
// each says so in the host's log.
TEST(Gui, SizeCallsOnABusyEditorStateFailWithALogLine) {
    // The Gui is built by hand, without a plug-in around it, so that the test holds the state cell
    // itself and can keep it borrowed during a call.
    test_host::Host host;
    const loomwright_clap::Host clap_host(host.raw());
    auto ids = loomwright_model::ParamIds::make(TABLE);
    ASSERT_TRUE(ids);
    const loomwright_clap::Shared shared(std::move(*ids));
    // One default for each row of TABLE, in the table's order.
    std::vector<float> defaults;
    for (const auto& row : TABLE) defaults.push_back(row.default_value());
    auto [ui, end] = loomwright_bridge::native::bridge_with_frame(defaults, 1024, TestPlugin::FRAME_LEN);
    const auto cell = loomwright_editor::editor::share(
        TestPlugin::editor_state(std::make_unique<loomwright_bridge::UiLink>(std::move(ui))));
    loomwright_clap::shell::Gui gui(clap_host, shared, cell,
                                    {GuiPlugin::ID, GuiPlugin::NAME, GuiPlugin::VERSION}, {});
    std::uint32_t w = 1000, h = 1000;
    clap_gui_resize_hints hints{};
    const struct {
        const char* call;
        std::function<bool()> make;
    } calls[] = {
        {"gui.get_size", [&] { return gui.size(w, h); }},
        {"gui.get_resize_hints", [&] { return gui.resize_hints(hints); }},
        {"gui.adjust_size", [&] { return gui.adjust_size(w, h); }},
        {"gui.set_size", [&] { return gui.set_size(w, h); }},
    };
    // Each call is first made with the state free and must succeed silently. The failure after it
    // can then come from nothing but the borrow.
    for (const auto& c : calls) {
        EXPECT_TRUE(c.make()) << c.call;
        EXPECT_TRUE(host.log.empty()) << c.call;
        {
            const auto held = cell.borrow_mut();
            // If the borrow had failed, the state would be free and the call below would rightly
            // succeed, so the test stops here.
            ASSERT_TRUE(held);
            EXPECT_FALSE(c.make()) << c.call;
        }
        ASSERT_EQ(host.log.size(), 1u) << c.call;
        EXPECT_EQ(host.log[0].text, std::string(c.call) + " failed: editor state is busy");
        EXPECT_EQ(host.log[0].severity, CLAP_LOG_ERROR);
        // Leaves the log empty for the next call, whose first check expects that.
        host.log.clear();
    }
}

TEST(Gui, AStateZoomWaitsForTheNextOpening) {
    GuiLive live;
    // The zoom is appended behind a version 2 record, the place where a saved state has it.
    auto v2 = record(2, {});
    put(v2, 1.5f);
    ASSERT_TRUE(load(live, v2));
    EXPECT_EQ(live.size(), (Size{1680, 855}));
    EXPECT_TRUE(live.host.resize_requests.empty());  // no window: nothing to resize
    auto nan_zoom = record(2, {});
    put(nan_zoom, std::nanf(""));
    ASSERT_TRUE(load(live, nan_zoom));
    // A zoom that is not a number does not make the load fail: the record is taken and the zoom
    // stays 1.5.
    EXPECT_EQ(live.size(), (Size{1680, 855}));
}

TEST(Gui, TheBuildStampIsARevisionAndATime) {
    const std::string stamp = loomwright_clap::shell::build_stamp();
    // regex_match has to cover the whole stamp: seven hex digits, a space and a time. The hour
    // pattern is loose and would also take 29.
    EXPECT_TRUE(std::regex_match(stamp, std::regex("[0-9a-f]{7} [0-2][0-9]:[0-5][0-9]"))) << stamp;
    EXPECT_EQ(loomwright_clap::shell::badge_text("0.1.7"), "v0.1.7 " + stamp);
}

// ---- the main-thread part itself, for what the host cannot see ------------------

namespace {

// Drives MainThread directly, without a plug-in instance. The member order matters: host is built
// from raw, and main, built from host and shared, is destroyed before them.
struct GuiMain : testing::Test {
    GuiMain() : host(raw.raw()) {
        auto s = lc::Shared::make(GuiPlugin::PARAMS, GuiPlugin::ID);
        // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failure is
        // only recorded here.
        EXPECT_TRUE(s);
        shared = std::move(*s);
        main = std::make_unique<lc::MainThread<GuiPlugin>>(host, *shared);
    }
    // The write guard is a temporary that ends with the statement, so the state is free again
    // before the next call on main.
    void want_flush() { main->editor().write()->wants_flush = true; }
    bool wants_flush() { return main->editor().read()->wants_flush; }

    test_host::Host raw;
    lc::Host host;
    std::unique_ptr<lc::Shared> shared;
    std::unique_ptr<lc::MainThread<GuiPlugin>> main;
};

}  // namespace

TEST_F(GuiMain, TheTimerWithAnyIdAsksForAFlushWhileNoAudioRuns) {
    want_flush();
    // No timer was registered, so this id is unknown to the plug-in, and the tick is handled all
    // the same.
    main->on_timer(12345);
    EXPECT_EQ(raw.flush_requests, 1);
    EXPECT_FALSE(wants_flush());
    // Marks audio as running, with no audio thread needed. The next tick then clears the flag
    // without asking the host.
    shared->start_processing();
    want_flush();
    main->on_timer(1);
    EXPECT_EQ(raw.flush_requests, 1);  // the audio side carries it
    EXPECT_FALSE(wants_flush());
}

TEST_F(GuiMain, ABusyEditorStateSkipsThePumpAndTheFlush) {
    want_flush();
    {
        // The guard has a name so that it lasts to the end of the block, over both calls. The flag
        // is read after the block, when the state is free again.
        const auto busy = main->editor().write();
        main->on_timer(1);
        main->gui_destroy();
    }
    EXPECT_EQ(raw.flush_requests, 0);
    // The request is put off, not lost: the flag stays set for a later tick or destroy to send.
    EXPECT_TRUE(wants_flush());
}

TEST_F(GuiMain, DestroyWithoutAWindowStillSendsAPendingFlush) {
    want_flush();
    // After the editor is destroyed no tick would come to send the flush, so destroy has to do it.
    main->gui_destroy();
    EXPECT_EQ(raw.flush_requests, 1);
    EXPECT_FALSE(main->gui().window_open());
}

TEST_F(GuiMain, ClosingWithoutAHostTimerStopsAPresetImport) {
    // Starting the import does not finish it: it is still under way when the call returns and
    // needs later ticks to go on.
    main->editor().write()->start_import_text("# loomwright preset library\nlibrary = 1\n");
    EXPECT_TRUE(main->editor().read()->importing());
    main->gui_destroy();
    EXPECT_FALSE(main->editor().read()->importing()) << "nothing would go on with it";
    // No timer was ever registered, so destroy must not hand the host one to remove.
    EXPECT_EQ(raw.timer_unregistrations, 0);
}

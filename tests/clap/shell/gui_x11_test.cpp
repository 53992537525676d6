// The editor through the plug-in, in the tests' own X server, ticked by the
// test host's timer: one 16 ms host timer for the life of the editor, one
// window for every set_parent, its size at each zoom, what reaches the
// screen (the frame; the damage alone; the whole buffer after an expose),
// pointer, wheel and drop input, the state's zoom, and nothing left behind.
#include <gtest/gtest.h>

#include "gui_plugin.hpp"
#include "records.hpp"
#include "rig.hpp"
#include "support/x_fixture.hpp"

using namespace shell_test;
namespace core = loomwright_core;
using test_view::Probe;

namespace {

struct GuiX11Test : test_support::XFixture {
    void dispatch() override { live->host.fire_timers(live->plugin); }
    void close_editor() override {
        if (live) gui().destroy(live->plugin);
    }
    Probe& seen() override { return const_cast<Probe&>(*made().probe.read()); }

    void SetUp() override {
        XFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        live = std::make_unique<Live<GuiPlugin>>();
        ASSERT_TRUE(live->ok);
    }
    void TearDown() override {
        XFixture::TearDown();
        live.reset();
    }

    const clap_plugin_gui& gui() const { return *live->ext<clap_plugin_gui>(CLAP_EXT_GUI); }
    bool set_parent() {
        clap_window window{};
        window.api = "x11";
        window.x11 = parent;
        const bool ok = gui().set_parent(live->plugin, &window);
        if (ok) settle();
        return ok;
    }
    std::pair<std::uint32_t, std::uint32_t> child_size() {
        const auto g = display->geometry(child());
        return g ? std::pair{g->width, g->height} : std::pair{0u, 0u};
    }

    std::unique_ptr<Live<GuiPlugin>> live;
};

bool is_click_event(const core::ControlEvent& e) {
    return e.as<core::ControlEvent::Press>() || e.as<core::ControlEvent::Release>() ||
           e.as<core::ControlEvent::Click>();
}

}  // namespace

TEST_F(GuiX11Test, OneSixteenMillisecondTimerLivesAsLongAsTheEditor) {
    ASSERT_TRUE(gui().create(live->plugin, "x11", false));
    ASSERT_TRUE(set_parent());
    ASSERT_EQ(live->host.timers.size(), 1u);
    EXPECT_EQ(live->host.timers[0].period, 16u);
    EXPECT_FALSE(made().window.expired());

    // A second set_parent replaces the window and keeps the timer.
    ASSERT_TRUE(set_parent());
    EXPECT_EQ(display->children(parent).size(), 1u);
    EXPECT_EQ(made().count, 2);
    EXPECT_EQ(live->host.timer_registrations, 1);

    gui().destroy(live->plugin);
    EXPECT_TRUE(live->host.timers.empty());
    EXPECT_EQ(live->host.timer_unregistrations, 1);
    display->sync();
    EXPECT_TRUE(display->children(parent).empty());
    EXPECT_EQ(seen().cancels, 1);
}

TEST_F(GuiX11Test, WithoutHostTimersTheEditorStillOpens) {
    // Nothing ticks it then: it shows, but does not update.
    live->host.offer_timers = false;
    clap_window window{};
    window.api = "x11";
    window.x11 = parent;
    ASSERT_TRUE(gui().set_parent(live->plugin, &window));
    display->sync();
    EXPECT_EQ(live->host.timer_registrations, 0);
    EXPECT_EQ(display->children(parent).size(), 1u);
}

TEST_F(GuiX11Test, TheWindowIsTheSizeOfItsZoomStep) {
    ASSERT_TRUE(set_parent());
    EXPECT_EQ(child_size(), (std::pair{1120u, 570u}));
    ASSERT_TRUE(gui().set_size(live->plugin, 1400, 713));
    settle();
    EXPECT_EQ(child_size(), (std::pair{1400u, 713u}));
    EXPECT_EQ(seen().frame_size, (core::FrameSize{1400, 713}));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui().get_size(live->plugin, &w, &h));
    EXPECT_EQ((std::pair{w, h}), (std::pair{1400u, 713u}));
}

TEST_F(GuiX11Test, TheScreenShowsTheRenderedFrameWithItsBadge) {
    ASSERT_TRUE(set_parent());
    EXPECT_EQ(differences_from_frame(), 0u);
    EXPECT_EQ(seen().badge, loomwright_clap::shell::badge_text(GuiPlugin::VERSION));
    ASSERT_TRUE(gui().set_size(live->plugin, 1400, 713));
    settle();
    EXPECT_EQ(differences_from_frame(), 0u);
    EXPECT_EQ(screen().at(30, 200), test_view::background(30, 200) & 0xFFFFFFu);
}

TEST_F(GuiX11Test, OnlyTheDamageIsConvertedAndAfterAnExposeTheWholeBufferIsPresented) {
    ASSERT_TRUE(set_parent());
    const std::uint32_t before = screen().at(20, 20);
    const core::PixelRect knob = test_view::CONTROLS[0].rect.to_physical(1.0f);
    const core::PixelRect button = test_view::CONTROLS[1].rect.to_physical(1.0f);

    // The view paints everything green but reports only the knob.
    seen().paint_all = 0xFF00FF00u;
    made().view->damage_control(test_view::KNOB);
    pump();
    auto shown = screen();
    EXPECT_EQ(shown.at(knob.x + 5, knob.y + 5), 0x00FF00u);
    EXPECT_EQ(shown.at(20, 20), before);

    // A window over the editor goes away and leaves its colour behind; the
    // next draw converts only the button (painted blue) and presents it all.
    const auto [rx, ry] = on_root(0, 0);
    const xcb_window_t cover = display->create_window(rx, ry, 1120, 570, 0xFF00FF);
    display->destroy(cover);
    seen().paint_all = 0xFF0000FFu;
    made().view->damage_control(test_view::BUTTON);
    pump();
    shown = screen();
    EXPECT_EQ(shown.at(button.x + 3, button.y + 3), 0x0000FFu);
    EXPECT_EQ(shown.at(knob.x + 5, knob.y + 5), 0x00FF00u);
    EXPECT_EQ(shown.at(20, 20), before) << "the rest is presented from the buffer, not converted again";
    EXPECT_EQ(shown.at(1000, 500), test_view::background(1000, 500) & 0xFFFFFFu);
}

TEST_F(GuiX11Test, ADoubleClickAndAWheelStepReachTheControl) {
    ASSERT_TRUE(set_parent());
    click_at(140, 140);
    click_at(140, 140);
    pump();
    std::vector<core::ControlEvent> clicks;
    for (const auto& e : events_of(test_view::KNOB))
        if (is_click_event(e)) clicks.push_back(e);
    ASSERT_EQ(clicks.size(), 6u);
    EXPECT_NE(clicks[0].as<core::ControlEvent::Press>(), nullptr);
    EXPECT_NE(clicks[1].as<core::ControlEvent::Release>(), nullptr);
    ASSERT_NE(clicks[2].as<core::ControlEvent::Click>(), nullptr);
    EXPECT_EQ(clicks[2].as<core::ControlEvent::Click>()->count, 1);
    EXPECT_NE(clicks[3].as<core::ControlEvent::Press>(), nullptr);
    EXPECT_NE(clicks[4].as<core::ControlEvent::Release>(), nullptr);
    ASSERT_NE(clicks[5].as<core::ControlEvent::Click>(), nullptr);
    EXPECT_EQ(clicks[5].as<core::ControlEvent::Click>()->count, 2);
    EXPECT_EQ(clicks[0].as<core::ControlEvent::Press>()->pos, (core::Point{140, 140}));

    display->button(4, true);  // one wheel step up
    display->button(4, false);
    pump();
    const auto knob = events_of(test_view::KNOB);
    ASSERT_NE(knob.back().as<core::ControlEvent::Scroll>(), nullptr);
    EXPECT_EQ(knob.back().as<core::ControlEvent::Scroll>()->delta, (core::Point{0, 1}));
    EXPECT_FLOAT_EQ(seen().values[0], 0.6f);
    // The change is on the screen.
    EXPECT_EQ(differences_from_frame(), 0u);
}

TEST_F(GuiX11Test, AFileDropArrivesAsOneDropWithBothPathsInOrder) {
    ASSERT_TRUE(set_parent());
    test_host::x11::DragSource source(
        *display, "file:///sounds/First%20One.preset\r\nfile:///sounds/second.presetbank\r\n");
    const auto [rx, ry] = on_root(600, 350);
    source.enter(child(), rx, ry);
    for (int i = 0; i < 100 && !source.status_seen(); ++i) {
        pump();
        source.poll();
    }
    ASSERT_TRUE(source.status_seen());
    EXPECT_TRUE(source.accepted());
    source.drop();
    for (int i = 0; i < 100 && !source.finished(); ++i) {
        pump();
        source.poll();
    }
    ASSERT_TRUE(source.finished());
    EXPECT_TRUE(source.finished_accepted());
    const auto drops = events_of(test_view::DROP);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].as<core::ControlEvent::Drop>()->payload.files,
              (std::vector<std::filesystem::path>{"/sounds/First One.preset", "/sounds/second.presetbank"}));
}

TEST_F(GuiX11Test, AStateZoomResizesAnOpenEditorOnlyWhenTheHostAgrees) {
    ASSERT_TRUE(set_parent());
    auto v2 = record(2, {});
    put(v2, 1.25f);
    live->host.accept_resize = false;
    ASSERT_TRUE(load(*live, v2));
    ASSERT_EQ(live->host.resize_requests.size(), 1u);
    EXPECT_EQ(live->host.resize_requests[0], (std::pair{1400u, 713u}));
    for (int i = 0; i < 5; ++i) pump();
    EXPECT_EQ(child_size(), (std::pair{1120u, 570u}));

    live->host.accept_resize = true;
    ASSERT_TRUE(load(*live, v2));
    settle();
    EXPECT_EQ(child_size(), (std::pair{1400u, 713u}));
    ASSERT_TRUE(load(*live, v2));  // the zoom it has: no request
    EXPECT_EQ(live->host.resize_requests.size(), 2u);
}

TEST_F(GuiX11Test, OpeningClosingAndOpeningAgainLeavesNoWindowOrSegment) {
    const int segments = test_support::shm_segments_of_this_process();
    const int files = test_support::open_files_of_this_process();
    for (int round = 0; round < 2; ++round) {
        display->move_pointer(1400, 800);  // in the host's window, clear of the editor's
        ASSERT_TRUE(set_parent());
        EXPECT_EQ(display->children(parent).size(), 1u);
        // The first frame is shown through a small segment while one of its
        // size is made ready (a part a present): one or two segments.
        EXPECT_GE(test_support::shm_segments_of_this_process(), segments + 1);
        EXPECT_LE(test_support::shm_segments_of_this_process(), segments + 2);
        // Over the knob and the button, then away: the window makes pointer
        // shapes, on a display connection of its cursor theme's.
        const int opened = test_support::open_files_of_this_process();
        for (const auto& [x, y] : {std::pair{140, 140}, std::pair{330, 125}, std::pair{20, 20}}) {
            const auto [rx, ry] = on_root(x, y);
            display->move_pointer(rx, ry);
            pump();
        }
        EXPECT_EQ(test_support::open_files_of_this_process(), opened + 1);
        gui().destroy(live->plugin);
        display->sync();
        EXPECT_TRUE(display->children(parent).empty());
        EXPECT_EQ(test_support::shm_segments_of_this_process(), segments);
        EXPECT_EQ(test_support::open_files_of_this_process(), files)
            << "a connection or file of the window is left";
        EXPECT_TRUE(live->host.timers.empty());
    }
}

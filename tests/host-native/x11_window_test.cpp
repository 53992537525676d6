// The editor window in an X server (Xvfb): the child's size at each zoom and
// scale, pixels on the screen equal to the frame, damage-only conversion and
// the whole buffer after an expose, pointer, wheel, key and focus handling,
// a file drop from an XDND source, plain uploads, and nothing left behind.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <thread>

#include "host-native/window.hpp"
#include "host-native/x11_framebuffer.hpp"
#include "host/x11_client.hpp"
#include "support/test_view.hpp"
#include "support/xvfb.hpp"

namespace hn = loomwright_host_native;
namespace core = loomwright_core;
namespace tx = test_host::x11;
using test_view::Probe;
using test_view::ProbeCell;
using test_view::TestView;

namespace {

struct X11WindowTest : testing::Test {
    void SetUp() override {
        if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
        auto d = tx::Display::open();
        ASSERT_TRUE(d) << d.error();
        display = std::move(*d);
        parent = display->create_window(0, 0, 1500, 900);
    }
    void TearDown() override {
        window.reset();
        if (display) display->destroy(parent);
    }

    void open(float zoom = 1.0f, double scale = 1.0, bool text_input = true) {
        hn::WindowOptions o;
        o.title = "Quorlander";
        o.base = {1120, 570};
        o.zoom = zoom;
        o.scale = scale;
        o.text_input = text_input;
        auto opened = hn::open_embedded({hn::ParentHandle::Kind::Xlib, parent}, o,
                                        [this](const std::shared_ptr<hn::WindowContext>&)
                                            -> common::Result<std::unique_ptr<core::WindowView>> {
                                            auto v = std::make_unique<TestView>(probe);
                                            view = v.get();
                                            return v;
                                        });
        ASSERT_TRUE(opened) << opened.error();
        window.emplace(std::move(*opened));
        settle();
    }

    // Dispatches until the window's contents are on the screen and a few
    // more times, so that nothing the server sent is left unread.
    void settle() {
        for (int i = 0; i < 200 && !child(); ++i) pump();
        const std::size_t renders = seen().rendered.size();
        for (int i = 0; i < 200 && seen().rendered.size() == renders; ++i) pump();
        for (int i = 0; i < 3; ++i) pump();
    }
    void pump() {
        display->sync();
        window->tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(9));  // past the tick guard
    }

    xcb_window_t child() {
        const auto children = display->children(parent);
        return children.empty() ? 0 : children.front();
    }
    Probe& seen() { return const_cast<Probe&>(**probe.borrow()); }
    tx::Pixels screen() {
        const auto p = display->pixels(child());
        EXPECT_TRUE(p);
        return p.value_or(tx::Pixels{});
    }
    std::pair<std::int32_t, std::int32_t> on_root(std::int32_t x, std::int32_t y) {
        return display->on_root(child(), x, y);
    }
    void click_at(std::int32_t x, std::int32_t y) {
        const auto [rx, ry] = on_root(x, y);
        display->move_pointer(rx, ry);
        display->button(1, true);
        display->button(1, false);
    }
    std::vector<core::ControlEvent> events_of(core::ControlId id) {
        std::vector<core::ControlEvent> out;
        for (const auto& [c, e] : seen().events)
            if (c == id) out.push_back(e);
        return out;
    }

    std::unique_ptr<tx::Display> display;
    xcb_window_t parent = 0;
    ProbeCell probe = ProbeCell::make();
    TestView* view = nullptr;
    std::optional<hn::EmbeddedWindow> window;
};

bool is_pointer_event(const core::ControlEvent& e) {
    return e.as<core::ControlEvent::Press>() || e.as<core::ControlEvent::Release>() || e.as<core::ControlEvent::Click>();
}

}  // namespace

TEST_F(X11WindowTest, TheChildWindowIsTheBaseSizeTimesZoomAndScale) {
    open();
    auto g = display->geometry(child());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 1120u);
    EXPECT_EQ(g->height, 570u);

    window->set_zoom(1.25f);
    settle();
    g = display->geometry(child());
    EXPECT_EQ(g->width, 1400u);
    EXPECT_EQ(g->height, 713u);
    EXPECT_EQ(seen().frame_size, (core::FrameSize{1400, 713}));

    window->set_scale(1.5);  // zoom 1.25 at scale 1.5
    settle();
    g = display->geometry(child());
    EXPECT_EQ(g->width, 2100u);
    EXPECT_EQ(g->height, 1069u);
    EXPECT_EQ(seen().frame_size, (core::FrameSize{2100, 1069}));
}

TEST_F(X11WindowTest, TheScreenShowsTheRenderedFrame) {
    for (const float zoom : {1.0f, 1.25f}) {
        open(zoom);
        const tx::Pixels shown = screen();
        const Probe& p = seen();
        ASSERT_EQ(shown.width, p.frame_size.width);
        ASSERT_EQ(shown.height, p.frame_size.height);
        std::size_t different = 0;
        for (std::size_t i = 0; i < shown.words.size(); ++i) different += shown.words[i] != (p.frame[i] & 0xFFFFFFu);
        EXPECT_EQ(different, 0u) << "at zoom " << zoom;
        EXPECT_EQ(shown.at(30, 200), test_view::background(30, 200) & 0xFFFFFFu);
        window.reset();
    }
}

TEST_F(X11WindowTest, OnlyTheDamageIsConvertedAndAfterAnExposeTheWholeBufferIsPresented) {
    open();
    const std::uint32_t before = screen().at(20, 20);
    const core::PixelRect knob = test_view::CONTROLS[0].rect.to_physical(1.0f);
    const core::PixelRect button = test_view::CONTROLS[1].rect.to_physical(1.0f);

    // The view paints everything green but reports only the knob.
    seen().paint_all = 0xFF00FF00u;
    view->damage_control(test_view::KNOB);
    pump();
    tx::Pixels shown = screen();
    EXPECT_EQ(shown.at(knob.x + 5, knob.y + 5), 0x00FF00u);
    EXPECT_EQ(shown.at(20, 20), before);

    // A window over the editor goes away and leaves its colour behind; the
    // next draw converts only the button (painted blue) and presents it all.
    const auto [rx, ry] = on_root(0, 0);
    const xcb_window_t cover = display->create_window(rx, ry, 1120, 570, 0xFF00FF);
    display->destroy(cover);
    seen().paint_all = 0xFF0000FFu;
    view->damage_control(test_view::BUTTON);
    pump();
    shown = screen();
    EXPECT_EQ(shown.at(button.x + 3, button.y + 3), 0x0000FFu);
    EXPECT_EQ(shown.at(knob.x + 5, knob.y + 5), 0x00FF00u);
    EXPECT_EQ(shown.at(20, 20), before) << "the rest of the buffer is presented, not converted again";
    EXPECT_EQ(shown.at(1000, 500), test_view::background(1000, 500) & 0xFFFFFFu);
}

TEST_F(X11WindowTest, ADoubleClickAndAWheelStepReachTheControl) {
    open();
    click_at(140, 140);
    click_at(140, 140);
    pump();
    std::vector<core::ControlEvent> pointer;
    for (const auto& e : events_of(test_view::KNOB))
        if (is_pointer_event(e)) pointer.push_back(e);
    ASSERT_EQ(pointer.size(), 6u);
    EXPECT_NE(pointer[0].as<core::ControlEvent::Press>(), nullptr);
    EXPECT_NE(pointer[1].as<core::ControlEvent::Release>(), nullptr);
    ASSERT_NE(pointer[2].as<core::ControlEvent::Click>(), nullptr);
    EXPECT_EQ(pointer[2].as<core::ControlEvent::Click>()->count, 1);
    EXPECT_NE(pointer[3].as<core::ControlEvent::Press>(), nullptr);
    EXPECT_NE(pointer[4].as<core::ControlEvent::Release>(), nullptr);
    ASSERT_NE(pointer[5].as<core::ControlEvent::Click>(), nullptr);
    EXPECT_EQ(pointer[5].as<core::ControlEvent::Click>()->count, 2);
    EXPECT_EQ(pointer[0].as<core::ControlEvent::Press>()->pos, (core::Point{140, 140}));

    display->button(4, true);  // one step up
    display->button(4, false);
    pump();
    const auto knob = events_of(test_view::KNOB);
    ASSERT_NE(knob.back().as<core::ControlEvent::Scroll>(), nullptr);
    EXPECT_EQ(knob.back().as<core::ControlEvent::Scroll>()->delta, (core::Point{0, 1}));
    EXPECT_FLOAT_EQ(seen().values[0], 0.6f);
}

TEST_F(X11WindowTest, AClickRightAfterAZoomChangeLandsWhereThePointerIs) {
    open();
    const auto [rx, ry] = on_root(140, 140);
    display->move_pointer(rx, ry);
    pump();
    window->set_zoom(1.25f);
    settle();
    // The pointer has not moved since the scale changed: the shell moves it first.
    display->button(1, true);
    display->button(1, false);
    pump();
    const auto knob = events_of(test_view::KNOB);
    const auto press = std::find_if(knob.rbegin(), knob.rend(),
                                    [](const core::ControlEvent& e) { return e.as<core::ControlEvent::Press>(); });
    ASSERT_NE(press, knob.rend());
    EXPECT_EQ(press->as<core::ControlEvent::Press>()->pos, (core::Point{112, 112}));
}

TEST_F(X11WindowTest, AFileDropArrivesAsOneDropWithBothPathsInOrder) {
    open();
    tx::DragSource source(*display, "file:///tmp/First%20One.preset\r\nfile:///tmp/second.presetbank\r\n");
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
              (std::vector<std::filesystem::path>{"/tmp/First One.preset", "/tmp/second.presetbank"}));
}

TEST_F(X11WindowTest, TheWindowTakesTheKeyboardOnlyWhileAPanelTakesText) {
    open();
    click_at(140, 140);  // the knob gets the editor's keyboard focus
    pump();
    const auto a = display->keycode_of(XKB_KEY_a);
    ASSERT_TRUE(a);
    display->key(*a, true);
    display->key(*a, false);
    pump();
    EXPECT_NE(display->focus(), child());
    EXPECT_TRUE(std::none_of(seen().events.begin(), seen().events.end(),
                             [](const auto& e) { return e.second.template as<core::ControlEvent::Key>(); }));

    seen().panel = true;
    seen().takes_text = true;
    pump();
    EXPECT_EQ(display->focus(), child());
    display->key(*a, true);
    display->key(*a, false);
    pump();
    std::vector<core::ControlEvent::Key> keys;
    for (const auto& e : events_of(test_view::KNOB))
        if (const auto* k = e.as<core::ControlEvent::Key>()) keys.push_back(*k);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key, core::Key::character(U'a'));
    EXPECT_TRUE(keys[0].pressed);
    EXPECT_FALSE(keys[1].pressed);

    seen().panel = false;
    pump();
    EXPECT_EQ(display->focus(), parent);
}

TEST_F(X11WindowTest, OpeningAndClosingLeavesNoWindowOrSegment) {
    const int segments = test_support::shm_segments_of_this_process();
    open();
    EXPECT_EQ(display->children(parent).size(), 1u);
    EXPECT_EQ(test_support::shm_segments_of_this_process(), segments + 1);
    window.reset();
    display->sync();
    EXPECT_TRUE(display->children(parent).empty());
    EXPECT_EQ(test_support::shm_segments_of_this_process(), segments);
    EXPECT_EQ(seen().cancels, 1);
    open();
    EXPECT_EQ(display->children(parent).size(), 1u);
    EXPECT_EQ(test_support::shm_segments_of_this_process(), segments + 1);
}

TEST_F(X11WindowTest, PlainUploadsShowTheBufferWithoutSharedMemory) {
    const xcb_window_t target = display->create_window(0, 0, 300, 200, 0);
    const int segments = test_support::shm_segments_of_this_process();
    auto framebuffer = hn::x11::x11_framebuffer({display->connection(), target, 0}, false);
    ASSERT_TRUE(framebuffer) << framebuffer.error();
    ASSERT_TRUE((*framebuffer)->resize(300, 200));
    EXPECT_EQ(test_support::shm_segments_of_this_process(), segments);
    auto buffer = (*framebuffer)->buffer();
    ASSERT_TRUE(buffer);
    for (std::uint32_t i = 0; i < 300u * 200u; ++i) buffer->words[i] = (i * 2654435761u) & 0xFFFFFFu;
    const core::PixelRect all[] = {{0, 0, 300, 200}};
    ASSERT_TRUE((*framebuffer)->present(all));
    display->sync();
    const auto shown = display->pixels(target);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->words, std::vector<std::uint32_t>(buffer->words, buffer->words + 300 * 200));
    framebuffer->reset();
    display->destroy(target);
}

TEST_F(X11WindowTest, AParentThatDoesNotExistFailsTheOpening) {
    hn::WindowOptions o;
    o.base = {1120, 570};
    const auto opened = hn::open_embedded({hn::ParentHandle::Kind::Xlib, 0x7FFFFFF0}, o,
                                          [this](const std::shared_ptr<hn::WindowContext>&)
                                              -> common::Result<std::unique_ptr<core::WindowView>> {
                                              return std::make_unique<TestView>(probe);
                                          });
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "the host's window 0x7ffffff0 does not exist");
}

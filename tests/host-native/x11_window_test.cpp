// The X11 shell in an X server (Xvfb): the child's size at each scale, the
// pointer position after a zoom change, key and focus handling, plain
// uploads and a parent that does not exist. (What the editor shows and
// hears through the plug-in is tested with the CLAP shell.)
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "host-native/window.hpp"
#include "host-native/x11_framebuffer.hpp"
#include "support/test_view.hpp"
#include "support/x_fixture.hpp"

namespace hn = loomwright_host_native;
namespace core = loomwright_core;
namespace tx = test_host::x11;
using test_view::Probe;
using test_view::ProbeCell;
using test_view::TestView;

namespace {

struct X11WindowTest : test_support::XFixture {
    void dispatch() override { window->tick(); }
    void close_editor() override { window.reset(); }
    Probe& seen() override { return const_cast<Probe&>(*probe.read()); }

    void open(float zoom = 1.0f, double scale = 1.0) {
        hn::WindowOptions o;
        o.title = "Quorlander";
        o.base = {1120, 570};
        o.zoom = zoom;
        o.scale = scale;
        auto opened = hn::open_embedded({hn::ParentHandle::Kind::Xlib, parent}, o,
                                        [this](const std::shared_ptr<hn::WindowContext>&)
                                            -> common::Result<std::unique_ptr<core::WindowView>> {
                                            return std::make_unique<TestView>(probe);
                                        });
        ASSERT_TRUE(opened) << opened.error();
        window.emplace(std::move(*opened));
        settle();
    }

    ProbeCell probe = ProbeCell::make();
    std::optional<hn::EmbeddedWindow> window;
};

}  // namespace

TEST_F(X11WindowTest, TheChildWindowFollowsTheScaleFactor) {
    open(1.25f, 2.0);
    auto g = display->geometry(child());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 2800u);
    EXPECT_EQ(g->height, 1425u);

    window->set_scale(1.5);  // zoom 1.25 at scale 1.5
    settle();
    g = display->geometry(child());
    EXPECT_EQ(g->width, 2100u);
    EXPECT_EQ(g->height, 1069u);
    EXPECT_EQ(seen().frame_size, (core::FrameSize{2100, 1069}));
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
    const auto press = std::find_if(knob.rbegin(), knob.rend(), [](const core::ControlEvent& e) {
        return e.as<core::ControlEvent::Press>();
    });
    ASSERT_NE(press, knob.rend());
    EXPECT_EQ(press->as<core::ControlEvent::Press>()->pos, (core::Point{112, 112}));
}

TEST_F(X11WindowTest, TheWindowTakesTheKeyboardOnlyWhileThePanelOnTopTakesKeys) {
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
    seen().takes_keys = true;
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

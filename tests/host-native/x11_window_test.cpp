// The X11 shell in an X server (Xvfb): the child's size at each scale, the
// pointer position after a zoom change, key and focus handling (with
// another top-level window the user goes to among it), plain uploads,
// shared segments across sizes and a parent that does not exist. (What the
// editor shows and hears through the plug-in is tested with the CLAP shell.)
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "core/pixmap.hpp"
#include "host-native/presenter.hpp"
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

// The user goes to another top-level window while a panel has the keys:
// when the panel goes, that window keeps them (they return to the parent
// only from the editor's own window).
TEST_F(X11WindowTest, APanelClosingLeavesTheKeysWithAWindowTheUserWentTo) {
    open();
    auto other = tx::FocusWindow::open(0, 600, 320, 120);
    ASSERT_TRUE(other) << other.error();
    seen().panel = true;
    seen().takes_keys = true;
    pump();
    ASSERT_EQ(display->focus(), child());

    const auto [ox, oy] = display->on_root((*other)->window(), 100, 60);
    display->move_pointer(ox, oy);
    display->button(1, true);
    display->button(1, false);
    (*other)->poll();  // it takes the focus, as a toolkit does at a click
    ASSERT_EQ(display->focus(), (*other)->window());
    pump();

    seen().panel = false;
    pump();
    EXPECT_EQ(display->focus(), (*other)->window());
    tap(XKB_KEY_b);
    (*other)->poll();
    EXPECT_EQ((*other)->keys(), std::vector<std::uint32_t>{XKB_KEY_b}) << "its keys still reach it";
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

// Frames of each size in turn through the presenter: a larger frame is
// shown through the shared segment of the last size while the framebuffer
// makes one of its own ready a part a present, a smaller one in the segment
// at hand. Every present shows the frame exactly, the damaged parts of it
// included, and no more than two segments are ever held.
TEST_F(X11WindowTest, FramesOfEverySizeShowExactlyAsTheSharedSegmentsGrowAndShrink) {
    struct Size {
        std::uint32_t w, h;
        bool at_hand;  // the buffer is at hand at once
        bool settle;   // presented until it is at hand, else once
    };
    const Size sizes[] = {
        {1200, 900, false, true},   // the first: through a small segment while its own is made ready
        {300, 200, true, true},     // a segment of its own (the last is more than sixteen times larger)
        {640, 480, false, false},   // grown: through the last one
        {1200, 900, false, true},   // grown again before the last one was ready
        {600, 450, true, true},     // the segment at hand serves
        {1200, 900, true, true},    // and serves again
        {1, 1, true, true},         // too small a part of it: a segment of its own
        {900, 700, false, true},    // rows longer than that one holds: through a small one again
        {1200, 900, false, false},  // grown
        {500, 300, true, true},     // and smaller before it was ready: the segment it was shown through
        {1200, 900, false, true},
    };
    const xcb_window_t target = display->create_window(0, 0, 1200, 900, 0);
    const int segments = test_support::shm_segments_of_this_process();
    auto framebuffer = hn::x11::x11_framebuffer({display->connection(), target, 0});
    ASSERT_TRUE(framebuffer) << framebuffer.error();
    hn::Presenter presenter(std::move(*framebuffer));
    std::uint32_t seed = 1;
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        ASSERT_TRUE(presenter.resize(size.w, size.h));
        auto frame = core::Pixmap::create(size.w, size.h);
        ASSERT_TRUE(frame);
        const auto paint = [&](const core::PixelRect& r) {
            for (std::int32_t y = r.y; y < r.y + r.h; ++y)
                for (std::int32_t x = r.x; x < r.x + r.w; ++x)
                    frame->as_mut().row(static_cast<std::uint32_t>(y))[x] =
                        0xFF000000u |
                        ((static_cast<std::uint32_t>(x * 31 + y * 7) * 2654435761u + seed) >> 8);
            ++seed;
        };
        const std::int32_t w = static_cast<std::int32_t>(size.w), h = static_cast<std::int32_t>(size.h);
        paint({0, 0, w, h});
        EXPECT_EQ(presenter.framebuffer().buffer()->words != nullptr, size.at_hand);
        const auto shows_the_frame = [&]() {
            display->sync();
            const auto shown = display->pixels(target);
            if (!shown) return false;
            for (std::uint32_t y = 0; y < size.h; ++y)
                for (std::uint32_t x = 0; x < size.w; ++x)
                    if (shown->at(x, y) != core::xrgb(frame->view().row(y)[x])) return false;
            return true;
        };
        int presents = 0;
        bool at_hand = false;
        while (!at_hand && (presents == 0 || size.settle)) {
            ASSERT_LT(++presents, 40) << "the buffer never came to hand";
            const core::PixelRect damage[] = {{w / 4, h / 3, (w + 1) / 2, (h + 2) / 3}, {0, h - 1, 1, 1}};
            if (presents > 1)
                for (const core::PixelRect& r : damage) paint(r);
            ASSERT_TRUE(presenter.present(frame->view(), damage, false, false));
            EXPECT_TRUE(shows_the_frame()) << "present " << presents;
            EXPECT_LE(test_support::shm_segments_of_this_process(), segments + 2);
            at_hand = presenter.framebuffer().buffer()->words != nullptr;
        }
        // The window lost its contents: the buffer shows them again.
        const core::PixelRect corner[] = {{0, 0, 1, 1}};
        ASSERT_TRUE(presenter.present(frame->view(), corner, false, true));
        EXPECT_TRUE(shows_the_frame()) << "after an expose";
        if (size.settle) {
            EXPECT_EQ(test_support::shm_segments_of_this_process(), segments + 1);
        }
    }
    presenter = hn::Presenter(nullptr);
    display->sync();
    EXPECT_EQ(test_support::shm_segments_of_this_process(), segments);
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

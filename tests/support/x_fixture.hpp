#pragma once
// Fixtures for editor windows in the tests' own X server: a host window to
// open them in, and what a test does as a user (pointer, wheel, keys) and
// sees (the child window, its pixels, the input focus; with XFixture, the
// events its test view heard).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "host/x11_client.hpp"
#include "support/test_view.hpp"
#include "support/xvfb.hpp"

namespace test_support {

// A host window, and the user's side of the editor window opened in it.
class XWindowFixture : public testing::Test {
protected:
    void SetUp() override {
        if (!xvfb().running()) GTEST_SKIP() << xvfb().why();
        auto d = test_host::x11::Display::open();
        ASSERT_TRUE(d) << d.error();
        display = std::move(*d);
        parent = display->create_window(0, 0, 1500, 900);
    }
    void TearDown() override {
        close_editor();
        if (display) display->destroy(parent);
    }

    // One dispatch of the editor under test.
    virtual void dispatch() = 0;
    virtual void close_editor() = 0;

    void pump() {
        display->sync();
        dispatch();
        std::this_thread::sleep_for(std::chrono::milliseconds(9));  // past the tick guard
    }

    xcb_window_t child() {
        const auto children = display->children(parent);
        return children.empty() ? 0 : children.front();
    }
    test_host::x11::Pixels screen() {
        const auto p = display->pixels(child());
        EXPECT_TRUE(p);
        return p.value_or(test_host::x11::Pixels{});
    }
    std::pair<std::int32_t, std::int32_t> on_root(std::int32_t x, std::int32_t y) {
        return display->on_root(child(), x, y);
    }
    void click_at(std::int32_t x, std::int32_t y, std::uint8_t button = 1) {
        const auto [rx, ry] = on_root(x, y);
        display->move_pointer(rx, ry);
        display->button(button, true);
        display->button(button, false);
    }
    // Presses and releases the key of `keysym` (an xkbcommon keysym).
    void tap(std::uint32_t keysym) {
        const auto code = display->keycode_of(keysym);
        ASSERT_TRUE(code) << "no key for keysym 0x" << std::hex << keysym;
        display->key(*code, true);
        display->key(*code, false);
    }

    std::unique_ptr<test_host::x11::Display> display;
    xcb_window_t parent = 0;
};

// With a test view: what it heard and drew.
class XFixture : public XWindowFixture {
protected:
    virtual test_view::Probe& seen() = 0;

    // Dispatches until the child window exists and has been drawn since,
    // then a few times more, so that nothing the server sent stays unread.
    void settle() {
        for (int i = 0; i < 200 && !child(); ++i) pump();
        const std::size_t renders = seen().rendered.size();
        for (int i = 0; i < 200 && seen().rendered.size() == renders; ++i) pump();
        for (int i = 0; i < 3; ++i) pump();
    }

    std::vector<loomwright_core::ControlEvent> events_of(loomwright_core::ControlId id) {
        std::vector<loomwright_core::ControlEvent> out;
        for (const auto& [c, e] : seen().events)
            if (c == id) out.push_back(e);
        return out;
    }
    // The pixels shown differ from the last rendered frame in this many places.
    std::size_t differences_from_frame() {
        const auto shown = screen();
        const test_view::Probe& p = seen();
        if (shown.width != p.frame_size.width || shown.height != p.frame_size.height) return ~std::size_t{0};
        std::size_t different = 0;
        for (std::size_t i = 0; i < shown.words.size(); ++i)
            different += shown.words[i] != (p.frame[i] & 0xFFFFFFu);
        return different;
    }
};

}  // namespace test_support

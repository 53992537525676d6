// An idle editor window allocates nothing: ticks that find nothing damaged
// and no input, through a fake shell and through the X11 shell.
#include <gtest/gtest.h>

#include <thread>

#include "fakes.hpp"
#include "host-native/window.hpp"
#include "host/x11_client.hpp"
#include "support/alloc_counter.hpp"
#include "support/test_view.hpp"
#include "support/xvfb.hpp"

namespace hn = loomwright_host_native;
namespace core = loomwright_core;

namespace {

// Time for the fake shell's window. It is at file scope because the clock is passed as a plain
// function, and it moves only when the test sets it.
double fake_now = 0.0;
double fake_clock() { return fake_now; }

// The view gets a copy of the probe that shares its state with the test's, which is how the test
// can count ticks afterwards.
hn::ViewMaker maker(test_view::ProbeCell probe) {
    return
        [probe](
            const std::shared_ptr<hn::WindowContext>&) -> common::Result<std::unique_ptr<core::WindowView>> {
            return std::make_unique<test_view::TestView>(probe);
        };
}

hn::WindowOptions options() {
    hn::WindowOptions o;
    o.base = {1120, 570};
    return o;
}

}  // namespace

TEST(WindowAlloc, IdleTicksThroughAFakeShellAllocateNothing) {
    auto probe = test_view::ProbeCell::make();
    // The view logs its ticks here, and a growing vector would count as an allocation. 1000 leaves
    // ample room for the 201 expected.
    probe.write()->ticks.reserve(1000);
    fakes::FakeShell shell;
    auto window =
        hn::open_embedded({hn::ParentHandle::Kind::Xlib, 1}, options(), maker(probe), shell, fake_clock);
    ASSERT_TRUE(window);
    window->tick();                   // the first frame
    shell.last->handler->on_timer();  // and the first use of this thread's slots
    std::size_t allocations = 0;
    {
        // The counter covers the loop alone: the count is taken before the scope ends, and the
        // checks, which may allocate themselves, come after it.
        alloc_counter::Scope scope;
        for (int i = 1; i <= 200; ++i) {
            fake_now = 16.0 * i;
            window->tick();
            shell.last->handler->on_timer();
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    // The first tick plus the 200 in the loop; the timer calls add none. Without this check, a
    // window that had stopped ticking would pass as idle.
    EXPECT_EQ(probe.read()->ticks.size(), 201u);  // every tick ran
}

TEST(WindowAlloc, IdleTicksThroughTheX11ShellAllocateNothing) {
    if (!test_support::xvfb().running()) GTEST_SKIP() << test_support::xvfb().why();
    auto display = test_host::x11::Display::open();
    ASSERT_TRUE(display);
    const xcb_window_t parent = (*display)->create_window(0, 0, 1200, 600);
    auto probe = test_view::ProbeCell::make();
    {
        // The write access ends with this block, before the window is opened. Both logs get their
        // room in advance, since frames are drawn here too.
        const auto p = probe.write();
        p->ticks.reserve(1000);
        p->rendered.reserve(1000);
    }
    auto window = hn::open_embedded({hn::ParentHandle::Kind::Xlib, parent}, options(), maker(probe));
    ASSERT_TRUE(window) << window.error();
    // The first frames, and whatever the server still has to say.
    for (int i = 0; i < 20; ++i) {
        (*display)->sync();
        // Syncing before each tick, with a pause after it, gives the server's late events time to
        // arrive and be handled here and not under the counter.
        window->tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(9));
    }
    std::size_t allocations = 0;
    {
        alloc_counter::Scope scope;
        for (int i = 0; i < 30; ++i) {
            window->tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(9));
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    // Assigning an empty window closes the editor while its parent still exists; destroying the
    // parent first would take the child window with it.
    window.value() = hn::EmbeddedWindow(nullptr, std::nullopt);
    (*display)->destroy(parent);
}

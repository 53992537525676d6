#pragma once
// The shell's test description with an editor: its view is the window
// tests' TestView. Every view it makes is recorded in made(), where the
// tests find the last view's probe and window.
#include <memory>

#include "clap/shell/clap.hpp"
#include "rig.hpp"
#include "support/test_view.hpp"

namespace shell_test {

struct MadeViews {
    test_view::ProbeCell probe;
    test_view::TestView* view = nullptr;
    std::weak_ptr<loomwright_host_native::WindowContext> window;
    int count = 0;
};
inline MadeViews& made() {
    static MadeViews m;
    return m;
}

struct GuiPlugin : TestPlugin {
    static constexpr const char* ID = "labs.orvane.gui-test";
    static common::Result<std::unique_ptr<loomwright_core::WindowView>> editor_view(
        const loomwright_editor::editor::Cell& state,
        const std::shared_ptr<loomwright_host_native::WindowContext>& window) {
        // Made from the borrowed state, as the instrument's view is.
        const auto borrowed = state.borrow_mut();
        if (!borrowed) return common::fail(borrowed.error());
        made().probe = test_view::ProbeCell::make();
        auto view = std::make_unique<test_view::TestView>(made().probe);
        made().view = view.get();
        made().window = window;
        ++made().count;
        return view;
    }
};

}  // namespace shell_test

// The instrument's editor window as the plug-in opens it, over a window
// shell without a window system: the preset file service it installs.
#include <gtest/gtest.h>

#include "host/host.hpp"
#include "host-native/fakes.hpp"
#include "host-native/native_io.hpp"
#include "host-native/window.hpp"
#include "plugin/plugin.hpp"

using quorlander_plugin::QuorlanderPlugin;
namespace hn = loomwright_host_native;

namespace lc = loomwright_clap;

namespace {

std::shared_ptr<hn::NativePresetIo> installed(const loomwright_editor::editor::Cell& cell) {
    return std::dynamic_pointer_cast<hn::NativePresetIo>(cell.read()->preset_state.io);
}

}  // namespace

TEST(Editor, AnOpenedEditorHasTheFileServiceOfItsWindowUntilItCloses) {
    test_host::Host raw;
    lc::Host host(raw.raw());
    auto shared = lc::Shared::make(QuorlanderPlugin::PARAMS, QuorlanderPlugin::ID);
    ASSERT_TRUE(shared);
    lc::MainThread<QuorlanderPlugin> main(host, **shared);
    const loomwright_editor::editor::Cell& cell = main.editor();
    EXPECT_EQ(installed(cell), nullptr);

    fakes::FakeShell shell;
    const hn::ViewMaker maker = [&](const std::shared_ptr<hn::WindowContext>& window) {
        return QuorlanderPlugin::editor_view(cell, window);
    };
    const hn::WindowOptions options{"Quorlander", {1120, 570}};
    std::shared_ptr<hn::NativePresetIo> first;
    {
        auto window = hn::open_embedded({hn::ParentHandle::Kind::Xlib, 0x400001}, options, maker, shell);
        ASSERT_TRUE(window) << window.error();
        first = installed(cell);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->window(), shell.last->context);
    }
    // Closed with the window: no window to parent to, no dialog opens.
    EXPECT_EQ(first->window(), nullptr);
    first->import_file();
    EXPECT_FALSE(first->dialog_open());

    // The next opening brings its own.
    auto again = hn::open_embedded({hn::ParentHandle::Kind::Xlib, 0x400001}, options, maker, shell);
    ASSERT_TRUE(again) << again.error();
    const auto second = installed(cell);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->window(), shell.last->context);
}

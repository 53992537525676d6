// The instrument's editor window as the plug-in opens it, over a window
// shell without a window system: the preset file service it installs.
#include <gtest/gtest.h>

#include "host-native/fakes.hpp"
#include "host-native/native_io.hpp"
#include "host-native/window.hpp"
#include "host-native/zoom.hpp"
#include "host/host.hpp"
#include "plugin/plugin.hpp"

using quorlander_plugin::QuorlanderPlugin;
namespace hn = loomwright_host_native;

namespace lc = loomwright_clap;

namespace {

std::shared_ptr<hn::NativePresetIo> installed(const loomwright_editor::editor::Cell& cell) {
    return std::dynamic_pointer_cast<hn::NativePresetIo>(cell.read()->preset_state.io);
}

// An instance's main-thread part, and the maker of its editor's view for
// windows of a fake shell.
struct Instance {
    Instance()
        : host(raw.raw()),
          shared(std::move(*lc::Shared::make(QuorlanderPlugin::PARAMS, QuorlanderPlugin::ID))),
          main(host, *shared) {}
    const loomwright_editor::editor::Cell& cell() const { return main.editor(); }
    hn::ViewMaker maker() const {
        return [this](const std::shared_ptr<hn::WindowContext>& window) {
            return QuorlanderPlugin::editor_view(cell(), window);
        };
    }

    test_host::Host raw;
    lc::Host host;
    std::unique_ptr<lc::Shared> shared;
    lc::MainThread<QuorlanderPlugin> main;
    fakes::FakeShell shell;
};

}  // namespace

TEST(Editor, AnOpenedEditorHasTheFileServiceOfItsWindowUntilItCloses) {
    Instance instance;
    const loomwright_editor::editor::Cell& cell = instance.cell();
    EXPECT_EQ(installed(cell), nullptr);

    fakes::FakeShell& shell = instance.shell;
    const hn::ViewMaker maker = instance.maker();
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

// At the smallest host scale taken and the smallest zoom step the
// instrument's editor opens, draws and ticks without an internal error.
TEST(Editor, TheSmallestScaleAndZoomStepDrawAndTick) {
    Instance instance;
    hn::WindowOptions options{"Quorlander", {1120, 570}};
    options.scale = lc::shell::MIN_HOST_SCALE;
    options.zoom = hn::zoom::ZOOM_STEPS.front();
    auto window = hn::open_embedded({hn::ParentHandle::Kind::Xlib, 0x400001}, options, instance.maker(),
                                    instance.shell);
    ASSERT_TRUE(window) << window.error();
    for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(window->tick());
}

#pragma once
// An editor state with a user store in memory, its view, and the preset file
// service of a fake window installed in it: the service's outcomes reach the
// state through the view's tick, as in an open editor.
#include <memory>
#include <string>

#include "core/raster.hpp"
#include "editor/editor_fixture.hpp"
#include "editor/view.hpp"
#include "host-native/dialog_fixture.hpp"
#include "host-native/fakes.hpp"
#include "host-native/native_io.hpp"
#include "presets/library.hpp"
#include "presets/memory_store.hpp"

namespace dialog_test {

namespace hn = loomwright_host_native;
namespace ps = loomwright_presets;

inline constexpr std::uint32_t WINDOW = 0x2a0001f;

// A plain faceplate of the fixture's size.
inline std::unique_ptr<loomwright_core::RasterSource> faceplate() {
    static const loomwright_core::Raster plain{0, {}, 1120, 570};
    return std::make_unique<loomwright_core::EmbeddedRaster>(plain,
                                                             loomwright_core::Colour::rgba8(0, 0, 0, 255));
}

struct IoRig {
    IoRig() {
        rig.state.set_presets(std::make_unique<ps::MemoryStore>(), {});
        // A clock that stands still: each tick imports a chosen file whole.
        rig.state.work_clock = [] { return 0.0; };
        context->native_window.window = WINDOW;
        cell = loomwright_editor::editor::share(std::move(rig.state));
        auto made = loomwright_editor::EditorView::create(cell, faceplate());
        if (!made) throw std::runtime_error(made.error());
        view = std::move(*made);
        install(std::make_shared<hn::NativePresetIo>(context));
    }
    ~IoRig() { install(nullptr); }

    // Runs `action` with the state borrowed.
    template <class F>
    decltype(auto) with_state(F&& action) {
        const auto state = cell.write();
        return std::forward<F>(action)(*state);
    }

    // The service, in the state and here; none drops it.
    void install(std::shared_ptr<hn::NativePresetIo> service) {
        io = std::move(service);
        with_state([&](loomwright_editor::EditorState& s) { s.set_preset_io(io); });
    }

    std::optional<std::string> flash() {
        return with_state([](loomwright_editor::EditorState& s) { return s.preset_state.flash; });
    }
    void forget_flash() {
        with_state([](loomwright_editor::EditorState& s) { s.preset_state.flash.reset(); });
    }
    // One editor tick, 16 ms after the last.
    void tick() { EXPECT_EQ(view->tick(now += 16), loomwright_core::StateUse::Done); }

    // Ticks until the open dialog has answered and the tick has handed its
    // outcome on; false when it has not answered in time.
    bool settle() {
        return wait_until([&] {
            tick();
            return !io->dialog_open();
        });
    }

    // A library of two presets made from the current sound.
    std::string library_text() {
        ps::MemoryStore store;
        with_state([&](loomwright_editor::EditorState& s) {
            for (const char* name : {"Warm", "Cold"}) {
                EXPECT_TRUE(store.write(ps::PresetPath(std::nullopt, name),
                                        s.capture_preset(name).to_text(s.params())));
            }
        });
        return ps::library::export_library(store, std::nullopt).text;
    }

    editor_test::Rig rig{editor_test::FLAT};  // its state moves into the cell (no pages: no page art to draw)
    loomwright_editor::editor::Cell cell;
    std::unique_ptr<loomwright_editor::EditorView> view;
    std::shared_ptr<fakes::FakeContext> context = std::make_shared<fakes::FakeContext>();
    std::shared_ptr<hn::NativePresetIo> io;
    double now = 0;
};

}  // namespace dialog_test

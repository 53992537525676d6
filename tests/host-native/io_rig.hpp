#pragma once
// An editor state with a user store in memory and the preset file service of
// a fake window, and what the editor's tick does with the service's events.
#include <memory>
#include <string>
#include <variant>

#include "host-native/dialog_fixture.hpp"
#include "host-native/fakes.hpp"
#include "host-native/native_io.hpp"
#include "presets/library.hpp"
#include "presets/memory_store.hpp"
#include "toolkit/editor/editor_fixture.hpp"

namespace dialog_test {

namespace hn = loomwright_host_native;
namespace lp = loomwright_presets;

inline constexpr std::uint32_t WINDOW = 0x2a0001f;

// One event as the tick hands it on: imports to the session, the rest flashed.
inline void apply(loomwright::EditorState& state, const lp::IoEvent& event) {
    if (const auto* imported = std::get_if<lp::IoEvent::Imported>(&event.value)) {
        state.import_and_flash(imported->text);
    } else if (const auto* exported = std::get_if<lp::IoEvent::Exported>(&event.value)) {
        state.flash_preset(loomwright::presets::exported_text(exported->file_name));
    } else {
        state.flash_preset(std::get<lp::IoEvent::Failed>(event.value).message);
    }
}

struct IoRig {
    IoRig() {
        rig.state.set_presets(std::make_unique<lp::MemoryStore>(), {});
        context->native_window.window = WINDOW;
    }

    loomwright::EditorState& state() { return rig.state; }
    const std::optional<std::string>& flash() { return rig.state.preset_state.flash; }

    // Ticks until the open dialog has answered and every event is handed on;
    // false when it has not answered in time.
    bool settle() {
        return wait_until([&] {
            while (auto event = io->take_event()) apply(rig.state, *event);
            return !io->dialog_open();
        });
    }

    // A library of two presets made from the current sound.
    std::string library_text() {
        lp::MemoryStore store;
        const auto params = std::span<const loomwright_model::ParamSpec>(editor_test::PARAMS);
        for (const char* name : {"Warm", "Cold"}) {
            EXPECT_TRUE(store.write(lp::PresetPath(std::nullopt, name),
                                    rig.state.capture_preset(name).to_text(params)));
        }
        return lp::library::export_library(store, std::nullopt).text;
    }

    editor_test::Rig rig;
    std::shared_ptr<fakes::FakeContext> context = std::make_shared<fakes::FakeContext>();
    std::shared_ptr<hn::NativePresetIo> io = std::make_shared<hn::NativePresetIo>(context);
};

}  // namespace dialog_test

#pragma once
// What the shell needs to know about an instrument, bound at build time.
//
// A plug-in description is a type with static members only:
//
//   struct MyPlugin {
//       static constexpr const char* ID = "com.example.synth";     // descriptor id, stderr prefix
//       static constexpr const char* NAME = "Synth";               // descriptor, preset folder, app name
//       static constexpr const char* VENDOR = "Example";
//       static constexpr const char* VERSION = "1.0.0";
//       static constexpr std::array<const char*, 2> FEATURES = {"instrument", "stereo"};
//       static constexpr std::span<const loomwright_model::ParamSpec> PARAMS = TABLE;
//       static constexpr std::size_t FRAME_LEN = 64;               // words of the display frame
//       static constexpr std::span<const loomwright_model::FactoryPreset> FACTORY_PRESETS = {};
//       using Engine = MyEngine;                                    // made from the sample rate (f32)
//       static loomwright_editor::EditorState editor_state(std::unique_ptr<loomwright_bridge::EngineLink>);
//   };
//
// It may also give `static std::unique_ptr<loomwright_presets::PresetStore>
// preset_store()`; without one the shell uses the user preset folder
// (DirStore::default_for with VENDOR and NAME). The engine may state the
// sample rates it can be made for (`static constexpr
// loomwright_bridge::SampleRates RATES`); activation refuses any other.
//
// A plug-in with an editor gives the maker of its view, which the window
// calls as it opens (with the instance's editor state and the new window's
// context, for services parented to the window); the shell then offers
// "clap.gui" and "clap.timer-support":
//
//   static common::Result<std::unique_ptr<loomwright_core::WindowView>> editor_view(
//       const loomwright_editor::editor::Cell& state,
//       const std::shared_ptr<loomwright_host_native::WindowContext>& window);
#include <concepts>
#include <cstddef>
#include <memory>
#include <span>

#include "bridge/channels.hpp"
#include "bridge/engine.hpp"
#include "common/error.hpp"
#include "core/view.hpp"
#include "editor/state.hpp"
#include "host-native/shell.hpp"
#include "model/param.hpp"
#include "model/preset.hpp"
#include "presets/store.hpp"

namespace loomwright_clap {

template <class P>
concept LoomwrightPlugin = requires(std::unique_ptr<loomwright_bridge::EngineLink> link) {
    { P::ID } -> std::convertible_to<const char*>;
    { P::NAME } -> std::convertible_to<const char*>;
    { P::VENDOR } -> std::convertible_to<const char*>;
    { P::VERSION } -> std::convertible_to<const char*>;
    {std::span<const char* const>(P::FEATURES)};
    {std::span<const loomwright_model::ParamSpec>(P::PARAMS)};
    { P::FRAME_LEN } -> std::convertible_to<std::size_t>;
    {std::span<const loomwright_model::FactoryPreset>(P::FACTORY_PRESETS)};
    { P::editor_state(std::move(link)) } -> std::same_as<loomwright_editor::EditorState>;
    requires loomwright_bridge::Engine<typename P::Engine>;
    requires std::constructible_from<typename P::Engine, float>;
};

template <class P>
concept HasEditorView = requires(const loomwright_editor::editor::Cell& state,
                                 const std::shared_ptr<loomwright_host_native::WindowContext>& window) {
    {
        P::editor_view(state, window)
        } -> std::same_as<common::Result<std::unique_ptr<loomwright_core::WindowView>>>;
};

namespace shell {

// The user preset store for a product: its folder under the user's data
// directory, or an empty in-memory store when no data directory is known
// (which says that what is saved is kept only while the host runs, and why).
std::unique_ptr<loomwright_presets::PresetStore> user_preset_store(const char* vendor, const char* name);

template <LoomwrightPlugin P>
std::unique_ptr<loomwright_presets::PresetStore> preset_store() {
    if constexpr (requires { P::preset_store(); })
        return P::preset_store();
    else
        return user_preset_store(P::VENDOR, P::NAME);
}

}  // namespace shell

}  // namespace loomwright_clap

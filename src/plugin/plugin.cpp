#include "plugin/plugin.hpp"

#include "core/layout.hpp"

namespace quorlander_plugin {

namespace {

// The faceplate's size without its controls: the editor state keeps the
// parameter model, the presets and the saved settings over it.
const loomwright_core::Layout FACEPLATE_ONLY{{}, {}, loomwright_core::Size{1120, 570}};

}  // namespace

const std::span<const loomwright_model::FactoryPreset> QuorlanderPlugin::FACTORY_PRESETS = {};

loomwright::EditorState QuorlanderPlugin::editor_state(std::unique_ptr<loomwright_bridge::EngineLink> link) {
    return loomwright::EditorState(FACEPLATE_ONLY, PARAMS, {}, std::move(link));
}

}  // namespace quorlander_plugin

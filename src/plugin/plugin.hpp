#pragma once
// Quorlander as the CLAP shell sees it: the descriptor texts, the parameter
// table, the display frame's size, the engine, the editor state and the
// factory presets.
#include <array>
#include <cstddef>
#include <memory>
#include <span>

#include "bridge/channels.hpp"
#include "bridge/frame.hpp"
#include "clap/shell/clap.hpp"
#include "common/version.hpp"
#include "editor/state.hpp"
#include "engine/quorlander_engine.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "instrument/params.hpp"
#include "model/param.hpp"
#include "model/preset.hpp"

namespace quorlander_plugin {

struct QuorlanderPlugin {
    static constexpr const char* ID = "labs.orvane.quorlander";
    static constexpr const char* NAME = "Quorlander";
    static constexpr const char* VENDOR = "Orvane Labs";
    static constexpr const char* VERSION = common::VERSION;
    static constexpr std::array<const char*, 3> FEATURES = {"instrument", "synthesizer", "stereo"};
    static constexpr std::span<const loomwright_model::ParamSpec> PARAMS = quorlander::PARAMS;
    static constexpr std::size_t FRAME_LEN = loomwright_bridge::frame::FRAME_LEN;
    static constexpr quorlander::FactoryPresetList FACTORY_PRESETS{};
    using Engine = quorlander_engine::QuorlanderEngine;

    // The instrument's editor state (faceplate, bindings, displays) around
    // the editor end of the bridge.
    static loomwright_editor::EditorState editor_state(std::unique_ptr<loomwright_bridge::EngineLink> link);

    // The editor view of an opening window: the EditorView over the state
    // and the faceplate's raster source, with the preset file service of the
    // window (its file dialogs parented to it) installed in the state and
    // closed with the view. With it the shell offers "clap.gui" and
    // "clap.timer-support" (docs/window.md). A state that is busy, or a view
    // that cannot be made, answers its message.
    static common::Result<std::unique_ptr<loomwright_core::WindowView>> editor_view(
        const loomwright_editor::editor::Cell& state,
        const std::shared_ptr<loomwright_host_native::WindowContext>& window);
};

using Entry = loomwright_clap::ClapEntry<QuorlanderPlugin>;

}  // namespace quorlander_plugin

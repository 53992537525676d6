#include "plugin/plugin.hpp"

#include "instrument/state.hpp"
#include "toolkit/editor/view.hpp"

namespace quorlander_plugin {

loomwright::EditorState QuorlanderPlugin::editor_state(std::unique_ptr<loomwright_bridge::EngineLink> link) {
    return quorlander::state(std::move(link));
}

common::Result<std::unique_ptr<loomwright_core::WindowView>> QuorlanderPlugin::editor_view(
    const loomwright::editor::Cell& state, const std::shared_ptr<loomwright_host_native::WindowContext>&) {
    auto view = loomwright::EditorView::create(state, quorlander::raster());
    if (!view) return common::fail(view.error());
    return std::unique_ptr<loomwright_core::WindowView>(std::move(*view));
}

}  // namespace quorlander_plugin

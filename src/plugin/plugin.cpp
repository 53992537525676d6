/*
 * Builds the editor state around an engine link and, for an opening window, a view over that
 * state, handing one file service to both.
 */
#include "plugin/plugin.hpp"

#include "editor/view.hpp"
#include "host-native/native_io.hpp"
#include "instrument/state.hpp"

namespace quorlander_plugin {

loomwright_editor::EditorState QuorlanderPlugin::editor_state(
    std::unique_ptr<loomwright_bridge::EngineLink> link) {
    return quorlander::state(std::move(link));
}

common::Result<std::unique_ptr<loomwright_core::WindowView>> QuorlanderPlugin::editor_view(
    const loomwright_editor::editor::Cell& state,
    const std::shared_ptr<loomwright_host_native::WindowContext>& window) {
    auto borrowed = state.borrow_mut();
    if (!borrowed) return common::fail(borrowed.error());
    auto view = loomwright_editor::EditorView::create(state, **borrowed, quorlander::raster());
    // Returning here keeps the state from getting a file service for a window that has no view.
    if (!view) return common::fail(view.error());
    // The file dialogs of this window; they close with its view.
    auto io = std::make_shared<loomwright_host_native::NativePresetIo>(window);
    (*borrowed)->set_preset_io(io);
    // Comes after set_preset_io because the pointer is moved away here.
    return loomwright_host_native::with_file_service(std::move(*view), std::move(io));
}

}  // namespace quorlander_plugin

#include "plugin/plugin.hpp"

#include "instrument/state.hpp"

namespace quorlander_plugin {

loomwright::EditorState QuorlanderPlugin::editor_state(std::unique_ptr<loomwright_bridge::EngineLink> link) {
    return quorlander::state(std::move(link));
}

}  // namespace quorlander_plugin

#pragma once
// The instrument's editor state: the one entry into the editor content,
// called once per plug-in instance while the instance is made.
#include <memory>
#include <string_view>

#include "bridge/channels.hpp"
#include "common/version.hpp"
#include "instrument/ctx.hpp"
#include "toolkit/editor/state.hpp"

namespace quorlander {

inline constexpr std::string_view PRODUCT = "Quorlander";
inline constexpr std::string_view VERSION = common::VERSION;

// The editor state over the instrument's faceplate, parameter table and
// bindings, with the randomiser hooks of its preset session and the product
// and version its presets are checked against.
// A wiring error of the description throws common::Broken with its message.
loomwright::EditorState state(std::unique_ptr<loomwright_bridge::EngineLink> link);
// The same around a given interaction context (for tools and tests that
// look into it); the state's bindings and widgets share it.
loomwright::EditorState state(std::unique_ptr<loomwright_bridge::EngineLink> link, const SharedCtx& ctx);

}  // namespace quorlander

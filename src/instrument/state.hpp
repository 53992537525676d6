#pragma once
// The instrument's editor state: the one entry into the editor content,
// called once per plug-in instance while the instance is made.
#include <memory>
#include <string_view>

#include "bridge/channels.hpp"
#include "common/version.hpp"
#include "core/raster.hpp"
#include "editor/state.hpp"
#include "instrument/ctx.hpp"

namespace quorlander {

inline constexpr std::string_view PRODUCT = "Quorlander";
inline constexpr std::string_view VERSION = common::VERSION;

// The editor state over the instrument's faceplate, parameter table and
// bindings, with the randomiser hooks of its preset session and the product
// and version its presets are checked against.
// A wiring error of the description throws common::Broken with its message.
loomwright_editor::EditorState state(std::unique_ptr<loomwright_bridge::EngineLink> link);
// The same around a given interaction context (for tools and tests that
// look into it); the state's bindings and widgets share it.
loomwright_editor::EditorState state(std::unique_ptr<loomwright_bridge::EngineLink> link,
                                     const SharedCtx& ctx);

// The faceplate as the editor view's raster source: its art over the
// background red 32, green 32, blue 36, a stand-in at a new scale until the
// editor's ticks have made it exact.
std::unique_ptr<loomwright_core::RasterSource> raster();

}  // namespace quorlander

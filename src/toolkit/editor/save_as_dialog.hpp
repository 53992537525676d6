#pragma once
// The preset Save As dialog over the session's user store: what the editor
// view opens for a save that needs a name, and the preset browser for its
// Save As button.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/geom.hpp"
#include "toolkit/editor/save_as.hpp"
#include "toolkit/editor/state.hpp"

namespace loomwright::browser {

// The name offered when the current preset has none.
inline constexpr std::string_view NEW_PRESET = "New Preset";
// The overwrite question's size, centred over the same anchor.
inline constexpr float CONFIRM_W = 260;
inline constexpr float CONFIRM_H = 74;

// The dialog centred over `anchor`; none when the editor keeps no user
// store. It offers the current name (else "New Preset") and the store's
// named folders in listing order, and preselects, by the first rule that
// applies: the current user place's folder; the folder named like the last
// random sound's flavour in any ASCII case (or the flavour itself, added in
// name order, which saving then creates); the caller's `folder`; the top
// level. Saving checks the name rule (its message goes to the error line),
// writes a new preset at once (flash "Saved “{}”", the dialog closes; a
// failed write's message goes to the error line) and replaces the dialog by
// "Replace “{}”?" when the preset exists (confirming writes it and flashes
// the outcome).
std::unique_ptr<SaveAs> save_as_dialog(EditorState& state, const core::Rect& anchor,
                                       std::optional<std::string> folder);

}  // namespace loomwright::browser

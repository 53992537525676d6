#pragma once
// An editor setting saved with the instance: a key and its value, both text.
// The parts of the editor state each save and restore their own keys.
#include <string>
#include <utility>

namespace loomwright_editor {

using UiPair = std::pair<std::string, std::string>;

}  // namespace loomwright_editor

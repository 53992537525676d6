// Preset and library files dropped on the editor.
#include "presets/files.hpp"
#include "presets/store.hpp"
#include "toolkit/editor/state.hpp"
#include "common/utf8.hpp"

namespace loomwright::presets {

namespace {

// A file name as text, ill-formed bytes replaced by U+FFFD.
std::string decoded(std::string_view bytes) {
    std::string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) common::utf8::append(out, common::utf8::decode(bytes, pos));
    return out;
}

}  // namespace

bool import_drop(EditorState& state, const core::DropPayload& payload) {
    bool taken = false;
    for (const std::filesystem::path& path : payload.files) {
        if (!path.has_filename()) continue;
        if (!loomwright_presets::presets::is_import_file(decoded(path.filename().native()))) continue;
        taken = true;
        auto text = loomwright_presets::files::read_import(path);
        if (!text) {
            state.flash_preset(import_failed_text(text.error()));
            continue;
        }
        state.import_and_flash(*text);
    }
    return taken;
}

}  // namespace loomwright::presets

// Preset and library files dropped on the editor.
#include "common/utf8.hpp"
#include "editor/import_job.hpp"
#include "editor/state.hpp"
#include "presets/store.hpp"

namespace loomwright_editor::preset_ui {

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
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& path : payload.files) {
        if (!path.has_filename()) continue;
        if (!loomwright_presets::presets::is_import_file(decoded(path.filename().native()))) continue;
        files.push_back(path);
    }
    if (files.empty()) return false;
    // The files are read and imported in slices; the first one starts now,
    // so that a single preset is in at once.
    state.start_import(std::move(files));
    state.import_slice(IMPORT_SLICE_MS);
    return true;
}

}  // namespace loomwright_editor::preset_ui

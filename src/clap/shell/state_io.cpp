/*
 * Connects the shell with the host's params extension, the editor state and the preset store. The
 * helpers that take an editor cell share one order: they leave at once when it is busy, then
 * borrow it and test the borrow before use. A skipped call is not queued, so the work waits until
 * the caller tries again.
 */
#include "clap/shell/state_io.hpp"

#include <cstdio>
#include <utility>

#include "host-native/zoom.hpp"
#include "presets/dir_store.hpp"
#include "presets/memory_store.hpp"
#include "editor/import_job.hpp"
#include "clap/shell/description.hpp"

namespace loomwright_clap::shell {

std::vector<state::Pair> pairs_of(const std::vector<loomwright_editor::UiPair>& pairs) {
    std::vector<state::Pair> out;
    out.reserve(pairs.size());
    for (const auto& [key, value] : pairs) out.push_back({key, value});
    return out;
}

std::vector<loomwright_editor::UiPair> ui_pairs_of(const std::vector<state::Pair>& pairs) {
    std::vector<loomwright_editor::UiPair> out;
    out.reserve(pairs.size());
    for (const auto& pair : pairs) out.emplace_back(pair.key, pair.value);
    return out;
}

common::Result<state::Decoded> decode_or_report(std::span<const std::uint8_t> bytes,
                                                const loomwright_model::ParamIds& ids, const char* plugin_id) {
    auto decoded = state::decode(bytes, ids, loomwright_host_native::zoom::nearest_zoom);
    if (!decoded) {
        std::fprintf(stderr, "%s: %s\n", plugin_id, decoded.error().message().c_str());
        return common::fail(INVALID_STATE);
    }
    // The dereferenced result is an lvalue; without the move its values and pairs would be copied.
    return std::move(*decoded);
}

void rescan_values(const Host& host) noexcept {
    const auto* params = host.extension<clap_host_params>(CLAP_EXT_PARAMS);
    // A host may offer the extension and still leave the function pointer null, so both are
    // tested.
    if (params && params->rescan) params->rescan(host.raw(), CLAP_PARAM_RESCAN_VALUES);
}

void request_flush(const Host& host) noexcept {
    const auto* params = host.extension<clap_host_params>(CLAP_EXT_PARAMS);
    if (params && params->request_flush) params->request_flush(host.raw());
}

void pump_if_free(const loomwright_editor::editor::Cell& editor) {
    if (editor.busy()) return;
    if (const auto state = editor.borrow_mut()) (*state)->pump();
}

bool import_slice_if_free(const loomwright_editor::editor::Cell& editor) {
    // Busy counts as still running: false would tell the caller that the import is over while
    // slices may remain.
    if (editor.busy()) return true;
    const auto state = editor.borrow_mut();
    if (!state) return true;
    return (*state)->import_slice(loomwright_editor::preset_ui::IMPORT_SLICE_MS);
}

bool importing(const loomwright_editor::editor::Cell& editor) {
    if (editor.busy()) return false;
    const auto state = editor.borrow();
    return state && (*state)->importing();
}

// A stop that meets a busy state is dropped without a sign to the caller, and the import stays as
// it was.
void stop_import_if_free(const loomwright_editor::editor::Cell& editor) {
    if (editor.busy()) return;
    if (const auto state = editor.borrow_mut()) (*state)->stop_import();
}

void request_flush_if_wanted(const loomwright_editor::editor::Cell& editor, bool processing,
                             const Host& host) {
    // Leaving here keeps the flag set, so a request made while the state is busy is still there
    // for the next call.
    if (editor.busy()) return;
    const auto state = editor.borrow_mut();
    if (!state) return;
    // The flag is cleared even when audio is processed: the process call drains the editor link
    // itself, so the request has no further use.
    const bool wanted = std::exchange((*state)->wants_flush, false);
    if (wanted && !processing) request_flush(host);
}

// The result is not null: when no default directory can be had for this vendor and name, a memory
// store takes its place.
std::unique_ptr<loomwright_presets::PresetStore> user_preset_store(const char* vendor, const char* name) {
    if (auto dir = loomwright_presets::DirStore::default_for(vendor, name))
        return std::make_unique<loomwright_presets::DirStore>(std::move(*dir));
    return std::make_unique<loomwright_presets::MemoryStore>();
}

}  // namespace loomwright_clap::shell

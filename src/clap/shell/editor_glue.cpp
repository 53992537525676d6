/*
 * Lets host callbacks reach the shared editor state without waiting: a call that finds it in use
 * gives up at once with an answer that needs no state. busy() is asked first, and the borrow's own
 * result is still tested before the state is touched.
 */
#include "clap/shell/editor_glue.hpp"

#include <utility>

#include "clap/shell/host_params.hpp"
#include "editor/import_job.hpp"

namespace loomwright_clap::shell {

void pump_if_free(const loomwright_editor::editor::Cell& editor) {
    if (editor.busy()) return;
    if (const auto state = editor.borrow_mut()) (*state)->pump();
}

bool import_slice_if_free(const loomwright_editor::editor::Cell& editor) {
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

void stop_import_if_free(const loomwright_editor::editor::Cell& editor) {
    if (editor.busy()) return;
    if (const auto state = editor.borrow_mut()) (*state)->stop_import();
}

void request_flush_if_wanted(const loomwright_editor::editor::Cell& editor, bool processing,
                             const Host& host) {
    if (editor.busy()) return;
    const auto state = editor.borrow_mut();
    if (!state) return;
    // The flag is cleared before processing is looked at, so a wish found while audio runs is
    // dropped, not kept for a later call.
    const bool wanted = std::exchange((*state)->wants_flush, false);
    if (wanted && !processing) request_flush(host);
}

}  // namespace loomwright_clap::shell

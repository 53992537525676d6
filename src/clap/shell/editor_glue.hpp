#pragma once
// The calls of the host's callbacks (params, state, the host timer, gui
// destroy) into the editor state: each only when the state is free, so that
// none of them waits on the editor.
#include "clap/host.hpp"
#include "editor/state.hpp"

namespace loomwright_clap::shell {

// The host's new values into the model, unless the editor state is in use.
void pump_if_free(const loomwright_editor::editor::Cell& editor);

// A preset import that outlives its editor window goes on from the host's
// timer: one slice when the state is free. Whether it still runs (true too
// when the state was busy: the next timer tries again).
bool import_slice_if_free(const loomwright_editor::editor::Cell& editor);
// Whether a preset import is running (false when the state is busy).
bool importing(const loomwright_editor::editor::Cell& editor);
// Stops a running preset import cleanly when the state is free.
void stop_import_if_free(const loomwright_editor::editor::Cell& editor);
// When the editor state is free: takes its wants-flush flag, and when it was
// set and no audio is processed (only a params flush then carries the
// editor's changes to the engine), asks the host for a flush.
void request_flush_if_wanted(const loomwright_editor::editor::Cell& editor, bool processing,
                             const Host& host);

}  // namespace loomwright_clap::shell

#pragma once
// The non-generic pieces of the shell's main-thread part: the sample-rate
// check, the state record's editor pairs, decoding with its report, and the
// host's params requests.
#include <cstdint>
#include <span>
#include <vector>

#include "clap/host.hpp"
#include "clap/state.hpp"
#include "editor/state.hpp"
#include "model/param_ids.hpp"

namespace loomwright_clap::shell {

inline constexpr const char* INVALID_STATE = "invalid state (details on stderr)";
inline constexpr const char* UNSUPPORTED_RATE = "unsupported sample rate (8000 Hz to 1536000 Hz)";
inline constexpr double MIN_RATE = 8000.0;
inline constexpr double MAX_RATE = 1536000.0;

// The engine's random walks and filters need a finite rate in a sane range:
// a rate of 0 would stall them, an enormous one would size every delay line
// beyond memory.
inline bool rate_supported(double rate) noexcept { return rate >= MIN_RATE && rate <= MAX_RATE; }

std::vector<state::Pair> pairs_of(const std::vector<loomwright_editor::UiPair>& pairs);
std::vector<loomwright_editor::UiPair> ui_pairs_of(const std::vector<state::Pair>& pairs);

// The decoded record, snapped to the zoom steps; a record that does not
// decode gives one line "{plugin_id}: {detail}" on standard error and the
// result "invalid state (details on stderr)".
common::Result<state::Decoded> decode_or_report(std::span<const std::uint8_t> bytes,
                                                const loomwright_model::ParamIds& ids, const char* plugin_id);

// The host's "clap.params": rescan the values; ask for a flush. Nothing when
// the host lacks the extension.
void rescan_values(const Host& host) noexcept;
void request_flush(const Host& host) noexcept;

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

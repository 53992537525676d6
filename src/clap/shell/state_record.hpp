#pragma once
// The state record as the shell reads and writes it: the editor's pairs in
// the record's form and back, and decoding with its report.
#include <cstdint>
#include <span>
#include <vector>

#include "clap/state.hpp"
#include "editor/state.hpp"
#include "model/param_ids.hpp"

namespace loomwright_clap::shell {

inline constexpr const char* INVALID_STATE = "invalid state (details on stderr)";

std::vector<state::Pair> pairs_of(const std::vector<loomwright_editor::UiPair>& pairs);
std::vector<loomwright_editor::UiPair> ui_pairs_of(const std::vector<state::Pair>& pairs);

// The decoded record, snapped to the zoom steps; a record that does not
// decode gives one line "{plugin_id}: {detail}" on standard error and the
// result "invalid state (details on stderr)".
common::Result<state::Decoded> decode_or_report(std::span<const std::uint8_t> bytes,
                                                const loomwright_model::ParamIds& ids, const char* plugin_id);

}  // namespace loomwright_clap::shell

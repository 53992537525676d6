/*
 * Converts the editor's pairs to and from the record's pair type, copying the texts and keeping
 * their order, and wraps the decoder so that its typed error ends as a line on stderr and a fixed
 * text for the caller.
 */
#include "clap/shell/state_record.hpp"

#include <cstdio>
#include <utility>

#include "host-native/zoom.hpp"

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
                                                const loomwright_model::ParamIds& ids,
                                                const char* plugin_id) {
    // The snapping function is handed in here, so the decoder itself needs no knowledge of the
    // zoom steps.
    auto decoded = state::decode(bytes, ids, loomwright_host_native::zoom::nearest_zoom);
    if (!decoded) {
        std::fprintf(stderr, "%s: %s\n", plugin_id, decoded.error().message().c_str());
        return common::fail(INVALID_STATE);
    }
    return std::move(*decoded);
}

}  // namespace loomwright_clap::shell

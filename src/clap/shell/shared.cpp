/*
 * Builds the id table before the object that holds it, so a table that fails leaves no Shared
 * behind; the finished ids are moved into their const member.
 */
#include "clap/shell/shared.hpp"

#include <cstdio>

namespace loomwright_clap {

common::Result<std::unique_ptr<Shared>> Shared::make(std::span<const loomwright_model::ParamSpec> table,
                                                     const char* plugin_id) {
    auto ids = loomwright_model::ParamIds::make(table);
    if (!ids) {
        std::fprintf(stderr, "%s: %s\n", plugin_id, ids.error().c_str());
        return common::fail(INVALID_PARAMS);
    }
    return std::make_unique<Shared>(std::move(*ids));
}

}  // namespace loomwright_clap

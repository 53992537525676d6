#pragma once
// Host identifiers to parameter indices.
//
// Hosts, the state record and preset text address a parameter by its stable
// 32-bit identifier; inside the plug-in it is addressed by its index in the
// table. ParamIds is built once per instance, immutable afterwards, and read
// from the main and the audio thread at once (index allocates nothing).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "model/param.hpp"

namespace loomwright_model {

class ParamIds {
public:
    struct Entry {
        std::uint32_t id;
        std::uint32_t index;
    };

    // Checks that the table is sound (check_table), that every row has an id and
    // that no two rows share one; the error names the offending rows.
    static common::Result<ParamIds> make(std::span<const ParamSpec> table);

    // The index of the row with this id; none for an id not in the table.
    std::optional<std::uint32_t> index(std::uint32_t id) const noexcept;

    // The (id, index) pairs, sorted by id, then by index.
    std::span<const Entry> entries() const noexcept { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace loomwright_model

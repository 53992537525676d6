/*
 * Builds a sorted list of (id, row index) pairs and finds rows in it by binary search. make fails
 * on an unsound table, a row without an id or a shared id before it returns anything, so index can
 * rely on sorted, unique keys.
 */
#include "model/param_ids.hpp"

#include <algorithm>
#include <string>

#include "common/utf8.hpp"

namespace loomwright_model {
namespace {

using common::utf8::straight_quoted;

}  // namespace

common::Result<ParamIds> ParamIds::make(std::span<const ParamSpec> table) {
    if (auto sound = check_table(table); !sound) return common::pass_on(std::move(sound));

    ParamIds ids;
    ids.entries_.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].id() == NO_ID)
            return common::fail("param " + std::to_string(i) + " (" + straight_quoted(table[i].name()) +
                                ") has no id. Give every ParamSpec a stable `.id(n)`; hosts save "
                                "automation and projects against it");
        ids.entries_.push_back({table[i].id(), static_cast<std::uint32_t>(i)});
    }
    // std::sort does not keep equal ids in table order; breaking ties by index makes the error
    // below name the earlier row first.
    std::sort(ids.entries_.begin(), ids.entries_.end(),
              [](const Entry& a, const Entry& b) { return a.id != b.id ? a.id < b.id : a.index < b.index; });
    const auto shared = std::adjacent_find(ids.entries_.begin(), ids.entries_.end(),
                                           [](const Entry& a, const Entry& b) { return a.id == b.id; });
    if (shared != ids.entries_.end())
        return common::fail("params " + straight_quoted(table[shared->index].name()) + " and " +
                            straight_quoted(table[(shared + 1)->index].name()) + " share id " +
                            std::to_string(shared->id) + ". Param ids must be unique");
    return ids;
}

std::optional<std::uint32_t> ParamIds::index(std::uint32_t id) const noexcept {
    // lower_bound stops at the first id not below the key: with ids 2, 5 and 9, a search for 6
    // stops at 9, hence the equality check.
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const Entry& e, std::uint32_t key) { return e.id < key; });
    if (it == entries_.end() || it->id != id) return std::nullopt;
    return it->index;
}

}  // namespace loomwright_model

/*
 * Keeps PNG bytes by key, with one store per thread, and remembers which keys were requested.
 */
#include "core/assets.hpp"

namespace loomwright_core::assets {

thread_local common::Shared<Store> STORE = common::Shared<Store>::make_named("the asset store is busy");

std::optional<SharedBytes> Store::lookup(std::string_view key) const {
    const auto it = images_.find(key);
    if (it == images_.end()) return std::nullopt;
    return it->second;
}

void Store::request(std::string_view key) {
    // The set answers repeats while the vector keeps the order; insert removes the key from
    // neither.
    if (requested_set_.contains(key)) return;
    requested_set_.emplace(key);
    requested_.emplace_back(key);
}

void Store::insert(std::string key, SharedBytes png) {
    images_.insert_or_assign(std::move(key), std::move(png));
    // Replacing an existing key counts as a change too.
    ++generation_;
}

}  // namespace loomwright_core::assets

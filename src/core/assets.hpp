#pragma once
// The per-thread asset store: PNG files that images of source kind 1 name
// by key (core/raster.hpp), and the keys that were asked for and missing.
//
// Images with a key the store lacks draw as provisional blanks; whoever
// fills the store later calls insert, whose new generation tells those
// blanks (and the compositor's page crops) to rebuild.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/shared.hpp"

namespace loomwright_core::assets {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class Store {
public:
    // The PNG bytes held under the key (a new shared reference).
    std::optional<SharedBytes> lookup(std::string_view key) const;
    // Queues the key once: later requests of the same key change nothing.
    void request(std::string_view key);
    std::uint64_t generation() const noexcept { return generation_; }
    // Keys asked for and not found, in the order of their first request.
    std::span<const std::string> requested() const noexcept { return requested_; }
    // Holds `png` under the key and moves the generation on.
    void insert(std::string key, SharedBytes png);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> requested_;
    std::unordered_map<std::string, SharedBytes, Hash, std::equal_to<>> images_;
    std::unordered_set<std::string, Hash, std::equal_to<>> requested_set_;
    std::uint64_t generation_ = 0;
};

// This thread's store, made empty on first use and dropped at thread exit.
// Borrowing it while it is borrowed for a change fails with "the asset
// store is busy".
extern thread_local common::Shared<Store> STORE;

}  // namespace loomwright_core::assets

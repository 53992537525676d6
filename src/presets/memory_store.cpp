/*
 * Holds presets in memory as a nested map, folder name to preset name to text, with the null
 * folder key for presets outside a named folder. Names about to be stored first pass the presets::
 * checks and are kept in the form those return, while names to look up are used exactly as given.
 * Failures come back as a status before the map is touched, so a refused call changes nothing.
 */
#include "presets/memory_store.hpp"

#include <algorithm>

namespace loomwright_presets {

// The null key is there from the start, so listing shows that folder even when empty. The folder
// operations take a plain name, which never matches the null key, so they cannot rename or remove
// it.
MemoryStore::MemoryStore() { folders_.emplace(std::nullopt, Presets{}); }

MemoryStore::MemoryStore(std::string no_folder_reason) : MemoryStore() {
    ephemeral_ = std::move(no_folder_reason);
}

std::optional<std::string> MemoryStore::ephemeral() const { return ephemeral_; }

std::optional<std::string> MemoryStore::problem() const {
    if (!ephemeral_) return std::nullopt;
    return "User presets are kept only while the host runs: " + *ephemeral_;
}

bool MemoryStore::has_folder(std::string_view name) const {
    return folders_.contains(std::optional<std::string>(std::string(name)));
}

// Made afresh at every call: nothing is kept to go stale.
SharedListing MemoryStore::listing() const {
    std::vector<Folder> out;
    out.reserve(folders_.size());
    for (const auto& [name, presets] : folders_) {
        Folder f{name, {}};
        for (const auto& entry : presets) f.presets.push_back(entry.first);
        presets::sort_names(f.presets);
        out.push_back(std::move(f));
    }
    // The map iterates in byte order, which is not necessarily folder_less order. A stable sort
    // leaves folders that compare equal in map order, so the result is the same at every call.
    std::stable_sort(out.begin(), out.end(),
                     [](const Folder& a, const Folder& b) { return presets::folder_less(a.name, b.name); });
    return Listing::of(std::move(out));
}

std::optional<std::string> MemoryStore::read(const PresetPath& path) const {
    const auto folder = folders_.find(path.folder);
    if (folder == folders_.end()) return std::nullopt;
    const auto preset = folder->second.find(path.name);
    if (preset == folder->second.end()) return std::nullopt;
    return preset->second;
}

common::Status MemoryStore::write(const PresetPath& path, std::string_view text) {
    auto valid = presets::valid_path(path);
    if (!valid) return common::pass_on(std::move(valid));
    // Indexing creates a missing folder, so no add_folder is needed first; a preset of the same
    // name has its text replaced.
    folders_[valid->folder].insert_or_assign(std::move(valid->name), std::string(text));
    return {};
}

common::Status MemoryStore::remove(const PresetPath& path) {
    const auto folder = folders_.find(path.folder);
    if (folder == folders_.end()) return common::fail(presets::no_preset(path));
    const auto preset = folder->second.find(path.name);
    if (preset == folder->second.end()) return common::fail(presets::no_preset(path));
    // The folder stays, even when this was its last preset.
    folder->second.erase(preset);
    return {};
}

common::Status MemoryStore::add_folder(std::string_view name) {
    auto valid = presets::valid_folder_name(name);
    if (!valid) return common::pass_on(std::move(valid));
    if (has_folder(*valid)) return common::fail(presets::folder_exists(*valid));
    folders_.emplace(std::move(*valid), Presets{});
    return {};
}

common::Status MemoryStore::rename_folder(std::string_view old_name, std::string_view new_name) {
    auto valid = presets::valid_folder_name(new_name);
    if (!valid) return common::pass_on(std::move(valid));
    const auto old = folders_.find(std::optional<std::string>(std::string(old_name)));
    if (old == folders_.end()) return common::fail(presets::no_folder(old_name));
    // Must come before the has_folder check, which would find the folder itself and report it as
    // already existing.
    if (old_name == *valid) return {};
    if (has_folder(*valid)) return common::fail(presets::folder_exists(*valid));
    // The presets are moved out first because the erase destroys the entry they live in.
    Presets moved = std::move(old->second);
    folders_.erase(old);
    folders_.emplace(std::move(*valid), std::move(moved));
    return {};
}

common::Status MemoryStore::remove_folder(std::string_view name) {
    const auto folder = folders_.find(std::optional<std::string>(std::string(name)));
    if (folder == folders_.end()) return common::fail(presets::no_folder(name));
    folders_.erase(folder);
    return {};
}

}  // namespace loomwright_presets

#pragma once
// The in-memory preset store: used when no user preset folder is known. It
// keeps the interface's default bodies of the operations built on the others
// (rename, move_to, create_folder, exists), so it is also where their plain
// behaviour shows. Lookups are by exact bytes; nothing is persisted.
//
// Made with the reason why no folder on disk holds the user's presets, it
// says so: as its ephemeral() reason, and as the problem the browser shows
// ("User presets are kept only while the host runs: {reason}").
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "presets/store.hpp"

namespace loomwright_presets {

class MemoryStore final : public PresetStore {
public:
    // Only the empty unnamed folder.
    MemoryStore();
    // The same, standing in for a folder on disk that there is not.
    explicit MemoryStore(std::string no_folder_reason);

    bool has_folder(std::string_view name) const;

    SharedListing listing() const override;
    std::optional<std::string> read(const PresetPath& path) const override;
    common::Status write(const PresetPath& path, std::string_view text) override;
    common::Status remove(const PresetPath& path) override;
    common::Status add_folder(std::string_view name) override;
    common::Status rename_folder(std::string_view old_name, std::string_view new_name) override;
    common::Status remove_folder(std::string_view name) override;
    std::optional<std::string> problem() const override;
    std::optional<std::string> ephemeral() const override;

private:
    using Presets = std::map<std::string, std::string, std::less<>>;
    std::map<std::optional<std::string>, Presets> folders_;
    std::optional<std::string> ephemeral_;
};

}  // namespace loomwright_presets

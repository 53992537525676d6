#include "clap/shell/description.hpp"

#include <utility>

#include "presets/dir_store.hpp"
#include "presets/memory_store.hpp"

namespace loomwright_clap::shell {

std::unique_ptr<loomwright_presets::PresetStore> user_preset_store(const char* vendor, const char* name) {
    if (auto dir = loomwright_presets::DirStore::default_for(vendor, name))
        return std::make_unique<loomwright_presets::DirStore>(std::move(*dir));
    // What is saved then lasts only as long as the process, and says why.
    return std::make_unique<loomwright_presets::MemoryStore>(
        loomwright_presets::DirStore::no_folder_reason());
}

}  // namespace loomwright_clap::shell

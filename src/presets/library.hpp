#pragma once
// Preset library files (".presetbank"): many user presets with their folders
// in one text file, to move a collection between machines or share it.
//
//   # loomwright preset library
//   library = 1
//   product = Quorlander          (when the running product is known)
//   version = 0.1.7
//
//   [Folder/Name]                 one section per preset: its preset text
//   ...
//
//   [Empty folder/]               a folder without presets
//
// Each section holds a preset in the single-preset text format, kept as
// text; the importer parses each one once to check it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "model/preset.hpp"
#include "presets/store.hpp"

namespace loomwright_presets {

struct Library {
    std::vector<std::string> empty_folders;                    // as written in their sections
    std::vector<std::pair<PresetPath, std::string>> presets;   // path as written, preset text
    std::optional<std::string> product;
    std::optional<std::string> version;
};

struct LibraryImport {
    std::vector<std::string> skipped;  // one complete message per entry not imported
    std::size_t imported = 0;
    std::size_t renamed = 0;           // imported under a new name

    // "Imported 3 presets (1 renamed, 2 skipped: …)".
    std::string summary() const;
};

namespace library {

inline constexpr std::string_view HEADER = "# loomwright preset library";
inline constexpr std::uint32_t FORMAT_VERSION = 1;

// Whether the first non-blank line, trimmed, is the library header.
bool is_library(std::string_view text);

// The library's folders, presets and header fields, or the first error.
common::Result<Library> parse_library(std::string_view text);

struct Exported {
    std::string text;
    std::size_t count = 0;  // presets written
};

// Every preset the store lists and can read, and every named folder without
// presets; the product lines when the running product is known.
Exported export_library(const PresetStore& store, const std::optional<loomwright_model::AppVersion>& app);

// Writes every section that passes its checks; each entry that does not
// becomes one skipped message. Never fails as a whole.
LibraryImport import_library(PresetStore& store, const Library& library,
                             const std::optional<loomwright_model::AppVersion>& app);

// One folder of the importer's working list: the store's spelling of its
// name and the lower-cased names of its presets.
struct WorkingFolder {
    std::optional<std::string> name;
    std::set<std::string> lower_names;
};

// The index of a section's folder in the working list, adding the folder to
// the store (and the list) when it is new; or why it cannot be used.
common::Result<std::size_t> folder_index(PresetStore& store, std::vector<WorkingFolder>& list,
                                         const std::optional<std::string>& folder);

}  // namespace library

}  // namespace loomwright_presets

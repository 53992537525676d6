// Preset library files under fuzzing. A text that parses is imported into an
// empty in-memory store the way the editor imports it (checked against the
// running product and version); then:
// - every section is either imported or reported once as skipped, every
//   imported preset is stored as a preset text that parses, and the names in
//   one folder differ in more than letter case;
// - exporting the store gives a library that parses, with one section per
//   stored preset holding the same preset (name, texts, identifiers, values);
// - importing that export into another empty store takes every preset under
//   its own name and reproduces the first store, folders included.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "common/utf8.hpp"
#include "common/version.hpp"
#include "model/preset.hpp"
#include "presets/library.hpp"
#include "presets/memory_store.hpp"
#include "promise.hpp"

namespace {

using loomwright_model::AppVersion;
using loomwright_model::Preset;
using loomwright_presets::Library;
using loomwright_presets::MemoryStore;
using loomwright_presets::PresetPath;
namespace library = loomwright_presets::library;

const std::optional<AppVersion> APP = AppVersion{"Quorlander", common::VERSION};

// Every stored preset by its path, as the store lists it.
std::map<std::string, std::string> contents(const MemoryStore& store) {
    std::map<std::string, std::string> out;
    for (const auto& folder : store.tree())
        for (const std::string& name : folder.presets) {
            const PresetPath path(folder.name, name);
            const auto text = store.read(path);
            fuzz::require(text.has_value(), "a listed preset can be read");
            out.emplace(path.text(), *text);
        }
    return out;
}

std::vector<std::optional<std::string>> folders(const MemoryStore& store) {
    std::vector<std::optional<std::string>> out;
    for (const auto& folder : store.tree()) out.push_back(folder.name);
    return out;
}

bool equal_presets(const Preset& a, const Preset& b) {
    if (a.name != b.name || a.product != b.product || a.version != b.version || a.category != b.category ||
        a.author != b.author || a.comment != b.comment || a.values.size() != b.values.size())
        return false;
    for (std::size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i].id != b.values[i].id || !fuzz::same_value(a.values[i].value, b.values[i].value))
            return false;
    return true;
}

Library parsed_export(const MemoryStore& store, std::size_t expected_count) {
    const auto exported = library::export_library(store, APP);
    fuzz::require(exported.count == expected_count, "the export holds every stored preset");
    auto again = library::parse_library(exported.text);
    if (!again) fuzz::broken("an exported library parses: " + again.error());
    fuzz::require(again->product == APP->product && again->version == APP->version,
                  "an export names the running product and version");
    return std::move(*again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    const auto parsed = library::parse_library(text);
    if (!parsed) {
        fuzz::require(!parsed.error().empty(), "a refused library says why");
        return 0;
    }
    fuzz::require(library::is_library(text), "a library that parses is recognised as one");

    MemoryStore first;
    const auto report = library::import_library(first, *parsed, APP);
    fuzz::require(report.imported <= parsed->presets.size(), "at most one preset per section");
    fuzz::require(
        report.imported + report.skipped.size() >= parsed->presets.size() &&
            report.imported + report.skipped.size() <= parsed->presets.size() + parsed->empty_folders.size(),
        "every section is imported or skipped, once");
    fuzz::require(report.renamed <= report.imported, "only imported presets are renamed");
    fuzz::require(!report.summary().empty(), "an import reports itself");

    for (const auto& folder : first.tree()) {
        std::set<std::string> lower;
        for (const std::string& name : folder.presets)
            fuzz::require(lower.insert(common::utf8::lower(name)).second,
                          "imported names in one folder differ in more than letter case");
    }
    const auto stored = contents(first);
    fuzz::require(stored.size() == report.imported, "the store holds every imported preset");
    std::map<std::string, Preset> presets;
    for (const auto& [path, preset_text] : stored) {
        auto preset = Preset::parse(preset_text);
        if (!preset) fuzz::broken("an imported preset parses: " + preset.error());
        presets.emplace(path, std::move(*preset));
    }

    const Library again = parsed_export(first, stored.size());
    fuzz::require(again.presets.size() == stored.size(), "one section per stored preset");
    for (const auto& [path, section_text] : again.presets) {
        const auto found = presets.find(path.text());
        fuzz::require(found != presets.end(), "each exported section names a stored preset");
        const auto preset = Preset::parse(section_text);
        if (!preset) fuzz::broken("an exported section parses: " + preset.error());
        fuzz::require(equal_presets(*preset, found->second), "an exported section holds the stored preset");
    }

    MemoryStore second;
    const auto reimport = library::import_library(second, again, APP);
    fuzz::require(reimport.skipped.empty() && reimport.renamed == 0 && reimport.imported == stored.size(),
                  "an export imports whole into an empty store");
    fuzz::require(folders(second) == folders(first), "an export carries every folder");
    const auto restored = contents(second);
    fuzz::require(restored.size() == stored.size(), "an export imports every preset");
    for (const auto& [path, preset_text] : restored) {
        const auto found = presets.find(path);
        fuzz::require(found != presets.end(), "an export imports presets where they were");
        const auto preset = Preset::parse(preset_text);
        fuzz::require(preset && equal_presets(*preset, found->second), "an export imports the same presets");
    }
    return 0;
}

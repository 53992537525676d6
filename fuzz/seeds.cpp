// Writes the harnesses' seed corpora from the project's own data, one folder
// per harness under the folder given:
//   preset/   the factory presets, and one preset with every optional text
//   state/    records a fresh instance saves, with factory presets' values and
//             editor settings, in versions 1, 2 and 3
//   library/  libraries exported from a store of a few factory presets in
//             folders, with and without the product lines
//   value/    every row's default, bounds and labels as its own text
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "clap/state.hpp"
#include "common/version.hpp"
#include "instance.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "instrument/params.hpp"
#include "model/preset.hpp"
#include "presets/library.hpp"
#include "presets/memory_store.hpp"

namespace {

namespace fs = std::filesystem;
namespace state = loomwright_clap::state;
using loomwright_model::Preset;
constexpr auto& PARAMS = quorlander::PARAMS;

struct Folder {
    fs::path path;
    int count = 0;

    explicit Folder(fs::path p) : path(std::move(p)) { fs::create_directories(path); }

    void write(std::string_view bytes) {
        std::ofstream out(path / ("seed-" + std::to_string(count++)), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void write(const std::vector<std::uint8_t>& bytes) {
        write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

std::vector<float> values_of(const loomwright_model::FactoryPreset& row) {
    const auto preset = Preset::parse(row.text);
    if (!preset) throw common::Broken("factory preset " + std::string(row.name) + ": " + preset.error());
    return preset->values_for(PARAMS);
}

// The same record under an older version: its header and entries (version
// 1), or those and the zoom (version 2).
std::vector<std::uint8_t> older(std::vector<std::uint8_t> record, std::uint8_t version) {
    record[4] = version;
    record.resize(12 + 8 * PARAMS.size() + (version >= 2 ? 4 : 0));
    return record;
}

void presets(Folder out) {
    for (const auto& row : quorlander::FACTORY_PRESETS) out.write(row.text);
    Preset full;
    full.name = "Glass # Pad";
    full.product = "Quorlander";
    full.version = common::VERSION;
    full.category = "Pad";
    full.author = "Orvane Labs";
    full.comment = "two lines\r\nof comment";
    full.values = {{0, 0.35f}, {4, 1.0f}, {13, 5.0f}, {99, -0.5f}, {4000, 1e-7f}};
    out.write(full.to_text(PARAMS));
    out.write("name = Pad\n");
    out.write("format = +1\r\nname = Bright # lead\r\np5 = 0.5  # Velocity\r\np5 = nan\np7 = -inf\n");
}

void states(Folder out) {
    fuzz::Instance fresh;
    out.write(fresh.save());
    const auto& factory = quorlander::FACTORY_PRESETS;
    const float zooms[] = {0.75f, 1.3f, 2.0f};
    for (std::size_t i = 0; i < factory.size(); i += 11) {
        const std::vector<state::Pair> pairs = {
            {"page.fx", "2"},
            {"page.osc", "1"},
            {"preset.name", std::string(factory[i].name)},
            {"preset.comment", "seed \u201C" + std::string(factory[i].category) + "\u201D"},
            {"preset.place", "factory:" + std::string(factory[i].category)},
            {"preset.modified", "1"},
        };
        const auto record = state::encode(PARAMS, values_of(factory[i]), zooms[i % 3], pairs);
        out.write(record);
        out.write(older(record, 1));
        out.write(older(record, 2));
    }
    // Unknown identifiers and the "none" identifier among known ones.
    std::vector<std::uint32_t> ids = {0, 1, 0xFFFF'FFFFu, 5000, 63};
    std::vector<float> values = {0.5f, 20.0f, 0.1f, 1.0f, 0.0f};
    out.write(state::encode(ids, values, 1.0f, std::vector<state::Pair>{{"preset.place", "user:Bass"}}));
}

void libraries(Folder out) {
    loomwright_presets::MemoryStore store;
    const auto& factory = quorlander::FACTORY_PRESETS;
    (void)store.add_folder("Empty");
    for (std::size_t i = 0; i < factory.size(); i += 9) {
        const std::optional<std::string> folder =
            i == 0 ? std::nullopt : std::optional<std::string>(std::string(factory[i].category));
        if (folder) (void)store.add_folder(*folder);
        (void)store.write(loomwright_presets::PresetPath(folder, std::string(factory[i].name)),
                          factory[i].text);
    }
    const loomwright_model::AppVersion app{"Quorlander", common::VERSION};
    out.write(loomwright_presets::library::export_library(store, app).text);
    out.write(loomwright_presets::library::export_library(store, std::nullopt).text);

    // A small one: short presets, names that differ only in letter case, an
    // empty folder.
    loomwright_presets::MemoryStore small;
    (void)small.add_folder("Pads");
    (void)small.add_folder("Empty");
    Preset preset;
    preset.name = "Short";
    preset.values = {{0, 0.2f}, {4, 1.0f}, {237, 0.1f}};
    (void)small.write(loomwright_presets::PresetPath(std::nullopt, "Short"), preset.to_text(PARAMS));
    preset.category = "Pad";
    preset.product = "Quorlander";
    preset.version = "0.1.2";
    for (const char* name : {"Wide", "wide"}) {
        preset.name = name;
        (void)small.write(loomwright_presets::PresetPath("Pads", name), preset.to_text(PARAMS));
    }
    out.write(loomwright_presets::library::export_library(small, app).text);
}

void value_texts(Folder out) {
    for (std::size_t i = 0; i < PARAMS.size(); ++i) {
        const auto& row = PARAMS[i];
        const std::string pick(1, static_cast<char>(i));
        out.write(pick + row.format(row.default_value()));
        out.write(pick + row.format(row.max()));
        for (const auto label : row.labels()) out.write(pick + std::string(label));
    }
    // The harness's own rows after the table: display pairs, toggle texts, a
    // count, the skews, a unit beyond ASCII, labels beyond ASCII.
    const std::pair<int, std::string_view> extra[] = {
        {238, "-inf dB"}, {238, "+3.5 dB"}, {239, "50 %"},      {240, "synced"},    {241, "12"},
        {242, "1000 Hz"}, {243, "-0.25"},   {244, "90 \u00B0"}, {245, "\u00DCber"}, {245, "high"},
    };
    for (const auto& [pick, text] : extra)
        out.write(std::string(1, static_cast<char>(pick)) + std::string(text));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    presets(Folder(root / "preset"));
    states(Folder(root / "state"));
    libraries(Folder(root / "library"));
    value_texts(Folder(root / "value"));
    return 0;
}

// The preset operations of the editor state.
#include <algorithm>
#include <limits>

#include "presets/library.hpp"
#include "editor/import_job.hpp"
#include "presets/shared_store.hpp"
#include "editor/state.hpp"

namespace loomwright_editor {

using toolkit::Rng;
using toolkit::Seed;

namespace {

namespace store_ns = loomwright_presets;

constexpr std::string_view OPEN_QUOTE = "\u201C";
constexpr std::string_view CLOSE_QUOTE = "\u201D";

std::string quoted(std::string_view name) {
    std::string out(OPEN_QUOTE);
    out += name;
    out += CLOSE_QUOTE;
    return out;
}

std::string joined(std::string_view a, std::string_view b) {
    std::string out(a);
    out += b;
    return out;
}

// The session's store, borrowed for one call. The session never nests store
// calls, so a conflicting borrow is broken wiring.
template <class Borrow>
auto in_force(Borrow borrowed) {
    if (!borrowed) throw common::Broken(borrowed.error());
    return std::move(*borrowed);
}

// Clears the loading flag however the load ends.
struct Loading {
    explicit Loading(bool& flag) : flag_(flag) { flag_ = true; }
    ~Loading() { flag_ = false; }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

private:
    bool& flag_;
};

std::string seed_comment(std::string_view head, Seed seed) {
    std::string out(head);
    out += ", seed ";
    out += seed.text();
    return out;
}

}  // namespace

namespace preset_ui {

std::string saved_text(std::string_view name) { return "Saved " + quoted(name); }
std::string replace_question(std::string_view name) { return "Replace " + quoted(name) + "?"; }
std::string imported_text(std::string_view name) { return "Imported " + quoted(name); }
std::string exported_text(std::string_view file_name) { return "Exported " + quoted(file_name); }
std::string gone_text(std::string_view name) { return quoted(name) + " has gone"; }
std::string unreadable_text(std::string_view name, std::string_view message) {
    return quoted(name) + ": " + std::string(message);
}
std::string import_failed_text(std::string_view message) { return joined("Couldn't import: ", message); }

std::vector<SequenceEntry> sequence(std::span<const model::FactoryPreset> factory,
                                    std::span<const store_ns::Folder> tree) {
    std::vector<SequenceEntry> out;
    for (const model::FactoryPreset& row : factory) {
        out.push_back({Place::factory(row.category), std::string(row.name)});
    }
    for (const store_ns::Folder& folder : tree) {
        for (const std::string& name : folder.presets) out.push_back({Place::user(folder.name), name});
    }
    return out;
}

}  // namespace preset_ui

// ---- stores and services --------------------------------------------------------

void EditorState::set_presets(std::unique_ptr<store_ns::PresetStore> store,
                              std::span<const model::FactoryPreset> factory) {
    // Every store call of the session goes through this pointer; an editor
    // without user presets has no pair at all, never an empty store.
    if (!store) throw common::Broken("set_presets needs a preset store");
    preset_state.presets = PresetSession::Presets{
        store_ns::StoreCell::make(std::move(store)),
        std::vector<model::FactoryPreset>(factory.begin(), factory.end())};
}

void EditorState::set_preset_io(std::shared_ptr<store_ns::PresetIo> io) { preset_state.io = std::move(io); }

std::optional<std::pair<std::unique_ptr<store_ns::PresetStore>, std::vector<model::FactoryPreset>>>
EditorState::preset_setup() const {
    if (!preset_state.presets) return std::nullopt;
    return std::pair<std::unique_ptr<store_ns::PresetStore>, std::vector<model::FactoryPreset>>(
        std::make_unique<store_ns::SharedStore>(preset_state.presets->store), preset_state.presets->factory);
}

void EditorState::flash_preset(std::string_view text) { preset_state.flash = std::string(text); }

// ---- loading --------------------------------------------------------------------

void EditorState::load_preset(const model::Preset& preset) {
    PresetSession& s = preset_state;
    s.flavour.reset();
    s.comment = preset.comment;
    const std::vector<float> values = preset.values_for(params());
    // What was edited before the load goes out first, on its own.
    flush_engine();
    send(bridge::EngineEvent{bridge::EngineEvent::BeginLoad{}});
    wants_flush = true;
    {
        Loading loading(s.loading);
        model_.edit(model::Origin::Ui).group(values);
        flush_engine();
    }
    s.name = preset.name;
    s.modified = false;
}

void EditorState::init_preset() {
    model::Preset init;
    init.name = std::string(preset_ui::INIT_NAME);
    load_preset(init);
    preset_state.name.reset();
    preset_state.place.reset();
}

common::Status EditorState::step_preset(bool forward) {
    PresetSession& s = preset_state;
    if (!s.presets) return common::fail(std::string(preset_ui::NO_PRESETS_YET));
    std::vector<store_ns::Folder> tree;
    {
        auto store = in_force(s.presets->store.borrow());
        tree = (*store)->tree();
    }
    const std::vector<SequenceEntry> entries = preset_ui::sequence(s.presets->factory, tree);
    if (entries.empty()) return common::fail(std::string(preset_ui::NO_PRESETS_YET));

    const std::size_t count = entries.size();
    std::optional<std::size_t> at;
    if (s.place && s.name) {
        for (std::size_t i = 0; i < count; ++i) {
            if (entries[i].place == *s.place && entries[i].name == *s.name) {
                at = i;
                break;
            }
        }
    }
    std::size_t target = 0;
    if (!at) {
        target = forward ? 0 : count - 1;
    } else {
        target = forward ? (*at + 1) % count : (*at + count - 1) % count;
    }
    const SequenceEntry& entry = entries[target];

    std::optional<std::string> text;
    if (entry.place.is_factory()) {
        for (const model::FactoryPreset& row : s.presets->factory) {
            if (row.category == entry.place.category && row.name == entry.name) {
                text = std::string(row.text);
                break;
            }
        }
    } else {
        auto store = in_force(s.presets->store.borrow());
        text = (*store)->read(store_ns::PresetPath(entry.place.folder, entry.name));
    }
    if (!text) return common::fail(preset_ui::gone_text(entry.name));

    auto parsed = model::Preset::parse(*text);
    if (!parsed) return common::fail(preset_ui::unreadable_text(entry.name, parsed.error()));
    // The name in the list wins over the name written in the text.
    parsed->name = entry.name;
    load_preset(*parsed);
    s.place = entry.place;
    return {};
}

// ---- random presets ---------------------------------------------------------------

void EditorState::randomise_preset() {
    PresetSession& s = preset_state;
    Rng generator(Rng::mix(s.rng));
    s.rng = generator.step();
    Seed seed = generator.seed();
    if (s.picker) {
        const std::uint32_t first = s.picker(seed);
        // A repeat of the last flavour is drawn again half of the time, once.
        if (s.last_pick == first && generator.unit() < 0.5f) seed = generator.seed();
        s.last_pick = s.picker(seed);
    }
    randomise_preset_seeded(seed);
}

void EditorState::randomise_preset_seeded(Seed seed) {
    PresetSession& s = preset_state;
    Rng generator = seed.rng();
    model::Preset preset;
    std::vector<float> values;
    std::optional<std::string> flavour;
    if (s.randomiser) {
        RandomSound sound = s.randomiser(generator, model_.values(), defaults());
        preset.name = std::move(sound.name);
        flavour = std::move(sound.category);
        preset.comment = sound.comment ? seed_comment(*sound.comment, seed) : seed_comment("Random", seed);
        values = std::move(sound.values);
    } else {
        for (const model::ParamSpec& row : params()) {
            const std::uint64_t out = generator.step();
            const std::size_t labels = row.kind() == model::ParamKind::Stepped ? row.labels().size() : 0;
            if (row.kind() == model::ParamKind::Toggle) {
                values.push_back(row.clamp(row.min() + static_cast<float>(out % 2)));
            } else if (labels > 0) {
                values.push_back(row.clamp(row.min() + static_cast<float>(out % labels)));
            } else {
                values.push_back(row.denormalize(static_cast<float>(out >> 40) * 0x1p-24f));
            }
        }
        preset.name = "Random";
        preset.comment = seed_comment("Random", seed);
    }
    const std::size_t pairs = std::min(params().size(), values.size());
    for (std::size_t i = 0; i < pairs; ++i) preset.values.push_back({params()[i].id(), values[i]});
    load_preset(preset);
    s.place.reset();
    s.flavour = std::move(flavour);
}

// ---- capture and writing -------------------------------------------------------------

model::Preset EditorState::capture_preset(std::string name) const {
    model::Preset preset = model::Preset::capture(std::move(name), params(), model_.values());
    if (preset_state.app) {
        preset.product = preset_state.app->product;
        preset.version = preset_state.app->version;
    }
    preset.comment = preset_state.comment;
    return preset;
}

std::pair<std::string, std::string> EditorState::current_preset_text() const {
    std::string name = preset_state.name.value_or(std::string(preset_ui::INIT_NAME));
    std::string text = capture_preset(name).to_text(params());
    return {std::move(name), std::move(text)};
}

common::Status EditorState::write_user_preset(std::string_view name, std::optional<std::string> folder) {
    PresetSession& s = preset_state;
    if (!s.presets) return common::fail(std::string(preset_ui::NO_PRESETS));
    const std::string text = capture_preset(std::string(name)).to_text(params());
    store_ns::PresetPath path(std::move(folder), std::string(name));
    {
        auto store = in_force(s.presets->store.borrow_mut());
        if (auto written = (*store)->write(path, text); !written) return written;
    }
    // The store keeps names trimmed; the current preset is named as it was
    // stored so that stepping finds it in the listing.
    if (auto clean = store_ns::presets::valid_path(path)) path = std::move(*clean);
    s.name = std::move(path.name);
    s.place = Place::user(std::move(path.folder));
    s.modified = false;
    return {};
}

SaveOutcome EditorState::save_preset_in_place() {
    const PresetSession& s = preset_state;
    if (!s.place || s.place->is_factory() || !s.name) return {SaveOutcome::Kind::NeedsSaveAs, {}};
    const std::string name = *s.name;
    if (auto written = write_user_preset(name, s.place->folder); !written) {
        return {SaveOutcome::Kind::Failed, written.error()};
    }
    return {SaveOutcome::Kind::Saved, {}};
}

// ---- importing ----------------------------------------------------------------------

common::Result<std::string> EditorState::import_preset_text(std::string_view text) {
    auto parsed = model::Preset::parse(text);
    if (!parsed) return common::fail(parsed.error());
    if (preset_state.app) {
        if (auto accepted = preset_state.app->accepts(parsed->product, parsed->version); !accepted) {
            return common::fail(accepted.error());
        }
    }
    load_preset(*parsed);
    preset_state.place.reset();
    return parsed->name;
}

void EditorState::import_and_flash(std::string_view text) {
    if (refuse_import()) return;
    const std::unique_ptr<ImportJob> job = ImportJob::of_text(std::string(text));
    while (job->run(*this, std::numeric_limits<double>::infinity())) {
    }
}

void EditorState::start_import(std::vector<std::filesystem::path> files) {
    if (refuse_import()) return;
    import_ = ImportJob::of_files(std::move(files));
}

void EditorState::start_import_text(std::string text) {
    if (refuse_import()) return;
    import_ = ImportJob::of_text(std::move(text));
}

bool EditorState::refuse_import() {
    if (!import_) return false;
    // The refusal stays in the flash a while before the progress comes back.
    preset_state.flash = preset_ui::import_failed_text(preset_ui::IMPORT_BUSY);
    import_->hold_progress(work_clock() + preset_ui::IMPORT_REFUSAL_MS);
    return true;
}

bool EditorState::import_slice(double budget_ms) {
    if (!import_) return false;
    if (!import_->run(*this, work_clock() + budget_ms)) import_.reset();
    return import_ != nullptr;
}

void EditorState::finish_import() {
    while (import_slice(std::numeric_limits<double>::infinity())) {
    }
}

void EditorState::stop_import() {
    if (!import_) return;
    import_->stop(*this);
    import_.reset();
}

}  // namespace loomwright_editor

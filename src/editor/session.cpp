#include "editor/session.hpp"

#include <algorithm>
#include <utility>

#include "common/utf8.hpp"
#include "presets/shared_store.hpp"

namespace loomwright_editor {

using common::utf8::curly_quoted;
using toolkit::Rng;
using toolkit::Seed;

namespace {

namespace ps = loomwright_presets;

std::string joined(std::string_view a, std::string_view b) {
    std::string out(a);
    out += b;
    return out;
}

constexpr std::string_view PLACE_FACTORY = "factory:";
constexpr std::string_view PLACE_USER = "user:";

std::string seed_comment(std::string_view head, Seed seed) {
    std::string out(head);
    out += ", seed ";
    out += seed.text();
    return out;
}

}  // namespace

namespace preset_ui {

std::string saved_text(std::string_view name) { return "Saved " + curly_quoted(name); }
std::string replace_question(std::string_view name) { return "Replace " + curly_quoted(name) + "?"; }
std::string imported_text(std::string_view name) { return "Imported " + curly_quoted(name); }
std::string exported_text(std::string_view file_name) { return "Exported " + curly_quoted(file_name); }
std::string gone_text(std::string_view name) { return curly_quoted(name) + " has gone"; }
std::string unreadable_text(std::string_view name, std::string_view message) {
    return curly_quoted(name) + ": " + std::string(message);
}
std::string cant_read_text(std::string_view name, std::string_view why) {
    return curly_quoted(name) + " can't be read: " + std::string(why);
}
std::string kept_only_text(std::string_view name, std::string_view why) {
    return "Kept " + curly_quoted(name) + " only while the host runs: " + std::string(why);
}
std::string passed_over_text(std::string_view first, std::string_view why, std::size_t more) {
    if (more == 0) return "Passed over " + curly_quoted(first) + ": " + std::string(why);
    return "Passed over " + curly_quoted(first) + " (" + std::string(why) + ") and " + std::to_string(more) +
           " more that can't be loaded";
}
std::string passed_so_far_text(std::string_view first, std::string_view why, std::size_t more) {
    std::string out = "Passed over " + curly_quoted(first) + " (" + std::string(why) + ")";
    if (more > 0) out += " and " + std::to_string(more) + " more that can't be loaded";
    return out + "; more remain: step again to go on";
}
std::string import_failed_text(std::string_view message) {
    return joined(ps::presets::IMPORT_FAILED, message);
}
std::string read_failure_text(std::string_view name, const ps::ReadFailure& failure) {
    if (failure.kind == ps::ReadFailure::Kind::Missing) return gone_text(name);
    return cant_read_text(name, failure.reason);
}

std::vector<SequenceEntry> sequence(std::span<const model::FactoryPreset> factory,
                                    std::span<const ps::Folder> tree) {
    const ps::SharedListing listing = ps::Listing::of({tree.begin(), tree.end()});
    const SequenceView view(factory, *listing);
    std::vector<SequenceEntry> out;
    out.reserve(view.size());
    for (std::size_t i = 0; i < view.size(); ++i) out.push_back(view.at(i));
    return out;
}

std::optional<std::size_t> SequenceView::find(const Place& place, std::string_view name) const {
    if (place.is_factory()) {
        for (std::size_t i = 0; i < factory_.size(); ++i) {
            if (factory_[i].category == place.category && factory_[i].name == name) return i;
        }
        return std::nullopt;
    }
    std::size_t offset = factory_.size();
    for (const auto& folder : listing_.folders) {
        if (folder->name == place.folder) {
            const auto& names = folder->presets;
            const auto at = std::find(names.begin(), names.end(), name);
            if (at == names.end()) return std::nullopt;
            return offset + static_cast<std::size_t>(at - names.begin());
        }
        offset += folder->presets.size();
    }
    return std::nullopt;
}

SequenceEntry SequenceView::at(std::size_t index) const {
    if (index < factory_.size()) {
        const model::FactoryPreset& row = factory_[index];
        return {Place::factory(row.category), std::string(row.name)};
    }
    index -= factory_.size();
    for (const auto& folder : listing_.folders) {
        if (index < folder->presets.size()) return {Place::user(folder->name), folder->presets[index]};
        index -= folder->presets.size();
    }
    throw common::Broken("a position of the preset sequence lies below its size");
}

}  // namespace preset_ui

// ---- stores -------------------------------------------------------------------
//
// The session never nests store calls, so a store that is busy here is
// broken wiring (read and write throw).

void PresetSession::set_presets(std::unique_ptr<ps::PresetStore> store,
                                std::span<const model::FactoryPreset> factory) {
    // Every store call of the session goes through this pointer; an editor
    // without user presets has no pair at all, never an empty store.
    if (!store) throw common::Broken("set_presets needs a preset store");
    presets = Presets{ps::StoreCell::make(std::move(store)),
                      std::vector<model::FactoryPreset>(factory.begin(), factory.end())};
}

std::optional<std::pair<std::unique_ptr<ps::PresetStore>, std::vector<model::FactoryPreset>>>
PresetSession::setup() const {
    if (!presets) return std::nullopt;
    return std::pair<std::unique_ptr<ps::PresetStore>, std::vector<model::FactoryPreset>>(
        std::make_unique<ps::SharedStore>(presets->store), presets->factory);
}

// ---- choosing -------------------------------------------------------------------

void PresetSession::loaded(const model::Preset& preset) {
    flavour.reset();
    step_left.reset();
    comment = preset.comment;
    name = preset.name;
    modified = false;
}

namespace {

// A preset of the sequence that could not be loaded: the message that says
// so, and why in the words a pass over it uses.
struct Unloadable {
    std::string name;
    std::string message;
    std::string why;
};

constexpr std::string_view HAS_GONE = "it has gone";

}  // namespace

common::Result<PresetSession::Step> PresetSession::step(bool forward, const std::function<double()>& clock) {
    // Whatever this step does, a later one starts afresh unless it says where to go on.
    std::optional<StepLeft> left = std::exchange(step_left, std::nullopt);
    if (!presets) return common::fail(std::string(preset_ui::NO_PRESETS_YET));
    // What is left of the listing's work (the first reading of a large user
    // folder, a large change another program made) is done on the step's
    // clock too: with more left after STEP_MS the step stops before it, and
    // the next one goes on with it, and from where this one would have.
    if (auto store = presets->store.borrow_mut();
        store && !(**store)->prepare(clock, clock() + preset_ui::STEP_MS)) {
        step_left = std::move(left);
        return common::fail(std::string(preset_ui::STILL_READING));
    }
    // The store's kept listing: finding the current preset and its
    // neighbour costs no copy of the listing.
    const ps::SharedListing listing = (*presets->store.read())->listing();
    const preset_ui::SequenceView entries(presets->factory, *listing);
    if (entries.size() == 0) return common::fail(std::string(preset_ui::NO_PRESETS_YET));

    const std::size_t count = entries.size();
    std::optional<std::size_t> at;
    if (place && name) at = entries.find(*place, *name);
    // A step that stopped on its way goes on after the last preset it
    // passed over, when the next goes the same way from the same preset.
    if (left && !(left->forward == forward && left->place == place && left->name == name)) left.reset();
    std::optional<std::size_t> last;
    if (left) last = entries.find(left->last.place, left->last.name);
    if (!last) left.reset();
    const std::optional<std::size_t> from = left ? last : at;
    std::size_t target = 0;
    if (!from) {
        target = forward ? 0 : count - 1;
    } else {
        target = forward ? (*from + 1) % count : (*from + count - 1) % count;
    }

    // What cannot be loaded is passed over in the step's direction, so that
    // a file that is too large, unreadable or not a preset never holds the
    // arrows where they are. Each read is bounded by the store, and a step
    // by its time: after STEP_MS (or STEP_TRIES presets) it stops where it
    // is, and the next one goes on from there, until the whole sequence was
    // tried.
    const double until = clock() + preset_ui::STEP_MS;
    // A sequence that changed meanwhile is tried whole again from there.
    const bool same_sweep = left && left->count == count;
    std::size_t tried = same_sweep ? left->tried : 0;
    std::optional<std::string> sweep_first = same_sweep ? std::optional(left->first) : std::nullopt;
    std::optional<Unloadable> first;
    std::optional<SequenceEntry> passed_last;
    std::size_t more = 0;
    for (std::size_t k = 0; tried < count; ++k, ++tried) {
        if (k > 0 && first && (k >= preset_ui::STEP_TRIES || clock() >= until)) {
            step_left = StepLeft{
                forward, place, name, std::move(*passed_last), count, tried, std::move(*sweep_first)};
            return common::fail(preset_ui::passed_so_far_text(first->name, first->why, more));
        }
        const std::size_t index = forward ? (target + k) % count : (target + count - k) % count;
        const SequenceEntry entry = entries.at(index);
        std::optional<Unloadable> failed;
        std::optional<std::string> text;
        if (entry.place.is_factory()) {
            for (const model::FactoryPreset& row : presets->factory) {
                if (row.category == entry.place.category && row.name == entry.name) {
                    text = std::string(row.text);
                    break;
                }
            }
            if (!text)
                failed = Unloadable{entry.name, preset_ui::gone_text(entry.name), std::string(HAS_GONE)};
        } else {
            ps::ReadResult read =
                (*presets->store.read())->fetch(ps::PresetPath(entry.place.folder, entry.name));
            if (read) {
                text = std::move(*read);
            } else {
                failed =
                    Unloadable{entry.name, preset_ui::read_failure_text(entry.name, read.error()),
                               read.error().kind == ps::ReadFailure::Kind::Missing ? std::string(HAS_GONE)
                                                                                   : read.error().reason};
            }
        }
        if (text) {
            auto parsed = model::Preset::parse(*text);
            if (parsed) {
                // The name in the list wins over the name written in the text.
                parsed->name = entry.name;
                std::optional<std::string> passed;
                if (first) passed = preset_ui::passed_over_text(first->name, first->why, more);
                return Step{std::move(*parsed), entry.place, std::move(passed)};
            }
            failed = Unloadable{entry.name, preset_ui::unreadable_text(entry.name, parsed.error()),
                                parsed.error()};
        }
        if (!sweep_first) sweep_first = failed->message;
        passed_last = entry;
        if (!first) {
            first = std::move(failed);
        } else {
            ++more;
        }
    }
    // Nothing of the whole sequence can be loaded: why the first one tried can't.
    if (tried <= 1) return common::fail(std::move(*sweep_first));
    return common::fail(*sweep_first + ", and " + std::to_string(tried - 1) + " more can't be loaded");
}

void PresetSession::flash_saved(std::string_view preset) {
    if (presets) {
        if (const std::optional<std::string> why = (*presets->store.read())->ephemeral()) {
            set_flash(preset_ui::kept_only_text(preset, *why), FlashKind::Failed);
            return;
        }
    }
    set_flash(preset_ui::saved_text(preset), FlashKind::Done);
}

bool PresetSession::prepare_listing(const std::function<double()>& clock, double until) {
    if (!presets) return true;
    auto store = presets->store.borrow_mut();
    if (!store) return false;
    return (**store)->prepare(clock, until);
}

Seed PresetSession::draw_seed() {
    Rng generator(Rng::mix(rng));
    rng = generator.step();
    Seed seed = generator.seed();
    if (picker) {
        const std::uint32_t first = picker(seed);
        // A repeat of the last flavour is drawn again half of the time, once.
        if (last_pick == first && generator.unit() < 0.5f) seed = generator.seed();
        last_pick = picker(seed);
    }
    return seed;
}

PresetSession::Random PresetSession::random(Seed seed, std::span<const model::ParamSpec> params,
                                            std::span<const float> current,
                                            std::span<const float> defaults) const {
    Rng generator = seed.rng();
    Random out;
    model::Preset& preset = out.preset;
    std::vector<float> values;
    if (randomiser) {
        RandomSound sound = randomiser(generator, current, defaults);
        preset.name = std::move(sound.name);
        out.flavour = std::move(sound.category);
        preset.comment = sound.comment ? seed_comment(*sound.comment, seed) : seed_comment("Random", seed);
        values = std::move(sound.values);
    } else {
        for (const model::ParamSpec& row : params) {
            const std::uint64_t drawn = generator.step();
            const std::size_t labels = row.kind() == model::ParamKind::Stepped ? row.labels().size() : 0;
            if (row.kind() == model::ParamKind::Toggle) {
                values.push_back(row.clamp(row.min() + static_cast<float>(drawn % 2)));
            } else if (labels > 0) {
                values.push_back(row.clamp(row.min() + static_cast<float>(drawn % labels)));
            } else {
                values.push_back(row.denormalize(static_cast<float>(drawn >> 40) * 0x1p-24f));
            }
        }
        preset.name = "Random";
        preset.comment = seed_comment("Random", seed);
    }
    const std::size_t pairs = std::min(params.size(), values.size());
    for (std::size_t i = 0; i < pairs; ++i) preset.values.push_back({params[i].id(), values[i]});
    return out;
}

common::Result<model::Preset> PresetSession::accept(std::string_view text) const {
    auto parsed = model::Preset::parse(text);
    if (!parsed) return common::fail(parsed.error());
    if (app) {
        if (auto accepted = app->accepts(parsed->product, parsed->version); !accepted) {
            return common::fail(accepted.error());
        }
    }
    return parsed;
}

// ---- writing ------------------------------------------------------------------------

model::Preset PresetSession::capture(std::string preset_name, std::span<const model::ParamSpec> params,
                                     std::span<const float> values) const {
    model::Preset preset = model::Preset::capture(std::move(preset_name), params, values);
    if (app) {
        preset.product = app->product;
        preset.version = app->version;
    }
    preset.comment = comment;
    return preset;
}

std::pair<std::string, std::string> PresetSession::current_text(std::span<const model::ParamSpec> params,
                                                                std::span<const float> values) const {
    std::string current = name.value_or(std::string(preset_ui::INIT_NAME));
    std::string text = capture(current, params, values).to_text(params);
    return {std::move(current), std::move(text)};
}

common::Status PresetSession::write_user(std::string_view preset_name, std::optional<std::string> folder,
                                         std::span<const model::ParamSpec> params,
                                         std::span<const float> values) {
    if (!presets) return common::fail(std::string(preset_ui::NO_PRESETS));
    const std::string text = capture(std::string(preset_name), params, values).to_text(params);
    ps::PresetPath path(std::move(folder), std::string(preset_name));
    if (auto written = (*presets->store.write())->write(path, text); !written) return written;
    // The store keeps names trimmed; the current preset is named as it was
    // stored so that stepping finds it in the listing.
    if (auto clean = ps::presets::valid_path(path)) path = std::move(*clean);
    name = std::move(path.name);
    place = Place::user(std::move(path.folder));
    modified = false;
    return {};
}

SaveOutcome PresetSession::save_in_place(std::span<const model::ParamSpec> params,
                                         std::span<const float> values) {
    if (!place || place->is_factory() || !name) return {SaveOutcome::Kind::NeedsSaveAs, {}};
    const std::string current = *name;
    if (auto written = write_user(current, place->folder, params, values); !written) {
        return {SaveOutcome::Kind::Failed, written.error()};
    }
    return {SaveOutcome::Kind::Saved, {}};
}

// ---- saved settings ---------------------------------------------------------------------

void PresetSession::save(std::vector<UiPair>& out) const {
    if (name) out.emplace_back("preset.name", *name);
    if (comment) out.emplace_back("preset.comment", *comment);
    if (place) {
        out.emplace_back("preset.place", place->is_factory()
                                             ? joined(PLACE_FACTORY, place->category)
                                             : joined(PLACE_USER, place->folder.value_or("")));
    }
    if (modified) out.emplace_back("preset.modified", "1");
}

void PresetSession::restore(std::span<const UiPair> pairs) {
    name.reset();
    comment.reset();
    place.reset();
    modified = false;
    for (const auto& [key, value] : pairs) {
        if (key == "preset.name") {
            name = value;
        } else if (key == "preset.comment") {
            comment = value;
        } else if (key == "preset.place") {
            place.reset();
            const std::string_view v = value;
            if (v.starts_with(PLACE_FACTORY)) {
                const std::string_view category = v.substr(PLACE_FACTORY.size());
                if (presets) {
                    for (const model::FactoryPreset& row : presets->factory) {
                        if (row.category == category) {
                            place = Place::factory(row.category);
                            break;
                        }
                    }
                }
            } else if (v.starts_with(PLACE_USER)) {
                const std::string_view folder = v.substr(PLACE_USER.size());
                place = Place::user(folder.empty() ? std::nullopt
                                                   : std::optional<std::string>(std::string(folder)));
            }
        } else if (key == "preset.modified") {
            modified = value == "1";
        }
    }
}

}  // namespace loomwright_editor

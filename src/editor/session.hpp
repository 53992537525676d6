#pragma once
// The preset half of the editor state: which preset is current, whether it
// was edited since, the user's flash message, the preset stores, the file
// service of an open window, the instrument's randomiser hooks and a small
// random state.
//
// The session chooses and writes presets over the values it is handed; it
// never drives the model or the engine link itself. Loading is the editor
// state's: it applies what the session chose, then tells the session the
// preset is current (loaded).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "editor/flash.hpp"
#include "editor/settings.hpp"
#include "model/param.hpp"
#include "model/preset.hpp"
#include "presets/preset_io.hpp"
#include "presets/shared_store.hpp"
#include "presets/store.hpp"
#include "toolkit/random.hpp"

namespace loomwright {
// Asks the host for a line of text; text fields hand their editing to it
// when one is installed. Nothing in this editor installs one.
class PromptHost;
}  // namespace loomwright

namespace loomwright_editor {

namespace toolkit = loomwright;
namespace model = loomwright_model;

// Where a preset lives: a factory category, or a user folder (none being the
// top level, shown "Uncategorised"). Equal when of the same kind with
// byte-equal texts.
struct Place {
    enum class Kind : std::uint8_t { Factory, User };

    Kind kind = Kind::User;
    std::string_view category{};        // Factory: borrowed from the factory list
    std::optional<std::string> folder;  // User: the folder, none for the top level

    static Place factory(std::string_view category) { return Place{Kind::Factory, category, {}}; }
    static Place user(std::optional<std::string> folder) { return Place{Kind::User, {}, std::move(folder)}; }

    bool is_factory() const noexcept { return kind == Kind::Factory; }

    friend bool operator==(const Place&, const Place&) = default;
};

// What the instrument's randomiser answers: one plain value per parameter in
// index order, a name, the flavour text and an optional comment.
struct RandomSound {
    std::vector<float> values;
    std::string name;
    std::string category;
    std::optional<std::string> comment;
};

// The instrument's random sound maker: (generator, current values, table
// defaults) -> sound. It draws from the generator it is given, in its own
// fixed order.
using Randomiser = std::function<RandomSound(toolkit::Rng& rng, std::span<const float> current,
                                             std::span<const float> defaults)>;
// The flavour index the randomiser would choose first for a seed.
using FlavourPicker = std::function<std::uint32_t(toolkit::Seed seed)>;

// Outcome of saving the current preset over its own file.
struct SaveOutcome {
    enum class Kind : std::uint8_t { Saved, NeedsSaveAs, Failed };
    Kind kind = Kind::Saved;
    std::string error;  // Failed: the store's message

    friend bool operator==(const SaveOutcome&, const SaveOutcome&) = default;
};

// One entry of the preset sequence that stepping walks.
struct SequenceEntry {
    Place place;
    std::string name;

    friend bool operator==(const SequenceEntry&, const SequenceEntry&) = default;
};

class PresetSession {
public:
    // The user store in one shared cell, with the compiled-in presets.
    struct Presets {
        loomwright_presets::StoreCell store;
        std::vector<model::FactoryPreset> factory;
    };
    // The preset a step chose, named as listed, and where it lives; and
    // what it passed over on its way (presets that could not be loaded),
    // as the flash text that names them.
    struct Step {
        model::Preset preset;
        Place place;
        std::optional<std::string> passed;
    };
    // A random preset and the flavour of its sound (none without a randomiser).
    struct Random {
        model::Preset preset;
        std::optional<std::string> flavour;
    };

    // ---- stores ------------------------------------------------------------

    // The user store (into a new shared cell) and the factory list. A null
    // store is broken wiring (common::Broken); the session is left as it was.
    void set_presets(std::unique_ptr<loomwright_presets::PresetStore> store,
                     std::span<const model::FactoryPreset> factory);
    // For dialogs: a store over the session's cell, and the factory list.
    std::optional<
        std::pair<std::unique_ptr<loomwright_presets::PresetStore>, std::vector<model::FactoryPreset>>>
    setup() const;

    // ---- choosing ----------------------------------------------------------

    // `preset` was applied: it is current and unmodified, its comment the
    // preset control's; the flavour of an earlier random sound is gone.
    void loaded(const model::Preset& preset);
    // The next (or previous) preset of the one sequence after the current
    // one that can be loaded, wrapping at the ends: presets that are gone,
    // cannot be read or do not parse are passed over in the step's
    // direction (Step::passed names them). "No presets yet", or when none
    // can be loaded, why the first one tried could not be. A step passes
    // over for preset_ui::STEP_MS at most by `clock` (milliseconds), and
    // STEP_TRIES presets: then it fails with what it passed over and that
    // more remain, and the next step the same way from the same preset goes
    // on after the last one it passed.
    common::Result<Step> step(bool forward, const std::function<double()>& clock);
    // Flashes that `name` was written: "Saved “{}”", or over a store that
    // keeps its presets only while the host runs, that and why, which stays
    // as long as a failure's reason (nothing reached the disk).
    void flash_saved(std::string_view name);
    // A fresh seed from the session's random state; with a flavour picker a
    // repeat of the last flavour is drawn again half of the time, once.
    toolkit::Seed draw_seed();
    // The random preset of `seed`: the randomiser's sound, or without one
    // values drawn uniformly for `params`.
    Random random(toolkit::Seed seed, std::span<const model::ParamSpec> params,
                  std::span<const float> current, std::span<const float> defaults) const;
    // A parsed preset text the session's version accepts.
    common::Result<model::Preset> accept(std::string_view text) const;
    // Reads what the user store's next listing needs (its first reading,
    // or the folders that changed on disk) until `clock` (milliseconds)
    // reaches `until`, so that stepping and the browser find it ready; true
    // when nothing is left. A store in use is left for the next time.
    bool prepare_listing(const std::function<double()>& clock, double until);

    // ---- writing -----------------------------------------------------------

    // `values` as a preset of that name, with the session's version and comment.
    model::Preset capture(std::string name, std::span<const model::ParamSpec> params,
                          std::span<const float> values) const;
    // (current name or "Init", its preset text).
    std::pair<std::string, std::string> current_text(std::span<const model::ParamSpec> params,
                                                     std::span<const float> values) const;
    // Writes `values` into the user store and makes that preset current.
    common::Status write_user(std::string_view name, std::optional<std::string> folder,
                              std::span<const model::ParamSpec> params, std::span<const float> values);
    // Writes a user preset over its own file; factory, random and unnamed
    // presets need Save As.
    SaveOutcome save_in_place(std::span<const model::ParamSpec> params, std::span<const float> values);

    // ---- saved settings ----------------------------------------------------

    // The preset pairs that have values.
    void save(std::vector<UiPair>& out) const;
    // Forgets the current preset, then takes the preset pairs of `pairs`;
    // unknown keys and malformed values are ignored.
    void restore(std::span<const UiPair> pairs);

    // ---- the flash -----------------------------------------------------------

    // Shows `text` in the flash, saying what it says: a new message with a
    // life of its own, even when it says what the last one said.
    void set_flash(std::string text, FlashKind kind) {
        flash = std::move(text);
        flash_kind = kind;
        ++flash_serial;
    }
    void clear_flash() noexcept {
        flash.reset();
        flash_kind = FlashKind::Done;
    }

    std::optional<std::string> name;         // none after Init (the field shows "Init")
    std::optional<std::string> comment;      // the preset control's tooltip
    std::optional<Place> place;              // none after init, random and single-preset import
    bool modified = false;                   // edited since the last load or write
    std::optional<std::string> flash;        // a short message; the view clears it (editor/flash.hpp)
    FlashKind flash_kind = FlashKind::Done;  // what the flash says
    std::uint64_t flash_serial = 0;          // counts the flashes set: which one `flash` is
    std::optional<std::string> flavour;      // of the last random sound; cleared by every load
    std::optional<Presets> presets;          // absent: this editor keeps no presets
    std::shared_ptr<loomwright_presets::PresetIo> io;  // the open window's file service
    std::shared_ptr<toolkit::PromptHost> prompt;
    std::optional<model::AppVersion> app;    // written into captures, checked on import
    Randomiser randomiser;                   // empty: values are drawn uniformly
    FlavourPicker picker;                    // empty: seeds are never re-drawn
    std::optional<std::uint32_t> last_pick;  // the picker's answer for the last seed
    std::uint64_t rng = 0;                   // the session's random state
    bool loading = false;  // a load is applying values: they do not mark the preset modified

private:
    // Where a step that stopped on its way goes on: after `last`, when the
    // next step goes the same way from the same current preset (every load
    // forgets it). `tried`: entries of the sequence (`count` long) tried
    // since the first of these steps, `first` why its first one could not
    // be loaded.
    struct StepLeft {
        bool forward = true;
        std::optional<Place> place;
        std::optional<std::string> name;
        SequenceEntry last;
        std::size_t count = 0, tried = 0;
        std::string first;
    };
    std::optional<StepLeft> step_left;
};

namespace preset_ui {

// The one order of all presets: every factory row in list order, then each
// folder of the user store's listing in its order with its presets in order.
std::vector<SequenceEntry> sequence(std::span<const loomwright_model::FactoryPreset> factory,
                                    std::span<const loomwright_presets::Folder> tree);

// The same order over a listing snapshot, without making its entries: what
// stepping needs of it costs no more than finding the current preset.
class SequenceView {
public:
    // Both must outlive the view.
    SequenceView(std::span<const loomwright_model::FactoryPreset> factory,
                 const loomwright_presets::Listing& listing)
        : factory_(factory), listing_(listing) {}

    std::size_t size() const noexcept { return factory_.size() + listing_.presets(); }
    // The first position holding `name` at `place`.
    std::optional<std::size_t> find(const Place& place, std::string_view name) const;
    // The entry at a position below size().
    SequenceEntry at(std::size_t index) const;

private:
    std::span<const loomwright_model::FactoryPreset> factory_;
    const loomwright_presets::Listing& listing_;
};

// The flash texts of the preset operations; names and messages go in
// verbatim, names between curly quotes.
std::string saved_text(std::string_view name);                                 // Saved “{}”
std::string imported_text(std::string_view name);                              // Imported “{}”
std::string exported_text(std::string_view file_name);                         // Exported “{}”
std::string gone_text(std::string_view name);                                  // “{}” has gone
std::string unreadable_text(std::string_view name, std::string_view message);  // “{}”: {}
std::string cant_read_text(std::string_view name, std::string_view why);       // “{}” can't be read: {}
// Why a user preset has no text: gone_text, or cant_read_text with the reason.
std::string read_failure_text(std::string_view name, const loomwright_presets::ReadFailure& failure);
// Kept “{}” only while the host runs: {}
std::string kept_only_text(std::string_view name, std::string_view why);
// Passed over “{}”: {why}, or with more: Passed over “{}” ({why}) and {n} more that can't be loaded
std::string passed_over_text(std::string_view first, std::string_view why, std::size_t more);
// A step that stopped before it found a preset: Passed over “{}” ({why})[ and {n} more that can't
// be loaded]; more remain: step again to go on
std::string passed_so_far_text(std::string_view first, std::string_view why, std::size_t more);
// What one step spends at most on presets it cannot load, in time and in
// presets tried (should the clock not move), before it stops on its way.
inline constexpr double STEP_MS = 10;
inline constexpr std::size_t STEP_TRIES = 512;
std::string import_failed_text(std::string_view message);  // Couldn't import: {}
std::string replace_question(std::string_view name);       // Replace “{}”?

inline constexpr std::string_view NO_PRESETS_YET = "No presets yet";
// A step that stopped while the user folder is still being read.
inline constexpr std::string_view STILL_READING = "Still reading the user presets: step again to go on";
inline constexpr std::string_view NO_PRESETS = "no presets";
inline constexpr std::string_view NO_USER_PRESETS = "this editor keeps no user presets";
inline constexpr std::string_view INIT_NAME = "Init";
// What one editor tick spends at most on reading the user store's listing.
inline constexpr double LISTING_SLICE_MS = 4;

}  // namespace preset_ui

}  // namespace loomwright_editor

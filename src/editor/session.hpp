#pragma once
// The preset half of the editor state: which preset is current, whether it
// was edited since, the user's flash message, the preset stores, the file
// service of an open window, the instrument's randomiser hooks and a small
// random state. The operations on it are methods of EditorState (loading a
// preset drives the model and the engine link that the state holds).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Where a preset lives: a factory category, or a user folder (none being the
// top level, shown "Uncategorised"). Equal when of the same kind with
// byte-equal texts.
struct Place {
    enum class Kind : std::uint8_t { Factory, User };

    Kind kind = Kind::User;
    std::string_view category{};        // Factory: borrowed from the factory list
    std::optional<std::string> folder;  // User: the folder, none for the top level

    static Place factory(std::string_view category) { return Place{Kind::Factory, category, {}}; }
    static Place user(std::optional<std::string> folder) {
        return Place{Kind::User, {}, std::move(folder)};
    }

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

struct PresetSession {
    // The user store in one shared cell, with the compiled-in presets.
    struct Presets {
        loomwright_presets::StoreCell store;
        std::vector<loomwright_model::FactoryPreset> factory;
    };

    std::optional<std::string> name;     // none after Init (the field shows "Init")
    std::optional<std::string> comment;  // the preset control's tooltip
    std::optional<Place> place;          // none after init, random and single-preset import
    bool modified = false;               // edited since the last load or write
    std::optional<std::string> flash;    // a short message; the view clears it after 1500 ms
    std::optional<std::string> flavour;  // of the last random sound; cleared by every load
    std::optional<Presets> presets;      // absent: this editor keeps no presets
    std::shared_ptr<loomwright_presets::PresetIo> io;  // the open window's file service
    std::shared_ptr<toolkit::PromptHost> prompt;
    std::optional<loomwright_model::AppVersion> app;  // written into captures, checked on import
    Randomiser randomiser;                            // empty: values are drawn uniformly
    FlavourPicker picker;                             // empty: seeds are never re-drawn
    std::optional<std::uint32_t> last_pick;           // the picker's answer for the last seed
    std::uint64_t rng = 0;                            // the session's random state
    bool loading = false;  // a load is applying values: they do not mark the preset modified
};

// One entry of the preset sequence that stepping walks.
struct SequenceEntry {
    Place place;
    std::string name;

    friend bool operator==(const SequenceEntry&, const SequenceEntry&) = default;
};

// Outcome of saving the current preset over its own file.
struct SaveOutcome {
    enum class Kind : std::uint8_t { Saved, NeedsSaveAs, Failed };
    Kind kind = Kind::Saved;
    std::string error;  // Failed: the store's message

    friend bool operator==(const SaveOutcome&, const SaveOutcome&) = default;
};

namespace preset_ui {

// The one order of all presets: every factory row in list order, then each
// folder of the user store's listing in its order with its presets in order.
std::vector<SequenceEntry> sequence(std::span<const loomwright_model::FactoryPreset> factory,
                                    std::span<const loomwright_presets::Folder> tree);

// The flash texts of the preset operations; names and messages go in
// verbatim, names between curly quotes.
std::string saved_text(std::string_view name);           // Saved “{}”
std::string imported_text(std::string_view name);        // Imported “{}”
std::string exported_text(std::string_view file_name);   // Exported “{}”
std::string gone_text(std::string_view name);            // “{}” has gone
std::string unreadable_text(std::string_view name, std::string_view message);  // “{}”: {}
std::string import_failed_text(std::string_view message);  // Couldn't import: {}
std::string replace_question(std::string_view name);       // Replace “{}”?

inline constexpr std::string_view NO_PRESETS_YET = "No presets yet";
inline constexpr std::string_view NO_PRESETS = "no presets";
inline constexpr std::string_view NO_USER_PRESETS = "this editor keeps no user presets";
inline constexpr std::string_view INIT_NAME = "Init";

}  // namespace preset_ui

}  // namespace loomwright_editor

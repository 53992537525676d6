#pragma once
// The whole editor-side state of one plug-in instance.
//
// Made with the instance, long before any window exists, and kept for its
// life in a shared cell (editor::share) that an open window shares. The
// state is a facade over its parts, each in its own files, and forwards to
// them:
//
// Values         the parameter model with one binding per control and the
//                editor's end of the engine link (editor/values.hpp); every
//                change of the model is logged, flush_engine drains the log
//                into the link, pump takes the host's changes back in.
// Pages          the shown page of every page group (editor/pages.hpp).
// PresetSession  the current preset and the preset stores
//                (editor/session.hpp); the state applies what it chooses.
// live::Live     the copy of the engine telemetry (editor/live.hpp).
// ImportJob      an import running across ticks (editor/import_job.hpp).
//
// What joins two parts is done here: a value sent marks the preset modified,
// a preset is loaded into the model and over the link, and the editor
// settings saved with the instance are the pages' and the session's.
//
// Main thread only. Callers hold the cell borrowed for the length of a call;
// bindings, factories and panel callbacks receive the state by reference and
// must not reach the cell again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/channels.hpp"
#include "common/error.hpp"
#include "common/shared.hpp"
#include "core/input.hpp"
#include "core/layout.hpp"
#include "editor/live.hpp"
#include "editor/pages.hpp"
#include "editor/session.hpp"
#include "editor/settings.hpp"
#include "editor/values.hpp"
#include "model/binding.hpp"
#include "model/controller.hpp"
#include "model/model.hpp"
#include "model/param.hpp"
#include "model/preset.hpp"
#include "presets/preset_io.hpp"
#include "presets/store.hpp"
#include "toolkit/random.hpp"
#include "toolkit/theme.hpp"

// Made by the editor view and the toolkit; the state only keeps their factories.
namespace loomwright {
class Panel;
class Clipboard;
}  // namespace loomwright

namespace loomwright_editor {

namespace core = loomwright_core;
namespace model = loomwright_model;
namespace bridge = loomwright_bridge;
namespace toolkit = loomwright;

// Declared here for the same reason (editor_widget.hpp, import_job.hpp).
class EditorWidget;
class ImportJob;
struct ImportTarget;

class EditorState {
public:
    // A function of the (read-only) state that gives a control's widget.
    using WidgetFactory = std::function<std::unique_ptr<EditorWidget>(const EditorState&)>;
    // A function of the state that gives a control's panel, or none.
    using PanelFactory = std::function<std::unique_ptr<toolkit::Panel>(const EditorState&)>;

    // Builds the state over a static layout and parameter table, one binding
    // per control in ControlId order, and the editor's end of the link.
    // Wiring errors of the description are answered as messages: "one
    // binding per control is required" with both counts, 'control "{}" {}'
    // (the control's id text and what its binding refused), "page groups fit
    // u16". On success every page group shows page 0 and one page-shown
    // event per group has gone over the link.
    static common::Result<EditorState> create(const core::Layout& layout,
                                              std::span<const model::ParamSpec> params,
                                              std::vector<std::unique_ptr<model::Binding>> bindings,
                                              std::unique_ptr<bridge::EngineLink> link);

    // The same for builders that have no error path: a wiring error throws
    // common::Broken with its message, which ends the host call.
    EditorState(const core::Layout& layout, std::span<const model::ParamSpec> params,
                std::vector<std::unique_ptr<model::Binding>> bindings,
                std::unique_ptr<bridge::EngineLink> link);

    // An import still running is ended between two presets (see stop_import,
    // without the flash).
    ~EditorState();
    EditorState(EditorState&&) noexcept;
    EditorState& operator=(EditorState&&) noexcept;

    // ---- parts -------------------------------------------------------------

    model::Model& model() noexcept { return values_.model(); }
    const model::Model& model() const noexcept { return values_.model(); }
    model::Controller& controller() noexcept { return values_.controller(); }
    const model::Controller& controller() const noexcept { return values_.controller(); }
    const core::Layout& layout() const noexcept { return values_.layout(); }
    std::span<const model::ParamSpec> params() const noexcept { return values_.params(); }
    bridge::EngineLink& link() noexcept { return values_.link(); }
    // The page shown in each page group.
    std::span<const std::uint16_t> pages() const noexcept { return pages_.shown(); }
    // The controls whose bindings drive parameter `index`, in layout order;
    // empty for an index outside the table.
    std::span<const core::ControlId> controls_of(std::uint32_t index) const noexcept {
        return values_.controls_of(index);
    }
    std::uint64_t engine_cursor() const noexcept { return values_.engine_cursor(); }

    // ---- the view's place in the event log ---------------------------------

    // An editor view opens over the state: its read position moves to the
    // log's end (a new window skips what happened before it) and the log is
    // compacted.
    void open_view() { values_.open_view(); }
    // The view closed. Until the next open_view its read position follows
    // the log's end, so nothing is kept for a view that does not exist.
    void close_view() noexcept { values_.close_view(); }
    bool has_view() const noexcept { return values_.has_view(); }
    // The view's read position; the view reads with it, then compact_log.
    std::uint64_t& view_cursor() noexcept { return values_.view_cursor(); }
    // Drops what both readers have passed.
    void compact_log() { values_.compact_log(); }

    // ---- factories ---------------------------------------------------------

    // Registers the widget of one control, replacing an earlier one; takes
    // effect for views made afterwards.
    void set_widget(core::ControlId control, WidgetFactory factory);
    // Registers the panel that Request::Panel opens for a control, replacing
    // an earlier one.
    void set_panel(core::ControlId control, PanelFactory factory);

    // ---- values ------------------------------------------------------------

    // Sends the log's new editor and replay events over the link; a sent
    // value marks the preset modified unless a preset is loading.
    void flush_engine();
    // A host update into the model, then a flush; a whole value set is then
    // loaded into the engine in one piece.
    void handle_host(const model::HostUpdate& update);
    // The host's changed values into the model, then a flush; answers how
    // many values were taken.
    std::size_t pump();
    // Model::undo / Model::redo, then a flush; the model's answer.
    bool undo();
    bool redo();
    // Every parameter's plain value, in index order.
    std::vector<float> current_values() const;
    // The tooltip text of a control: its binding's text; for the preset
    // control the preset comment (none when empty); else the first driven
    // parameter's "{name}  {value}".
    std::optional<std::string> describe(core::ControlId control) const {
        return values_.describe(control, preset_state.comment);
    }

    // ---- live telemetry ------------------------------------------------------

    // Chooses what a meter control shows: the slot's source is replaced and
    // its ballistics start afresh; the levels shown stay until the next tick
    // changes them. A control without a slot is a broken invariant:
    // "control ControlId(n) is not a meter".
    void set_meter_source(core::ControlId control, MeterSource source) { live.set_source(control, source); }
    // Sets parameter `param` so that the louder peak of engine meter `meter`
    // (0 to 3) would read `target_db`: 10^(target_db / 20) / peak, clamped,
    // as one editor gesture (one undo step), then a flush. False, changing
    // nothing, for another meter, a parameter outside the table, a peak that
    // is not a number or at most 0.001, or a target that gives no finite gain.
    bool match_level(std::uint32_t meter, std::uint32_t param, float target_db);

    // ---- pages and saved settings ------------------------------------------

    // Shows `page` of page group `group`. An unknown group is a broken
    // invariant and a page the group lacks fails with "page group {} has no
    // page {}" (both throw common::Broken).
    void show_page(std::uint16_t group, std::uint16_t page);
    // "page.{group}" for every group, then the preset pairs that have values.
    std::vector<UiPair> ui_state() const;
    // Applies saved pairs; unknown keys and malformed values are ignored.
    void restore_ui_state(std::span<const UiPair> pairs);

    // ---- presets -------------------------------------------------------------

    // The user store (into a new shared cell) and the factory list. A null
    // store is broken wiring (common::Broken); the session is left as it was.
    void set_presets(std::unique_ptr<loomwright_presets::PresetStore> store,
                     std::span<const model::FactoryPreset> factory) {
        preset_state.set_presets(std::move(store), factory);
    }
    void set_preset_io(std::shared_ptr<loomwright_presets::PresetIo> io) { preset_state.io = std::move(io); }
    // For dialogs: a store over the session's cell, and the factory list.
    std::optional<
        std::pair<std::unique_ptr<loomwright_presets::PresetStore>, std::vector<model::FactoryPreset>>>
    preset_setup() const {
        return preset_state.setup();
    }
    // Flashes a message that something was done, or that something failed.
    void flash_preset(std::string_view text) { preset_state.set_flash(std::string(text), FlashKind::Done); }
    void flash_failure(std::string_view text) {
        preset_state.set_flash(std::string(text), FlashKind::Failed);
    }

    // Applies a parsed preset: one undo group of gestures, one per changed
    // parameter, after a begin-load event; the preset becomes current and
    // unmodified. The place is the caller's to set.
    void load_preset(const model::Preset& preset);
    // Every parameter to its default; no name, no place.
    void init_preset();
    // The next (or previous) preset of the one sequence that can be loaded,
    // wrapping at the ends; what it passed over is flashed.
    common::Status step_preset(bool forward);
    // A new random sound from a freshly drawn seed.
    void randomise_preset();
    void randomise_preset_seeded(toolkit::Seed seed);
    // The current sound as a preset of that name.
    model::Preset capture_preset(std::string name) const {
        return preset_state.capture(std::move(name), params(), model().values());
    }
    // (current name or "Init", its preset text).
    std::pair<std::string, std::string> current_preset_text() const {
        return preset_state.current_text(params(), model().values());
    }
    // Writes the current sound into the user store and makes it current.
    common::Status write_user_preset(std::string_view name, std::optional<std::string> folder) {
        return preset_state.write_user(name, std::move(folder), params(), model().values());
    }
    // Writes a user preset over its own file; factory, random and unnamed
    // presets need Save As.
    SaveOutcome save_preset_in_place() { return preset_state.save_in_place(params(), model().values()); }
    // Loads one preset text; answers its name.
    common::Result<std::string> import_preset_text(std::string_view text);
    // Imports a preset or a library text, whole, in this call; the outcome
    // is the flash text.
    void import_and_flash(std::string_view text);

    // ---- imports across ticks -------------------------------------------------

    // Starts importing dropped files in order, or the text of a chosen file
    // (editor/import_job.hpp); the slices do the work. While an
    // import runs, another is refused with "Couldn't import: another import
    // is running" in the flash (import_and_flash too).
    void start_import(std::vector<std::filesystem::path> files);
    void start_import_text(std::string text);
    bool importing() const noexcept { return import_ != nullptr; }
    // Works on the import for `budget_ms` of the work clock (a step at
    // least); true while work remains.
    bool import_slice(double budget_ms);
    // Works on the import until it has ended.
    void finish_import();
    // Reads ahead what the user store's next listing needs for `budget_ms`
    // of the work clock; true while work remains (or the store was in use).
    bool listing_slice(double budget_ms);
    // Stops the import between two presets: the folders written to are
    // synced and the summary of what was imported is flashed.
    void stop_import();

    // ---- members other parts read and write ----------------------------------

    PresetSession preset_state;
    // The editor's copy of the engine telemetry, read by every tick of an
    // open view.
    live::Live live;
    std::vector<std::pair<core::ControlId, PanelFactory>> panels;
    std::vector<std::pair<core::ControlId, WidgetFactory>> widgets;
    toolkit::Theme theme;  // the panel colours in force; the view installs them while it draws
    double now = 0;        // ms of the window clock at the last tick or input
    std::shared_ptr<toolkit::Clipboard> clipboard;  // host clipboard service; none here
    std::optional<core::Point> pointer;             // last pointer position in logical units
    // ms of the window clock at the musician's last press or key press in
    // the editor (none yet): a failure's flash goes at the first one after
    // it has been read a while (editor/flash.hpp).
    std::optional<double> pressed_at;
    bool wants_flush = false;    // something went towards the engine
    bool pages_changed = false;  // show_page changed a page; the view's sync clears it
    // Milliseconds of a steady clock: how long work takes, for the import's
    // slices and the flash's deadline after slow work. Replaceable for tests.
    std::function<double()> work_clock;

private:
    explicit EditorState(Values values);

    // The session, the work clock and import_preset_text, for the import.
    ImportTarget import_target();
    // Flashes the refusal when an import is running; whether it was.
    bool refuse_import();

    Values values_;
    Pages pages_;
    std::unique_ptr<ImportJob> import_;  // the import running across ticks
};

namespace editor {

inline constexpr std::string_view BUSY = "editor state is busy";

// The cell the instance keeps the state in; a borrow that conflicts with one
// in force fails with "editor state is busy".
using Cell = common::Shared<EditorState>;
Cell share(EditorState state);

}  // namespace editor

namespace preset_ui {

// Imports dropped preset and library files (".preset", ".presetbank" in any
// letter case), one after the other; the last outcome stays in the flash.
// Answers whether any dropped file had such a name.
bool import_drop(EditorState& state, const core::DropPayload& payload);

// Where the preset browser opens on a faceplate of this logical size:
// at most 520 by 320, 8 units clear of each edge, centred.
core::Rect browser_rect(core::Size faceplate);

}  // namespace preset_ui

}  // namespace loomwright_editor

/*
 * Joins the values, the shown pages and the preset session, and fixes the order in which a change
 * passes between them. A change enters the model first; flush_engine then drains it towards the
 * engine and notes from what was sent whether the preset counts as edited. For presets the session
 * chooses and load_preset applies, after which the caller sets place and flavour, which a load
 * does not fill in. An import works through the same load, in slices that end at a deadline on
 * work_clock.
 */
#include "editor/state.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <variant>

#include "editor/import_job.hpp"

namespace loomwright_editor {

namespace {

// Clears the loading flag however the load ends.
struct Loading {
    // Guards do not nest: the destructor writes false, not the earlier value, so an inner guard
    // would end the outer one's load early.
    explicit Loading(bool& flag) : flag_(flag) { flag_ = true; }
    ~Loading() { flag_ = false; }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

private:
    bool& flag_;
};

EditorState or_broken(common::Result<EditorState> made) {
    if (!made) throw common::Broken(made.error());
    return std::move(*made);
}

// Keeps at most one entry per control. A replacement goes to the end of the list, so the list's
// order is that of the latest registration.
template <class Factory>
void replace_entry(std::vector<std::pair<core::ControlId, Factory>>& list, core::ControlId control,
                   Factory factory) {
    std::erase_if(list, [&](const auto& entry) { return entry.first == control; });
    list.emplace_back(control, std::move(factory));
}

}  // namespace

// ---- construction -------------------------------------------------------------

common::Result<EditorState> EditorState::create(const core::Layout& layout,
                                                std::span<const model::ParamSpec> params,
                                                std::vector<std::unique_ptr<model::Binding>> bindings,
                                                std::unique_ptr<bridge::EngineLink> link) {
    auto values = Values::create(layout, params, std::move(bindings), std::move(link));
    if (!values) return common::fail(values.error());
    return EditorState(std::move(*values));
}

EditorState::EditorState(const core::Layout& layout, std::span<const model::ParamSpec> params,
                         std::vector<std::unique_ptr<model::Binding>> bindings,
                         std::unique_ptr<bridge::EngineLink> link)
    : EditorState(or_broken(create(layout, params, std::move(bindings), std::move(link)))) {}

// Defined here, where import_job.hpp makes ImportJob complete: the header only declares it, and
// unique_ptr needs the full type to delete the job.
EditorState::~EditorState() = default;
EditorState::EditorState(EditorState&&) noexcept = default;
EditorState& EditorState::operator=(EditorState&&) noexcept = default;

// Members are initialised in declaration order, so `live` takes the layout from the parameter
// before it is moved from, and pages_ takes it from values_ afterwards. Reordering the members in
// the class would break this.
EditorState::EditorState(Values values)
    : live(values.layout()), values_(std::move(values)), pages_(values_.layout()) {
    work_clock = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // Counted in size_t because a 16-bit counter would wrap before reaching 65536 groups; the cast
    // below relies on create having refused counts that do not fit.
    const std::size_t groups = layout().page_groups.size();
    for (std::size_t group = 0; group < groups; ++group) {
        values_.send(
            bridge::EngineEvent{bridge::EngineEvent::PageShown{static_cast<std::uint16_t>(group), 0}});
    }
}

// ---- factories ----------------------------------------------------------------

void EditorState::set_widget(core::ControlId control, WidgetFactory factory) {
    replace_entry(widgets, control, std::move(factory));
}

void EditorState::set_panel(core::ControlId control, PanelFactory factory) {
    replace_entry(panels, control, std::move(factory));
}

// ---- values -------------------------------------------------------------------

void EditorState::flush_engine() {
    const Values::Flushed sent = values_.flush();
    if (sent.any) wants_flush = true;
    // The loading flag is read at the moment of sending, not of editing, so a load must flush
    // before its guard goes.
    if (sent.value && !preset_state.loading) preset_state.modified = true;
}

void EditorState::handle_host(const model::HostUpdate& update) {
    controller().handle_host(model(), update);
    flush_engine();
    // The flush comes first, so edits still in the log reach the link before the whole set and
    // cannot overwrite it.
    if (std::holds_alternative<model::HostUpdate::All>(update.update)) {
        values_.load_all();
        wants_flush = true;
    }
}

std::size_t EditorState::pump() {
    const std::size_t taken = values_.take_host();
    flush_engine();
    return taken;
}

bool EditorState::undo() {
    const bool replayed = model().undo();
    flush_engine();
    return replayed;
}

bool EditorState::redo() {
    const bool replayed = model().redo();
    flush_engine();
    return replayed;
}

std::vector<float> EditorState::current_values() const {
    const auto values = model().values();
    return {values.begin(), values.end()};
}

bool EditorState::match_level(std::uint32_t meter, std::uint32_t param, float target_db) {
    // Tested before params() is indexed. With a louder peak of 0.5 and a target of -20 dB the gain
    // is 0.1 / 0.5 = 0.2, which the parameter's own range may still clamp.
    if (param >= params().size()) return false;
    const std::optional<float> gain = live.matching_gain(meter, target_db);
    if (!gain) return false;
    values_.gesture(param, params()[param].clamp(*gain));
    flush_engine();
    return true;
}

// ---- pages and saved settings ---------------------------------------------------

void EditorState::show_page(std::uint16_t group, std::uint16_t page) {
    // When the pages answer false, neither the view's flag nor an engine event follows.
    if (!pages_.show(group, page)) return;
    pages_changed = true;
    values_.send(bridge::EngineEvent{bridge::EngineEvent::PageShown{group, page}});
}

std::vector<UiPair> EditorState::ui_state() const {
    std::vector<UiPair> out;
    pages_.save(out);
    preset_state.save(out);
    return out;
}

void EditorState::restore_ui_state(std::span<const UiPair> pairs) {
    preset_state.restore(pairs);
    for (const auto& [key, value] : pairs) {
        // Restored pages go through show_page, so the engine and an open view learn of them as
        // they do of a user's choice.
        if (const auto shown = pages_.saved(key, value)) show_page(shown->first, shown->second);
    }
}

// ---- presets ----------------------------------------------------------------------

void EditorState::load_preset(const model::Preset& preset) {
    const std::vector<float> values = preset.values_for(params());
    // What was edited before the load goes out first, on its own.
    flush_engine();
    // Separates earlier edits from the preset's values on the link, so it has to stand between the
    // two flushes.
    values_.send(bridge::EngineEvent{bridge::EngineEvent::BeginLoad{}});
    wants_flush = true;
    {
        // The scope spans both the edit and its flush; ending it sooner would let the preset's own
        // values mark it modified.
        Loading loading(preset_state.loading);
        model().edit(model::Origin::Ui).group(values);
        flush_engine();
    }
    preset_state.loaded(preset);
}

void EditorState::init_preset() {
    model::Preset init;
    init.name = std::string(preset_ui::INIT_NAME);
    load_preset(init);
    // Cleared after the load, because loading makes "Init" the current name; without a name,
    // saving in place asks for Save As.
    preset_state.name.reset();
    preset_state.place.reset();
}

common::Status EditorState::step_preset(bool forward) {
    auto step = preset_state.step(forward, work_clock);
    if (!step) return common::fail(step.error());
    load_preset(step->preset);
    // Set after the load, which leaves the previous preset's place standing. A failed step
    // returned earlier, with values and current preset untouched.
    preset_state.place = std::move(step->place);
    // What the step passed over, by name and why.
    if (step->passed) flash_failure(*step->passed);
    return {};
}

void EditorState::randomise_preset() { randomise_preset_seeded(preset_state.draw_seed()); }

void EditorState::randomise_preset_seeded(toolkit::Seed seed) {
    PresetSession::Random random = preset_state.random(seed, params(), model().values(), values_.defaults());
    load_preset(random.preset);
    preset_state.place.reset();
    // Has to follow load_preset, since every load clears the flavour.
    preset_state.flavour = std::move(random.flavour);
}

common::Result<std::string> EditorState::import_preset_text(std::string_view text) {
    // Parsing and the version check come before any change, so a refused text leaves the current
    // sound as it was.
    auto accepted = preset_state.accept(text);
    if (!accepted) return common::fail(accepted.error());
    load_preset(*accepted);
    preset_state.place.reset();
    return accepted->name;
}

// ---- imports across ticks ------------------------------------------------------------

ImportTarget EditorState::import_target() {
    // The callback holds `this`, so a target is made for each use and not kept: moving the state
    // would leave it pointing at the old object.
    return ImportTarget{preset_state, work_clock,
                        [this](std::string_view text) { return import_preset_text(text); }};
}

void EditorState::import_and_flash(std::string_view text) {
    if (refuse_import()) return;
    // This job stays local and never becomes import_, so importing() remains false while it runs
    // to its end.
    const std::unique_ptr<ImportJob> job = ImportJob::of_text(std::string(text));
    const ImportTarget target = import_target();
    while (job->run(target, std::numeric_limits<double>::infinity())) {}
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
    preset_state.set_flash(preset_ui::import_failed_text(preset_ui::IMPORT_BUSY), FlashKind::Failed);
    import_->hold_progress(work_clock() + preset_ui::IMPORT_REFUSAL_MS);
    return true;
}

bool EditorState::import_slice(double budget_ms) {
    if (!import_) return false;
    // The budget becomes an absolute deadline: at 1000 ms with a budget of 4, the job works until
    // 1004. A job with nothing left is dropped at once, which lets the next import start.
    if (!import_->run(import_target(), work_clock() + budget_ms)) import_.reset();
    return import_ != nullptr;
}

void EditorState::finish_import() {
    // An infinite budget gives an infinite deadline; without an import the first call answers
    // false and the loop ends.
    while (import_slice(std::numeric_limits<double>::infinity())) {}
}

bool EditorState::listing_slice(double budget_ms) {
    // Negated because prepare_listing answers true when nothing is left, while this answers true
    // when work remains.
    return !preset_state.prepare_listing(work_clock, work_clock() + budget_ms);
}

void EditorState::stop_import() {
    if (!import_) return;
    // The job must still exist here, as it syncs the folders and flashes the summary itself.
    import_->stop(preset_state);
    import_.reset();
}

// ---- the cell ---------------------------------------------------------------------

namespace editor {

Cell share(EditorState state) { return Cell::make_named(std::string(BUSY), std::move(state)); }

}  // namespace editor

namespace preset_ui {

core::Rect browser_rect(core::Size faceplate) {
    // A NaN difference fails both comparisons and keeps the full size.
    const float room_w = faceplate.w - 16.0f;
    const float room_h = faceplate.h - 16.0f;
    const float w = room_w < 520.0f ? room_w : 520.0f;
    const float h = room_h < 320.0f ? room_h : 320.0f;
    // Position is rounded to whole units, size is not. A faceplate of 800 by 600 gives 520 by 320
    // at (140, 140); one of 400 by 300 gives 384 by 284 at (8, 8).
    return core::Rect{std::round((faceplate.w - w) * 0.5f), std::round((faceplate.h - h) * 0.5f), w, h};
}

}  // namespace preset_ui

}  // namespace loomwright_editor

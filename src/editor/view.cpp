// The editor view: construction, the tick, the sync with the state and the
// render. Input, dispatch and the panel stack are in view_input.cpp.
#include "editor/view.hpp"

#include <algorithm>
#include <bit>
#include <variant>

#include "core/sprite_widgets.hpp"
#include "editor/import_job.hpp"
#include "editor/live_widgets.hpp"
#include "editor/preset_field.hpp"

namespace loomwright_editor {

using toolkit::Panel;
using toolkit::PanelCell;
using toolkit::Refresh;
using toolkit::Reply;
using toolkit::Theme;
namespace panel = toolkit::panel;
namespace theme = toolkit::theme;
namespace tooltip = toolkit::tooltip;

namespace {

using loomwright_model::LogEvent;

// Inherits the call operator of each lambda it is built from, so `std::visit` picks the handler by
// the type of the event's alternative. An alternative without a matching handler fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the lambda types be deduced from the braces, since they have no names to write out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A linear search in which the first entry for a control wins. The result points into
// `state.widgets`, so it must not be kept across a change of that list.
const EditorState::WidgetFactory* factory_of(const EditorState& state, core::ControlId control) {
    for (const auto& [id, factory] : state.widgets) {
        if (id == control) return &factory;
    }
    return nullptr;
}

}  // namespace

// ---- construction -------------------------------------------------------------------

common::Result<std::unique_ptr<EditorView>> EditorView::create(editor::Cell cell,
                                                               std::unique_ptr<core::RasterSource> raster) {
    // The borrow is held until the overload below returns, so construction sees one unchanging
    // owner of the state. A state already borrowed elsewhere comes back as an error.
    if (!cell) return common::fail("the editor view needs the editor state's cell");
    auto state = cell.borrow_mut();
    if (!state) return common::fail(state.error());
    return create(std::move(cell), **state, std::move(raster));
}

// For a caller that already holds the state: the cell is only stored for later calls and not
// borrowed here, which would collide with the caller's borrow. Every failure returns before
// `open_view`, so a refused construction leaves the log's reader position alone.
common::Result<std::unique_ptr<EditorView>> EditorView::create(editor::Cell cell, EditorState& state,
                                                               std::unique_ptr<core::RasterSource> raster) {
    if (!cell) return common::fail("the editor view needs the editor state's cell");
    if (!raster) return common::fail("the editor view needs the faceplate's raster source");
    const core::Layout& layout = state.layout();

    // Each pass of the loop below either adds exactly one widget or fails, so this list stays in
    // step with the layout's controls.
    std::vector<std::unique_ptr<core::Widget>> widgets;
    std::vector<std::pair<core::ControlId, EditorWidgetCell>> editor_widgets;
    std::optional<core::ControlId> preset_field;
    widgets.reserve(layout.controls.size());
    {
        // Shared by every control of this construction; widgets keep what
        // they took. Their frames at a new scale that resamples them are
        // stand-ins at first, made exact over the ticks after it as the
        // faceplate is (a file of a frame's size is small and decoded at once).
        core::SkinCache skins(core::Refine::Resampled);
        // The widget is shared between two holders: the compositor draws it through `Drawn`, and
        // `sync` updates it through `editor_widgets`. Widgets pushed directly are not updated by
        // `sync` and are repainted through control damage instead.
        const auto follow = [&](const core::Control& control, std::unique_ptr<EditorWidget> made) {
            EditorWidgetCell shared = widget::share(std::move(made));
            widgets.push_back(std::make_unique<widget::Drawn>(shared));
            editor_widgets.emplace_back(control.id, std::move(shared));
        };
        for (const core::Control& control : layout.controls) {
            // A factory takes precedence over the control's kind. A preset control with its own
            // factory therefore does not become `preset_field`, and without another one no flash
            // bubble is shown.
            if (const EditorState::WidgetFactory* factory = factory_of(state, control.id)) {
                std::unique_ptr<EditorWidget> made = (*factory)(state);
                if (!made)
                    return common::fail(
                        editor::wiring_message(control, "has a widget factory that gave no widget"));
                follow(control, std::move(made));
                continue;
            }
            switch (control.kind.tag) {
                case core::KindTag::Dropdown:
                    widgets.push_back(view::dropdown_field_for(state, control));
                    break;
                case core::KindTag::Preset:
                    follow(control, std::make_unique<PresetField>());
                    // Only the first preset control anchors the flash bubble. Further ones still
                    // get a working field.
                    if (!preset_field) preset_field = control.id;
                    break;
                case core::KindTag::Scope: follow(control, std::make_unique<LiveScope>(state.live)); break;
                case core::KindTag::Meter:
                    follow(control, std::make_unique<LiveMeter>(control.id, state.live));
                    break;
                case core::KindTag::Canvas:
                    return common::fail(editor::wiring_message(
                        control, "has nothing to paint it: give it a widget with EditorState::set_widget"));
                default: widgets.push_back(core::widget_for(control, skins)); break;
            }
        }
    }
    core::Compositor compositor = core::Compositor::with_widgets(layout, std::move(widgets));

    // Nothing that happened before the view existed needs repainting.
    state.open_view();
    std::unique_ptr<EditorView> made(new EditorView(std::move(cell), layout, std::move(compositor),
                                                    std::move(editor_widgets), preset_field,
                                                    std::move(raster), state.theme));
    // Brings the compositor and the gestures to the state's current pages before the first event
    // or tick can arrive.
    made->sync_pages(state);
    return made;
}

// `control_states_` has one slot per control and is indexed by id. Starting `theme_seen_` at the
// current theme keeps the first sync from treating it as a change.
EditorView::EditorView(editor::Cell cell, const core::Layout& layout, core::Compositor compositor,
                       std::vector<std::pair<core::ControlId, EditorWidgetCell>> editor_widgets,
                       std::optional<core::ControlId> preset_field,
                       std::unique_ptr<core::RasterSource> raster, const Theme& theme)
    : cell_(std::move(cell)),
      gestures_(view::CLICK_INTERVAL_MS, view::DWELL_MS, view::DRAG_THRESHOLD),
      compositor_(std::move(compositor)),
      editor_widgets_(std::move(editor_widgets)),
      control_states_(layout.controls.size()),
      preset_field_(preset_field),
      raster_(std::move(raster)),
      lettering_(tooltip::Lettering::shared()),
      theme_seen_(theme) {}

EditorView::~EditorView() {
    // Under a borrow further up the stack the state cannot be reached; the
    // next view's opening moves the read position anyway.
    if (!cell_ || cell_.busy()) return;
    // This only clears the flag. The next `compact_log` then moves the view's position to the end,
    // which releases the events held for this view.
    if (auto state = cell_.borrow_mut()) (*state)->close_view();
}

// ---- the tick -------------------------------------------------------------------------

void EditorView::tick(EditorState& state, double now) {
    if (!seeded_) {
        // Random presets differ between runs.
        state.preset_state.rng ^= std::bit_cast<std::uint64_t>(now);
        seeded_ = true;
    }
    // These two readings belong together: `sync` adds the work clock's advance since `work_mark_`
    // to `clock_` to date things that happen during the tick.
    clock_ = now;
    work_mark_ = state.work_clock();
    // Set before the dispatch, so handlers that read the state's time see this tick's and not the
    // last one's.
    state.now = now;
    gestures_.tick(now, queue_);
    dispatch(state);

    // The copied pointer keeps the object alive through the loop even if a handler replaces the
    // one in the state. The loop drains all waiting events, so none is left for the next tick.
    if (const std::shared_ptr<loomwright_presets::PresetIo> io = state.preset_state.io) {
        while (std::optional<loomwright_presets::IoEvent> event = io->take_event()) {
            std::visit(
                Overloaded{
                    [&](loomwright_presets::IoEvent::Imported& e) {
                        state.start_import_text(std::move(e.text));
                    },
                    [&](loomwright_presets::IoEvent::Chosen& e) { state.start_import({std::move(e.file)}); },
                    [&](const loomwright_presets::IoEvent::Exported& e) {
                        state.flash_preset(preset_ui::exported_text(e.file_name));
                    },
                    [&](const loomwright_presets::IoEvent::Failed& e) { state.flash_failure(e.message); },
                },
                event->value);
        }
    }
    // The work spread over ticks shares the tick's budget: a library import
    // goes on a slice at a time, then reading the user store's listing for
    // the next step or browser, and last (after the sync) the refinement.
    const double work_end = state.work_clock() + view::TICK_WORK_MS;
    // Gives a job its own limit or what remains of the tick, whichever is smaller: asking for 5
    // with 3 left gives 3. After an overrun of 2 the result is -2, not zero.
    const auto share = [&](double ms) { return std::min(ms, work_end - state.work_clock()); };
    state.import_slice(share(preset_ui::IMPORT_SLICE_MS));
    state.listing_slice(share(preset_ui::LISTING_SLICE_MS));

    if (!stack_.empty()) {
        // The reply is taken apart before the stack changes, so the handle
        // may be the stack's own.
        const PanelCell& top = stack_.back();
        // Read before the poll, because the panel may change its own rectangle while it is polled
        // and the area it covered until then must still be known.
        const core::Rect before = panel::rect_of(top);
        Reply reply = panel::poll_of(top, state);
        apply_reply(top, before, std::move(reply));
    }

    // Comes before the sync, so an expired flash loses its bubble in this same tick.
    expire_flash(state, now);

    state.pump();
    // The live values have to be copied before the sync, where the scope and meter widgets compare
    // against them to decide whether to repaint.
    state.live.copy(state.link().telemetry(), now);
    sync(state);
    // Images drawn as stand-ins at this scale become exact with what is left.
    refine(state.work_clock, work_end);
}

bool EditorView::refine(const std::function<double()>& clock, double until) {
    return compositor_.refine(*raster_, clock, until);
}

// ---- the sync ---------------------------------------------------------------------------

void EditorView::sync(EditorState& state) {
    // Turns everything that changed since the last sync into damage. The flash is taken over first
    // because the bubble depends on it, and the bubble and tooltip come last because they depend
    // on the pages, highlights and widget updates handled in between.
    const std::optional<std::string>& flash = state.preset_state.flash;
    if (!flash) {
        flash_shown_.reset();
    } else if (!shows_state_flash(state)) {
        // A flash set since the last sync shows from now, after whatever work
        // of this tick or event set it, however long that took, and for its
        // whole life even when it says what the one before said.
        if (flash_shown_ != flash) flash_shown_ = *flash;
        flash_serial_ = state.preset_state.flash_serial;
        flash_kind_ = state.preset_state.flash_kind;
        // With a tick at 1000 and 30 of work done since, the flash starts at 1030. Counting from
        // the tick's start would take those 30 off its life.
        flash_since_ = clock_ + std::max(0.0, state.work_clock() - work_mark_);
        flash_deadline_ = flash::deadline(flash_kind_, flash_since_);
    }

    disarmed_ = false;

    if (!(state.theme == theme_seen_)) {
        theme_seen_ = state.theme;
        show_panels();
        compositor_.damage_all();
    }

    bool refresh_tip = false;
    // Unlike the engine side, the view takes events of every origin, since a host change must be
    // repainted as well. Reading advances the view's cursor, which is what lets the `compact_log`
    // below drop these events.
    for (const LogEvent& event : state.model().log().read(state.view_cursor())) {
        refresh_tip = true;
        for (const core::ControlId control : state.controls_of(event.index))
            compositor_.damage_control(control);
    }
    state.compact_log();

    // The flag is cleared here because `needs_sync` also looks at it, and left set it would force
    // a sync on each render.
    if (state.pages_changed) {
        state.pages_changed = false;
        sync_pages(state);
    }

    const view::Highlights now{gestures_.hovered(), pressed_control(), gestures_.focused()};
    // Both ends of a change need repainting: when the hover goes from control 3 to control 7,
    // control 3 loses its highlight and 7 gains one.
    const auto redraw = [&](std::optional<core::ControlId> was, std::optional<core::ControlId> is) {
        if (was == is) return;
        if (was) compositor_.damage_control(*was);
        if (is) compositor_.damage_control(*is);
    };
    redraw(drawn_.hovered, now.hovered);
    redraw(drawn_.pressed, now.pressed);
    redraw(drawn_.focused, now.focused);
    // `render` takes the highlights from `drawn_` and not from the gestures, so what it paints
    // always matches what was damaged here.
    drawn_ = now;

    for (const auto& [control, cell] : editor_widgets_) {
        {
            // Write access lasts only for this inner block. `continue` also skips the tooltip
            // check, so a widget that reports no change costs neither damage nor a new text.
            auto widget = cell.write();
            if (!(*widget)->update(state)) continue;
            compositor_.damage_control(
                control,
                (*widget)->changed_parts(layout().controls[control.value].rect, compositor_.scale()));
        }
        // A widget's change does not have to appear in the parameter log, so a tooltip open on
        // this control is asked for its text again.
        if (tip_ && tip_->control == control) refresh_tip = true;
    }

    for (const PanelCell& cell : stack_) {
        auto shown = cell.write();
        Panel& p = **shown;
        const Refresh refresh = p.update(state);
        // The rectangle is read after the update, so it is the panel's present one. A refresh that
        // is neither whole nor a list of rectangles damages nothing.
        if (refresh.kind() == Refresh::Kind::Whole) {
            damage_logical(p.rect());
        } else if (const auto* rects = refresh.as<Refresh::Rects>()) {
            for (const core::Rect& r : rects->rects) damage_logical(r);
        }
    }

    // The bubble goes first because `sync_tip` checks whether one is up before it places a tooltip
    // on the preset field.
    sync_flash_bubble();
    sync_tip(state, refresh_tip);
    synced_ = true;
}

void EditorView::expire_flash(EditorState& state, double now) {
    // Nothing happens until a flash has been shown by a sync, so one that is still waiting in the
    // state cannot expire unseen. The time of the last press is part of the decision too.
    if (!flash_shown_ || !flash::gone(flash_kind_, flash_since_, now, state.pressed_at)) return;
    // A flash set since the sync that took this one stays, whatever it
    // says, and the next sync shows it with a life of its own.
    if (shows_state_flash(state)) state.preset_state.clear_flash();
    flash_shown_.reset();
}

void EditorView::sync_flash_bubble() {
    const float scale = compositor_.scale();
    // An open panel hides the bubble, and so does a page that does not show the preset field it
    // points at. The flash itself lives on, so the bubble returns if the obstacle goes away in
    // time.
    const bool wanted = flash_shown_ && preset_field_ && stack_.empty() &&
                        core::is_shown(layout().controls[preset_field_->value], compositor_.shown_pages());
    if (!wanted) return remove_flash_bubble();
    if (flash_bubble_ && flash_bubble_->text == *flash_shown_ && flash_bubble_->scale == scale) return;
    remove_flash_bubble();
    const core::Layout& lay = layout();
    // The entry is kept even when no bubble could be made for it, so the same text at the same
    // scale is not laid out again on each sync.
    flash_bubble_ =
        view::FlashBubble{*flash_shown_, scale,
                          preset_ui::flash_bubble(*flash_shown_, lay.controls[preset_field_->value].rect,
                                                  lettering_, lay.size.w, lay.size.h, scale)};
    if (flash_bubble_->bubble)
        compositor_.push_overlay(std::make_unique<tooltip::Tip>(*flash_bubble_->bubble));
}

void EditorView::remove_flash_bubble() {
    // An entry without a bubble never pushed an overlay, so the pop below must depend on the
    // bubble and not on the entry alone.
    if (!flash_bubble_) return;
    // The bubble is the only overlay: it is taken down before a panel goes up.
    if (flash_bubble_->bubble) compositor_.pop_overlay();
    flash_bubble_.reset();
}

void EditorView::sync_tip(EditorState& state, bool refresh) {
    if (!stack_.empty()) return remove_tip();
    std::optional<core::ControlId> target = dragged_;
    // A hovered control needs the dwell to have completed on that same control: a dwell left over
    // from control 3 shows nothing while 7 is hovered. A dragged control needs no dwell and comes
    // first.
    if (!target && gestures_.hovered() && dwell_ == gestures_.hovered()) target = dwell_;
    if (!target) return remove_tip();
    // The flash bubble stands where the preset field's tooltip would.
    if (target == preset_field_ && flash_bubble_ && flash_bubble_->bubble) return remove_tip();
    const float scale = compositor_.scale();
    const bool same_place = tip_ && tip_->control == *target && tip_->scale == scale;
    // Spares the text lookup on quiet ticks. When something did change, the text is fetched but
    // the tip is rebuilt only if the words, control or scale differ.
    if (same_place && !refresh) return;
    std::optional<std::string> text = state.describe(*target);
    if (!text) return remove_tip();
    if (same_place && tip_->text == *text) return;
    tip_ = view::TipShown{std::move(*text), *target, scale};
    show_tip();
}

void EditorView::remove_tip() {
    // The compositor is asked as well, so a tip still up there is taken down even when `tip_` is
    // already empty.
    if (!tip_ && !compositor_.has_top()) return;
    tip_.reset();
    show_tip();
}

// `tip_` is the record and the compositor's top is its drawn form, so callers change `tip_` first
// and then call this. The anchor is looked up here from the layout.
void EditorView::show_tip() {
    if (!tip_) {
        compositor_.set_top(nullptr);
        return;
    }
    const core::Layout& lay = layout();
    const core::Rect anchor = lay.controls[tip_->control.value].rect;
    compositor_.set_top(std::make_unique<tooltip::Tip>(
        tooltip::Tip::make(tip_->text, anchor, lettering_, lay.size.w, lay.size.h, tip_->scale)));
}

void EditorView::sync_pages(EditorState& state) {
    const std::span<const std::uint16_t> pages = state.pages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > UINT16_MAX) throw common::Broken("page groups fit u16");
        const auto group = static_cast<std::uint16_t>(i);
        // Fetched anew on each pass because `show_page` below may change what the compositor
        // holds. A group it does not list yet counts as different and is set.
        const std::span<const std::uint16_t> shown = compositor_.shown_pages();
        if (group < shown.size() && shown[group] == pages[i]) continue;
        compositor_.show_page(group, pages[i]);
        // A tab is drawn as current by comparing its number with the group's page, so both the tab
        // left and the tab entered have to be repainted.
        for (const core::Control* tab : layout().tabs(group)) compositor_.damage_control(tab->id);
    }
    const std::span<const std::uint16_t> shown = compositor_.shown_pages();
    // The gestures get a copy of the pages as the compositor now shows them, so input and drawing
    // agree on which controls are there.
    gestures_.set_shown_pages(layout(), std::vector<std::uint16_t>(shown.begin(), shown.end()));
}

// ---- rendering -----------------------------------------------------------------------------

bool EditorView::needs_sync(EditorState& state) const {
    // Covers changes made between the last sync and a render, for example by an undo from the
    // menu. The log check is a comparison of positions and consumes nothing.
    return !synced_ || state.model().log().end() > state.view_cursor() || state.pages_changed ||
           !(state.theme == theme_seen_) || !shows_state_flash(state);
}

bool EditorView::shows_state_flash(const EditorState& state) const noexcept {
    const PresetSession& s = state.preset_state;
    // The serial tells two flashes with equal words apart: "Saved" with serial 5 is not yet shown
    // while serial 4 is. With no flash on either side the serials do not matter.
    return s.flash == flash_shown_ && (!s.flash || s.flash_serial == flash_serial_);
}

std::span<const core::PixelRect> EditorView::render(EditorState& state, core::PixmapMut frame) {
    // A late sync adds its damage before `prepare` runs, so changes since the last tick are part
    // of this frame.
    if (needs_sync(state)) sync(state);
    compositor_.prepare();
    const core::Layout& lay = layout();
    const loomwright_model::Model& model = state.model();
    for (const core::Control& control : lay.controls) {
        // Only controls about to be drawn get a new state. The other slots keep their old
        // contents, which are refreshed here before those controls are next painted.
        if (!compositor_.will_draw(control.id)) continue;
        core::ControlState drawn = state.controller().binding(control.id).display(model);
        drawn.hovered = drawn_.hovered == control.id;
        drawn.pressed = drawn_.pressed == control.id;
        drawn.focused = drawn_.focused == control.id;
        if (control.kind.tag == core::KindTag::Tab) {
            const std::optional<std::uint16_t> group = lay.page_group(control.kind.text);
            const std::span<const std::uint16_t> pages = state.pages();
            // A tab with number 2 is current exactly when its group's page is 2. A tab whose group
            // the layout does not know is never current.
            drawn.current = group && *group < pages.size() && pages[*group] == control.kind.number;
        }
        control_states_[control.id.value] = drawn;
    }
    return theme::with(state.theme, [&] { return compositor_.render(frame, *raster_, control_states_); });
}

void EditorView::set_scale(float scale) {
    // Forces the next render to sync even if the state is unchanged. The sync then finds the flash
    // bubble laid out for the old scale and rebuilds it, while the tooltip is dropped below and
    // made again if its control still calls for it.
    synced_ = false;
    compositor_.set_scale(scale);
    tip_.reset();
    compositor_.set_top(nullptr);
    // The faceplate's image at the new scale (a stand-in where it needs
    // work) is made with the scale: a window that draws a large frame a tick
    // later spreads the work over both calls.
    (void)raster_->faceplate(scale);
}

void EditorView::set_badge(std::optional<std::string> text) {
    compositor_.set_badge(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

// Panels give their rectangles in layout units, while the compositor's damage is in pixels of the
// current scale.
void EditorView::damage_logical(const core::Rect& rect) {
    compositor_.damage(rect.to_physical(compositor_.scale()));
}

// ---- the window's calls ----------------------------------------------------------------------

core::StateUse EditorView::tick(double now) {
    // The borrow lasts until this call returns, so the code it runs must use the passed state and
    // not borrow the cell again. `Busy` means that nothing was done and the tick's time was not
    // taken.
    auto state = cell_.borrow_mut();
    if (!state) return core::StateUse::Busy;
    tick(**state, now);
    return core::StateUse::Done;
}

core::StateUse EditorView::handle(const core::RawEvent& event) {
    auto state = cell_.borrow_mut();
    if (!state) return core::StateUse::Busy;
    handle(**state, event);
    return core::StateUse::Done;
}

std::optional<std::span<const core::PixelRect>> EditorView::render(core::PixmapMut frame) {
    auto state = cell_.borrow_mut();
    // No value means that the state could not be reached and nothing was drawn, which is different
    // from an empty list of changed rectangles.
    if (!state) return std::nullopt;
    return render(**state, frame);
}

std::optional<core::Cursor> EditorView::cursor() {
    // Shared access is enough here, as the lookup gets the state only to read it.
    auto state = cell_.borrow();
    if (!state) return std::nullopt;
    return cursor(**state);
}

core::StateUse EditorView::cancel() {
    auto state = cell_.borrow_mut();
    if (!state) return core::StateUse::Busy;
    cancel(**state);
    return core::StateUse::Done;
}

core::StateUse EditorView::menu(core::MenuCommand command) {
    auto state = cell_.borrow_mut();
    if (!state) return core::StateUse::Busy;
    // Any command other than undo is treated as redo. The results are dropped, so `Done` says that
    // the state was reached and not that there was a step to take.
    if (command == core::MenuCommand::Undo) {
        (void)(*state)->undo();
    } else {
        (void)(*state)->redo();
    }
    return core::StateUse::Done;
}

}  // namespace loomwright_editor

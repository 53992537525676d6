// The editor view's input side: routing raw events to the top panel or the
// gesture recogniser, dispatching control events and requests, the panel
// stack and the pointer shape.
#include <utility>
#include <variant>

#include "editor/browser/browser.hpp"
#include "editor/view.hpp"

namespace loomwright_editor {

using toolkit::Panel;
using toolkit::PanelCell;
using toolkit::Reply;
namespace panel = toolkit::panel;

namespace {

using loomwright_model::Request;
using Kind = core::RawKind;

// Tests only which alternative the event holds, for branches that need nothing from its payload;
// branches that need a position or key use get_if instead.
template <class T>
bool is(const core::RawEvent& event) noexcept {
    return std::holds_alternative<T>(event.kind.v);
}

}  // namespace

// ---- input -------------------------------------------------------------------------------

void EditorView::handle(EditorState& state, const core::RawEvent& event) {
    // Cleared before any early return, so whichever route the event takes, the view counts as
    // behind the state until a sync has run.
    synced_ = false;
    clock_ = event.time;
    // Read together with clock_, so the two stand for the same moment and later work can be
    // measured from it.
    work_mark_ = state.work_clock();
    state.now = event.time;
    if (const auto* down = std::get_if<Kind::Down>(&event.kind.v)) {
        state.pointer = down->pos;
    } else if (const auto* up = std::get_if<Kind::Up>(&event.kind.v)) {
        state.pointer = up->pos;
    } else if (const auto* move = std::get_if<Kind::Move>(&event.kind.v)) {
        state.pointer = move->pos;
    } else if (is<Kind::Leave>(event)) {
        // With no pointer position, cursor() answers the default shape while a panel is open.
        state.pointer.reset();
    }
    // A press or a key may put away a failure the musician has had time to read.
    const auto* key = std::get_if<Kind::Key>(&event.kind.v);
    // Releases do not count, neither of a button nor of a key. The time is stored before
    // expire_flash runs, so the expiry already sees this press.
    if (is<Kind::Down>(event) || (key && key->pressed)) {
        state.pressed_at = event.time;
        expire_flash(state, event.time);
    }

    // Dropped presets are imported whatever is open.
    if (const auto* drop = std::get_if<Kind::Drop>(&event.kind.v)) {
        // A drop that is not taken as presets goes on like other input: an open panel is not given
        // it, otherwise the gesture recogniser is.
        if (preset_ui::import_drop(state, drop->payload)) {
            sync(state);
            return;
        }
    }

    // The recogniser sees nothing while a panel is open. That leaves no press hanging, because
    // open_panel cancels the gesture before the first panel goes on the stack.
    if (!stack_.empty()) {
        route_to_panel(state, event);
        sync(state);
        return;
    }

    // Anything but a release or a key disarms the tooltip.
    if (!is<Kind::Up>(event) && !is<Kind::Key>(event) && dwell_) {
        // The flag makes the coming dispatch sync even if the event yields no control event;
        // without it the tooltip could outlast the dwell that raised it.
        dwell_.reset();
        disarmed_ = true;
    }
    gestures_.handle(layout(), event, queue_);
    dispatch(state);
}

void EditorView::route_to_panel(EditorState& state, const core::RawEvent& event) {
    // A reference into stack_, so it is good only until the stack changes. The rectangle is copied
    // now because the panel's answer to the event may move or resize it.
    const PanelCell& top = stack_.back();
    const core::Rect before = panel::rect_of(top);
    bool to_panel = false;
    if (const auto* down = std::get_if<Kind::Down>(&event.kind.v)) {
        if (!before.contains(down->pos)) {
            // A press outside closes the panel and goes nowhere else.
            close_panel();
            return;
        }
        to_panel = true;
    } else if (is<Kind::Up>(event) || is<Kind::Move>(event)) {
        // Passed on wherever the pointer is, so a drag begun inside the panel can go on and end
        // outside it. Presses and scrolls must fall inside the rectangle.
        to_panel = true;
    } else if (const auto* scroll = std::get_if<Kind::Scroll>(&event.kind.v)) {
        to_panel = before.contains(scroll->pos);
    } else if (const auto* key = std::get_if<Kind::Key>(&event.kind.v)) {
        // Escape is taken here before the panel sees it, even when the panel edits text. Only the
        // top panel closes; those below stay open.
        if (key->pressed && key->key.kind == core::Key::Kind::Escape) {
            close_panel();
            return;
        }
        to_panel = true;
    }
    if (!to_panel) return;
    // The reply is taken apart before the stack changes.
    Reply reply = panel::input_of(top, event, state);
    apply_reply(top, before, std::move(reply));
}

// ---- dispatch --------------------------------------------------------------------------------

void EditorView::dispatch(EditorState& state) {
    // Hover events alone do not call for a sync here. Anything else does: another kind of event, a
    // disarmed tooltip, a longer log or a request.
    bool needs = disarmed_;
    for (const auto& entry : queue_) {
        if (!entry.second.as<core::ControlEvent::Hover>()) needs = true;
    }
    loomwright_model::Model& model = state.model();
    // Noted before the bindings run, so the comparison below shows whether any of these events
    // added to the log.
    const std::uint64_t log_end = model.log().end();

    // A dispatch from inside this one (opening the first panel) takes what is
    // queued at that moment; this one goes on with what it took.
    core::ControlEvents events = std::exchange(taken_, {});
    // The swap leaves queue_ empty but with the old buffer's capacity, so events queued during the
    // loop go there and do not disturb the iteration.
    events.swap(queue_);
    for (const auto& [control, event] : events) {
        if (event.as<core::ControlEvent::Press>() || event.as<core::ControlEvent::Leave>()) {
            dwell_.reset();
        } else if (event.as<core::ControlEvent::DragStart>()) {
            dragged_ = control;
        } else if (event.as<core::ControlEvent::DragEnd>()) {
            dragged_.reset();
        } else if (event.as<core::ControlEvent::Dwell>()) {
            dwell_ = control;
        }
        state.controller().handle_control(model, control, event);
        // Flushed after each event rather than once at the end, so what one event changed is
        // passed on before the next is handled.
        state.flush_engine();
    }
    events.clear();
    // A nested dispatch may have put its own buffer back already; the larger of the two is kept.
    if (events.capacity() > taken_.capacity()) taken_.swap(events);

    // Taken out of the model before any is carried out: opening a panel can dispatch again, and
    // that inner call must find only requests raised since.
    const std::vector<Request> requests = model.take_requests();
    if (model.log().end() != log_end || !requests.empty()) needs = true;
    for (const Request& request : requests) carry_out(state, request);
    if (needs) sync(state);
}

void EditorView::carry_out(EditorState& state, const Request& request) {
    const core::Layout& lay = layout();
    const auto control_of = [&]() -> const core::Control* {
        // Control ids index the layout's controls, so with 12 controls the ids 0 to 11 resolve and
        // 12 gives null, as does a request without a control.
        if (!request.control || request.control->value >= lay.controls.size()) return nullptr;
        return &lay.controls[request.control->value];
    };
    switch (request.kind) {
        case Request::Menu:
            if (request.control) {
                open_panel(state,
                           view::menu_for(state, *request.control, request.param, compositor_.scale()));
            }
            break;
        case Request::BrowsePresets: open_panel(state, preset_ui::browser_for(state)); break;
        case Request::Panel:
            if (request.control) {
                // The first factory registered for the control is used; a control without one
                // opens nothing.
                for (const auto& [id, factory] : state.panels) {
                    if (id != *request.control) continue;
                    open_panel(state, factory(state));
                    break;
                }
            }
            break;
        case Request::ShowPage:
            // The tab names its page group in kind.text and its page in kind.number. A control
            // that is not a tab, or a group the layout lacks, changes nothing.
            if (const core::Control* tab = control_of(); tab && tab->kind.tag == core::KindTag::Tab) {
                if (const auto group = lay.page_group(tab->kind.text))
                    state.show_page(*group, tab->kind.number);
            }
            break;
        case Request::StepPreset:
            if (const common::Status stepped = state.step_preset(request.forward); !stepped) {
                state.flash_failure(stepped.error());
            }
            break;
        case Request::SavePreset: {
            const SaveOutcome outcome = state.save_preset_in_place();
            switch (outcome.kind) {
                case SaveOutcome::Kind::Saved:
                    state.preset_state.flash_saved(state.preset_state.name.value_or(""));
                    break;
                // Saving in place has no target to write to here, so the request turns into the
                // Save As dialog instead of a failure text.
                case SaveOutcome::Kind::NeedsSaveAs: open_save_as(state); break;
                case SaveOutcome::Kind::Failed: state.flash_failure(outcome.error); break;
            }
            break;
        }
        case Request::SavePresetAs: open_save_as(state); break;
        case Request::InitPreset: state.init_preset(); break;
        case Request::RandomPreset: state.randomise_preset(); break;
        case Request::MatchLevel: (void)state.match_level(request.meter, request.param, request.level); break;
    }
}

void EditorView::cancel(EditorState& state) {
    synced_ = false;
    gestures_.cancel(queue_);
    dispatch(state);
}

// ---- the panel stack ----------------------------------------------------------------------------

void EditorView::open_panel(EditorState& state, std::unique_ptr<Panel> panel) {
    // Checked first, so a maker that gives no panel does not interrupt a drag or hover.
    if (!panel) return;
    if (stack_.empty()) {
        // The first panel ends what the faceplate was doing.
        gestures_.cancel(queue_);
        // The recogniser gets a made-up leave after the cancel, stamped with the last known time,
        // so the hover ends as if the pointer had left the window.
        gestures_.handle(layout(), core::RawEvent{Kind::Leave{}, clock_}, queue_);
        dispatch(state);
        // Reset after the dispatch, because the events handled in it can set both again.
        dwell_.reset();
        dragged_.reset();
    }
    push_panel(std::move(panel));
    show_tip();
}

void EditorView::push_panel(std::unique_ptr<Panel> panel) {
    if (!panel) return;
    synced_ = false;
    // The bubble shares the overlay stack with the panels. It has to go first, so that the
    // overlays match stack_ one for one and close_panel pops the right one.
    remove_flash_bubble();
    PanelCell cell = panel::share(std::move(panel));
    // The overlay and the stack share one cell, so the panel drawn is the panel that receives
    // input. The cell must be passed here before it is moved into stack_.
    compositor_.push_overlay(std::make_unique<panel::Drawn>(cell, theme_seen_.opaque_fill()));
    stack_.push_back(std::move(cell));
    tip_.reset();
}

void EditorView::close_panel() {
    if (stack_.empty()) return;
    stack_.pop_back();
    synced_ = false;
    tip_.reset();
    // Popped in step with stack_; a change to one without the other would leave a closed panel on
    // screen or hide an open one.
    compositor_.pop_overlay();
    compositor_.set_top(nullptr);
}

void EditorView::apply_reply(const PanelCell& panel, const core::Rect& before, Reply reply) {
    switch (reply.kind()) {
        case Reply::Kind::Ignored: break;
        case Reply::Kind::Handled:
            // Both rectangles are damaged because the panel may have moved or resized: the old one
            // uncovers what lay below, the new one shows the panel.
            damage_logical(before);
            damage_logical(panel::rect_of(panel));
            break;
        case Reply::Kind::Redraw:
            for (const core::Rect& r : reply.as<Reply::Redraw>()->rects) damage_logical(r);
            break;
        case Reply::Kind::Close: close_panel(); break;
        case Reply::Kind::Open:
            damage_logical(before);
            push_panel(std::move(reply.as<Reply::Open>()->panel));
            show_tip();
            break;
        case Reply::Kind::Replace:
            // The reply owns the new panel, so it survives the closing. push_panel is used rather
            // than open_panel, since a stack emptied for a moment must not count as a first
            // opening. If the reply holds no panel, the old one still closes.
            close_panel();
            push_panel(std::move(reply.as<Reply::Replace>()->panel));
            show_tip();
            break;
    }
}

void EditorView::show_panels() {
    std::vector<std::unique_ptr<core::Overlay>> overlays;
    overlays.reserve(stack_.size());
    // Bottom to top, the order in which they were pushed. The panels keep their state; only their
    // drawn wrappers are made anew, with the fill of the theme last seen.
    for (const PanelCell& cell : stack_) {
        overlays.push_back(std::make_unique<panel::Drawn>(cell, theme_seen_.opaque_fill()));
    }
    // The flash bubble goes with the old overlays; the next sync puts it back.
    flash_bubble_.reset();
    compositor_.set_overlays(std::move(overlays));
}

void EditorView::open_save_as(EditorState& state) {
    // Centred over the browser's place: at most 520 by 320, 8 units clear of
    // each edge, centred; no folder offered.
    open_panel(state, browser::save_as_dialog(state, preset_ui::browser_rect(layout().size), std::nullopt));
}

// ---- pointer and keyboard ---------------------------------------------------------------------------

std::optional<core::ControlId> EditorView::pressed_control() const noexcept {
    // The primary press wins; a press held in the PressedOther state is looked at only without
    // one.
    if (const auto primary = gestures_.pressed()) return primary;
    if (const auto* other = std::get_if<core::GestureRecognizer::PressedOther>(&gestures_.state())) {
        return other->control;
    }
    return std::nullopt;
}

core::Cursor EditorView::cursor(const EditorState& state) const {
    if (!stack_.empty()) {
        const PanelCell& top = stack_.back();
        // A pointer outside the top panel gets the default shape even over a control or a lower
        // panel, since neither would react to it.
        if (!state.pointer || !panel::rect_of(top).contains(*state.pointer)) return core::Cursor::Default;
        return (*top.read())->cursor(state.pointer->x, state.pointer->y);
    }
    // A pressed control comes before the hovered one, so a drag that leaves its control keeps that
    // control's shape. The binding's own cursor then goes before the default for the kind.
    std::optional<core::ControlId> control = pressed_control();
    if (!control) control = gestures_.hovered();
    if (!control) return core::Cursor::Default;
    if (const auto own = state.controller().binding(*control).cursor()) return *own;
    return core::default_cursor(layout().controls[control->value].kind);
}

bool EditorView::top_panel(bool (Panel::*query)() const) const {
    if (stack_.empty()) return false;
    // If the borrow yields nothing, the answer is false, the same as without a panel.
    const auto top = stack_.back().borrow();
    return top && ((**top).get()->*query)();
}

bool EditorView::takes_keys() const { return top_panel(&Panel::takes_keys); }

bool EditorView::takes_text() const { return top_panel(&Panel::takes_text); }

}  // namespace loomwright_editor

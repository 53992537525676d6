/*
 * Runs a state machine that turns each raw event into zero or more control events, appended to the
 * caller's list in order. A press leaves Idle, enough movement turns a primary press into a drag,
 * and the matching release or a cancel returns to Idle. The control is fixed at the press, so the
 * release and drag events go to it wherever the pointer is by then. No raw event yields a Dwell by
 * itself: tick has to be called as time passes, with times from the same clock as the events.
 */
#include "core/gesture.hpp"

#include <cmath>

namespace loomwright_core {

namespace {

// Merges several lambdas into one overload set, so that std::visit picks the one for the active
// alternative. An alternative that no lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

Point minus(Point a, Point b) { return Point{a.x - b.x, a.y - b.y}; }

}  // namespace

GestureRecognizer::GestureRecognizer(double click_interval, double dwell_delay, float drag_threshold)
    : click_interval_(click_interval), dwell_delay_(dwell_delay), drag_threshold_(drag_threshold) {}

std::optional<ControlId> GestureRecognizer::hit(const Layout& layout, Point p) const {
    return layout.hit_test_shown(shown_pages_, p.x, p.y);
}

// A press with another button gives none, even when it landed on a control.
std::optional<ControlId> GestureRecognizer::pressed() const noexcept {
    if (const auto* s = std::get_if<PressedPrimary>(&state_)) return s->control;
    if (const auto* s = std::get_if<Dragging>(&state_)) return s->control;
    return std::nullopt;
}

void GestureRecognizer::set_hover(std::optional<ControlId> target, double now, ControlEvents& out) {
    if (target) {
        if (hover_ == target) return;  // the dwell timer keeps running
        // Leave goes out before Enter, so a listener never sees two controls hovered at once.
        if (hover_) out.emplace_back(*hover_, ControlEvent::Leave{});
        out.emplace_back(*target, ControlEvent::Enter{});
        hover_ = target;
        dwell_since_ = now;
        return;
    }
    if (!hover_) return;
    out.emplace_back(*hover_, ControlEvent::Leave{});
    hover_.reset();
    dwell_since_.reset();
}

void GestureRecognizer::on_down(const Layout& layout, const RawKind::Down& e, double now,
                                ControlEvents& out) {
    // A second button pressed while one is held does nothing.
    if (!std::holds_alternative<Idle>(state_)) return;
    // A press ends the wait for a Dwell; hover itself stays as it was.
    dwell_since_.reset();
    const auto c = hit(layout, e.pos);
    // Any button moves the focus, and a press off every control clears it.
    focus_ = c;
    if (!c) {
        state_ = PressedOther{e.button, std::nullopt};
        return;
    }
    out.emplace_back(*c, ControlEvent::Press{e.mods, e.pos, e.button});
    if (e.button == Button::left()) {
        state_ = PressedPrimary{*c, e.pos, now};
    } else {
        state_ = PressedOther{e.button, c};
    }
}

void GestureRecognizer::on_up(const Layout& layout, const RawKind::Up& e, double now, ControlEvents& out) {
    // False means that the released button is not the one that started the press. The state then
    // stays, so letting go of the right button during a left drag changes nothing.
    const bool handled = std::visit(
        Overloaded{
            [](const Idle&) { return false; },
            [&](const PressedOther& s) {
                if (!(e.button == s.button)) return false;
                if (s.control) out.emplace_back(*s.control, ControlEvent::Release{e.mods, e.pos, e.button});
                return true;
            },
            [&](const PressedPrimary& s) {
                if (!(e.button == Button::left())) return false;
                out.emplace_back(s.control, ControlEvent::Release{e.mods, e.pos, Button::left()});
                std::uint8_t count = 1;
                // The gap runs from the previous release to this press, so holding the button long
                // does not break the chain. With an interval of 400, a release at 1000 and a press
                // at 1350 count as a double click even if this release comes at 1900.
                if (click_chain_ && click_chain_->control == s.control &&
                    s.press_time - click_chain_->time <= click_interval_) {
                    // The count stays at 255 instead of wrapping to 0.
                    count =
                        click_chain_->count == 255 ? 255 : static_cast<std::uint8_t>(click_chain_->count + 1);
                }
                click_chain_ = ClickChain{now, s.control, count};
                out.emplace_back(s.control, ControlEvent::Click{e.mods, count});
                return true;
            },
            [&](const Dragging& s) {
                if (!(e.button == Button::left())) return false;
                out.emplace_back(s.control, ControlEvent::Release{e.mods, e.pos, Button::left()});
                // The drop target is looked up at the release point, so it can be another control
                // or none.
                out.emplace_back(s.control, ControlEvent::DragEnd{hit(layout, e.pos), e.mods});
                // The next click after a drag starts again at 1.
                click_chain_.reset();
                return true;
            },
        },
        state_);
    if (!handled) return;
    // Assigned only after the visit, because the handlers hold references into state_.
    state_ = Idle{};
    // Moves during the press left hover alone, so it catches up here. If the control is the same,
    // the timer that the press cleared stays off until the next move.
    set_hover(hit(layout, e.pos), now, out);
}

void GestureRecognizer::on_move(const Layout& layout, const RawKind::Move& e, double now,
                                ControlEvents& out) {
    if (std::holds_alternative<Idle>(state_)) {
        set_hover(hit(layout, e.pos), now, out);
        if (hover_) {
            out.emplace_back(*hover_, ControlEvent::Hover{e.pos});
            // Each move restarts the wait, so a Dwell needs the pointer to rest, not just to stay
            // on the control.
            dwell_since_ = now;
        }
    } else if (const auto* s = std::get_if<PressedPrimary>(&state_)) {
        const Point d = minus(e.pos, s->press_pos);
        // With a threshold of 3, a press at (10, 10) and a move to (14, 13) cover a distance of 5
        // and start a drag whose first delta is (4, 3). A distance of exactly 3 is still a press.
        if (std::hypot(d.x, d.y) > drag_threshold_) {
            const ControlId c = s->control;
            out.emplace_back(c, ControlEvent::DragStart{e.mods, s->press_pos});
            out.emplace_back(c, ControlEvent::Drag{e.mods, d, e.pos});
            state_ = Dragging{c, e.pos};
        }
    } else if (auto* s = std::get_if<Dragging>(&state_)) {
        out.emplace_back(s->control, ControlEvent::Drag{e.mods, minus(e.pos, s->last), e.pos});
        // Keeps the next delta relative to this event, so the deltas of a drag add up to its whole
        // movement.
        s->last = e.pos;
    }
    // PressedOther: no hover changes while a button is held.
}

void GestureRecognizer::handle(const Layout& layout, const RawEvent& event, ControlEvents& out) {
    const double now = event.time;
    std::visit(Overloaded{
                   [&](const RawKind::Drop& e) {
                       if (const auto c = hit(layout, e.pos))
                           out.emplace_back(*c, ControlEvent::Drop{e.payload});
                   },
                   [&](const RawKind::Down& e) { on_down(layout, e, now, out); },
                   [&](const RawKind::Up& e) { on_up(layout, e, now, out); },
                   [&](const RawKind::Move& e) { on_move(layout, e, now, out); },
                   [&](const RawKind::Leave&) {
                       // While a button is held, hover survives the pointer leaving the window;
                       // the release settles it.
                       if (!std::holds_alternative<Idle>(state_) || !hover_) return;
                       out.emplace_back(*hover_, ControlEvent::Leave{});
                       hover_.reset();
                       dwell_since_.reset();
                   },
                   [&](const RawKind::Scroll& e) {
                       // Scrolling goes to the control under the pointer, not to the focused or
                       // dragged one.
                       if (const auto c = hit(layout, e.pos))
                           out.emplace_back(*c, ControlEvent::Scroll{e.mods, e.delta});
                   },
                   [&](const RawKind::Key& e) {
                       if (focus_) out.emplace_back(*focus_, ControlEvent::Key{e.key, e.mods, e.pressed});
                   },
                   [&](const RawKind::FocusLost&) {
                       focus_.reset();
                       cancel(out);
                   },
               },
               event.kind.v);
}

void GestureRecognizer::tick(double now, ControlEvents& out) {
    if (!dwell_since_ || !hover_ || !std::holds_alternative<Idle>(state_)) return;
    if (now - *dwell_since_ < dwell_delay_) return;
    // Cleared so that one rest gives one Dwell. With a delay of 500 and the last move at 2000, a
    // tick at 2500 fires and later ones stay silent until the timer is set again.
    dwell_since_.reset();
    out.emplace_back(*hover_, ControlEvent::Dwell{});
}

void GestureRecognizer::cancel(ControlEvents& out) {
    if (const auto* s = std::get_if<Dragging>(&state_)) {
        out.emplace_back(s->control, ControlEvent::DragEnd{std::nullopt, Modifiers{}});
    }
    // The button may still be down; its later release finds Idle and does nothing.
    state_ = Idle{};
}

void GestureRecognizer::set_shown_pages(const Layout& layout, std::vector<std::uint16_t> pages) {
    shown_pages_ = std::move(pages);
    const auto still_shown = [&](ControlId id) {
        // An id is an index into the layout's controls. The bounds check comes first, so an id
        // beyond the end of this layout counts as not shown.
        return id.value < layout.controls.size() && is_shown(layout.controls[id.value], shown_pages_);
    };
    if (hover_ && !still_shown(*hover_)) {
        hover_.reset();
        dwell_since_.reset();
    }
    if (focus_ && !still_shown(*focus_)) focus_.reset();
}

}  // namespace loomwright_core

#pragma once
// The gesture recogniser: raw pointer and key input to control events.
//
// It tracks presses, click counting, dragging beyond a threshold, hover with
// a dwell delay, and the control with keyboard focus. It knows which page of
// each page group is shown, so hidden controls never receive events. Every
// timer takes the time as an argument; nothing reads a clock here.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "core/input.hpp"
#include "core/layout.hpp"

namespace loomwright_core {

using ControlEvents = std::vector<std::pair<ControlId, ControlEvent>>;

class GestureRecognizer {
public:
    struct Idle {};
    // A non-primary button went down, or any button went down off every shown control.
    struct PressedOther {
        Button button;
        std::optional<ControlId> control;
    };
    struct PressedPrimary {
        ControlId control;
        Point press_pos;
        double press_time = 0;
    };
    struct Dragging {
        ControlId control;
        Point last;
    };
    using State = std::variant<Idle, PressedOther, PressedPrimary, Dragging>;

    struct ClickChain {
        double time = 0;  // the release that made the last click
        ControlId control;
        std::uint8_t count = 0;
    };

    // Intervals in milliseconds, the threshold in logical units. The editor
    // view uses 400 ms, 500 ms and 3 units.
    GestureRecognizer(double click_interval, double dwell_delay, float drag_threshold);

    // Appends the pairs that one raw event produces.
    void handle(const Layout& layout, const RawEvent& event, ControlEvents& out);
    // May append one Dwell for the hovered control.
    void tick(double now, ControlEvents& out);
    // Ends a drag in progress (DragEnd over none) and returns to Idle; a
    // press in progress ends without Release or Click.
    void cancel(ControlEvents& out);
    // Replaces the shown pages; hover and focus on controls no longer shown
    // are forgotten without a Leave.
    void set_shown_pages(const Layout& layout, std::vector<std::uint16_t> pages);
    // The hover step: Leave for the old control and Enter for the new one.
    void set_hover(std::optional<ControlId> target, double now, ControlEvents& out);

    std::optional<ControlId> hovered() const noexcept { return hover_; }
    std::optional<ControlId> focused() const noexcept { return focus_; }
    // The control being pressed with the primary button or dragged.
    std::optional<ControlId> pressed() const noexcept;
    const State& state() const noexcept { return state_; }
    std::span<const std::uint16_t> shown_pages() const noexcept { return shown_pages_; }
    std::optional<double> dwell_timer() const noexcept { return dwell_since_; }

private:
    std::optional<ControlId> hit(const Layout& layout, Point p) const;
    void on_down(const Layout& layout, const RawKind::Down& e, double now, ControlEvents& out);
    void on_up(const Layout& layout, const RawKind::Up& e, double now, ControlEvents& out);
    void on_move(const Layout& layout, const RawKind::Move& e, double now, ControlEvents& out);

    std::optional<double> dwell_since_;
    std::optional<ClickChain> click_chain_;
    std::vector<std::uint16_t> shown_pages_;
    State state_ = Idle{};
    double click_interval_;
    double dwell_delay_;
    float drag_threshold_;
    std::optional<ControlId> hover_;
    std::optional<ControlId> focus_;
};

}  // namespace loomwright_core

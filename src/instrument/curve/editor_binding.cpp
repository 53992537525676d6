/*
 * Turns pointer events on the curve editor into parameter edits. A press stores the target under
 * the pointer, and the click or drag that follows works from that stored target rather than
 * testing the position again. A drag opens a gesture on each parameter it may change, adds up
 * pointer movement in plot units, converts the sum back to parameter values, and closes the same
 * gestures as one undo group. The shared context supplies the shown oscillator and curve, and
 * receives the hover, drag and selection that the tooltip and cursor code read back.
 */
#include "instrument/curve/editor_binding.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "common/error.hpp"
#include "common/numeric.hpp"
#include "engine/params.hpp"
#include "engine/patch.hpp"
#include "instrument/curve/curve_geometry.hpp"

namespace quorlander {

namespace engine = quorlander_engine;
using core::ControlEvent;
using engine::LaneField;

namespace {

// The End height has a fixed slot, whatever the number of interior points, so it cannot be
// addressed as n + 1.
constexpr std::uint8_t END_SLOT = 7;
constexpr int SHAPE_COUNT = 5;

// The shown oscillator's block as the editor sees it, from the model's values.
engine::OscPatch block(const model::Model& model, std::uint8_t osc) {
    // An index other than 1 reads the first oscillator's block.
    return editor::closed_blocks(model.values())[osc == 1 ? 1 : 0];
}

// The height and walk element a handle edits: with Closed on, the End handle
// edits the Start.
std::uint8_t element_of(std::size_t i, std::size_t n, bool closed) noexcept {
    // With 3 interior points, handles 0 to 3 map to themselves and handle 4 maps to slot 7, or to
    // slot 0 when Closed is on.
    if (i <= n) return static_cast<std::uint8_t>(i);
    return closed ? 0 : END_SLOT;
}

}  // namespace

std::array<std::uint32_t, 148> EditorBinding::curve_rows() {
    std::array<std::uint32_t, 148> out{};
    std::size_t n = 0;
    for (const engine::Param& p : engine::params::ALL)
        if (p.kind == engine::Param::Kind::Lane && n < out.size()) out[n++] = p.index();
    // The array starts zeroed, so without this check a shortfall would leave rows that all name
    // parameter 0.
    if (n != out.size()) throw common::Broken("the parameter set does not hold 148 curve rows");
    return out;
}

EditorBinding::EditorBinding(SharedCtx ctx) : ctx_(std::move(ctx)) {
    const auto rows = curve_rows();
    params_.assign(rows.begin(), rows.end());
}

BindingPtr Ctx::editor(const SharedCtx& ctx) { return std::make_unique<EditorBinding>(ctx); }

std::vector<std::uint32_t> EditorBinding::moves(const Target& target, std::uint64_t points,
                                                bool closed) const {
    // The result depends on the oscillator and curve shown at the time of the call. A drag
    // therefore calls this once, at its start, and keeps the list.
    const auto c = ctx_.read();
    const std::uint8_t osc = c->current_osc();
    const auto curve = c->current_curve();
    const std::size_t n = editor::interior(points);
    const auto lane = [&](LaneField f, std::size_t e) {
        return engine::Param::Lane(osc, curve, f, static_cast<std::uint8_t>(e)).index();
    };
    const std::size_t i = target.index;
    std::vector<std::uint32_t> out;
    switch (target.kind) {
        case Target::Kind::Point:
            out.push_back(lane(LaneField::PointY, element_of(i, n, closed)));
            // Moving an interior handle sideways can rescale every weight, so all n + 1 weights
            // need a gesture. With n = 2, handle 1 yields its height and weights 0, 1 and 2. The
            // Start and End handles yield a height alone.
            if (i >= 1 && i <= n)
                for (std::size_t k = 0; k <= n; ++k) out.push_back(lane(LaneField::SegWeight, k));
            break;
        case Target::Kind::Walk:
            // Segment i - 1 is the one that ends at handle i, so the Start and End have no
            // horizontal walk to edit.
            if (target.horizontal && i >= 1 && i <= n) out.push_back(lane(LaneField::SegWalk, i - 1));
            if (target.vertical) out.push_back(lane(LaneField::YWalk, element_of(i, n, closed)));
            break;
        case Target::Kind::Segment: break;
    }
    return out;
}

void EditorBinding::on_event(const ControlEvent& event, model::Edit& edit) {
    if (const auto* p = event.as<ControlEvent::Press>()) {
        // Other buttons leave the stored target and position as they were.
        if (!(p->button == core::Button::left())) return;
        const auto c = ctx_.read();
        const auto osc = block(edit.model(), c->current_osc());
        press_ =
            editor::target_at(plot_, osc, c->current_curve() == engine::CurveSlot::B, p->pos.x, p->pos.y);
        // The exact position matters later: drag_start compares it with the handle to learn which
        // side of a halo was grabbed.
        press_pos_ = p->pos;
    } else if (event.as<ControlEvent::Click>()) {
        click(edit);
    } else if (event.as<ControlEvent::DragStart>()) {
        drag_start(edit);
    } else if (const auto* d = event.as<ControlEvent::Drag>()) {
        drag(d->delta, d->mods.shift, edit);
    } else if (event.as<ControlEvent::DragEnd>()) {
        drag_end(edit);
    } else if (const auto* h = event.as<ControlEvent::Hover>()) {
        const std::uint8_t osc_index = ctx_.read()->current_osc();
        const bool is_b = ctx_.read()->current_curve() == engine::CurveSlot::B;
        const auto osc = block(edit.model(), osc_index);
        // The target is computed from the model on each hover event, so it follows changes to the
        // curve's parameters.
        ctx_.write()->hover = editor::target_at(plot_, osc, is_b, h->pos.x, h->pos.y);
    } else if (event.as<ControlEvent::Leave>()) {
        ctx_.write()->hover.reset();
    }
}

void EditorBinding::click(model::Edit& edit) {
    // Handles and halos respond to drags, so a click on one changes nothing.
    if (!press_ || press_->kind != Target::Kind::Segment) return;
    const std::uint8_t k = press_->index;
    std::uint32_t param = 0;
    {
        auto c = ctx_.write();
        // The first click on a segment selects it without touching the model. A click on the
        // segment already selected goes on to step its shape.
        if (c->selected != k) {
            c->selected = k;
            return;
        }
        param = engine::Param::Lane(c->current_osc(), c->current_curve(), LaneField::SegShape, k).index();
    }
    // Shapes wrap round: code 3 goes to 4, and code 4 goes to (4 + 1) % 5 = 0.
    const int next = (common::round_to<int>(edit.value(param)) + 1) % SHAPE_COUNT;
    // Begin, set and end form a complete gesture within the one click.
    edit.begin(param);
    edit.set(param, static_cast<float>(next));
    edit.end(param);
}

void EditorBinding::drag_start(model::Edit& edit) {
    // A drag that never saw its end is closed before another begins.
    drag_end(edit);
    if (!press_) return;
    const Target target = *press_;
    DragState state;
    {
        const auto c = ctx_.read();
        state.osc = c->current_osc();
        state.slot = c->current_curve();
    }
    const bool is_b = state.slot == engine::CurveSlot::B;
    const auto osc = block(edit.model(), state.osc);

    const auto& curve = osc.curve(state.slot);
    const std::size_t i = target.index;
    state.index = target.index;
    switch (target.kind) {
        case Target::Kind::Point: {
            const auto [u, v] = editor::handles(curve, osc.points).at(i);
            state.kind = DragKind::Point;
            // The offset starts at the handle's own position, not at the pointer, so grabbing a
            // handle off centre does not make it jump. A height of 1 lies at the plot's top, 0 at
            // its middle and -1 at its bottom.
            state.offset = {plot_.x + u * plot_.w, plot_.y + (1.0f - v) * 0.5f * plot_.h};
            break;
        }
        case Target::Kind::Walk: {
            const auto [u, v] = editor::handles(curve, osc.points).at(i);
            const editor::Halo h = editor::halo(plot_, osc, is_b, i);
            float seg = h.seg_walk;
            float point = h.point_walk;
            // The extent takes the sign of the side that was grabbed, so pulling away from the
            // handle always widens the halo. On the left a movement of -2 takes an extent of -10
            // to -12, which drag reads as 12.
            if (press_pos_.x < plot_.x + u * plot_.w) seg = -seg;
            if (press_pos_.y < plot_.y + (1.0f - v) * 0.5f * plot_.h) point = -point;
            state.kind = DragKind::Walk;
            state.horizontal = target.horizontal;
            state.vertical = target.vertical;
            state.opposed = target.opposed;
            // The walks become distances in plot units here, and drag divides by the same scales.
            // In a plot 46 units high, a height walk of 0.5 starts as 11.5 units.
            state.offset = {editor::x_scale(osc, is_b, i, plot_.w) * seg, plot_.h * point * 0.5f};
            break;
        }
        case Target::Kind::Segment: break;
    }
    // These gestures are opened before the first movement arrives, and drag refuses to set a
    // parameter that is not among them. A Segment target gives an empty list and leaves the kind
    // at None.
    state.begun = moves(target, osc.points, osc.closed);
    for (std::uint32_t p : state.begun) edit.begin(p);
    drag_ = std::move(state);
    ctx_.write()->drag = drag_.kind == DragKind::None ? std::nullopt : std::optional<Target>(target);
}

void EditorBinding::drag(const core::Point& delta, bool fine, model::Edit& edit) {
    if (drag_.kind == DragKind::None) return;
    const float step = fine ? 0.1f : 1.0f;
    // Movement is added to a running offset, so switching between fine and normal steps in
    // mid-drag changes the speed without a jump. The offset itself is not clamped: a pointer that
    // overshoots the plot has to come back before the value moves again.
    drag_.offset.x += delta.x * step;
    drag_.offset.y += delta.y * step;

    const std::uint8_t osc_index = drag_.osc;
    const engine::CurveSlot slot = drag_.slot;
    const bool is_b = slot == engine::CurveSlot::B;
    // The block is read afresh for each movement, so the weights below include what the previous
    // one set.
    const auto osc = block(edit.model(), osc_index);
    const std::size_t n = editor::interior(osc.points);
    const std::size_t i = drag_.index;
    const auto lane = [&](LaneField f, std::size_t e) {
        return engine::Param::Lane(osc_index, slot, f, static_cast<std::uint8_t>(e)).index();
    };
    // Only what the drag began: a curve that changed under it (Points or
    // Closed loaded meanwhile) is not edited outside the drag's gestures.
    const auto set = [&](std::uint32_t param, float value) {
        if (std::find(drag_.begun.begin(), drag_.begun.end(), param) != drag_.begun.end())
            edit.set(param, value);
    };

    if (drag_.kind == DragKind::Point) {
        // This inverts the height conversion in drag_start: a quarter of the way down the plot
        // gives 1 - 2 * 0.25 = 0.5.
        const float v = std::clamp(1.0f - 2.0f * (drag_.offset.y - plot_.y) / plot_.h, -1.0f, 1.0f);
        set(lane(LaneField::PointY, element_of(i, n, osc.closed)), v);
        if (i < 1 || i > n) return;

        // The two segments that meet at the handle share their combined
        // weight so that the handle follows the pointer across.
        const auto& curve = osc.curve(slot);
        std::array<float, 7> w{};
        float sum = 0.0f;
        for (std::size_t k = 0; k <= n; ++k) {
            w[k] = editor::usable_weight(curve.weights[k]);
            sum += w[k];
        }
        // Without a positive sum there are no proportions to divide; the height above has been set
        // by then.
        if (!(sum > 0.0f)) return;
        const auto b = editor::bounds(curve, osc.points);
        const float pair = w[i - 1] + w[i];
        // The left segment's weight is its wanted width times the sum, held between 0 and the
        // pair's total so that the handle cannot pass its neighbours. With weights 1 and 1 and the
        // pointer a quarter across, left is 2 * 0.25 = 0.5 and right is 1.5.
        const float left = std::clamp(sum * ((drag_.offset.x - plot_.x) / plot_.w - b[i - 1]), 0.0f, pair);
        w[i - 1] = left;
        w[i] = pair - left;
        const float largest = *std::max_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n + 1));
        // Dividing all weights by the largest keeps them within 1 and leaves the boundaries where
        // they are: 0.5 and 1.5 become 0.33 and 1, still a quarter of the total.
        if (largest > 1.0f)
            for (std::size_t k = 0; k <= n; ++k) w[k] /= largest;
        for (std::size_t k = 0; k <= n; ++k) set(lane(LaneField::SegWeight, k), w[k]);
        return;
    }

    if (drag_.horizontal && i >= 1 && i <= n) {
        const float width = editor::x_scale(osc, is_b, i, plot_.w);
        // A segment of no width has no scale to divide by, so its walk stays as it is.
        if (width > 0.0f) set(lane(LaneField::SegWalk, i - 1), std::fabs(drag_.offset.x) / width);
    }
    if (drag_.vertical)
        set(lane(LaneField::YWalk, element_of(i, n, osc.closed)),
            std::fabs(drag_.offset.y) / (0.5f * plot_.h));
}

void EditorBinding::drag_end(model::Edit& edit) {
    // The state is emptied before the gestures are closed, so a second call returns at once.
    // drag_start relies on this when it calls here without a drag in progress.
    const DragState state = std::exchange(drag_, DragState{});
    if (state.kind == DragKind::None) return;
    auto& undo = edit.model().undo_stack();
    // A drag may hold a gesture on a height and several weights; the group makes them one undo
    // step.
    undo.begin_group();
    for (std::uint32_t p : state.begun) edit.end(p);
    undo.end_group();
    ctx_.write()->drag.reset();
}

core::ControlState EditorBinding::display(const model::Model&) const { return {}; }

std::optional<Target> EditorBinding::shown() const {
    const auto c = ctx_.read();
    // The dragged target wins, so the tooltip and cursor stay with it when the pointer strays over
    // something else.
    return c->drag ? c->drag : c->hover;
}

std::optional<std::string> EditorBinding::describe(const model::Model& model) const {
    const auto target = shown();
    if (!target) return std::nullopt;
    const auto c = ctx_.read();
    const auto osc = block(model, c->current_osc());
    return editor::say(*target, c->current_curve() == engine::CurveSlot::B, osc, c->selected);
}

std::optional<core::Cursor> EditorBinding::cursor() const {
    const auto target = shown();
    if (!target) return core::Cursor::Default;
    if (target->kind == Target::Kind::Walk) {
        if (!target->horizontal) return core::Cursor::ResizeVertical;
        if (!target->vertical) return core::Cursor::ResizeHorizontal;
        // A halo's corner moves both walks, and the diagonal cursor follows the side of the handle
        // that the target records.
        return target->opposed ? core::Cursor::ResizeDiagonalDown : core::Cursor::ResizeDiagonalUp;
    }
    if (drag_.kind != DragKind::None) return core::Cursor::Grab;
    return target->kind == Target::Kind::Point ? core::Cursor::Hand : core::Cursor::Default;
}

common::Status EditorBinding::attach(const core::Control& control, std::span<const model::ParamSpec>,
                                     const core::Layout&) {
    // Hit tests and drag conversions measure against this rect, so it has to match the control
    // before events arrive.
    plot_ = editor::plot_of(control.rect);
    return {};
}

}  // namespace quorlander

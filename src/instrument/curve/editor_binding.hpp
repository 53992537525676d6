#pragma once
// The curve editor control's binding: pressing records what lies under the
// pointer, clicking a segment selects it or steps its shape, dragging a
// handle moves the point and its segment boundary, dragging a halo sets walk
// depths, and each drag ends as one undo step. It keeps the context's hover,
// drag and selected segment up to date for the widget and the keys.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geom.hpp"
#include "instrument/ctx.hpp"

namespace quorlander {

namespace core = loomwright_core;
namespace model = loomwright_model;

class EditorBinding : public model::Binding {
public:
    enum class DragKind : std::uint8_t { None, Point, Walk };

    explicit EditorBinding(SharedCtx ctx);

    // Every curve-lane parameter of both oscillators, in index order (77..150,
    // 164..237): the parameters the control drives.
    static std::array<std::uint32_t, 148> curve_rows();

    void on_event(const core::ControlEvent& event, model::Edit& edit) override;
    core::ControlState display(const model::Model& model) const override;
    std::vector<std::uint32_t> params() const override { return params_; }
    std::optional<std::string> describe(const model::Model& model) const override;
    std::optional<core::Cursor> cursor() const override;
    common::Status attach(const core::Control& control, std::span<const model::ParamSpec> params,
                          const core::Layout& layout) override;

    // The parameters a drag of `target` changes, on the current oscillator
    // and curve; with Closed on, the End handle edits the Start's slots.
    std::vector<std::uint32_t> moves(const Target& target, std::uint64_t points, bool closed) const;

    const core::Rect& plot() const noexcept { return plot_; }
    const std::optional<Target>& press_target() const noexcept { return press_; }
    DragKind drag_kind() const noexcept { return drag_.kind; }
    // The gestures the drag in progress opened; empty without one.
    const std::vector<std::uint32_t>& drag_params() const noexcept { return drag_.begun; }

private:
    struct DragState {
        DragKind kind = DragKind::None;
        bool horizontal = false;
        bool vertical = false;
        bool opposed = false;
        std::uint8_t index = 0;
        core::Point offset{};  // plot units: the handle's position, or the halo's signed extent
        // What the drag began on: the oscillator and curve shown at its start
        // and the gestures it opened. It edits and ends exactly those, even
        // when a state load or a page switch changes what is shown meanwhile.
        std::uint8_t osc = 0;
        quorlander_engine::CurveSlot slot = quorlander_engine::CurveSlot::A;
        std::vector<std::uint32_t> begun;
    };

    std::vector<std::uint32_t> params_;
    DragState drag_;
    std::optional<Target> press_;
    core::Point press_pos_{};
    SharedCtx ctx_;
    core::Rect plot_{14.0f, 42.0f, 72.0f, 46.0f};

    void drag_start(model::Edit& edit);
    void drag(const core::Point& delta, bool fine, model::Edit& edit);
    void drag_end(model::Edit& edit);
    void click(model::Edit& edit);
    // The target the tooltip and cursor describe: the dragged one, else the hovered one.
    std::optional<Target> shown() const;
};

}  // namespace quorlander

#pragma once
// Bindings that act by queueing requests for the editor view (page tabs, the
// preset field, preset commands), the tooltip wrapper, and the binding of
// display-only controls. None of them queues anything before it is attached.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/binding.hpp"

namespace loomwright_model {

// Shows its page on press; `param`, when given, lights the tab.
class TabButton : public Binding {
public:
    explicit TabButton(std::optional<std::uint32_t> param = std::nullopt) : param(param) {}

    void on_event(const core::ControlEvent& event, Edit& edit) override;
    core::ControlState display(const Model& model) const override;
    std::vector<std::uint32_t> params() const override;
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout& layout) override;

    std::optional<std::uint32_t> param;
    std::optional<core::ControlId> control;
};

// The preset name field: its left and right zones step back and forward,
// the middle opens the browser.
class PresetButton : public Binding {
public:
    void on_event(const core::ControlEvent& event, Edit& edit) override;
    core::ControlState display(const Model& model) const override;
    std::vector<std::uint32_t> params() const override { return {}; }
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout& layout) override;

    std::optional<core::ControlId> control;
    core::Rect rect{};
    std::int8_t zone = 0;  // -1 previous, 0 middle, +1 next: set by a press, read by the click
};

enum class PresetAction : std::uint8_t {
    Save = 0,
    SaveAs = 1,
    Init = 2,
    Random = 3,
    Previous = 4,
    Next = 5,
    Browse = 6,
};

// A button for one preset action.
class PresetCommand : public Binding {
public:
    explicit PresetCommand(PresetAction action) : action(action) {}

    void on_event(const core::ControlEvent& event, Edit& edit) override;
    core::ControlState display(const Model& model) const override;
    std::vector<std::uint32_t> params() const override { return {}; }
    std::optional<std::string> describe(const Model& model) const override;
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout& layout) override;

    std::optional<core::ControlId> control;
    PresetAction action;
};

// The tooltip text of a preset action.
std::string_view action_text(PresetAction action) noexcept;

// Another binding with a tooltip of its own; the inner binding's text shows
// when the function gives none.
class Described : public Binding {
public:
    using DescribeFn = std::function<std::optional<std::string>(const Model&)>;

    Described(DescribeFn describe_fn, std::unique_ptr<Binding> inner);

    void on_event(const core::ControlEvent& event, Edit& edit) override;
    core::ControlState display(const Model& model) const override;
    std::vector<std::uint32_t> params() const override { return {}; }
    std::optional<std::string> describe(const Model& model) const override;
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout& layout) override;

    DescribeFn describe_fn;
    std::unique_ptr<Binding> inner;
};

// For controls that only display: scope, meter, canvas.
class Unbound : public Binding {
public:
    void on_event(const core::ControlEvent&, Edit&) override {}
    core::ControlState display(const Model& model) const override;
    std::vector<std::uint32_t> params() const override { return {}; }
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout& layout) override;
};

}  // namespace loomwright_model

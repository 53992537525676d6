#pragma once
// The instrument's own small bindings around the shared context: readouts,
// the curve edit keys, the segment shape keys, the Closed key, the points
// step keys and the new-seed button.
//
// They act on clicks only, through the Edit they are given, and make every
// parameter change one gesture (begin, set, end). They draw through their
// widgets, so display is the empty state; they take any control.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "instrument/ctx.hpp"

namespace quorlander {

namespace core = loomwright_core;
namespace model = loomwright_model;

class ClickBinding : public model::Binding {
public:
    void on_event(const core::ControlEvent& event, model::Edit& edit) final;
    core::ControlState display(const model::Model& model) const final;
    std::vector<std::uint32_t> params() const override { return {}; }

protected:
    virtual void click(model::Edit& edit) = 0;
};

// Shows a parameter of the current oscillator (the same for both when the
// indices agree); the editor's default tooltip names it with its value.
class Shows : public ClickBinding {
public:
    Shows(SharedCtx ctx, std::uint32_t osc1, std::uint32_t osc2) : ctx(std::move(ctx)), param{osc1, osc2} {}
    std::vector<std::uint32_t> params() const override;

    SharedCtx ctx;
    std::array<std::uint32_t, 2> param;

protected:
    void click(model::Edit&) override {}
};

// Chooses which curve of the shown oscillator is edited.
class EditKey : public ClickBinding {
public:
    EditKey(SharedCtx ctx, quorlander_engine::CurveSlot slot) : ctx(std::move(ctx)), slot(slot) {}
    std::optional<std::string> describe(const model::Model& model) const override;

    SharedCtx ctx;
    quorlander_engine::CurveSlot slot;

protected:
    void click(model::Edit& edit) override;
};

// Replaces Seed by the next value of a fixed 24-bit sequence.
class NewSeed : public ClickBinding {
public:
    std::optional<std::string> describe(const model::Model& model) const override;

    // The seed that follows `old`: always a different value in 0..16777215.
    static std::uint32_t next(float old) noexcept;

protected:
    void click(model::Edit& edit) override;
};

// Gives the selected segment of the edited curve one shape.
class ShapeKey : public ClickBinding {
public:
    ShapeKey(SharedCtx ctx, std::uint8_t shape) : ctx(std::move(ctx)), shape(shape) {}
    std::optional<std::string> describe(const model::Model& model) const override;

    SharedCtx ctx;
    std::uint8_t shape;  // SegmentShape code 0..4

protected:
    void click(model::Edit& edit) override;

private:
    // The selected segment, when it exists on the current oscillator's curve.
    std::optional<std::uint8_t> target(const model::Model& model) const;
};

// Flips Closed of the current oscillator.
class ClosedKey : public ClickBinding {
public:
    ClosedKey(SharedCtx ctx, std::uint32_t osc1, std::uint32_t osc2)
        : ctx(std::move(ctx)), param{osc1, osc2} {}
    std::vector<std::uint32_t> params() const override { return {param[0], param[1]}; }
    std::optional<std::string> describe(const model::Model& model) const override;

    SharedCtx ctx;
    std::array<std::uint32_t, 2> param;

protected:
    void click(model::Edit& edit) override;
};

// Adds or removes one interior point of the current oscillator's curves.
class PointsStep : public ClickBinding {
public:
    PointsStep(SharedCtx ctx, std::uint32_t osc1, std::uint32_t osc2, std::int8_t step)
        : ctx(std::move(ctx)), param{osc1, osc2}, step(step) {}
    std::vector<std::uint32_t> params() const override { return {param[0], param[1]}; }
    std::optional<std::string> describe(const model::Model& model) const override;

    SharedCtx ctx;
    std::array<std::uint32_t, 2> param;
    std::int8_t step;  // -1 or +1

protected:
    void click(model::Edit& edit) override;
};

}  // namespace quorlander

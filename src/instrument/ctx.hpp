#pragma once
// The instrument editor's interaction context: which oscillator is shown,
// which of its curves is edited, which segment is selected and which curve
// editor element lies under the pointer or is being dragged.
//
// One Ctx exists per editor state, shared by the bindings and widgets that
// need it (common::Shared: single thread, checked borrows). They take it with
// read() and write(): a context that is busy or gone is broken wiring
// (common::Broken). Its constructors of bindings live here too, each taking a
// new reference to the context.
#include <cstdint>
#include <memory>
#include <optional>

#include "common/shared.hpp"
#include "engine/params.hpp"
#include "model/binding.hpp"

namespace quorlander {

// What the curve editor finds under the pointer: a handle (0 the start,
// 1..n the interior points, n + 1 the end), the walk halo of a handle, or a
// segment.
struct Target {
    enum class Kind : std::uint8_t { Point, Walk, Segment };

    Kind kind = Kind::Point;
    std::uint8_t index = 0;
    // Walk only: the drag changes the segment-weight walk of the segment that
    // ends at the handle (horizontal) and/or the handle's height walk
    // (vertical); opposed: the pointer's offsets had opposite signs.
    bool horizontal = false;
    bool vertical = false;
    bool opposed = false;

    static constexpr Target point(std::uint8_t i) { return {Kind::Point, i}; }
    static constexpr Target segment(std::uint8_t i) { return {Kind::Segment, i}; }
    static constexpr Target walk(std::uint8_t i, bool horizontal, bool vertical, bool opposed) {
        return {Kind::Walk, i, horizontal, vertical, opposed};
    }

    friend constexpr bool operator==(const Target& a, const Target& b) {
        if (a.kind != b.kind || a.index != b.index) return false;
        return a.kind != Kind::Walk ||
               (a.horizontal == b.horizontal && a.vertical == b.vertical && a.opposed == b.opposed);
    }
};

struct Ctx;
using SharedCtx = common::Shared<Ctx>;
using BindingPtr = std::unique_ptr<loomwright_model::Binding>;

struct Ctx {
    std::optional<std::uint8_t> selected;  // segment of the edited curve
    std::optional<Target> hover;
    std::optional<Target> drag;
    std::uint8_t osc = 0;  // 0 or 1: the oscillator whose "osc" page is shown
    quorlander_engine::CurveSlot curve = quorlander_engine::CurveSlot::A;

    // A new context at its starting values.
    static SharedCtx make();

    // The oscillator of `osc` (0 unless it is 1) and the edited curve (A unless B).
    std::uint8_t current_osc() const noexcept { return osc == 1 ? 1 : 0; }
    quorlander_engine::CurveSlot current_curve() const noexcept {
        return curve == quorlander_engine::CurveSlot::B ? quorlander_engine::CurveSlot::B
                                                        : quorlander_engine::CurveSlot::A;
    }

    // Follows the shown page of the "osc" group: a page other than 0 shows
    // oscillator 1, else 0; a change drops the selected segment.
    void follow_page(std::uint16_t page) noexcept {
        const std::uint8_t shown = page != 0 ? 1 : 0;
        if (osc == shown) return;
        osc = shown;
        selected.reset();
    }

    // ---- bindings around the context -------------------------------------------

    // The seed readout (Seed for both oscillators).
    static BindingPtr seed(const SharedCtx& ctx);
    // The points readout (Points of the current oscillator).
    static BindingPtr points(const SharedCtx& ctx);
    // The edit key of curve A (slot 0) or B (slot 1).
    static BindingPtr edit(const SharedCtx& ctx, std::uint8_t slot);
    // The key of segment shape k (0 Step, 1 Linear, 2 Sine, 3 Cosine, 4 Smooth).
    static BindingPtr shape(const SharedCtx& ctx, std::uint8_t k);
    // The Closed key of the current oscillator.
    static BindingPtr closed(const SharedCtx& ctx);
    // A points step key; the step as a byte, 1 or 255 (-1).
    static BindingPtr points_by(const SharedCtx& ctx, std::uint8_t step);
    // The curve editor's binding (instrument/curve/editor_binding.hpp).
    static BindingPtr editor(const SharedCtx& ctx);
    // A rate knob that steps note divisions while `sync` is on.
    static BindingPtr synced(std::uint32_t rate, std::uint32_t division, std::uint32_t sync);
};

}  // namespace quorlander

/*
 * Turns clicks into changes of parameters or of the shared context. ClickBinding passes clicks on
 * to each binding's click(), which mostly looks up the current oscillator in the context, picks
 * that oscillator's parameter and writes it through set_once. EditKey changes the context instead,
 * and that choice decides which curve ShapeKey writes to. The describe methods read the same
 * state, so their texts follow the selection.
 */
#include "instrument/bindings/bindings.hpp"

#include <algorithm>
#include <string>

#include "common/numeric.hpp"
#include "instrument/params.hpp"

namespace quorlander {

namespace engine = quorlander_engine;
using core::ControlEvent;

namespace {

// One gesture on one parameter.
void set_once(model::Edit& edit, std::uint32_t param, float value) {
    edit.begin(param);
    edit.set(param, value);
    edit.end(param);
}

// A whole-number parameter's value as an integer.
int whole(const model::Model& model, std::uint32_t param) {
    // Parameters are held as floats, so counts are rounded before they are compared or stepped.
    return common::round_to<int>(model.value(param));
}

}  // namespace

// ---- context ------------------------------------------------------------------------

SharedCtx Ctx::make() { return SharedCtx::make_named("the interaction context is busy"); }

// ---- shared behaviour -------------------------------------------------------------------

void ClickBinding::on_event(const ControlEvent& event, model::Edit& edit) {
    if (event.as<ControlEvent::Click>()) click(edit);
}

core::ControlState ClickBinding::display(const model::Model&) const { return {}; }

// ---- readouts -----------------------------------------------------------------------

std::vector<std::uint32_t> Shows::params() const { return {param[ctx.read()->current_osc()]}; }

// ---- curve edit keys -------------------------------------------------------------------

void EditKey::click(model::Edit&) { ctx.write()->curve = slot; }

std::optional<std::string> EditKey::describe(const model::Model&) const {
    return model::binding::fill("Edit curve {}", {slot == engine::CurveSlot::B ? "B" : "A"});
}

// ---- new seed -----------------------------------------------------------------------------

std::uint32_t NewSeed::next(float old) noexcept {
    const auto s = common::saturating_cast<std::uint32_t>(old);
    // The steps up to the mask map different 32-bit values to different results, so only the cut
    // to 24 bits can bring the old seed back.
    std::uint32_t x = s + 0x9E37'79B9u;
    x ^= x >> 16;
    x *= 0x7FEB'352Du;
    x ^= x >> 15;
    x *= 0x846C'A68Bu;
    // A float holds every integer of 24 bits exactly, so the seed survives being stored as a
    // parameter and read back.
    std::uint32_t out = (x ^ (x >> 16)) & 0xFF'FFFFu;
    // Flipping the lowest bit gives a different value that is still within 24 bits.
    if (out == s) out ^= 1u;
    return out;
}

void NewSeed::click(model::Edit& edit) {
    const auto seed = engine::Param::Global(engine::Global::Seed).index();
    set_once(edit, seed, static_cast<float>(next(edit.value(seed))));
}

std::optional<std::string> NewSeed::describe(const model::Model&) const {
    return "A new seed: the walks' and lanes' randomness";
}

// ---- segment shape keys -----------------------------------------------------------------

std::optional<std::uint8_t> ShapeKey::target(const model::Model& model) const {
    const auto c = ctx.read();
    if (!c->selected) return std::nullopt;
    const int points = whole(model, engine::Param::Points(c->current_osc()).index());
    // Segments count from 0 and n interior points make n + 1 of them: with 3 points, 0 to 3 exist
    // and a selection of 4 gives none. The selection can outlast its segment when points are
    // removed, hence the check at each use.
    if (*c->selected > std::min(points, 6)) return std::nullopt;
    return c->selected;
}

void ShapeKey::click(model::Edit& edit) {
    const auto segment = target(edit.model());
    // Without a valid segment no gesture is begun; describe then asks for a segment to be clicked.
    if (!segment) return;
    const auto c = ctx.read();
    const auto param =
        engine::Param::Lane(c->current_osc(), c->current_curve(), engine::LaneField::SegShape, *segment);
    set_once(edit, param.index(), static_cast<float>(shape));
}

std::optional<std::string> ShapeKey::describe(const model::Model& model) const {
    const auto& names = param_table::SEGMENT_SHAPES;
    // The index is held to the last name, so a shape code beyond the table cannot read past it.
    const std::string_view name = names[std::min<std::size_t>(shape, names.size() - 1)];
    if (!target(model)) return model::binding::fill("{}: click a segment first", {name});
    return model::binding::fill("Selected segment: {}", {name});
}

// ---- Closed key ---------------------------------------------------------------------------

void ClosedKey::click(model::Edit& edit) {
    const std::uint32_t p = param[ctx.read()->current_osc()];
    // The value is a float read as on from 0.5 upwards, the same threshold describe uses, and is
    // written back as exactly 0 or 1.
    set_once(edit, p, edit.value(p) >= 0.5f ? 0.0f : 1.0f);
}

std::optional<std::string> ClosedKey::describe(const model::Model& model) const {
    const std::uint8_t osc = ctx.read()->current_osc();
    // Oscillators count from 0 in the context and from 1 in the text.
    return model::binding::fill("Osc {} Closed  {}",
                                {std::to_string(osc + 1), model.value(param[osc]) >= 0.5f ? "On" : "Off"});
}

// ---- points steps --------------------------------------------------------------------------

void PointsStep::click(model::Edit& edit) {
    const std::uint32_t p = param[ctx.read()->current_osc()];
    const int now = whole(edit.model(), p);
    const int next = std::clamp(now + step, 0, 6);
    // At either end the clamp gives back the same count (6 + 1 becomes 6), and no gesture is made
    // for a change that is none.
    if (next != now) set_once(edit, p, static_cast<float>(next));
}

std::optional<std::string> PointsStep::describe(const model::Model& model) const {
    const std::uint8_t osc = ctx.read()->current_osc();
    return model::binding::fill(
        "Osc {} Points  {}  ({} one)",
        {std::to_string(osc + 1), std::to_string(whole(model, param[osc])), step > 0 ? "add" : "remove"});
}

}  // namespace quorlander

/*
 * Joins an EditorState to the engine end of a real bridge, so a test can act on one side and read
 * the other. The constant tables describe the editor, and `ends()` seeds a bridge with a parameter
 * table's defaults. `Rig` then moves one end into the state and keeps the other for `drain()`. The
 * tables refer to each other by position: parameter ids, control ids and the order of `bindings()`
 * have to change together.
 */
#pragma once
// A small editor description for the editor state tests: four parameters,
// two page groups ("fx" with four pages, "osc" with two), knobs, a toggle,
// the preset field and a scope, over the real bridge so that the tests see
// exactly what reaches the audio side.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/channels.hpp"
#include "core/layout.hpp"
#include "editor/state.hpp"
#include "model/binding_param.hpp"
#include "model/binding_request.hpp"
#include "model/param.hpp"

namespace editor_test {

using namespace loomwright;
using namespace loomwright_editor;
using loomwright_bridge::EngineEvent;
using loomwright_model::ParamSpec;

inline constexpr std::string_view WAVES[] = {"Sine", "Saw", "Square"};

// Each id equals the row's index, so one constant such as LEVEL serves as both id and index. Keep
// the two equal when adding a row.
inline constexpr ParamSpec PARAMS[] = {
    ParamSpec::continuous("Cutoff", 0.0f, 1.0f, 0.5f).id(0),
    ParamSpec::stepped("Wave", WAVES, 0.0f).id(1),
    ParamSpec::toggle("Sync", 0.0f).id(2),
    ParamSpec::continuous("Level", 0.0f, 10.0f, 5.0f).unit("dB").precision(1).id(3),
};
inline constexpr std::uint32_t CUTOFF = 0, WAVE = 1, SYNC = 2, LEVEL = 3;

// Controls, by ControlId.
inline constexpr std::uint16_t KNOB = 0, WAVE_KNOB = 1, TOGGLE = 2, PRESET = 3, LEVEL_KNOB = 4, SCOPE = 5;

// Default rasters: the length of the array gives the group its number of pages, four here and two
// below.
inline const core::Raster FX_LAYERS[4]{};
inline const core::Raster OSC_LAYERS[2]{};
// Groups are referred to by index. The level knob's PageRef{0, 1} is page 1 of "fx", and its
// rectangle lies within that group's.
inline const core::PageGroup GROUPS[] = {
    {"fx", FX_LAYERS, core::Rect{0, 100, 200, 100}},
    {"osc", OSC_LAYERS, core::Rect{200, 0, 200, 100}},
};

// A control's position here equals its ControlId.
inline const core::Control CONTROLS[] = {
    {core::Rect{0, 0, 40, 40}, "cutoff", nullptr, core::KindTag::Knob, core::ControlId(KNOB), {}},
    {core::Rect{40, 0, 40, 40}, "wave", nullptr, core::KindTag::Knob, core::ControlId(WAVE_KNOB), {}},
    {core::Rect{80, 0, 20, 20}, "sync", nullptr, core::KindTag::Toggle, core::ControlId(TOGGLE), {}},
    {core::Rect{100, 0, 120, 20}, "preset", nullptr, core::KindTag::Preset, core::ControlId(PRESET), {}},
    {core::Rect{0, 100, 40, 40}, "level", nullptr, core::KindTag::Knob, core::ControlId(LEVEL_KNOB),
     core::PageRef{0, 1}},
    {core::Rect{200, 0, 200, 100}, "scope", nullptr, core::KindTag::Scope, core::ControlId(SCOPE), {}},
};

inline const core::Layout LAYOUT{CONTROLS, GROUPS, core::Size{1120, 570}};
// Same controls without page groups, for tests that open an EditorView over a single plain
// faceplate.
inline const core::Layout FLAT{CONTROLS, {}, core::Size{1120, 570}};

// One binding per control, in ControlId order. The scope drives nothing but still gets an Unbound,
// which keeps the list as long as CONTROLS. The list is built anew on each call because a state
// takes ownership of it.
inline std::vector<std::unique_ptr<loomwright_model::Binding>> bindings() {
    namespace model = loomwright_model;
    std::vector<std::unique_ptr<model::Binding>> b;
    b.push_back(std::make_unique<model::ParamKnob>(CUTOFF));
    b.push_back(std::make_unique<model::ParamKnob>(WAVE));
    b.push_back(std::make_unique<model::ParamToggle>(SYNC));
    b.push_back(std::make_unique<model::PresetButton>());
    b.push_back(std::make_unique<model::ParamKnob>(LEVEL));
    b.push_back(std::make_unique<model::Unbound>());
    return b;
}

// Values come out in row order, one per row, so the bridge starts from the same table as the
// state.
inline std::vector<float> defaults(std::span<const ParamSpec> params = PARAMS) {
    std::vector<float> out;
    for (const ParamSpec& row : params) out.push_back(row.default_value());
    return out;
}

using Ends = std::pair<loomwright_bridge::UiLink, loomwright_bridge::EngineEnd>;

// The first of the pair is the editor's end, the second the engine's. A rig over another table
// must pass that table here too, or the bridge would be seeded with the wrong number of values.
inline Ends ends(std::span<const ParamSpec> params = PARAMS) {
    return loomwright_bridge::native::bridge_with_frame(defaults(params), 1024, 0);
}

inline std::unique_ptr<loomwright_bridge::EngineLink> link_of(loomwright_bridge::UiLink ui) {
    return std::make_unique<loomwright_bridge::UiLink>(std::move(ui));
}

// An editor state over the fixture with the audio end of its link.
struct Rig {
    explicit Rig(const core::Layout& layout = LAYOUT) : Rig(ends(), layout) {}
    Rig(Ends e, const core::Layout& layout) : Rig(std::move(e), layout, PARAMS, bindings()) {}
    // Another description: its layout, parameter table and bindings.
    Rig(const core::Layout& layout, std::span<const ParamSpec> params,
        std::vector<std::unique_ptr<loomwright_model::Binding>> b)
        : Rig(ends(params), layout, params, std::move(b)) {}
    // The other constructors all end here. The two halves of the pair are moved out separately,
    // each once.
    Rig(Ends e, const core::Layout& layout, std::span<const ParamSpec> params,
        std::vector<std::unique_ptr<loomwright_model::Binding>> b)
        : end(std::move(e.second)), state(layout, params, std::move(b), link_of(std::move(e.first))) {}

    // Everything the editor has queued for the audio side since the last drain.
    std::vector<EngineEvent> drain() {
        // Popping empties the queue, so a second call returns only what was queued in between.
        // Call it once before an action to discard earlier events.
        std::vector<EngineEvent> out;
        while (auto e = end.pop()) out.push_back(*e);
        return out;
    }

    // Declared before the state, so it is destroyed after it and the engine end outlives the
    // editor's link.
    loomwright_bridge::EngineEnd end;
    EditorState state;
};

namespace ev {
inline EngineEvent param(std::uint32_t i, float v) { return {EngineEvent::Param{i, v}}; }
inline EngineEvent begin(std::uint32_t i) { return {EngineEvent::GestureBegin{i}}; }
inline EngineEvent end(std::uint32_t i) { return {EngineEvent::GestureEnd{i}}; }
inline EngineEvent page(std::uint16_t g, std::uint16_t p) { return {EngineEvent::PageShown{g, p}}; }
inline EngineEvent begin_load() { return {EngineEvent::BeginLoad{}}; }
}  // namespace ev

}  // namespace editor_test

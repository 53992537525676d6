#pragma once
// A small editor for the offscreen tool, the editor view's tests and its
// benchmarks: twenty controls of every kind the view handles on a faceplate
// of 1120 by 570 units, one page group ("fx", two pages), eight parameters,
// three factory presets, and a plain faceplate drawn in one colour.
//
// Besides the framework's bindings it has two of its own: a drop-down that
// asks for its menu on a press, and buttons that queue one request on a
// click (a level match, a panel registered for the control).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/layout.hpp"
#include "core/raster.hpp"
#include "editor/state.hpp"
#include "model/binding.hpp"
#include "model/param.hpp"
#include "model/preset.hpp"
#include "model/request.hpp"
#include "toolkit/panel.hpp"

namespace offscreen {

namespace core = loomwright_core;
namespace model = loomwright_model;

namespace sample {

// Parameters, by index.
inline constexpr std::uint32_t CUTOFF = 0, RESONANCE = 1, LEVEL = 2, SYNC = 3, WAVE = 4, MIX = 5, TIME = 6,
                               GAIN = 7;
std::span<const model::ParamSpec> params();

// Controls, by id.
enum Control : std::uint16_t {
    KNOB_CUTOFF,
    KNOB_RESONANCE,
    FADER_LEVEL,
    TOGGLE_SYNC,
    MENU_WAVE,
    MENU_SYNC,
    PRESET,
    SAVE,
    SAVE_AS,
    SCOPE,
    METER_OUT,
    METER_COMP,
    TAB_A,
    TAB_B,
    KNOB_MIX,   // fx page 0
    KNOB_TIME,  // fx page 1
    MATCH,      // matches Gain to -6 dB on engine meter 0
    KNOB_GAIN,
    CARD,       // opens the card panel
    KNOB_FINE,  // a second control on Cutoff
    CONTROL_COUNT,
};

const core::Layout& layout();
// The control named `name` (the names of the layout: "cutoff", "wave", ...).
std::optional<core::ControlId> find(std::string_view name);

std::span<const model::FactoryPreset> factory_presets();

// The editor state over the layout: the sample's bindings, the card panel's
// factory, the compressor meter on engine meter 0, a memory store and the
// factory presets.
loomwright_editor::EditorState state(std::unique_ptr<loomwright_bridge::EngineLink> link);

// The faceplate: one plain colour at every scale.
std::unique_ptr<core::RasterSource> faceplate();

// The panel the card button opens: a small opaque note in the theme's
// colours. A press inside closes it, a move inside asks for a repaint of
// itself; Enter opens a second card above it.
std::unique_ptr<loomwright::Panel> card(const core::Rect& rect);

}  // namespace sample

}  // namespace offscreen

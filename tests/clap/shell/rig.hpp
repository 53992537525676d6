/*
 * Gives the binding layer's templates a complete plug-in type to work with and makes its effect on
 * the engine visible. A test drives an instance of TestPlugin, the layer turns host events into
 * calls on a RecordingEngine, and each recorded call lands in one list that the tests read whole
 * or through two filters. That list is shared by all engines and has no lock, so a test clears it
 * just before the step it wants to look at and reads it when no other thread is running an engine.
 */
#pragma once
// A small plug-in description for the shell's tests: four parameters, an
// editor state without controls, and an engine that records every call it
// gets (with the floating-point control word it ran under) and writes a
// marker into every sample it renders.
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "clap/shell/clap.hpp"
#include "clap/shell/live.hpp"
#include "core/layout.hpp"
#include "editor/state.hpp"
#include "host/events.hpp"
#include "host/host.hpp"
#include "model/param.hpp"

namespace shell_test {

namespace lc = loomwright_clap;
namespace bridge = loomwright_bridge;
using loomwright_model::ParamSpec;

// Differs from the -7 that the tests put into buffers beforehand, so a sample that was never
// rendered stands out.
inline constexpr float RENDERED = 0.25f;

// Filled by position in brace lists, so the order of the fields matters; fields left out keep
// their defaults.
struct Call {
    enum Kind : std::uint8_t { Note, Param, Transport, Reset, Process, Load };
    Kind kind;
    std::uint32_t index = 0;  // Param: the index; Process: the sample count
    float value = 0.0f;       // Param: the value
    bridge::NoteEvent note{};
    bridge::Transport transport{};
    std::uint32_t csr = 0;  // Process: the MXCSR it ran under
};

// Every engine made by the rig records here.
inline std::vector<Call>& calls() {
    // Created on first use, and a single object across all source files because the function is
    // inline.
    static std::vector<Call> c;
    return c;
}

inline std::vector<std::uint32_t> process_sizes() {
    std::vector<std::uint32_t> out;
    for (const Call& c : calls())
        if (c.kind == Call::Process) out.push_back(c.index);
    return out;
}

// Pairs of table position and value in the order they were set; the first number is not the
// parameter's id.
inline std::vector<std::pair<std::uint32_t, float>> params_set() {
    std::vector<std::pair<std::uint32_t, float>> out;
    for (const Call& c : calls())
        if (c.kind == Call::Param) out.emplace_back(c.index, c.value);
    return out;
}

// Keeps nothing but its rate. Records outlive the engine, so they can still be read after
// deactivation.
struct RecordingEngine {
    explicit RecordingEngine(float rate) : rate(rate) {}
    void note(const bridge::NoteEvent& e) { calls().push_back({Call::Note, 0, 0.0f, e}); }
    void set_param(std::uint32_t i, float v) { calls().push_back({Call::Param, i, v}); }
    void transport(const bridge::Transport& t) {
        Call c{Call::Transport};
        c.transport = t;
        calls().push_back(c);
    }
    void reset() { calls().push_back({Call::Reset}); }
    void process(bridge::Outputs outputs) {
        // The sample count comes from the first channel; without channels it is 0 and `outputs[0]`
        // is not touched.
        Call c{Call::Process, outputs.empty() ? 0u : static_cast<std::uint32_t>(outputs[0].size())};
        c.csr = _mm_getcsr();
        calls().push_back(c);
        for (const auto& ch : outputs)
            for (float& s : ch) s = RENDERED;
    }
    void frame(bridge::FrameSink sink) {
        // The length has to agree with TestPlugin's FRAME_LEN. The array is gone when this
        // returns, so the sink may use it only during the call.
        const float f[4] = {1, 2, 3, 4};
        sink(f);
    }
    void values(bridge::ValueSink sink) { sink(1, 3.0f); }
    void begin_load() { calls().push_back({Call::Load}); }
    float rate;
};

inline constexpr std::string_view WAVES[] = {"Sine", "Saw", "Square", "Noise", "Pulse", "Tri"};

// Ids match positions for the first three entries only. Tone (position 3, id 7) and Phase
// (position 4, id 9) reveal code that confuses the two.
inline constexpr ParamSpec TABLE[] = {
    ParamSpec::continuous("Gain", 0.0f, 1.0f, 0.5f).id(0),
    ParamSpec::stepped("Wave", WAVES, 0.0f).id(1),
    ParamSpec::toggle("Mute", 0.0f).automatable(false).id(2),
    ParamSpec::continuous("Tone", 20.0f, 18000.0f, 1000.0f).skew(1000.0f).unit("Hz").precision(0).id(7),
    ParamSpec::continuous("Phase", 0.0f, 360.0f, 90.0f).unit("\u00b0").precision(0).id(9),
};
// Positions in TABLE, to be kept in step with its order.
inline constexpr std::uint32_t GAIN = 0, WAVE = 1, MUTE = 2, TONE = 3, PHASE = 4;

inline const loomwright_core::Layout NO_CONTROLS{{}, {}, loomwright_core::Size{1120, 570}};

// Everything is static, so a variant can derive from it and hide one member, as a test with a
// different PARAMS does.
struct TestPlugin {
    static constexpr const char* ID = "labs.orvane.shell-test";
    static constexpr const char* NAME = "Shell Test";
    static constexpr const char* VENDOR = "Orvane Labs";
    static constexpr const char* VERSION = "0.0.3";
    static constexpr std::array<const char*, 1> FEATURES = {"instrument"};
    static constexpr std::span<const ParamSpec> PARAMS = TABLE;
    static constexpr std::size_t FRAME_LEN = 4;
    static constexpr std::span<const loomwright_model::FactoryPreset> FACTORY_PRESETS = {};
    using Engine = RecordingEngine;
    static loomwright_editor::EditorState editor_state(std::unique_ptr<bridge::EngineLink> link) {
        return loomwright_editor::EditorState(NO_CONTROLS, PARAMS, {}, std::move(link));
    }
};

}  // namespace shell_test

/*
 * Holds constant tables that the tests attach bindings to, and a bench that plays events into
 * them. The enumerators are positions in these tables, so an entry and its enumerator must move
 * together. A test attaches a binding through Bench, sends it events built by the ev helpers, then
 * looks at the model's values, undo groups or drained log. The ev helpers fill in the event fields
 * that the tests do not vary.
 */
#pragma once
// A small parameter table and faceplate for the binding tests, and a model
// whose log can be drained between steps.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/layout.hpp"
#include "model/binding.hpp"
#include "model/model.hpp"
#include "model/param.hpp"

namespace fixture {

using namespace loomwright_model;
namespace core = loomwright_core;

inline constexpr std::string_view WAVES[] = {"Sine", "Saw", "Square"};
inline constexpr std::string_view DIVISIONS[] = {"1/1", "1/2", "1/4"};

// Each enumerator is both the row's index in PARAMS and the number given to id() there. A new
// parameter goes at the same place in both lists.
enum : std::uint32_t { CUTOFF, PAN, WAVE, SYNC, RATE, DIVISION, VOICES, LEVEL };

inline constexpr ParamSpec PARAMS[] = {
    ParamSpec::continuous("Cutoff", 0, 1, 0.5f).id(0), ParamSpec::continuous("Pan", -1, 1, 0).bipolar().id(1),
    ParamSpec::stepped("Wave", WAVES, 0).id(2),        ParamSpec::toggle("Sync", 0).id(3),
    ParamSpec::continuous("Rate", 0, 1, 0.5f).id(4),   ParamSpec::stepped("LFO Division", DIVISIONS, 0).id(5),
    ParamSpec::stepped("Voices", 1, 8, 1).id(6),       ParamSpec::continuous("Level", 0, 1, 0.25f).id(7),
};

// The skins below share these empty frames. The tests care about how many frames a skin has, not
// what is in them.
inline constexpr std::array<core::Raster, 3> FRAMES{};
inline constexpr core::Skin SWITCH_3{"switch_3", FRAMES, 270, 0};
// A view of the first two frames, which makes this a two-position skin where SWITCH_3 has three.
inline constexpr core::Skin KEY_2{"key_30x15", std::span(FRAMES).first(2), 270, 0};
// The tab control names its group "fx", so the two names must stay equal.
inline constexpr std::array<core::PageGroup, 1> GROUPS{{{"fx", {}, {0, 400, 100, 100}}}};

// clang-format off
enum : std::uint16_t {
    // In the order of CONTROLS, where each entry repeats its position as its ControlId.
    KNOB, FADER, RADIO_0, RADIO_1, RADIO_2, TOGGLE, TAB, PRESET, ACTION, SCOPE, SWITCH, BUTTON,
    LONE_RADIO, CANVAS, METER, KEY,
};
// clang-format on

inline constexpr std::array<core::Control, 16> CONTROLS{{
    {{0, 0, 40, 40}, "cutoff", nullptr, core::KindTag::Knob, core::ControlId(0), std::nullopt},
    {{100, 0, 20, 100}, "level", nullptr, core::KindTag::Fader, core::ControlId(1), std::nullopt},
    {{0, 200, 10, 10}, "w0", nullptr, core::ControlKind::radio(0, "wave"), core::ControlId(2), std::nullopt},
    {{10, 200, 10, 10}, "w1", nullptr, core::ControlKind::radio(1, "wave"), core::ControlId(3), std::nullopt},
    {{20, 200, 10, 10}, "w2", nullptr, core::ControlKind::radio(2, "wave"), core::ControlId(4), std::nullopt},
    {{0, 250, 20, 10}, "sync", nullptr, core::KindTag::Toggle, core::ControlId(5), std::nullopt},
    {{0, 380, 30, 15},
     "fx_delay",
     nullptr,
     core::ControlKind::tab(1, "fx"),
     core::ControlId(6),
     std::nullopt},
    {{0, 300, 200, 20}, "program", nullptr, core::KindTag::Preset, core::ControlId(7), std::nullopt},
    {{220, 300, 20, 20}, "save", nullptr, core::KindTag::Action, core::ControlId(8), std::nullopt},
    {{300, 0, 100, 50}, "scope", nullptr, core::KindTag::Scope, core::ControlId(9), std::nullopt},
    {{0, 270, 20, 20}, "mode", &SWITCH_3, core::KindTag::Toggle, core::ControlId(10), std::nullopt},
    {{30, 270, 20, 20}, "hold", nullptr, core::KindTag::Button, core::ControlId(11), std::nullopt},
    {{60, 270, 20, 20},
     "lone",
     nullptr,
     core::ControlKind::radio(0, "two"),
     core::ControlId(12),
     std::nullopt},
    {{500, 0, 100, 100}, "curve", nullptr, core::KindTag::Canvas, core::ControlId(13), std::nullopt},
    {{600, 0, 10, 100}, "meter", nullptr, core::KindTag::Meter, core::ControlId(14), std::nullopt},
    {{90, 270, 30, 15}, "key", &KEY_2, core::KindTag::Toggle, core::ControlId(15), std::nullopt},
}};

inline constexpr core::Layout LAYOUT{CONTROLS, GROUPS, {1120, 570}};

// The index is not checked, so id must be one of the enumerators above. The reference stays valid
// because the table is static.
inline const core::Control& control(std::uint16_t id) { return CONTROLS[id]; }

// Drains the log: every event since the last drain.
inline std::vector<LogEvent> drain(Model& m) {
    // Starts at the oldest event still held. Reading moves the cursor past the last one, and
    // compacting up to it drops what was read, so the next drain starts empty. The events are
    // copied out before that.
    std::uint64_t cursor = m.log().base();
    std::vector<LogEvent> out;
    for (const LogEvent& e : m.log().read(cursor)) out.push_back(e);
    m.log().compact({cursor});
    return out;
}

// Begin and End carry no value; the 0 fills the field so that whole events can be compared.
inline LogEvent begin(Origin o, std::uint32_t i) { return {LogEvent::Begin, o, i, 0.0f}; }
inline LogEvent set(Origin o, std::uint32_t i, float v) { return {LogEvent::Set, o, i, v}; }
inline LogEvent end(Origin o, std::uint32_t i) { return {LogEvent::End, o, i, 0.0f}; }

// Binds and drives one binding over a fresh model.
struct Bench {
    Model model{PARAMS};

    void attach(Binding& b, std::uint16_t id) {
        const auto ok = b.attach(control(id), PARAMS, LAYOUT);
        // A failed ASSERT returns from this function alone, so the calling test goes on with a
        // binding that is not attached.
        ASSERT_TRUE(ok) << ok.error();
    }
    void send(Binding& b, const core::ControlEvent& e) {
        // Each event gets an edit of its own, which ends with this call. A drag over several
        // events therefore cannot depend on one edit staying open.
        Edit edit = model.edit(Origin::Ui);
        b.on_event(e, edit);
    }
    // Sets a value as the host would. The knob tests rely on this adding no undo group.
    void host_set(std::uint32_t index, float value) { model.edit(Origin::Host).set(index, value); }
    float value(std::uint32_t index) const { return model.value(index); }
    std::size_t undo_groups() const { return model.undo_stack().undo().size(); }
};

namespace ev {
using E = core::ControlEvent;
inline constexpr core::Modifiers NONE{};
inline constexpr core::Modifiers SHIFT{true, false, false, false};
inline constexpr core::Modifiers PRIMARY{false, false, true, true};

inline E click(std::uint8_t count = 1, core::Modifiers m = NONE) { return E::Click{m, count}; }
inline E press(float x, float y, core::Button b = core::Button::left()) { return E::Press{NONE, {x, y}, b}; }
inline E drag_start(float x = 0, float y = 0) { return E::DragStart{NONE, {x, y}}; }
// The distance is relative to the previous step and negative is up, so drag(-40) raises a value.
// scroll() has the opposite sign: a positive dy raises it.
inline E drag(float dy, core::Modifiers m = NONE) { return E::Drag{m, {0, dy}, {0, 0}}; }
inline E drag_end() { return E::DragEnd{std::nullopt, NONE}; }
inline E scroll(float dy, core::Modifiers m = NONE) { return E::Scroll{m, {0, dy}}; }
}  // namespace ev

}  // namespace fixture

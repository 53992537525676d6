#pragma once
// The instrument's parameter table: 238 rows in flat-index order, the form in
// which the plug-in shell publishes the parameters to the host and the editor
// builds its parameter model.
//
//   0..63     the globals, in the order of quorlander_engine::Global
//   64..150   oscillator 1, 151..237 oscillator 2 (87 rows each): the 13
//             scalars, then curve A and curve B with 37 rows each (7 segment
//             weights, 8 point heights, 7 segment shapes, 7 segment walks,
//             8 height walks)
//
// Every row repeats the engine's own description of its parameter (kind and
// labels, taper and centre, unit, range, automation flag, decimals) and adds
// the name, the default and the stable identifier, which equals the index.
// The table is constexpr data; the build checks its soundness and shape.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "dsp/divisions.hpp"
#include "engine/curve_defaults.hpp"
#include "model/param.hpp"

namespace quorlander {

using loomwright_model::ParamSpec;

inline constexpr std::size_t PARAM_COUNT = 238;

namespace param_table {

using namespace std::string_view_literals;

inline constexpr std::array LIN_EXP{"Lin"sv, "Exp"sv};
inline constexpr std::array LFO_SHAPES{"Sine"sv, "Tri"sv, "Saw+"sv, "Saw-"sv, "Square"sv, "S&H"sv};
inline constexpr std::array WIDTHS{"1"sv, "2"sv, "3"sv, "4"sv, "5"sv, "6"sv, "7"sv, "8"sv};
inline constexpr std::array MODES{"Poly"sv, "Solo"sv};
inline constexpr std::array OCTAVES{"-3"sv, "-2"sv, "-1"sv, "0"sv, "+1"sv, "+2"sv, "+3"sv};
inline constexpr std::array SEMITONES{"-12"sv, "-11"sv, "-10"sv, "-9"sv, "-8"sv, "-7"sv, "-6"sv,
                                      "-5"sv,  "-4"sv,  "-3"sv,  "-2"sv, "-1"sv, "0"sv,  "+1"sv,
                                      "+2"sv,  "+3"sv,  "+4"sv,  "+5"sv, "+6"sv, "+7"sv, "+8"sv,
                                      "+9"sv,  "+10"sv, "+11"sv, "+12"sv};
inline constexpr std::array POINT_COUNTS{"0"sv, "1"sv, "2"sv, "3"sv, "4"sv, "5"sv, "6"sv};
inline constexpr std::array SEGMENT_SHAPES{"Step"sv, "Linear"sv, "Sine"sv, "Cosine"sv, "Smooth"sv};

// The labels of the tempo divisions, in the order of the division table.
inline constexpr auto DIVISIONS = [] {
    std::array<std::string_view, orvane_dsp::sync::DIVISION_COUNT> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = orvane_dsp::sync::SUBDIVISIONS[i].label;
    return out;
}();

// Row shapes. Continuous rows are automatable with the given decimals.
constexpr ParamSpec linear(std::string_view name, std::string_view unit, float min, float max, float def,
                           std::uint8_t decimals) {
    return ParamSpec::continuous(name, min, max, def).unit(unit).precision(decimals);
}
constexpr ParamSpec bipolar(std::string_view name, std::string_view unit, float min, float max, float def,
                            std::uint8_t decimals) {
    return linear(name, unit, min, max, def, decimals).bipolar();
}
constexpr ParamSpec skew(std::string_view name, std::string_view unit, float min, float max, float centre,
                         float def, std::uint8_t decimals) {
    return linear(name, unit, min, max, def, decimals).skew(centre);
}
template <std::size_t N>
constexpr ParamSpec choice(std::string_view name, const std::array<std::string_view, N>& labels, float def) {
    return ParamSpec::stepped(name, labels, def);
}
constexpr ParamSpec toggle(std::string_view name, float def) { return ParamSpec::toggle(name, def); }

inline constexpr std::array<ParamSpec, 64> GLOBALS{
    skew("Amp Attack", "s", 0.001f, 10.0f, 0.1f, 0.01f, 3),
    skew("Amp Decay", "s", 0.001f, 20.0f, 0.5f, 0.6f, 3),
    linear("Amp Sustain", "", 0.0f, 1.0f, 0.8f, 2),
    skew("Amp Release", "s", 0.001f, 20.0f, 0.5f, 0.4f, 3),
    choice("Amp Shape", LIN_EXP, 0.0f),
    linear("Velocity", "", 0.0f, 1.0f, 0.5f, 2),
    choice("Velocity Curve", LIN_EXP, 0.0f),
    skew("Mod Env Attack", "s", 0.001f, 10.0f, 0.1f, 0.3f, 3),
    skew("Mod Env Decay", "s", 0.001f, 20.0f, 0.5f, 1.5f, 3),
    linear("Mod Env Sustain", "", 0.0f, 1.0f, 0.2f, 2),
    skew("Mod Env Release", "s", 0.001f, 20.0f, 0.5f, 0.5f, 3),
    choice("Mod Env Shape", LIN_EXP, 0.0f),
    bipolar("Mod Env Pitch", "st", -24.0f, 24.0f, 0.0f, 2),
    choice("LFO 1 Shape", LFO_SHAPES, 0.0f),
    skew("LFO 1 Rate", "Hz", 0.01f, 40.0f, 1.0f, 5.0f, 2),
    toggle("LFO 1 Sync", 0.0f),
    choice("LFO 1 Division", DIVISIONS, 6.0f),
    linear("LFO 1 Delay", "s", 0.0f, 4.0f, 0.0f, 2),
    linear("LFO 1 Fade", "s", 0.0f, 4.0f, 0.0f, 2),
    toggle("LFO 1 Free", 0.0f),
    linear("LFO 1 Pitch", "ct", 0.0f, 100.0f, 0.0f, 1),
    linear("Wheel Vibrato", "ct", 0.0f, 100.0f, 0.0f, 1),
    choice("LFO 2 Shape", LFO_SHAPES, 1.0f),
    skew("LFO 2 Rate", "Hz", 0.01f, 40.0f, 1.0f, 0.15f, 2),
    toggle("LFO 2 Sync", 0.0f),
    choice("LFO 2 Division", DIVISIONS, 6.0f),
    choice("Width", WIDTHS, 0.0f),
    choice("Mode", MODES, 0.0f),
    toggle("Legato", 0.0f),
    linear("Stack Detune", "ct", 0.0f, 50.0f, 12.0f, 1),
    linear("Stack Phase", "", 0.0f, 1.0f, 1.0f, 2),
    linear("Stack Pan", "", 0.0f, 1.0f, 0.0f, 2),
    linear("Drift", "ct", 0.0f, 50.0f, 0.0f, 1),
    skew("HP Cutoff", "Hz", 20.0f, 18000.0f, 1000.0f, 20.0f, 0),
    toggle("Dyn On", 0.0f),
    linear("Dyn Threshold", "dB", -60.0f, 0.0f, -12.0f, 1),
    skew("Dyn Ratio", "", 1.0f, 20.0f, 4.0f, 4.0f, 1),
    skew("Dyn Attack", "ms", 0.1f, 200.0f, 5.0f, 10.0f, 1),
    skew("Dyn Release", "ms", 5.0f, 1000.0f, 50.0f, 100.0f, 0),
    linear("Dyn Makeup", "dB", 0.0f, 24.0f, 0.0f, 1),
    linear("Dyn Drive", "dB", 0.0f, 36.0f, 0.0f, 1),
    linear("Dyn Mix", "", 0.0f, 1.0f, 1.0f, 2),
    toggle("Phaser On", 0.0f),
    skew("Phaser Rate", "Hz", 0.05f, 8.0f, 1.0f, 0.4f, 2),
    linear("Phaser Depth", "", 0.0f, 1.0f, 0.6f, 2),
    bipolar("Phaser Feedback", "", -0.9f, 0.9f, 0.3f, 2),
    linear("Phaser Mix", "", 0.0f, 1.0f, 0.5f, 2),
    linear("Phaser Spread", "", 0.0f, 1.0f, 1.0f, 2),
    toggle("Delay On", 0.0f),
    skew("Delay Time", "ms", 1.0f, 4000.0f, 100.0f, 375.0f, 0),
    toggle("Delay Sync", 1.0f),
    choice("Delay Division", DIVISIONS, 10.0f),
    linear("Delay Feedback", "", 0.0f, 0.95f, 0.45f, 2),
    linear("Delay Mix", "", 0.0f, 1.0f, 0.25f, 2),
    toggle("Delay Ping-Pong", 0.0f),
    bipolar("Delay Colour", "", -1.0f, 1.0f, 0.0f, 2),
    toggle("Reverb On", 1.0f),
    linear("Reverb Size", "", 0.0f, 1.0f, 0.55f, 2),
    skew("Reverb Decay", "s", 0.1f, 20.0f, 2.0f, 2.4f, 2),
    linear("Reverb Damp", "", 0.0f, 1.0f, 0.5f, 2),
    linear("Reverb Mix", "", 0.0f, 1.0f, 0.2f, 2),
    linear("Volume", "dB", -60.0f, 6.0f, -20.0f, 1),
    toggle("Limiter", 0.0f),
    linear("Seed", "", 0.0f, 16777215.0f, 1.0f, 0).automatable(false),
};

// ---- oscillator blocks ---------------------------------------------------------

inline constexpr std::size_t OSC_COUNT = 2;
inline constexpr std::size_t OSC_BASE = 64;
inline constexpr std::size_t OSC_ROWS = 87;
inline constexpr std::size_t SCALAR_ROWS = 13;
inline constexpr std::size_t CURVE_ROWS = 37;

// A scalar row with its name after "Osc n " and the defaults of both
// oscillators; `row` gives the shape (its name and default are replaced).
struct ScalarRow {
    std::string_view name;
    ParamSpec row;
    std::array<float, OSC_COUNT> defaults;
};

inline constexpr std::array<ScalarRow, SCALAR_ROWS> SCALARS{{
    {"Level", linear("", "", 0.0f, 1.0f, 0.0f, 2), {1.0f, 0.35f}},
    {"Walk Rate", skew("", "Hz", 0.01f, 10.0f, 0.5f, 0.01f, 2), {0.7f, 0.5f}},
    {"Morph", linear("", "", 0.0f, 1.0f, 0.0f, 2), {0.35f, 0.8f}},
    {"Morph Env", bipolar("", "", -1.0f, 1.0f, 0.0f, 2), {0.0f, -0.6f}},
    {"Morph LFO 1", bipolar("", "", -1.0f, 1.0f, 0.0f, 2), {0.0f, 0.0f}},
    {"Morph LFO 2", bipolar("", "", -1.0f, 1.0f, 0.0f, 2), {0.25f, 0.0f}},
    {"Morph Spread", linear("", "", 0.0f, 1.0f, 0.0f, 2), {0.0f, 0.0f}},
    {"Octave", choice("", OCTAVES, 0.0f), {3.0f, 4.0f}},
    {"Semi", choice("", SEMITONES, 0.0f), {12.0f, 12.0f}},
    {"Fine", bipolar("", "ct", -50.0f, 50.0f, 0.0f, 1), {0.0f, 4.0f}},
    {"Pan", bipolar("", "", -1.0f, 1.0f, 0.0f, 2), {0.0f, 0.0f}},
    {"Points", choice("", POINT_COUNTS, 0.0f).automatable(false), {3.0f, 1.0f}},
    {"Closed", toggle("", 0.0f).automatable(false), {1.0f, 1.0f}},
}};

// The five lane fields of a curve, in row order.
struct LaneRow {
    std::size_t count;  // elements: 7 per segment, 8 per point height
    ParamSpec row;      // shape of every element's row (not automatable)
};

inline constexpr std::array<LaneRow, 5> LANES{{
    {7, linear("", "", 0.0f, 1.0f, 0.0f, 2).automatable(false)},    // segment weights
    {8, bipolar("", "", -1.0f, 1.0f, 0.0f, 2).automatable(false)},  // point heights
    {7, choice("", SEGMENT_SHAPES, 0.0f).automatable(false)},       // segment shapes
    {7, linear("", "", 0.0f, 1.0f, 0.0f, 2).automatable(false)},    // segment walks
    {8, linear("", "", 0.0f, 0.5f, 0.0f, 3).automatable(false)},    // height walks
}};

// The default curves are the engine's own.
using quorlander_engine::curve_defaults::CurveDefaults;
using quorlander_engine::curve_defaults::CURVES;

constexpr float lane_default(const CurveDefaults& c, std::size_t field, std::size_t element) {
    switch (field) {
        case 0: return c.weights[element];
        case 1: return c.heights[element];
        case 2: return c.shapes[element];
        case 3: return c.seg_walk;
        default: return c.y_walk;
    }
}

// ---- oscillator row names ----------------------------------------------------------

// All 174 oscillator row names ("Osc 1 Level" .. "Osc 2 B End Y Walk") packed
// into one buffer, with the start and length of each.
struct OscNames {
    static constexpr std::size_t ROWS = OSC_COUNT * OSC_ROWS;
    std::array<char, 4096> chars{};
    std::array<std::uint16_t, ROWS> start{};
    std::array<std::uint16_t, ROWS> length{};
    std::size_t used = 0;
    std::size_t row = 0;

    constexpr void put(std::string_view text) {
        for (char ch : text) chars[used++] = ch;
    }
    constexpr void put_digit(std::size_t d) { chars[used++] = static_cast<char>('0' + d); }
    constexpr void open(std::size_t osc) {
        start[row] = static_cast<std::uint16_t>(used);
        put("Osc ");
        put_digit(osc + 1);
        put(" ");
    }
    constexpr void close() {
        length[row] = static_cast<std::uint16_t>(used - start[row]);
        ++row;
    }
    // "Start Y", "Point k Y", "End Y".
    constexpr void height(std::size_t element) {
        if (element == 0) {
            put("Start Y");
        } else if (element == 7) {
            put("End Y");
        } else {
            put("Point ");
            put_digit(element);
            put(" Y");
        }
    }
    constexpr std::string_view name(std::size_t i) const {
        return std::string_view(chars.data() + start[i], length[i]);
    }
};

constexpr OscNames make_osc_names() {
    OscNames n;
    for (std::size_t osc = 0; osc < OSC_COUNT; ++osc) {
        for (const ScalarRow& s : SCALARS) {
            n.open(osc);
            n.put(s.name);
            n.close();
        }
        for (std::size_t curve = 0; curve < 2; ++curve) {
            for (std::size_t field = 0; field < LANES.size(); ++field) {
                for (std::size_t e = 0; e < LANES[field].count; ++e) {
                    n.open(osc);
                    n.put(curve == 0 ? "A " : "B ");
                    switch (field) {
                        case 0:
                            n.put("Seg ");
                            n.put_digit(e + 1);
                            n.put(" Weight");
                            break;
                        case 1: n.height(e); break;
                        case 2:
                            n.put("Seg ");
                            n.put_digit(e + 1);
                            n.put(" Shape");
                            break;
                        case 3:
                            n.put("Seg ");
                            n.put_digit(e + 1);
                            n.put(" Walk");
                            break;
                        default:
                            n.height(e);
                            n.put(" Walk");
                            break;
                    }
                    n.close();
                }
            }
        }
    }
    return n;
}

inline constexpr OscNames OSC_NAMES = make_osc_names();

// A row with another name and default (builders only change one field at a
// time, so the name and default come through a fresh row of the same kind).
constexpr ParamSpec renamed(const ParamSpec& shape, std::string_view name, float def) {
    ParamSpec out = shape.kind() == loomwright_model::ParamKind::Continuous
                        ? ParamSpec::continuous(name, shape.min(), shape.max(), def)
                    : shape.kind() == loomwright_model::ParamKind::Toggle
                        ? ParamSpec::toggle(name, def)
                        : ParamSpec::stepped(name, shape.labels(), def);
    out = out.unit(shape.unit()).precision(shape.precision()).automatable(shape.automatable());
    if (shape.taper() == loomwright_model::Taper::Bipolar) out = out.bipolar();
    if (shape.taper() == loomwright_model::Taper::Skew) out = out.skew(shape.centre());
    return out;
}

// Row i of the table.
constexpr ParamSpec row(std::size_t i) {
    const auto id = static_cast<std::uint32_t>(i);
    if (i < OSC_BASE) return GLOBALS[i].id(id);
    const std::size_t osc = (i - OSC_BASE) / OSC_ROWS;
    std::size_t local = (i - OSC_BASE) % OSC_ROWS;
    const std::string_view name = OSC_NAMES.name(i - OSC_BASE);
    if (local < SCALAR_ROWS) return renamed(SCALARS[local].row, name, SCALARS[local].defaults[osc]).id(id);
    local -= SCALAR_ROWS;
    const CurveDefaults& curve = CURVES[osc][local / CURVE_ROWS];
    local %= CURVE_ROWS;
    std::size_t field = 0;
    while (local >= LANES[field].count) local -= LANES[field++].count;
    return renamed(LANES[field].row, name, lane_default(curve, field, local)).id(id);
}

template <std::size_t... I>
constexpr std::array<ParamSpec, sizeof...(I)> rows(std::index_sequence<I...>) {
    return {row(I)...};
}

}  // namespace param_table

inline constexpr std::array<ParamSpec, PARAM_COUNT> PARAMS =
    param_table::rows(std::make_index_sequence<PARAM_COUNT>{});

static_assert(loomwright_model::table_sound(PARAMS));
static_assert(param_table::OSC_NAMES.row == param_table::OscNames::ROWS);
static_assert(PARAMS[84].name() == "Osc 1 A Start Y");
static_assert(PARAMS[150].name() == "Osc 1 B End Y Walk");
static_assert(PARAMS[151].name() == "Osc 2 Level");
static_assert(PARAMS[237].name() == "Osc 2 B End Y Walk");

}  // namespace quorlander

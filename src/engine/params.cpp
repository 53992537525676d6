/*
 * Holds constant tables that give each engine parameter its range, unit, labels and default, and
 * answers lookups on them. Row builders turn short arguments into Spec values, which fill one
 * table for globals, one for oscillator scalars and one for curve lanes. Rows are found by casting
 * an enum value to an array position, so row order has to follow the enums in the header.
 * Compile-time checks go over the tables, and make_defaults then flattens their defaults into one
 * array in flat index order. The Param methods test valid() first and then read these tables, so
 * no set-up call is needed.
 */
#include "engine/params.hpp"

#include <string>

#include "engine/curve.hpp"
#include "engine/curve_defaults.hpp"

namespace quorlander_engine {
namespace {

using namespace std::string_view_literals;

constexpr std::array<std::string_view, 2> LIN_EXP{"Lin"sv, "Exp"sv};
// A choice parameter's plain value is a position in its label list, so inserting or reordering
// labels changes what an existing number selects. LFO 2 Shape, for instance, defaults to 1.0,
// which is "Tri" here.
constexpr std::array<std::string_view, 6> LFO_SHAPES{"Sine"sv, "Tri"sv,    "Saw+"sv,
                                                     "Saw-"sv, "Square"sv, "S&H"sv};
constexpr std::array<std::string_view, 8> WIDTHS{"1"sv, "2"sv, "3"sv, "4"sv, "5"sv, "6"sv, "7"sv, "8"sv};
constexpr std::array<std::string_view, 2> MODES{"Poly"sv, "Solo"sv};
// The number shown is the position minus 3: the Octave defaults 3.0 and 4.0 read "0" and "+1".
constexpr std::array<std::string_view, 7> OCTAVES{"-3"sv, "-2"sv, "-1"sv, "0"sv, "+1"sv, "+2"sv, "+3"sv};
// The number shown is the position minus 12, so the Semi default of 12.0 reads "0".
constexpr std::array<std::string_view, 25> SEMITONES{
    "-12"sv, "-11"sv, "-10"sv, "-9"sv, "-8"sv,  "-7"sv,  "-6"sv, "-5"sv, "-4"sv,
    "-3"sv,  "-2"sv,  "-1"sv,  "0"sv,  "+1"sv,  "+2"sv,  "+3"sv, "+4"sv, "+5"sv,
    "+6"sv,  "+7"sv,  "+8"sv,  "+9"sv, "+10"sv, "+11"sv, "+12"sv};
constexpr std::array<std::string_view, 7> POINT_COUNTS{"0"sv, "1"sv, "2"sv, "3"sv, "4"sv, "5"sv, "6"sv};
constexpr std::array<std::string_view, 5> SEGMENT_SHAPES{"Step"sv, "Linear"sv, "Sine"sv, "Cosine"sv,
                                                         "Smooth"sv};

// Copies the label of each subdivision into a plain array of views, because Spec::labels is a span
// of string_view and cannot point into an array of larger records.
constexpr std::array<std::string_view, params::DIVISION_COUNT> make_division_labels() {
    std::array<std::string_view, params::DIVISION_COUNT> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = params::SUBDIVISIONS[i].label;
    return out;
}
// Has to be a named constant with static storage: the Division rows keep a span into it, and
// copies of those Specs are handed to callers.
constexpr std::array<std::string_view, params::DIVISION_COUNT> DIVISIONS = make_division_labels();

// Row builders. Choice ranges run over the label positions 0..n-1.
constexpr Spec linear(std::string_view unit, float min, float max, std::uint8_t decimals,
                      bool automatable = true) {
    // The initialiser is positional, here and in the other builders, so it must match the member
    // order of Spec. Reordering members there means editing each builder and the written-out row
    // in LANE_SPECS.
    return Spec{SpecKind::Float, Taper::Linear, 0.0f, {}, unit, min, max, automatable, decimals};
}
// Takes no automatable argument and sets it to true. The point height row in LANE_SPECS is bipolar
// but not automatable, which is why it is spelled out as a full Spec.
constexpr Spec bipolar(std::string_view unit, float min, float max, std::uint8_t decimals) {
    return Spec{SpecKind::Float, Taper::Bipolar, 0.0f, {}, unit, min, max, true, decimals};
}
// The one builder that sets a centre; the others store 0. The centre is given in the parameter's
// own unit, such as 1000 for an HP Cutoff running from 20 to 18000 Hz.
constexpr Spec skew(std::string_view unit, float min, float max, float centre, std::uint8_t decimals) {
    return Spec{SpecKind::Float, Taper::Skew, centre, {}, unit, min, max, true, decimals};
}
// The maximum comes from the label count, so it follows when labels are added: 7 octave labels
// give the range 0..6. The list must not be empty, since size() - 1 would wrap round to a huge
// number; spec_valid rejects such a row.
constexpr Spec choice(std::span<const std::string_view> labels, bool automatable = true) {
    return Spec{SpecKind::Choice,
                Taper::Linear,
                0.0f,
                labels,
                {},
                0.0f,
                static_cast<float>(labels.size() - 1),
                automatable,
                0};
}
constexpr Spec toggle(bool automatable = true) {
    return Spec{SpecKind::Toggle, Taper::Linear, 0.0f, {}, {}, 0.0f, 1.0f, automatable, 0};
}

struct GlobalRow {
    std::string_view name;
    Spec spec;
    // A plain value in the unit of the spec, not a normalised 0..1 position; for a choice it is
    // the label position.
    float def;
};

// The row position is the Global value and also the flat index, so a new parameter needs its enum
// entry and its row at the same place. Seed's upper limit, 16777215, is 2^24 - 1, and a float
// holds each whole number up to there exactly.
constexpr std::array<GlobalRow, GLOBAL_COUNT> GLOBALS{{
    {"Amp Attack", skew("s", 0.001f, 10.0f, 0.1f, 3), 0.01f},
    {"Amp Decay", skew("s", 0.001f, 20.0f, 0.5f, 3), 0.6f},
    {"Amp Sustain", linear("", 0.0f, 1.0f, 2), 0.8f},
    {"Amp Release", skew("s", 0.001f, 20.0f, 0.5f, 3), 0.4f},
    {"Amp Shape", choice(LIN_EXP), 0.0f},
    {"Velocity", linear("", 0.0f, 1.0f, 2), 0.5f},
    {"Velocity Curve", choice(LIN_EXP), 0.0f},
    {"Mod Env Attack", skew("s", 0.001f, 10.0f, 0.1f, 3), 0.3f},
    {"Mod Env Decay", skew("s", 0.001f, 20.0f, 0.5f, 3), 1.5f},
    {"Mod Env Sustain", linear("", 0.0f, 1.0f, 2), 0.2f},
    {"Mod Env Release", skew("s", 0.001f, 20.0f, 0.5f, 3), 0.5f},
    {"Mod Env Shape", choice(LIN_EXP), 0.0f},
    {"Mod Env Pitch", bipolar("st", -24.0f, 24.0f, 2), 0.0f},
    {"LFO 1 Shape", choice(LFO_SHAPES), 0.0f},
    {"LFO 1 Rate", skew("Hz", 0.01f, 40.0f, 1.0f, 2), 5.0f},
    {"LFO 1 Sync", toggle(), 0.0f},
    {"LFO 1 Division", choice(DIVISIONS), 6.0f},
    {"LFO 1 Delay", linear("s", 0.0f, 4.0f, 2), 0.0f},
    {"LFO 1 Fade", linear("s", 0.0f, 4.0f, 2), 0.0f},
    {"LFO 1 Free", toggle(), 0.0f},
    {"LFO 1 Pitch", linear("ct", 0.0f, 100.0f, 1), 0.0f},
    {"Wheel Vibrato", linear("ct", 0.0f, 100.0f, 1), 0.0f},
    {"LFO 2 Shape", choice(LFO_SHAPES), 1.0f},
    {"LFO 2 Rate", skew("Hz", 0.01f, 40.0f, 1.0f, 2), 0.15f},
    {"LFO 2 Sync", toggle(), 0.0f},
    {"LFO 2 Division", choice(DIVISIONS), 6.0f},
    {"Width", choice(WIDTHS), 0.0f},
    {"Mode", choice(MODES), 0.0f},
    {"Legato", toggle(), 0.0f},
    {"Stack Detune", linear("ct", 0.0f, 50.0f, 1), 12.0f},
    {"Stack Phase", linear("", 0.0f, 1.0f, 2), 1.0f},
    {"Stack Pan", linear("", 0.0f, 1.0f, 2), 0.0f},
    {"Drift", linear("ct", 0.0f, 50.0f, 1), 0.0f},
    {"HP Cutoff", skew("Hz", 20.0f, 18000.0f, 1000.0f, 0), 20.0f},
    {"Dyn On", toggle(), 0.0f},
    {"Dyn Threshold", linear("dB", -60.0f, 0.0f, 1), -12.0f},
    {"Dyn Ratio", skew("", 1.0f, 20.0f, 4.0f, 1), 4.0f},
    {"Dyn Attack", skew("ms", 0.1f, 200.0f, 5.0f, 1), 10.0f},
    {"Dyn Release", skew("ms", 5.0f, 1000.0f, 50.0f, 0), 100.0f},
    {"Dyn Makeup", linear("dB", 0.0f, 24.0f, 1), 0.0f},
    {"Dyn Drive", linear("dB", 0.0f, 36.0f, 1), 0.0f},
    {"Dyn Mix", linear("", 0.0f, 1.0f, 2), 1.0f},
    {"Phaser On", toggle(), 0.0f},
    {"Phaser Rate", skew("Hz", 0.05f, 8.0f, 1.0f, 2), 0.4f},
    {"Phaser Depth", linear("", 0.0f, 1.0f, 2), 0.6f},
    {"Phaser Feedback", bipolar("", -0.9f, 0.9f, 2), 0.3f},
    {"Phaser Mix", linear("", 0.0f, 1.0f, 2), 0.5f},
    {"Phaser Spread", linear("", 0.0f, 1.0f, 2), 1.0f},
    {"Delay On", toggle(), 0.0f},
    {"Delay Time", skew("ms", 1.0f, 4000.0f, 100.0f, 0), 375.0f},
    {"Delay Sync", toggle(), 1.0f},
    {"Delay Division", choice(DIVISIONS), 10.0f},
    {"Delay Feedback", linear("", 0.0f, 0.95f, 2), 0.45f},
    {"Delay Mix", linear("", 0.0f, 1.0f, 2), 0.25f},
    {"Delay Ping-Pong", toggle(), 0.0f},
    {"Delay Colour", bipolar("", -1.0f, 1.0f, 2), 0.0f},
    {"Reverb On", toggle(), 1.0f},
    {"Reverb Size", linear("", 0.0f, 1.0f, 2), 0.55f},
    {"Reverb Decay", skew("s", 0.1f, 20.0f, 2.0f, 2), 2.4f},
    {"Reverb Damp", linear("", 0.0f, 1.0f, 2), 0.5f},
    {"Reverb Mix", linear("", 0.0f, 1.0f, 2), 0.2f},
    {"Volume", linear("dB", -60.0f, 6.0f, 1), -20.0f},
    {"Limiter", toggle(), 0.0f},
    {"Seed", linear("", 0.0f, 16777215.0f, 0, false), 1.0f},
}};

struct ScalarRow {
    std::string_view name;  // short name after "Osc n "
    Spec spec;
    std::array<float, OSC_COUNT> def;  // oscillator 1, oscillator 2
};

// Indexed by OscScalar, so the rows must stay in that enum's order. Both oscillators share the
// spec of a row and differ in the default alone: Points starts at 3 for oscillator 1 and at 1 for
// oscillator 2.
constexpr std::array<ScalarRow, OSC_SCALAR_COUNT> SCALARS{{
    {"Level", linear("", 0.0f, 1.0f, 2), {1.0f, 0.35f}},
    {"Walk Rate", skew("Hz", 0.01f, 10.0f, 0.5f, 2), {0.7f, 0.5f}},
    {"Morph", linear("", 0.0f, 1.0f, 2), {0.35f, 0.8f}},
    {"Morph Env", bipolar("", -1.0f, 1.0f, 2), {0.0f, -0.6f}},
    {"Morph LFO 1", bipolar("", -1.0f, 1.0f, 2), {0.0f, 0.0f}},
    {"Morph LFO 2", bipolar("", -1.0f, 1.0f, 2), {0.25f, 0.0f}},
    {"Morph Spread", linear("", 0.0f, 1.0f, 2), {0.0f, 0.0f}},
    {"Octave", choice(OCTAVES), {3.0f, 4.0f}},
    {"Semi", choice(SEMITONES), {12.0f, 12.0f}},
    {"Fine", bipolar("ct", -50.0f, 50.0f, 1), {0.0f, 4.0f}},
    {"Pan", bipolar("", -1.0f, 1.0f, 2), {0.0f, 0.0f}},
    {"Points", choice(POINT_COUNTS, false), {3.0f, 1.0f}},
    {"Closed", toggle(false), {1.0f, 1.0f}},
}};

// Curve parameters, one row per lane field (none is automatable).
constexpr std::array<Spec, 5> LANE_SPECS{{
    linear("", 0.0f, 1.0f, 2, false),
    Spec{SpecKind::Float, Taper::Bipolar, 0.0f, {}, {}, -1.0f, 1.0f, false, 2},
    choice(SEGMENT_SHAPES, false),
    linear("", 0.0f, 1.0f, 2, false),
    linear("", 0.0f, 0.5f, 3, false),
}};

using curve_defaults::CurveDefaults;
using curve_defaults::CURVES;

// Build-time checks of the tables: every range is ordered and every default
// lies inside it, choices cover their labels, toggles run 0..1.
constexpr bool spec_valid(const Spec& s, float def) {
    // Writing the test as !(min <= max) also rejects a range with a NaN bound, which min > max
    // would let through.
    if (!(s.min <= s.max) || def < s.min || def > s.max) return false;
    // The empty test comes first so that size() - 1 is not evaluated on an empty list.
    if (s.kind == SpecKind::Choice)
        return !s.labels.empty() && s.min == 0.0f && s.max == static_cast<float>(s.labels.size() - 1);
    if (s.kind == SpecKind::Toggle) return s.min == 0.0f && s.max == 1.0f && s.labels.empty();
    return s.labels.empty();
}
constexpr bool tables_valid() {
    for (const auto& r : GLOBALS)
        if (!spec_valid(r.spec, r.def)) return false;
    for (const auto& r : SCALARS)
        for (float d : r.def)
            if (!spec_valid(r.spec, d)) return false;
    for (const auto& osc : CURVES)
        for (const auto& c : osc) {
            // The literal positions 0 to 4 in LANE_SPECS follow the LaneField order: weight,
            // height, shape, segment walk, height walk.
            for (float w : c.weights)
                if (!spec_valid(LANE_SPECS[0], w)) return false;
            for (float h : c.heights)
                if (!spec_valid(LANE_SPECS[1], h)) return false;
            for (float s : c.shapes)
                if (!spec_valid(LANE_SPECS[2], s)) return false;
            if (!spec_valid(LANE_SPECS[3], c.seg_walk) || !spec_valid(LANE_SPECS[4], c.y_walk)) return false;
        }
    return true;
}
// A default outside its range or a malformed row stops the build here instead of showing up at run
// time.
static_assert(tables_valid(), "parameter table out of order");
// Catches a missing global row. Too few initialisers would still compile, leaving an empty row at
// the end that passes the range checks, but Seed would then no longer be in the last place.
static_assert(GLOBALS[static_cast<std::size_t>(Global::Seed)].name == "Seed");
// Round trip of the last index: 237 - 64 - 87 gives local 86, in curve B, where YWalk starts at
// 79, so element 7. Going back, 64 + 87 + 79 + 7 is 237 again.
static_assert(Param::at(237)->index() == 237);

constexpr std::array<float, PARAM_COUNT> make_defaults() {
    std::array<float, PARAM_COUNT> out{};
    for (std::uint32_t i = 0; i < PARAM_COUNT; ++i) {
        // The optional is read without a test because i stays below PARAM_COUNT. As DEFAULTS is
        // constexpr, reading an empty one would fail the build.
        const Param p = *Param::at(i);
        switch (p.kind) {
            case Param::Kind::Global: out[i] = GLOBALS[static_cast<std::size_t>(p.global)].def; break;
            // Example: index 158 is local 7 of oscillator 2, so Octave, and takes def[1], which is
            // 4.0.
            case Param::Kind::Scalar: out[i] = SCALARS[static_cast<std::size_t>(p.scalar)].def[p.osc]; break;
            case Param::Kind::Lane: {
                // Example: index 165 is local 14 of oscillator 2, so curve A, weight element 1,
                // read from CURVES[1][0].weights[1].
                const CurveDefaults& c = CURVES[p.osc][static_cast<std::size_t>(p.slot)];
                switch (p.field) {
                    case LaneField::SegWeight: out[i] = c.weights[p.element]; break;
                    case LaneField::PointY: out[i] = c.heights[p.element]; break;
                    case LaneField::SegShape: out[i] = c.shapes[p.element]; break;
                    // One walk depth per curve is repeated over its 7 segments, and likewise
                    // y_walk below over its 8 heights.
                    case LaneField::SegWalk: out[i] = c.seg_walk; break;
                    case LaneField::YWalk: out[i] = c.y_walk; break;
                }
                break;
            }
        }
    }
    return out;
}
constexpr std::array<float, PARAM_COUNT> DEFAULTS = make_defaults();

}  // namespace

Spec global_spec(Global g) {
    const auto i = static_cast<std::size_t>(g);
    // A Global can be cast from any byte, so the position is checked; out of range gives the
    // default Spec, as Param::spec does for an invalid Param.
    return i < GLOBALS.size() ? GLOBALS[i].spec : Spec{};
}

Spec Param::spec() const {
    if (!valid()) return Spec{};
    switch (kind) {
        case Kind::Global: return global_spec(global);
        case Kind::Scalar: return SCALARS[static_cast<std::size_t>(scalar)].spec;
        // Lanes leave the switch for the return below, which also gives the function a return on
        // each path.
        case Kind::Lane: break;
    }
    // The spec depends on the field alone; oscillator, curve slot and element make no difference.
    return LANE_SPECS[static_cast<std::size_t>(field)];
}

std::string Param::name() const {
    if (!valid()) return {};
    if (kind == Kind::Global) return std::string(GLOBALS[static_cast<std::size_t>(global)].name);
    std::string out = "Osc ";
    // One character is enough, since valid() has limited osc to 0 or 1, and the name counts from
    // 1.
    out += static_cast<char>('1' + osc);
    out += ' ';
    if (kind == Kind::Scalar) {
        out += SCALARS[static_cast<std::size_t>(scalar)].name;
        return out;
    }
    out += slot == CurveSlot::A ? 'A' : 'B';
    out += ' ';
    // Height fields have 8 elements and name points; the other three have 7 and name segments, so
    // the two groups number their elements differently.
    const bool heights = field == LaneField::PointY || field == LaneField::YWalk;
    if (heights) {
        if (element == 0)
            out += "Start Y";
        else if (element == HEIGHT_COUNT - 1)
            out += "End Y";
        else {
            out += "Point ";
            // Element 0 is the start, so the element number is already the point number 1..6.
            // Oscillator 2, curve B, YWalk, element 3 becomes "Osc 2 B Point 3 Y Walk".
            out += static_cast<char>('0' + element);
            out += " Y";
        }
        if (field == LaneField::YWalk) out += " Walk";
        return out;
    }
    out += "Seg ";
    // Segments have no start or end entry, so element 0 is "Seg 1" and element 6 is "Seg 7".
    out += static_cast<char>('1' + element);
    switch (field) {
        case LaneField::SegWeight: out += " Weight"; break;
        case LaneField::SegShape: out += " Shape"; break;
        // SegWalk is the one field that gets here, as both height fields have returned above.
        default: out += " Walk"; break;
    }
    return out;
}

// The valid() test must come first: index() gives PARAM_COUNT for an invalid Param, one past the
// end of DEFAULTS.
float Param::default_value() const { return valid() ? DEFAULTS[index()] : 0.0f; }

namespace params {
// Returns a reference to the constant table itself, which lasts as long as the program; callers
// that want to change values need their own copy.
const std::array<float, PARAM_COUNT>& defaults() { return DEFAULTS; }
}  // namespace params

}  // namespace quorlander_engine

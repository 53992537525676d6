#pragma once
// The engine's parameter set: 238 parameters addressed by a flat index.
//
//   0..63    the 64 global parameters (Global number = flat index)
//   64..150  oscillator 1, 151..237 oscillator 2: 87 each,
//            flat index = 64 + 87 * osc + local index
//            local 0..12   the thirteen oscillator scalars
//            local 13..49  curve A, local 50..86 curve B; each curve holds
//                          7 segment weights, 8 point heights, 7 segment
//                          shapes, 7 segment walk depths, 8 height walk depths
//
// `Param` is the structured name of one parameter and converts to and from
// the flat index; `Spec` describes its kind, range and presentation. The
// tables live here as constexpr data so that they can be checked at build
// time and read without any set-up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dsp/divisions.hpp"

namespace quorlander_engine {

inline constexpr std::uint32_t PARAM_COUNT = 238;
inline constexpr std::uint32_t GLOBAL_COUNT = 64;
inline constexpr std::uint32_t OSC_COUNT = 2;
inline constexpr std::uint32_t OSC_BASE = 64;
inline constexpr std::uint32_t OSC_PARAM_COUNT = 87;
inline constexpr std::uint32_t OSC_SCALAR_COUNT = 13;
inline constexpr std::uint32_t CURVE_PARAM_COUNT = 37;
inline constexpr std::size_t SEGMENT_COUNT = 7;  // segments of a curve with 6 interior points
inline constexpr std::size_t HEIGHT_COUNT = 8;   // Start, points 1..6, End

// The 64 global parameters; the numeric value is the flat index.
// clang-format off
enum class Global : std::uint8_t {
    AmpAttack, AmpDecay, AmpSustain, AmpRelease, AmpShape,
    Velocity, VelocityCurve,
    ModEnvAttack, ModEnvDecay, ModEnvSustain, ModEnvRelease, ModEnvShape, ModEnvPitch,
    Lfo1Shape, Lfo1Rate, Lfo1Sync, Lfo1Division, Lfo1Delay, Lfo1Fade, Lfo1Free, Lfo1Pitch,
    WheelVibrato,
    Lfo2Shape, Lfo2Rate, Lfo2Sync, Lfo2Division,
    Width, Mode, Legato, StackDetune, StackPhase, StackPan, Drift,
    HpCutoff,
    DynOn, DynThreshold, DynRatio, DynAttack, DynRelease, DynMakeup, DynDrive, DynMix,
    PhaserOn, PhaserRate, PhaserDepth, PhaserFeedback, PhaserMix, PhaserSpread,
    DelayOn, DelayTime, DelaySync, DelayDivision, DelayFeedback, DelayMix, DelayPingPong, DelayColour,
    ReverbOn, ReverbSize, ReverbDecay, ReverbDamp, ReverbMix,
    Volume, Limiter, Seed,
};
// clang-format on

// The thirteen scalars of an oscillator block; the numeric value is the local index.
// clang-format off
enum class OscScalar : std::uint8_t {
    Level, WalkRate, Morph, MorphEnv, MorphLfo1, MorphLfo2, MorphSpread,
    Octave, Semi, Fine, Pan, Points, Closed,
};
// clang-format on

// Which curve of an oscillator: A sits at morph position 0, B at 1.
enum class CurveSlot : std::uint8_t { A = 0, B = 1 };

// Which field of a curve a lane parameter belongs to.
enum class LaneField : std::uint8_t { SegWeight, PointY, SegShape, SegWalk, YWalk };

inline constexpr std::array<LaneField, 5> LANE_FIELDS{
    LaneField::SegWeight, LaneField::PointY, LaneField::SegShape, LaneField::SegWalk, LaneField::YWalk};

// Number of elements of a lane field (7 per segment, 8 per point height).
constexpr std::uint32_t element_count(LaneField f) {
    return (f == LaneField::PointY || f == LaneField::YWalk) ? 8u : 7u;
}

// First local index of a lane field in the given curve (A: 13, 20, 28, 35, 42).
constexpr std::uint32_t local_base(LaneField f, CurveSlot slot) {
    constexpr std::array<std::uint32_t, 5> base_a{13, 20, 28, 35, 42};
    return base_a[static_cast<std::size_t>(f)] + (slot == CurveSlot::B ? CURVE_PARAM_COUNT : 0u);
}

enum class SpecKind : std::uint8_t { Float, Choice, Toggle };

// Taper codes of float parameters; presentation only.
enum class Taper : std::uint8_t { Linear = 0, Bipolar = 1, Skew = 2 };

// The engine's description of one parameter. `taper` and `centre` matter only
// for SpecKind::Float (centre only for Taper::Skew; 0 otherwise), `labels` only
// for SpecKind::Choice (one text per whole-number position 0..n-1).
struct Spec {
    SpecKind kind = SpecKind::Float;
    Taper taper = Taper::Linear;
    float centre = 0.0f;
    std::span<const std::string_view> labels{};
    std::string_view unit{};
    float min = 0.0f;
    float max = 1.0f;
    bool automatable = true;
    std::uint8_t decimals = 0;

    constexpr bool operator==(const Spec& o) const {
        if (kind != o.kind || taper != o.taper || centre != o.centre || unit != o.unit || min != o.min ||
            max != o.max || automatable != o.automatable || decimals != o.decimals ||
            labels.size() != o.labels.size())
            return false;
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] != o.labels[i]) return false;
        return true;
    }
};

// The structured name of one parameter: a global, one of the scalars of an
// oscillator, or one element of a curve lane. Build with the named
// constructors (Param::Global(...), Param::Level(osc), Param::Lane(...)) so
// that unused members stay zero and equality is plain member equality.
struct Param {
    enum class Kind : std::uint8_t { Global, Scalar, Lane };

    Kind kind = Kind::Global;
    ::quorlander_engine::Global global{};  // Kind::Global
    std::uint8_t osc = 0;                  // Kind::Scalar and Kind::Lane: 0 or 1
    OscScalar scalar{};                    // Kind::Scalar
    CurveSlot slot{};                      // Kind::Lane
    LaneField field{};                     // Kind::Lane
    std::uint8_t element = 0;              // Kind::Lane: 0..6 or 0..7

    static constexpr Param Global(::quorlander_engine::Global g) {
        Param p;
        p.kind = Kind::Global;
        p.global = g;
        return p;
    }
    static constexpr Param Scalar(OscScalar s, std::uint8_t osc) {
        Param p;
        p.kind = Kind::Scalar;
        p.osc = osc;
        p.scalar = s;
        return p;
    }
    static constexpr Param Lane(std::uint8_t osc, CurveSlot slot, LaneField field, std::uint8_t element) {
        Param p;
        p.kind = Kind::Lane;
        p.osc = osc;
        p.slot = slot;
        p.field = field;
        p.element = element;
        return p;
    }
    static constexpr Param Level(std::uint8_t osc) { return Scalar(OscScalar::Level, osc); }
    static constexpr Param WalkRate(std::uint8_t osc) { return Scalar(OscScalar::WalkRate, osc); }
    static constexpr Param Morph(std::uint8_t osc) { return Scalar(OscScalar::Morph, osc); }
    static constexpr Param MorphEnv(std::uint8_t osc) { return Scalar(OscScalar::MorphEnv, osc); }
    static constexpr Param MorphLfo1(std::uint8_t osc) { return Scalar(OscScalar::MorphLfo1, osc); }
    static constexpr Param MorphLfo2(std::uint8_t osc) { return Scalar(OscScalar::MorphLfo2, osc); }
    static constexpr Param MorphSpread(std::uint8_t osc) { return Scalar(OscScalar::MorphSpread, osc); }
    static constexpr Param Octave(std::uint8_t osc) { return Scalar(OscScalar::Octave, osc); }
    static constexpr Param Semi(std::uint8_t osc) { return Scalar(OscScalar::Semi, osc); }
    static constexpr Param Fine(std::uint8_t osc) { return Scalar(OscScalar::Fine, osc); }
    static constexpr Param Pan(std::uint8_t osc) { return Scalar(OscScalar::Pan, osc); }
    static constexpr Param Points(std::uint8_t osc) { return Scalar(OscScalar::Points, osc); }
    static constexpr Param Closed(std::uint8_t osc) { return Scalar(OscScalar::Closed, osc); }

    // The parameter at a flat index; none for 238 and above.
    static constexpr std::optional<Param> at(std::uint32_t index) {
        if (index >= PARAM_COUNT) return std::nullopt;
        if (index < GLOBAL_COUNT) return Global(static_cast<::quorlander_engine::Global>(index));
        const auto osc = static_cast<std::uint8_t>(index < OSC_BASE + OSC_PARAM_COUNT ? 0 : 1);
        const std::uint32_t local = index - OSC_BASE - OSC_PARAM_COUNT * osc;
        if (local < OSC_SCALAR_COUNT) return Scalar(static_cast<OscScalar>(local), osc);
        const CurveSlot slot = local < OSC_SCALAR_COUNT + CURVE_PARAM_COUNT ? CurveSlot::A : CurveSlot::B;
        for (std::size_t f = LANE_FIELDS.size(); f-- > 0;) {
            const std::uint32_t base = local_base(LANE_FIELDS[f], slot);
            if (local >= base)
                return Lane(osc, slot, LANE_FIELDS[f], static_cast<std::uint8_t>(local - base));
        }
        return std::nullopt;  // unreachable: local >= 13 always finds a field
    }

    // Whether every member lies in range (a hand-built Param may not). Every
    // Param that `at` returns is valid; the operations below treat an invalid
    // one as naming nothing.
    constexpr bool valid() const {
        switch (kind) {
            case Kind::Global: return static_cast<std::uint32_t>(global) < GLOBAL_COUNT;
            case Kind::Scalar:
                return osc < OSC_COUNT && static_cast<std::uint32_t>(scalar) < OSC_SCALAR_COUNT;
            case Kind::Lane:
                return osc < OSC_COUNT && static_cast<std::uint8_t>(slot) < 2 &&
                       static_cast<std::size_t>(field) < LANE_FIELDS.size() && element < element_count(field);
        }
        return false;
    }

    // The flat index; the inverse of `at`. PARAM_COUNT for an invalid Param.
    constexpr std::uint32_t index() const {
        if (!valid()) return PARAM_COUNT;
        switch (kind) {
            case Kind::Global: return static_cast<std::uint32_t>(global);
            case Kind::Scalar: return OSC_BASE + OSC_PARAM_COUNT * osc + static_cast<std::uint32_t>(scalar);
            case Kind::Lane: break;
        }
        return OSC_BASE + OSC_PARAM_COUNT * osc + local_base(field, slot) + element;
    }
    static constexpr std::uint32_t index(const Param& p) { return p.index(); }

    // The engine's description of the parameter (a plain 0..1 float row for an invalid Param).
    Spec spec() const;
    static Spec spec(const Param& p) { return p.spec(); }

    // The parameter's name, e.g. "Amp Attack", "Osc 2 Fine", "Osc 1 A Seg 1 Weight"; empty when invalid.
    std::string name() const;

    // The default plain value (as stored by the default patch); 0 when invalid.
    float default_value() const;

    constexpr bool operator==(const Param&) const = default;
};

// The row of the global table.
Spec global_spec(Global g);

namespace params {

using orvane_dsp::sync::division_beats;
using orvane_dsp::sync::DIVISION_COUNT;
using orvane_dsp::sync::SUBDIVISIONS;

namespace detail {
constexpr std::array<Param, PARAM_COUNT> make_all() {
    std::array<Param, PARAM_COUNT> out{};
    for (std::uint32_t i = 0; i < PARAM_COUNT; ++i) out[i] = *Param::at(i);
    return out;
}
}  // namespace detail

// Every parameter in flat index order 0..237.
inline constexpr std::array<Param, PARAM_COUNT> ALL = detail::make_all();

// The default plain values of all parameters in flat index order.
const std::array<float, PARAM_COUNT>& defaults();

}  // namespace params

}  // namespace quorlander_engine

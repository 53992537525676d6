/*
 * Translates between the plain float values of parameters and the typed members of a Patch. Both
 * set and get ask field_of for a Field, a small record of the member's address, storage type and
 * offset, then switch on that type to convert the value. The two switches mirror each other, so a
 * new storage type needs a case in both. Whole patches are built by running a table of floats
 * through set in the order of params::ALL, starting from a blank Patch or from the defaults.
 */
#include "engine/patch.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace quorlander_engine {
namespace {

// Where one parameter lives in a Patch and how its plain value is stored.
struct Field {
    // The tag alone tells set and get what to cast ptr to, so it has to match the real type of the
    // member.
    enum class Type : std::uint8_t {
        F32,     // float as is
        Bool,    // toggle: value >= 0.5
        Code,    // choice position as a byte code
        Shape,   // choice position as a SegmentShape
        Count,   // choice position + offset as u64
        Signed,  // choice position + offset as i32
        Whole,   // float-kind value rounded to a whole u64 (Seed)
    };
    Type type = Type::F32;
    // Borrowed address inside the Patch that was passed in; usable only while that Patch lives and
    // stays in place.
    void* ptr = nullptr;
    // Added to the choice position on storing and taken off on reading; only Count and Signed use
    // it.
    std::int32_t offset = 0;
};

// These helpers take typed references, so the compiler ties the tag to the member's type. Fields
// written out by hand below lack that check.
Field f32(float& f) { return {Field::Type::F32, &f, 0}; }
Field flag(bool& b) { return {Field::Type::Bool, &b, 0}; }
Field code(std::uint8_t& c) { return {Field::Type::Code, &c, 0}; }
Field count(std::uint64_t& c, std::int32_t offset = 0) { return {Field::Type::Count, &c, offset}; }

Field global_field(Patch& p, Global g) {
    // A reference, not a copy: the addresses taken below must lead into p itself.
    auto& fx = p.fx;
    switch (g) {
        case Global::AmpAttack: return f32(p.amp.attack);
        case Global::AmpDecay: return f32(p.amp.decay);
        case Global::AmpSustain: return f32(p.amp.sustain);
        case Global::AmpRelease: return f32(p.amp.release);
        case Global::AmpShape: return code(p.amp.shape);
        case Global::Velocity: return f32(p.velocity);
        case Global::VelocityCurve: return code(p.velocity_curve);
        case Global::ModEnvAttack: return f32(p.mod_env.attack);
        case Global::ModEnvDecay: return f32(p.mod_env.decay);
        case Global::ModEnvSustain: return f32(p.mod_env.sustain);
        case Global::ModEnvRelease: return f32(p.mod_env.release);
        case Global::ModEnvShape: return code(p.mod_env.shape);
        case Global::ModEnvPitch: return f32(p.mod_env_pitch);
        case Global::Lfo1Shape: return code(p.lfo1.shape);
        case Global::Lfo1Rate: return f32(p.lfo1.rate);
        case Global::Lfo1Sync: return flag(p.lfo1.sync);
        case Global::Lfo1Division: return count(p.lfo1.division);
        case Global::Lfo1Delay: return f32(p.lfo1.delay);
        case Global::Lfo1Fade: return f32(p.lfo1.fade);
        case Global::Lfo1Free: return flag(p.lfo1.free);
        case Global::Lfo1Pitch: return f32(p.lfo1_pitch);
        case Global::WheelVibrato: return f32(p.wheel_vibrato);
        case Global::Lfo2Shape: return code(p.lfo2.shape);
        case Global::Lfo2Rate: return f32(p.lfo2.rate);
        case Global::Lfo2Sync: return flag(p.lfo2.sync);
        case Global::Lfo2Division: return count(p.lfo2.division);
        // Position 0 stores 1 lane and position 7 stores 8.
        case Global::Width: return count(p.voice.lanes, 1);
        case Global::Mode: return code(p.voice.mode);
        case Global::Legato: return flag(p.voice.legato);
        case Global::StackDetune: return f32(p.voice.stack_detune);
        case Global::StackPhase: return f32(p.voice.stack_phase);
        case Global::StackPan: return f32(p.voice.stack_pan);
        case Global::Drift: return f32(p.drift);
        case Global::HpCutoff: return f32(fx.hp_cutoff);
        case Global::DynOn: return flag(fx.dynamics.on);
        case Global::DynThreshold: return f32(fx.dynamics.threshold);
        case Global::DynRatio: return f32(fx.dynamics.ratio);
        case Global::DynAttack: return f32(fx.dynamics.attack);
        case Global::DynRelease: return f32(fx.dynamics.release);
        case Global::DynMakeup: return f32(fx.dynamics.makeup);
        case Global::DynDrive: return f32(fx.dynamics.drive);
        case Global::DynMix: return f32(fx.dynamics.mix);
        case Global::PhaserOn: return flag(fx.phaser.on);
        case Global::PhaserRate: return f32(fx.phaser.rate);
        case Global::PhaserDepth: return f32(fx.phaser.depth);
        case Global::PhaserFeedback: return f32(fx.phaser.feedback);
        case Global::PhaserMix: return f32(fx.phaser.mix);
        case Global::PhaserSpread: return f32(fx.phaser.spread);
        case Global::DelayOn: return flag(fx.delay.on);
        case Global::DelayTime: return f32(fx.delay.time);
        case Global::DelaySync: return flag(fx.delay.sync);
        case Global::DelayDivision: return count(fx.delay.division);
        case Global::DelayFeedback: return f32(fx.delay.feedback);
        case Global::DelayMix: return f32(fx.delay.mix);
        case Global::DelayPingPong: return flag(fx.delay.ping_pong);
        case Global::DelayColour: return f32(fx.delay.colour);
        case Global::ReverbOn: return flag(fx.reverb.on);
        case Global::ReverbSize: return f32(fx.reverb.size);
        case Global::ReverbDecay: return f32(fx.reverb.decay);
        case Global::ReverbDamp: return f32(fx.reverb.damp);
        case Global::ReverbMix: return f32(fx.reverb.mix);
        case Global::Volume: return f32(fx.volume);
        case Global::Limiter: return flag(fx.limiter);
        // Seed is a float-kind parameter, so the rounding of choices in set passes it by and Whole
        // does its own. Whole numbers up to 16777215 (2^24 - 1) are exact in a float, so get
        // returns the stored seed unchanged.
        case Global::Seed: return {Field::Type::Whole, &p.seed, 0};
    }
    // Reached only for a value outside the enum. The empty Field has a null ptr that set and get
    // do not test, which is why they check valid() beforehand.
    return {};
}

Field scalar_field(OscPatch& o, OscScalar s) {
    switch (s) {
        case OscScalar::Level: return f32(o.level);
        case OscScalar::WalkRate: return f32(o.walk_rate);
        case OscScalar::Morph: return f32(o.morph);
        case OscScalar::MorphEnv: return f32(o.morph_env);
        case OscScalar::MorphLfo1: return f32(o.morph_lfo1);
        case OscScalar::MorphLfo2: return f32(o.morph_lfo2);
        case OscScalar::MorphSpread: return f32(o.morph_spread);
        // Positions count up from 0 while the member is signed: position 0 stores -3, position 3
        // stores 0 and position 6 stores +3.
        case OscScalar::Octave: return {Field::Type::Signed, &o.octave, -3};
        case OscScalar::Semi: return {Field::Type::Signed, &o.semi, -12};
        case OscScalar::Fine: return f32(o.fine);
        case OscScalar::Pan: return f32(o.pan);
        case OscScalar::Points: return count(o.points);
        case OscScalar::Closed: return flag(o.closed);
    }
    return {};
}

// The slot picks curve A or B together with the walk depths of the same slot. The element indexes
// the arrays unchecked, so the Param must be valid.
Field lane_field(OscPatch& o, const Param& p) {
    Curve& c = o.curve(p.slot);
    WalkDepths& w = o.walk(p.slot);
    switch (p.field) {
        case LaneField::SegWeight: return f32(c.weights[p.element]);
        case LaneField::PointY: return f32(c.heights[p.element]);
        case LaneField::SegShape: return {Field::Type::Shape, &c.shapes[p.element], 0};
        case LaneField::SegWalk: return f32(w.seg[p.element]);
        case LaneField::YWalk: return f32(w.y[p.element]);
    }
    return {};
}

// The field of a valid Param.
Field field_of(Patch& patch, const Param& p) {
    switch (p.kind) {
        case Param::Kind::Global: return global_field(patch, p.global);
        case Param::Kind::Scalar: return scalar_field(patch.osc[p.osc], p.scalar);
        case Param::Kind::Lane: return lane_field(patch.osc[p.osc], p);
    }
    return {};
}

}  // namespace

void Patch::set(const Param& param, float value) {
    // Must come before field_of, which indexes the oscillators and lane arrays with the Param's
    // own numbers.
    if (!param.valid()) return;
    const Spec spec = param.spec();
    // Clamping comes first, so the rounding and integer casts below see only a number within the
    // parameter's range.
    float v = common::clamp_nan_lo(value, spec.min, spec.max);
    if (spec.kind != SpecKind::Float) v = std::round(v);
    const Field f = field_of(*this, param);
    switch (f.type) {
        case Field::Type::F32: *static_cast<float*>(f.ptr) = v; break;
        // Toggles were already rounded above: 0.5 arrives as 1 and gives true, 0.4 arrives as 0
        // and gives false.
        case Field::Type::Bool: *static_cast<bool*>(f.ptr) = v >= 0.5f; break;
        case Field::Type::Code:
            *static_cast<std::uint8_t*>(f.ptr) = common::saturating_cast<std::uint8_t>(v);
            break;
        case Field::Type::Shape:
            *static_cast<SegmentShape*>(f.ptr) =
                static_cast<SegmentShape>(common::saturating_cast<std::uint8_t>(v));
            break;
        // The offset is added as an unsigned number, so it must not be negative here; members that
        // need a negative one use Signed.
        case Field::Type::Count:
            *static_cast<std::uint64_t*>(f.ptr) =
                common::saturating_cast<std::uint64_t>(v) + static_cast<std::uint64_t>(f.offset);
            break;
        case Field::Type::Signed:
            *static_cast<std::int32_t*>(f.ptr) = common::saturating_cast<std::int32_t>(v) + f.offset;
            break;
        case Field::Type::Whole:
            *static_cast<std::uint64_t*>(f.ptr) = common::round_to<std::uint64_t>(v);
            break;
    }
}

// Undoes set's conversion but not its clamping or rounding: a choice set to 2.4 reads back as 2.
float Patch::get(const Param& param) const {
    if (!param.valid()) return 0.0f;
    // field_of only forms addresses; nothing is written through them here.
    const Field f = field_of(const_cast<Patch&>(*this), param);
    switch (f.type) {
        case Field::Type::F32: return *static_cast<const float*>(f.ptr);
        case Field::Type::Bool: return *static_cast<const bool*>(f.ptr) ? 1.0f : 0.0f;
        case Field::Type::Code: return static_cast<float>(*static_cast<const std::uint8_t*>(f.ptr));
        // Reads the enum through its raw byte, which relies on SegmentShape being stored in one
        // byte.
        case Field::Type::Shape: return static_cast<float>(*static_cast<const std::uint8_t*>(f.ptr));
        case Field::Type::Count:
            // Both sides become floats before the subtraction, so a stored 0 with offset 1 gives
            // -1 instead of wrapping around. Four lanes read back as position 3.
            return static_cast<float>(*static_cast<const std::uint64_t*>(f.ptr)) -
                   static_cast<float>(f.offset);
        case Field::Type::Signed:
            // Subtracting the negative offset restores the position: octave -1 gives -1 - (-3) =
            // 2.
            return static_cast<float>(*static_cast<const std::int32_t*>(f.ptr) - f.offset);
        case Field::Type::Whole: return static_cast<float>(*static_cast<const std::uint64_t*>(f.ptr));
    }
    return 0.0f;
}

// values[i] belongs to params::ALL[i], so both must keep the same order. A NaN entry ends as that
// parameter's minimum, not its default.
Patch Patch::from_values(std::span<const float, PARAM_COUNT> values) {
    Patch p = params::init_patch();
    for (std::uint32_t i = 0; i < PARAM_COUNT; ++i) p.set(params::ALL[i], values[i]);
    return p;
}

bool OscPatch::eq(std::span<const OscPatch> a, std::span<const OscPatch> b) {
    // Passing both end iterators makes spans of different lengths unequal instead of reading past
    // the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

namespace params {
// Defaults go through set like any other value, so the table holds plain values, with choices as
// positions rather than stored numbers. Calling from_values here instead would recurse without
// end, since it starts from this patch.
Patch init_patch() {
    Patch p;
    const auto& values = defaults();
    for (std::uint32_t i = 0; i < PARAM_COUNT; ++i) p.set(ALL[i], values[i]);
    return p;
}
}  // namespace params

}  // namespace quorlander_engine

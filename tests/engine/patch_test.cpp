/*
 * Checks how a Patch turns flat float parameters into typed fields and back. The tests start from
 * params::init_patch(), write through set() or Patch::from_values(), then read either the float
 * that get() returns or the field itself, so both directions of the conversion are covered. The eq
 * functions of OscPatch, Curve and WalkDepths are tested separately, because they follow float
 * equality and not a comparison of bytes. Every test builds its own patches, so no state passes
 * between them.
 */
#include "engine/patch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace quorlander_engine;

// Unequal to everything, itself included. It serves both as an input that set() has to replace
// with a number and as a probe for the eq functions.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

Param global(Global g) { return Param::Global(g); }

// Reads the fields directly and not through get(), so an error made alike in set() and get()
// cannot hide. Exact comparison works because the defaults are stored, not computed.
TEST(DefaultPatch, FieldsHoldTheTableDefaults) {
    const Patch p = params::init_patch();
    EXPECT_EQ(p.amp.attack, 0.01f);
    EXPECT_EQ(p.amp.decay, 0.6f);
    EXPECT_EQ(p.mod_env.decay, 1.5f);
    EXPECT_EQ(p.lfo1.rate, 5.0f);
    EXPECT_EQ(p.lfo1.division, 6u);
    EXPECT_EQ(p.lfo2.shape, static_cast<std::uint8_t>(LfoShape::Tri));
    EXPECT_EQ(p.lfo2.rate, 0.15f);
    // "Width" counts from zero and lanes from one: a flat value of 0 is one lane.
    EXPECT_EQ(p.voice.lanes, 1u);
    EXPECT_EQ(p.voice.stack_detune, 12.0f);
    EXPECT_EQ(p.voice.stack_phase, 1.0f);
    EXPECT_EQ(p.voice.mode, 0u);
    EXPECT_EQ(p.seed, 1u);
    EXPECT_EQ(p.fx.hp_cutoff, 20.0f);
    EXPECT_EQ(p.fx.dynamics.ratio, 4.0f);
    EXPECT_EQ(p.fx.dynamics.mix, 1.0f);
    EXPECT_EQ(p.fx.phaser.feedback, 0.3f);
    EXPECT_EQ(p.fx.delay.time, 375.0f);
    EXPECT_EQ(p.fx.delay.division, 10u);
    EXPECT_TRUE(p.fx.delay.sync);
    EXPECT_FALSE(p.fx.delay.on);
    EXPECT_TRUE(p.fx.reverb.on);
    EXPECT_EQ(p.fx.reverb.decay, 2.4f);
    EXPECT_EQ(p.fx.volume, -20.0f);
    EXPECT_FALSE(p.fx.limiter);

    const OscPatch& o1 = p.osc[0];
    EXPECT_EQ(o1.points, 3u);
    EXPECT_EQ(o1.level, 1.0f);
    EXPECT_EQ(o1.walk_rate, 0.7f);
    EXPECT_EQ(o1.morph, 0.35f);
    EXPECT_EQ(o1.morph_lfo2, 0.25f);
    // The fields hold signed steps, so an octave of 0 here is the flat value 3, and a semi of 0 is
    // the flat value 12.
    EXPECT_EQ(o1.octave, 0);
    EXPECT_EQ(o1.semi, 0);
    EXPECT_TRUE(o1.closed);
    EXPECT_EQ(o1.curve(CurveSlot::A).weights[3], 0.2f);
    EXPECT_EQ(o1.curve(CurveSlot::A).heights[1], -0.35f);
    EXPECT_EQ(o1.curve(CurveSlot::A).shapes[0], SegmentShape::Sine);
    EXPECT_EQ(o1.curve(CurveSlot::A).shapes[3], SegmentShape::Smooth);
    EXPECT_EQ(o1.curve(CurveSlot::B).heights[2], 1.0f);
    EXPECT_EQ(o1.walk(CurveSlot::A).seg[6], 0.15f);
    EXPECT_EQ(o1.walk(CurveSlot::B).y[0], 0.04f);

    const OscPatch& o2 = p.osc[1];
    EXPECT_EQ(o2.points, 1u);
    EXPECT_EQ(o2.level, 0.35f);
    EXPECT_EQ(o2.morph_env, -0.6f);
    EXPECT_EQ(o2.octave, 1);
    EXPECT_EQ(o2.fine, 4.0f);
    // Slot 7 is the end height however few interior points are in use; this oscillator has only
    // one.
    EXPECT_EQ(o2.curve(CurveSlot::A).heights[7], 0.7f);
    EXPECT_EQ(o2.curve(CurveSlot::B).shapes[1], SegmentShape::Sine);
    EXPECT_EQ(o2.curve(CurveSlot::B).shapes[2], SegmentShape::Linear);
    EXPECT_EQ(o2.walk(CurveSlot::B).y[7], 0.03f);
    EXPECT_EQ(o2.walk(CurveSlot::A).seg[0], 0.1f);
}

// Two routes to one patch: the flat defaults pushed through the conversions must give exactly what
// init_patch() builds.
TEST(DefaultPatch, FromDefaultValuesEqualsInitPatch) {
    EXPECT_EQ(Patch::from_values(params::defaults()), params::init_patch());
}

TEST(PatchSet, EachParameterFillsItsOwnField) {
    // Setting one parameter to a value other than its default changes what
    // get() reads for that parameter and for no other: every index has a
    // field of its own.
    const Patch base = params::init_patch();
    for (std::uint32_t i = 0; i < PARAM_COUNT; ++i) {
        const Param p = params::ALL[i];
        const Spec s = p.spec();
        // Picks an end of the range that differs from the default, since writing the default would
        // prove nothing. Closed(0) defaults to 1, which is its maximum, so it gets 0; Volume
        // defaults to -20 and gets its maximum, 6. Both ends pass the clamp unchanged, so get()
        // must return v exactly.
        const float v = p.default_value() == s.max ? s.min : s.max;
        // A fresh copy each time keeps earlier changes out of the comparison with base.
        Patch changed = base;
        changed.set(p, v);
        EXPECT_EQ(changed.get(p), v) << p.name();
        for (std::uint32_t j = 0; j < PARAM_COUNT; ++j) {
            if (j == i) continue;
            ASSERT_EQ(changed.get(params::ALL[j]), base.get(params::ALL[j])) << p.name() << " moved " << j;
        }
    }
}

TEST(PatchSet, GetReadsTheDefaults) {
    const Patch p = params::init_patch();
    for (const Param& q : params::ALL) EXPECT_EQ(p.get(q), q.default_value()) << q.name();
}

// One write and its expected reading. The stored value is in flat units: octave 6 reads back as 6
// although the field holds 3.
struct SetCase {
    const char* what;
    Param param;
    float value;
    float stored;  // read back by get
};

// Stepped parameters round halves upwards: 2.5 gives 3 and 8.5 gives 9, which rounding to even
// would turn into 2 and 8. Values out of range, infinities included, land on the nearest end. NaN
// must come back as an ordinary number; for Width it gives 0, the same as a value below the range.
TEST(PatchSet, ClampsRoundsAndStores) {
    const SetCase cases[] = {
        {"width 7.4", global(Global::Width), 7.4f, 7},
        {"width below", global(Global::Width), -3.0f, 0},
        {"width NaN", global(Global::Width), NaN, 0},
        {"octave 0", Param::Octave(0), 0.0f, 0},
        {"octave 6", Param::Octave(0), 6.0f, 6},
        {"semi 12", Param::Semi(1), 12.0f, 12},
        {"toggle 0.49", global(Global::Legato), 0.49f, 0},
        {"toggle 0.5", global(Global::Legato), 0.5f, 1},
        {"toggle NaN", global(Global::Limiter), NaN, 0},
        {"toggle above", Param::Closed(1), 7.0f, 1},
        {"seed 7.5", global(Global::Seed), 7.5f, 8},
        {"seed 2^24", global(Global::Seed), 16777216.0f, 16777215},
        {"seed 2.4", global(Global::Seed), 2.4f, 2},
        {"division 8.5", global(Global::Lfo2Division), 8.5f, 9},
        {"division 8.49", global(Global::Lfo2Division), 8.49f, 8},
        {"choice above", global(Global::DelayDivision), 99.0f, 17},
        {"shape 2.5", Param::Lane(0, CurveSlot::B, LaneField::SegShape, 6), 2.5f, 3},
        {"points 5.5", Param::Points(1), 5.5f, 6},
        {"points infinite", Param::Points(1), std::numeric_limits<float>::infinity(), 6},
        {"float not rounded", global(Global::AmpSustain), 0.55f, 0.55f},
        {"float NaN", global(Global::HpCutoff), NaN, 20},
        {"float below", global(Global::DynThreshold), -100.0f, -60},
        {"float above", global(Global::Volume), 12.0f, 6},
        {"float -infinity", Param::Fine(0), -std::numeric_limits<float>::infinity(), -50},
        {"height above", Param::Lane(1, CurveSlot::A, LaneField::PointY, 3), 1.5f, 1},
        {"y walk above", Param::Lane(1, CurveSlot::A, LaneField::YWalk, 7), 0.9f, 0.5f},
    };
    for (const SetCase& c : cases) {
        Patch p = params::init_patch();
        p.set(c.param, c.value);
        EXPECT_EQ(p.get(c.param), c.stored) << c.what;
    }
}

// The same writes seen as fields. Width 7.4 rounds to 7 and becomes 8 lanes, octave 0 to 6 becomes
// -3 to 3, and semi 12 becomes 0.
TEST(PatchSet, TypedFormsOfTheStoredValue) {
    Patch p = params::init_patch();
    p.set(global(Global::Width), 7.4f);
    EXPECT_EQ(p.voice.lanes, 8u);
    p.set(global(Global::Width), NaN);
    EXPECT_EQ(p.voice.lanes, 1u);
    p.set(Param::Octave(0), 0.0f);
    EXPECT_EQ(p.osc[0].octave, -3);
    p.set(Param::Octave(0), 6.0f);
    EXPECT_EQ(p.osc[0].octave, 3);
    p.set(Param::Semi(1), 12.0f);
    EXPECT_EQ(p.osc[1].semi, 0);
    p.set(Param::Semi(1), 0.0f);
    EXPECT_EQ(p.osc[1].semi, -12);
    p.set(global(Global::Seed), 16777216.0f);
    EXPECT_EQ(p.seed, 16777215u);
    p.set(global(Global::Lfo2Division), 8.5f);
    EXPECT_EQ(p.lfo2.division, 9u);
    p.set(global(Global::Lfo1Shape), 5.0f);
    EXPECT_EQ(p.lfo1.shape, static_cast<std::uint8_t>(LfoShape::SampleHold));
    p.set(Param::Lane(1, CurveSlot::B, LaneField::SegShape, 6), 0.0f);
    EXPECT_EQ(p.osc[1].curve(CurveSlot::B).shapes[6], SegmentShape::Step);
    p.set(global(Global::DelayPingPong), 1.0f);
    EXPECT_TRUE(p.fx.delay.ping_pong);
}

// Each index is just past its range or outside the enum. A flat index computed without a check
// could land on a neighbour's field, so the whole patch is compared.
TEST(PatchSet, InvalidParamIsIgnored) {
    Patch p = params::init_patch();
    const Patch before = p;
    p.set(Param::Lane(0, CurveSlot::A, LaneField::SegWeight, 7), 0.5f);
    p.set(Param::Level(2), 0.5f);
    p.set(Param::Global(static_cast<Global>(64)), 0.5f);
    EXPECT_EQ(p, before);
    // Heights occupy slots 0 to 7, so slot 8 reads as 0.
    EXPECT_EQ(p.get(Param::Lane(0, CurveSlot::A, LaneField::PointY, 8)), 0.0f);
}

TEST(PatchFromValues, AppliesEveryValueInFlatOrder) {
    std::vector<float> values(params::defaults().begin(), params::defaults().end());
    values[global(Global::Width).index()] = 3.0f;
    values[Param::Fine(1).index()] = -20.0f;
    // Shows that from_values converts as set() does: the NaN ends up as -1 in the field.
    values[Param::Lane(0, CurveSlot::B, LaneField::PointY, 7).index()] = NaN;
    const Patch p = Patch::from_values(std::span<const float, PARAM_COUNT>(values.data(), PARAM_COUNT));
    EXPECT_EQ(p.voice.lanes, 4u);
    EXPECT_EQ(p.osc[1].fine, -20.0f);
    EXPECT_EQ(p.osc[0].curve(CurveSlot::B).heights[7], -1.0f);
}

TEST(OscPatchEq, BlocksCompareFieldByField) {
    // Volume and seed lie outside the oscillator block, so changing them must not affect its
    // equality.
    const Patch a = params::init_patch();
    Patch b = a;
    b.set(global(Global::Volume), 0.0f);
    b.set(global(Global::Seed), 99.0f);
    EXPECT_TRUE(OscPatch::eq(a.osc, b.osc));

    b.set(Param::Lane(1, CurveSlot::B, LaneField::YWalk, 2), 0.2f);
    EXPECT_FALSE(OscPatch::eq(a.osc, b.osc));

    Patch z = a;
    // Written straight to the field; a comparison of bytes would see a difference in the sign bit.
    z.osc[0].pan = -0.0f;
    EXPECT_TRUE(OscPatch::eq(a.osc, z.osc));  // -0 equals +0

    Patch n = a;
    // set() would replace the NaN, so it is written directly. Comparing the block with itself also
    // rules out a shortcut by address.
    n.osc[1].curve(CurveSlot::A).weights[2] = NaN;  // NaN is never equal, not even to itself
    EXPECT_FALSE(OscPatch::eq(n.osc, n.osc));
    n = a;
    n.osc[0].morph = NaN;
    EXPECT_FALSE(OscPatch::eq(n.osc, n.osc));

    // Spans of one and two oscillators are unequal even though the shared element matches.
    EXPECT_FALSE(OscPatch::eq(std::span(a.osc).first(1), a.osc));
}

// Changes the last slot of an array, 6 for shapes and 7 for y, so a loop that ends one element
// early would be noticed.
TEST(CurveEq, ComparesEveryField) {
    Curve a, b;
    EXPECT_TRUE(Curve::eq(a, b));
    b.shapes[6] = SegmentShape::Step;
    EXPECT_FALSE(Curve::eq(a, b));
    WalkDepths w, x;
    EXPECT_TRUE(WalkDepths::eq(w, x));
    x.y[7] = NaN;
    EXPECT_FALSE(WalkDepths::eq(x, x));
}

}  // namespace

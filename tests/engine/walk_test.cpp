#include "engine/walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace engine = quorlander_engine;
using engine::DriftWalks;
using engine::VoiceWalks;
using engine::WalkRates;

namespace {

constexpr float DT = 64.0f / 48000.0f;

// Every output bit of `blocks` control blocks of one voice's walks for a
// seed, starting from freshly made generators as after a reset.
std::vector<std::uint32_t> record(std::uint64_t seed, int osc, std::uint64_t slot, float rate, int blocks) {
    const std::uint64_t s = engine::walk::osc_seed(seed, osc);
    WalkRates rates;
    rates.set(s, rate, DT);
    VoiceWalks walks(s, slot);
    DriftWalks drift(s, slot);
    walks.start();
    drift.start();
    std::vector<std::uint32_t> bits;
    for (int b = 0; b < blocks; ++b) {
        walks.step(rates);
        drift.step(rates.drift);
        for (float v : walks.out) bits.push_back(std::bit_cast<std::uint32_t>(v));
        for (float v : drift.out) bits.push_back(std::bit_cast<std::uint32_t>(v));
    }
    return bits;
}

}  // namespace

TEST(WalkSeeds, GeneratorsDeriveFromSeedSlotAndOscillator) {
    EXPECT_EQ(engine::walk::mix(0), 1u);  // a zero state would stick
    EXPECT_EQ(engine::walk::mix(1), 0x5692161D100B05E5u);
    EXPECT_EQ(VoiceWalks(1, 0).gen, 0xE4D971771B652C20u);
    EXPECT_EQ(DriftWalks(engine::walk::osc_seed(1, 1), 3).gen, 0x7D9484FAC13EFFB1u);
    EXPECT_EQ(engine::walk::osc_seed(5, 0), 5u);
    EXPECT_EQ(engine::walk::osc_seed(5, 1), 5u ^ 0xA0761D6478BD642Fu);

    // The first restarts of slot 0's walks for "Seed" 1: sixteen draws per walk.
    VoiceWalks walks(1, 0);
    walks.start();
    EXPECT_FLOAT_EQ(walks.out[0], -0.55277419f);
    EXPECT_FLOAT_EQ(walks.out[1], -1.4796109f);
    EXPECT_FLOAT_EQ(walks.out[2], -1.9362085f);
}

TEST(WalkRates, FactorsSpanAnOctaveShuffledBySeed) {
    WalkRates rates;
    EXPECT_EQ(rates.seed, 1u);
    EXPECT_EQ(rates.rate, 1.0f);
    EXPECT_EQ(rates.dt, 64.0f / 48000.0f);
    EXPECT_EQ(rates.spread, 1.0f);
    // Position of each factor for seed 1: base[i] = 2^((2 perm[i] - 29) / 60).
    const int perm[30] = {16, 0,  1,  22, 3,  19, 21, 23, 8,  28, 25, 14, 11, 4,  26,
                          13, 27, 10, 2,  24, 15, 6,  9,  29, 7,  17, 12, 5,  18, 20};
    for (int i = 0; i < 30; ++i) {
        EXPECT_FLOAT_EQ(rates.base[i], std::exp2((2.0f * perm[i] - 29.0f) / 60.0f)) << i;
        EXPECT_FLOAT_EQ(rates.scaled[i], rates.base[i] * (64.0f / 48000.0f)) << i;
    }
    EXPECT_FLOAT_EQ(rates.drift, 64.0f / 48000.0f);

    // Unchanged arguments change nothing; a new rate rescales without reshuffling.
    const WalkRates before = rates;
    rates.set(1, 1.0f, 64.0f / 48000.0f);
    EXPECT_EQ(rates.base, before.base);
    EXPECT_EQ(rates.scaled, before.scaled);
    rates.set(1, 4.0f, DT);
    EXPECT_EQ(rates.base, before.base);
    for (int i = 0; i < 30; ++i) EXPECT_FLOAT_EQ(rates.scaled[i], rates.base[i] * (4.0f * DT));

    // A new seed reshuffles the same 30 factors; oscillator 2's seed gives another order.
    WalkRates other;
    other.set(2, 4.0f, DT);
    WalkRates osc2;
    osc2.set(engine::walk::osc_seed(1, 1), 4.0f, DT);
    EXPECT_NE(other.base, rates.base);
    EXPECT_NE(osc2.base, rates.base);
    auto sorted = [](std::array<float, 30> a) {
        std::sort(a.begin(), a.end());
        return a;
    };
    EXPECT_EQ(sorted(other.base), sorted(rates.base));
}

TEST(WalkRates, RateZeroFreezesEveryWalkWithoutResetting) {
    WalkRates rates;
    rates.set(7, 3.0f, DT);
    VoiceWalks walks(7, 4);
    DriftWalks drift(7, 4);
    walks.start();
    drift.start();
    for (int b = 0; b < 200; ++b) {
        walks.step(rates);
        drift.step(rates.drift);
    }
    const auto moving = walks.out;
    const auto drifting = drift.out;

    for (float frozen_rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        rates.set(7, frozen_rate, DT);
        for (float a : rates.scaled) EXPECT_EQ(a, 0.0f);
        EXPECT_EQ(rates.drift, 0.0f);
        for (int b = 0; b < 100; ++b) {
            walks.step(rates);
            drift.step(rates.drift);
        }
        EXPECT_EQ(walks.out, moving);  // bit for bit where they stood
        EXPECT_EQ(drift.out, drifting);
    }
    // Back to a rate: they move on from there.
    rates.set(7, 3.0f, DT);
    for (int b = 0; b < 50; ++b) walks.step(rates);
    EXPECT_NE(walks.out, moving);
}

TEST(Walks, SameSeedReplaysBitForBitAndOthersDiffer) {
    const auto a = record(12345, 0, 3, 2.0f, 400);
    EXPECT_EQ(record(12345, 0, 3, 2.0f, 400), a);  // after a reset: the same sequence
    const auto other_seed = record(12346, 0, 3, 2.0f, 400);
    const auto other_osc = record(12345, 1, 3, 2.0f, 400);
    const auto other_slot = record(12345, 0, 4, 2.0f, 400);
    auto differing = [&](const std::vector<std::uint32_t>& b) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    };
    // Every walk differs, not just a few values.
    EXPECT_GT(differing(other_seed), a.size() * 99 / 100);
    EXPECT_GT(differing(other_osc), a.size() * 99 / 100);
    EXPECT_GT(differing(other_slot), a.size() * 99 / 100);
}

// The sets step their walks several at a time where no segment ends; in
// every block, whether segments end in none, some or most of them, the
// outputs, the walks and the generator are those of stepping each walk in
// turn.
TEST(Walks, SetsStepLikeTheirWalksOneByOne) {
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (float rate : {0.5f, 5.0f, 60.0f, 2000.0f}) {
        SCOPED_TRACE(rate);
        WalkRates rates;
        rates.set(77, rate, DT);
        VoiceWalks walks(77, 2);
        DriftWalks drift(77, 2);
        walks.start();
        drift.start();
        VoiceWalks voice_one = walks;
        DriftWalks drift_one = drift;
        for (int b = 0; b < 300; ++b) {
            walks.step(rates);
            drift.step(rates.drift);
            for (std::size_t i = 0; i < voice_one.walk.size(); ++i)
                voice_one.out[i] = voice_one.walk[i].step(voice_one.gen, rates.scaled[i]);
            for (std::size_t i = 0; i < drift_one.walk.size(); ++i)
                drift_one.out[i] = drift_one.walk[i].step(drift_one.gen, rates.drift);
            ASSERT_EQ(walks.gen, voice_one.gen) << b;
            ASSERT_EQ(drift.gen, drift_one.gen) << b;
            for (std::size_t i = 0; i < walks.out.size(); ++i) {
                ASSERT_EQ(bits(walks.out[i]), bits(voice_one.out[i])) << b << " " << i;
                ASSERT_EQ(bits(walks.walk[i].t), bits(voice_one.walk[i].t)) << b << " " << i;
            }
            for (std::size_t i = 0; i < drift.out.size(); ++i) {
                ASSERT_EQ(bits(drift.out[i]), bits(drift_one.out[i])) << b << " " << i;
                ASSERT_EQ(bits(drift.walk[i].t), bits(drift_one.walk[i].t)) << b << " " << i;
            }
        }
    }
}

TEST(Walk, RestsAtZeroThenMovesContinuously) {
    std::uint64_t gen = engine::walk::mix(99);
    engine::Walk w;
    // At rest the output is 0 until the first segment ends.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(w.step(gen, 0.1f), 0.0f);

    // Small advances over many segments: value and slope never jump.
    w.start(gen);
    const float a = 0.01f;
    float prev = w.value();
    float prev_delta = 0.0f;
    float peak = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const float v = w.step(gen, a);
        const float delta = v - prev;
        EXPECT_LT(std::fabs(delta), 0.1f) << i;
        if (i > 0) {
            EXPECT_LT(std::fabs(delta - prev_delta), 0.01f) << i;
        }
        EXPECT_GE(w.t, 0.0f);
        EXPECT_LT(w.t, 1.0f);
        peak = std::max(peak, std::fabs(v));
        prev = v;
        prev_delta = delta;
    }
    EXPECT_GT(peak, 1.0f);  // it really wanders
    EXPECT_LT(peak, 8.0f);
}

TEST(VoiceWalks, ApplyMovesWeightsByFactorsAndHeightsByOffsets) {
    engine::Curve curve;
    curve.heights[0] = 0.9f;
    curve.heights[3] = 1.25f;  // outside the range, left alone without depth
    curve.weights[2] = 0.5f;
    engine::WalkDepths depths;
    depths.seg[2] = 1.0f;
    depths.seg[4] = 0.5f;
    depths.y[0] = 0.5f;
    depths.y[1] = 0.25f;

    VoiceWalks walks;
    walks.out.fill(0.0f);
    walks.out[2] = 1.0f;
    walks.out[4] = -1.0f;
    walks.out[7] = 1.0f;       // Start height of curve A
    walks.out[8] = -0.5f;      // point 1 height of curve A
    walks.out[15 + 2] = 2.0f;  // curve B's walks are separate
    const engine::Curve a = walks.apply(curve, depths, 0);
    EXPECT_FLOAT_EQ(a.weights[2], 0.5f * std::exp(1.0f));
    EXPECT_FLOAT_EQ(a.weights[4], std::exp(-0.5f));
    EXPECT_EQ(a.heights[0], 1.0f);  // 0.9 + 0.5 clamped
    EXPECT_FLOAT_EQ(a.heights[1], curve.heights[1] - 0.125f);
    EXPECT_EQ(a.heights[3], 1.25f);  // depth 0: unchanged, not clamped
    for (int k : {0, 1, 3, 5, 6}) EXPECT_EQ(a.weights[k], curve.weights[k]) << k;
    EXPECT_EQ(a.shapes, curve.shapes);

    const engine::Curve b = walks.apply(curve, depths, 1);
    EXPECT_FLOAT_EQ(b.weights[2], 0.5f * std::exp(2.0f));
    EXPECT_EQ(b.weights[4], curve.weights[4]);
    EXPECT_EQ(b.heights[0], curve.heights[0]);

    walks.out[7] = -4.0f;
    EXPECT_EQ(walks.apply(curve, depths, 0).heights[0], -1.0f);
}

TEST(Walk, Exp8IsStdExpBitForBit) {
    // Floats spread over the whole range at an odd stride (every exponent,
    // many mantissas, both signs), the ends where exp leaves the float range,
    // infinities and NaN.
    std::vector<float> xs;
    for (std::uint64_t u = 0; u < 0x100000000ull; u += 7919)
        xs.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(u)));
    for (float x : {0.0f, -0.0f, 1.0f, -1.0f, 87.9f, 88.0f, 88.7f, 89.0f, -87.9f, -88.0f, -103.0f, -104.0f,
                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()})
        xs.push_back(x);
    while (xs.size() % 8 != 0) xs.push_back(0.5f);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < xs.size(); i += 8) {
        std::array<float, 8> got;
        engine::walk::exp8(std::span<const float, 8>(&xs[i], 8), got);
        for (std::size_t j = 0; j < 8; ++j) {
            const float want = std::exp(xs[i + j]);
            if (std::bit_cast<std::uint32_t>(got[j]) != std::bit_cast<std::uint32_t>(want) && ++wrong <= 5)
                ADD_FAILURE() << "exp(" << xs[i + j] << ") = " << got[j] << ", want " << want;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// The pair walked in place must hold exactly what the pair of the walked
// copies holds: every weight and height bit, the unused weights 0, End tied
// to the walked Start of a closed curve, and clamping only where a depth
// walks the height.
TEST(VoiceWalks, WalkedInPlaceThePairOfTheWalkedCopies) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    engine::Curve a, b;
    a.heights = {0.9f, -0.7f, 1.25f, 0.1f, -1.5f, 0.4f, 0.8f, -0.95f};  // two outside the range
    b.heights = {-0.2f, 0.6f, -0.3f, 0.95f, 0.0f, -0.8f, 0.5f, 0.3f};
    a.weights = {0.5f, 2.0f, 1.0f, 0.25f, 3.0f, 1.5f, 0.75f};
    b.weights = {1.0f, 0.1f, 4.0f, 1.0f, 0.5f, 2.5f, 1.25f};
    b.shapes[1] = engine::SegmentShape::Smooth;

    engine::WalkDepths none, some, all;
    some.seg = {0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.25f};
    some.y = {0.5f, 0.0f, 0.0f, 0.25f, 0.0f, 0.5f, 0.0f, 0.5f};
    all.seg.fill(0.5f);
    all.y.fill(0.5f);
    engine::WalkDepths odd = some;
    odd.seg[0] = NaN;  // a depth that is not a number walks (into NaN)
    odd.y[2] = NaN;
    odd.y[4] = -0.0f;    // equal to 0: no walk
    odd.seg[3] = 1e30f;  // factors beyond the float range: infinity or 0
    odd.seg[5] = 60.0f;  // near the top of the range

    VoiceWalks walks;
    for (std::size_t i = 0; i < walks.out.size(); ++i)
        walks.out[i] = 2.5f * std::sin(1.7f * static_cast<float>(i) + 0.3f);  // some beyond the clamp

    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    struct Case {
        const char* name;
        const engine::WalkDepths *da, *db;
    };
    for (const Case& c : {Case{"none", &none, &none}, Case{"some", &some, &all}, Case{"all", &all, &some},
                          Case{"odd", &odd, &none}}) {
        for (const std::uint64_t points : {0u, 3u, 6u, 9u}) {
            for (const bool closed : {false, true}) {
                engine::Curve wa = walks.apply(a, *c.da, 0), wb = walks.apply(b, *c.db, 1);
                if (closed) {
                    wa.heights[7] = wa.heights[0];
                    wb.heights[7] = wb.heights[0];
                }
                const engine::CurvePair want(wa, wb, points);
                engine::CurvePair got(a, b, points);
                walks.apply(a, b, *c.da, *c.db, closed, got);
                SCOPED_TRACE(testing::Message() << c.name << ", " << points << " points, closed " << closed);
                EXPECT_EQ(got.points, want.points);
                for (std::size_t k = 0; k < 8; ++k) {
                    EXPECT_EQ(bits(got.weights_a[k]), bits(want.weights_a[k])) << "weight A " << k;
                    EXPECT_EQ(bits(got.weights_b[k]), bits(want.weights_b[k])) << "weight B " << k;
                    EXPECT_EQ(bits(got.heights_a[k]), bits(want.heights_a[k])) << "height A " << k;
                    EXPECT_EQ(bits(got.heights_b[k]), bits(want.heights_b[k])) << "height B " << k;
                    for (std::size_t row = 0; row < 3; ++row) {
                        EXPECT_EQ(bits(got.shape_a[row][k]), bits(want.shape_a[row][k]));
                        EXPECT_EQ(bits(got.shape_b[row][k]), bits(want.shape_b[row][k]));
                    }
                }
            }
        }
    }
}

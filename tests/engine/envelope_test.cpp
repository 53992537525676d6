/*
 * Steps the envelope and the two kinds of LFO by whole control blocks, as the engine does, and
 * compares the results with closed formulas, fixed tables or a second copy stepped alone. The
 * envelope tests start from a chosen level and stage, or from trigger(), and read the level after
 * each step. The LFO tests first settle the rate in hertz, then feed it to step() and watch the
 * phase: a phase lower than the one before marks a wrap. The fade-in is kept outside the LFO, as a
 * time since note-on that the caller reads and then advances. Each test builds its own objects, so
 * their order does not matter.
 */
#include "engine/envelope.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace engine = quorlander_engine;
using engine::Adsr;
using engine::EnvPatch;
using engine::LfoShape;
using engine::Stage;

namespace {

constexpr float SR = 48000.0f;
// 64 / 48000 is about 1.333 ms, so one second is 750 blocks and half a second is 375. The block
// counts expected below follow from this.
constexpr float DT = 64.0f / SR;  // one control block in seconds
constexpr float CONTROL_RATE = SR / 64.0f;

// Steps the envelope until it leaves `stage`; returns the time that took.
double time_in_stage(Adsr& env, const EnvPatch& p, Stage stage) {
    // The cap turns a stage that does not end into a failed check instead of a hang; it equals
    // about 1333 s, far beyond any case. The step that leaves the stage is counted too, so the
    // result is a whole number of blocks, and `env` is left at the start of the next stage for the
    // caller to inspect.
    int blocks = 0;
    while (env.stage == stage && blocks < 1'000'000) {
        env.step(p, DT);
        ++blocks;
    }
    return blocks * static_cast<double>(DT);
}

// One stage run from start to end. `params` lists attack, decay, sustain, release and shape in
// that order, and the step takes its curve from that last entry.
struct StageCase {
    const char* name;
    std::uint8_t shape;
    Stage stage;
    float start_level;
    EnvPatch params;
    double seconds;   // time the stage lasts by the envelope's formula
    float end_level;  // level when the stage ends
    Stage next;
};

}  // namespace

// An exponential time parameter covers five time constants, so the stage can outlast it: a decay
// of 2 s to 0.5 takes 0.4 * ln(5000), about 3.41 s, and a release of 1 s from 0.8 takes 0.2 *
// ln(8000), about 1.80 s. A linear stage has a fixed slope instead, so a decay of 1 s covers the
// 0.2 from 1 to 0.8 in 0.2 s.
TEST(Adsr, StagesLastAsLongAsTheirFormulasSay) {
    // clang-format off
    const std::vector<StageCase> cases = {
        // Exponential attack aims at 1.2 and reaches 1 exactly after the attack time.
        {"exp attack 1 s", engine::ENV_EXP, Stage::Attack, 0.0f, {1.0f, 1.0f, 0.5f, 1.0f, engine::ENV_EXP}, 1.0, 1.0f, Stage::Decay},
        {"exp attack 0.1 s", engine::ENV_EXP, Stage::Attack, 0.0f, {0.1f, 1.0f, 0.5f, 1.0f, engine::ENV_EXP}, 0.1, 1.0f, Stage::Decay},
        // Exponential decay settles within 0.0001 of sustain: t = decay / 5 * ln((1 - s) / 0.0001).
        {"exp decay 2 s to 0.5", engine::ENV_EXP, Stage::Decay, 1.0f, {0.1f, 2.0f, 0.5f, 1.0f, engine::ENV_EXP},
         2.0 / 5.0 * std::log(0.5 / 0.0001), 0.5f, Stage::Sustain},
        // Exponential release ends at 0.0001: t = release / 5 * ln(s / 0.0001).
        {"exp release 1 s from 0.8", engine::ENV_EXP, Stage::Release, 0.8f, {0.1f, 1.0f, 0.8f, 1.0f, engine::ENV_EXP},
         1.0 / 5.0 * std::log(0.8 / 0.0001), 0.0f, Stage::Idle},
        {"lin attack 0.5 s", engine::ENV_LIN, Stage::Attack, 0.0f, {0.5f, 1.0f, 0.5f, 1.0f, engine::ENV_LIN}, 0.5, 1.0f, Stage::Decay},
        // Linear decay and release are full scale: 1 s from 1 to 0.
        {"lin decay 1 s to 0.8", engine::ENV_LIN, Stage::Decay, 1.0f, {0.1f, 1.0f, 0.8f, 1.0f, engine::ENV_LIN}, 0.2, 0.8f, Stage::Sustain},
        {"lin release 1 s from 0.5", engine::ENV_LIN, Stage::Release, 0.5f, {0.1f, 1.0f, 0.5f, 1.0f, engine::ENV_LIN}, 0.5, 0.0f, Stage::Idle},
        // Time 0 completes the stage in one block, for both shapes.
        {"exp attack 0", engine::ENV_EXP, Stage::Attack, 0.0f, {0.0f, 1.0f, 0.5f, 1.0f, engine::ENV_EXP}, DT, 1.0f, Stage::Decay},
        {"exp decay 0", engine::ENV_EXP, Stage::Decay, 1.0f, {0.1f, 0.0f, 0.5f, 1.0f, engine::ENV_EXP}, DT, 0.5f, Stage::Sustain},
        {"exp release 0", engine::ENV_EXP, Stage::Release, 0.7f, {0.1f, 1.0f, 0.5f, 0.0f, engine::ENV_EXP}, DT, 0.0f, Stage::Idle},
        {"lin attack 0", engine::ENV_LIN, Stage::Attack, 0.0f, {0.0f, 1.0f, 0.5f, 1.0f, engine::ENV_LIN}, DT, 1.0f, Stage::Decay},
        {"lin decay 0", engine::ENV_LIN, Stage::Decay, 1.0f, {0.1f, 0.0f, 0.2f, 1.0f, engine::ENV_LIN}, DT, 0.2f, Stage::Sustain},
        {"lin release 0", engine::ENV_LIN, Stage::Release, 0.7f, {0.1f, 1.0f, 0.5f, 0.0f, engine::ENV_LIN}, DT, 0.0f, Stage::Idle},
        // A sustain above 1 is used as 1: the decay has nothing to do.
        {"lin decay to clamped sustain", engine::ENV_LIN, Stage::Decay, 1.0f, {0.1f, 1.0f, 1.5f, 1.0f, engine::ENV_LIN}, DT, 1.0f, Stage::Sustain},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Level and stage are set directly, so a decay or release can be timed without running the
        // stages before it.
        Adsr env{c.start_level, c.stage};
        const double t = time_in_stage(env, c.params, c.stage);
        // A stage can end only on a block boundary, so the time may be off by one block; the extra
        // 1% leaves room for float rounding.
        EXPECT_NEAR(t, c.seconds, DT * 1.01);
        EXPECT_EQ(env.stage, c.next);
        // The level has to land on its target when the stage ends. Stopping at the 0.0001
        // threshold, for example at 0.5001 for a sustain of 0.5, would fail here.
        EXPECT_FLOAT_EQ(env.level, c.end_level);
    }
}

TEST(Adsr, LevelsFollowTheCurves) {
    // Exponential attack from 0: level(t) = 1.2 - 1.2 * 6^-t/attack.
    Adsr exp_env;
    // A new envelope is idle and holds its level when stepped, so the attack has to be triggered
    // first.
    exp_env.trigger();
    const EnvPatch exp_params{1.0f, 1.0f, 0.5f, 1.0f, engine::ENV_EXP};
    // This gives 375 blocks. Rounding matters because DT is a float: a quotient just under 375
    // would be truncated to 374. At 0.5 s the formula gives 1.2 - 1.2 / sqrt(6), about 0.710.
    const int half = static_cast<int>(std::lround(0.5 / DT));
    for (int i = 0; i < half; ++i) exp_env.step(exp_params, DT);
    const double t = half * static_cast<double>(DT);
    EXPECT_NEAR(exp_env.level, 1.2 - 1.2 * std::pow(6.0, -t), 1e-4);

    // Linear attack of 1 s: a straight line.
    Adsr lin_env;
    lin_env.trigger();
    const EnvPatch lin_params{1.0f, 1.0f, 0.5f, 1.0f, engine::ENV_LIN};
    // 300 blocks are 0.4 s, well inside the 1 s attack, so the expected level is 0.4.
    for (int i = 0; i < 300; ++i) lin_env.step(lin_params, DT);
    EXPECT_NEAR(lin_env.level, 300 * DT, 1e-5);
}

TEST(Adsr, SustainFollowsTheParameterAndIdleHolds) {
    // In sustain the level jumps to the parameter in a single step, without a glide from 0.6, and
    // a negative sustain counts as 0.
    Adsr env{0.6f, Stage::Sustain};
    EXPECT_FLOAT_EQ(env.step({0.1f, 0.1f, 0.3f, 0.1f, engine::ENV_EXP}, DT), 0.3f);
    EXPECT_FLOAT_EQ(env.step({0.1f, 0.1f, 0.9f, 0.1f, engine::ENV_LIN}, DT), 0.9f);
    EXPECT_FLOAT_EQ(env.step({0.1f, 0.1f, -2.0f, 0.1f, engine::ENV_LIN}, DT), 0.0f);
    EXPECT_EQ(env.stage, Stage::Sustain);

    Adsr idle;
    idle.release();
    EXPECT_EQ(idle.stage, Stage::Idle);  // nothing to release
    EXPECT_EQ(idle.step({0.1f, 0.1f, 0.5f, 0.1f, engine::ENV_EXP}, DT), 0.0f);
}

TEST(Adsr, NoteOffDuringAttackReleasesFromTheLevelReached) {
    for (std::uint8_t shape : {engine::ENV_LIN, engine::ENV_EXP}) {
        SCOPED_TRACE(int(shape));
        const EnvPatch p{1.0f, 1.0f, 0.8f, 1.0f, shape};
        Adsr env;
        env.trigger();
        // 100 blocks are 0.133 s of a 1 s attack: the linear shape reaches about 0.133 and the
        // exponential one about 0.255. Both lie within the bounds asserted next, so the release
        // below does start in mid-attack.
        for (int i = 0; i < 100; ++i) env.step(p, DT);
        const float reached = env.level;
        ASSERT_GT(reached, 0.05f);
        ASSERT_LT(reached, 1.0f);
        env.release();
        EXPECT_EQ(env.stage, Stage::Release);
        const float next = env.step(p, DT);
        EXPECT_LT(next, reached);
        // One release step takes off about 1% or less for either shape. A release that started
        // from the sustain level 0.8 would land above `reached` and fail the check before this
        // one.
        EXPECT_GT(next, reached * 0.9f);
        // A retrigger attacks from where the release has got to.
        env.trigger();
        // If trigger() set the level back to 0, one step would give less than 0.003, far below
        // `next`.
        EXPECT_GT(env.step(p, DT), next);
    }
}

TEST(LfoRate, FreeAndSyncedRatesWithTheirLimits) {
    struct Case {
        const char* name;
        bool sync;
        std::uint64_t division;
        float rate;
        float tempo;
        float hz;
    };
    // A NaN rate has to come out as the lower limit, 0.001 Hz, so the limiting must not let it
    // pass through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A synced rate is tempo / 60 divided by the note length in quarters. At 90 BPM a dotted
    // eighth is 1.5 / 0.75 = 2 Hz; at 120 BPM a 1/32 triplet is 2 / (1/12) = 24 Hz. At 240 BPM
    // that would be 48 Hz, so the limit of 40 applies to synced rates as well.
    const Case cases[] = {
        {"free", false, 6, 5.0f, 120.0f, 5.0f},
        {"free ignores tempo", false, 6, 0.15f, 60.0f, 0.15f},
        {"free below limit", false, 6, 0.0f, 120.0f, 0.001f},
        {"free above limit", false, 6, 100.0f, 120.0f, 40.0f},
        {"free NaN", false, 6, nan, 120.0f, 0.001f},
        {"120 BPM 1/4", true, 6, 5.0f, 120.0f, 2.0f},
        {"120 BPM 1/1", true, 0, 5.0f, 120.0f, 0.5f},
        {"90 BPM 1/8.", true, 10, 5.0f, 90.0f, 2.0f},
        {"120 BPM 1/4T", true, 8, 5.0f, 120.0f, 3.0f},
        {"120 BPM 1/32T", true, 17, 5.0f, 120.0f, 24.0f},
        {"division above 17 counts as 17", true, 40, 5.0f, 120.0f, 24.0f},
        {"fast synced division limited", true, 17, 5.0f, 240.0f, 40.0f},
        {"slow synced division limited", true, 1, 5.0f, 0.01f, 0.001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(engine::lfo_rate(c.sync, c.division, c.rate, c.tempo), c.hz);
    }
}

TEST(Lfo, SyncedQuarterAt120BpmRunsAtTwoHertz) {
    engine::GlobalLfo lfo(CONTROL_RATE);
    const float hz = engine::lfo_rate(true, 6, 0.15f, 120.0f);
    std::vector<int> wraps;
    float prev = lfo.phase;
    // Twenty cycles of 375 blocks end at block 7500. The 100 spare blocks still catch the last
    // wrap if rounding delays it, and stop well before the next one at 7875.
    const int blocks = static_cast<int>(CONTROL_RATE) * 10 + 100;  // ten seconds and a bit
    for (int i = 0; i < blocks; ++i) {
        lfo.step(hz, LfoShape::SawUp);
        if (lfo.phase < prev) wraps.push_back(i);
        prev = lfo.phase;
    }
    // This has to be an assertion that stops the test, since front() and back() below need a
    // vector that is not empty. Twenty wraps enclose 19 periods.
    ASSERT_EQ(wraps.size(), 20u);
    // 2 Hz at 750 blocks per second: one cycle every 375 blocks.
    EXPECT_NEAR((wraps.back() - wraps.front()) / 19.0, 375.0, 0.1);
    EXPECT_FLOAT_EQ(lfo.increment, 2.0f / CONTROL_RATE);
}

TEST(Lfo, WaveShapes) {
    struct Case {
        LfoShape shape;
        float t;
        float out;
    };
    const Case cases[] = {
        {LfoShape::Sine, 0.0f, 0.0f},    {LfoShape::Sine, 0.25f, 1.0f},
        {LfoShape::Sine, 0.5f, 0.0f},    {LfoShape::Sine, 0.75f, -1.0f},
        {LfoShape::Tri, 0.0f, -1.0f},    {LfoShape::Tri, 0.25f, 0.0f},
        {LfoShape::Tri, 0.5f, 1.0f},     {LfoShape::Tri, 0.75f, 0.0f},
        {LfoShape::SawUp, 0.0f, -1.0f},  {LfoShape::SawUp, 0.5f, 0.0f},
        {LfoShape::SawUp, 0.75f, 0.5f},  {LfoShape::SawDown, 0.0f, 1.0f},
        {LfoShape::SawDown, 0.5f, 0.0f}, {LfoShape::SawDown, 0.75f, -0.5f},
        {LfoShape::Square, 0.0f, 1.0f},  {LfoShape::Square, 0.4999f, 1.0f},
        {LfoShape::Square, 0.5f, -1.0f}, {LfoShape::SampleHold, 0.3f, 0.125f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.shape) << " at " << c.t);
        // The third argument is the held value. Sample and hold returns it whatever the phase,
        // which is why its row expects 0.125. The square row at 0.5 fixes which half owns the
        // boundary: the output is already -1 there.
        EXPECT_NEAR(engine::lfo_wave(c.shape, c.t, 0.125f), c.out, 1e-6);
    }
    // The refined parabola stays close to a true sine.
    for (int i = 0; i < 100; ++i) {
        const float t = i / 100.0f;
        EXPECT_NEAR(engine::lfo_wave(LfoShape::Sine, t, 0.0f), std::sin(2.0 * M_PI * t), 0.0015);
    }
}

TEST(Lfo, StartPhasesAreZeroCrossingsExceptSquare) {
    const struct {
        LfoShape shape;
        float phase;
        float out;
    } cases[] = {
        {LfoShape::Sine, 0.0f, 0.0f},    {LfoShape::Tri, 0.25f, 0.0f},   {LfoShape::SawUp, 0.5f, 0.0f},
        {LfoShape::SawDown, 0.5f, 0.0f}, {LfoShape::Square, 0.0f, 1.0f}, {LfoShape::SampleHold, 0.0f, 0.5f},
    };
    // The phase differs by shape because the waves cross zero at different places: the triangle is
    // at -1 at phase 0 and reaches 0 at 0.25. The square has no zero to start from, and sample and
    // hold gives its held value, here 0.5.
    for (const auto& c : cases) {
        EXPECT_EQ(engine::lfo_start_phase(c.shape), c.phase);
        EXPECT_NEAR(engine::lfo_wave(c.shape, c.phase, 0.5f), c.out, 1e-7);
    }
    EXPECT_EQ(engine::lfo_shape(4), LfoShape::Square);
    // An index past the last shape is taken as the last one.
    EXPECT_EQ(engine::lfo_shape(200), LfoShape::SampleHold);
}

TEST(Lfo, SampleAndHoldChangesExactlyAtWraps) {
    engine::GlobalLfo lfo(CONTROL_RATE);
    // The held values asserted below depend on this seed and on one draw per wrap; a changed seed
    // or an extra draw shifts them.
    EXPECT_EQ(lfo.gen, 0x1F020000C0DE0003ull);
    // The first held values of LFO 2's generator (xorshift64 13, 7, 17).
    const float expected[] = {0.81184214f, -0.91437447f, -0.35825291f};
    // The phase moves 7.3 / 750 per block, so a cycle takes about 102.7 blocks. The wraps fall
    // between blocks, and 400 blocks hold about 3.9 cycles.
    const float hz = 7.3f;  // not a divisor of the control rate
    float prev_out = lfo.held;
    float prev_phase = lfo.phase;
    int wraps = 0;
    for (int i = 0; i < 400; ++i) {
        const float out = lfo.step(hz, LfoShape::SampleHold);
        const bool wrapped = lfo.phase < prev_phase;
        if (wrapped) {
            EXPECT_NE(out, prev_out) << "block " << i;
            if (wraps < 3) {
                EXPECT_FLOAT_EQ(out, expected[wraps]);
            }
            ++wraps;
        } else {
            EXPECT_EQ(out, prev_out) << "block " << i;
        }
        EXPECT_GE(out, -1.0f);
        EXPECT_LE(out, 1.0f);
        prev_out = out;
        prev_phase = lfo.phase;
    }
    EXPECT_EQ(wraps, 3);  // 400 blocks of 1/750 s at 7.3 Hz
}

// The lanes of a voice stepped together: for every shape the same phases,
// held values and outputs (scaled) as each lane's own steps, through wraps
// and past lanes of differing phases and generators.
TEST(Lfo, LanesSteppedTogetherMatchTheirOwnSteps) {
    for (const LfoShape shape : {LfoShape::Sine, LfoShape::Tri, LfoShape::SawUp, LfoShape::SawDown,
                                 LfoShape::Square, LfoShape::SampleHold}) {
        std::array<engine::LaneLfo, 8> together, alone;
        for (std::size_t i = 0; i < together.size(); ++i) {
            // Different seeds and start phases make the lanes wrap in different blocks. The copy
            // is taken after the phase is set, so both sides begin in the same state.
            together[i] = engine::LaneLfo(0x53A0B9613CAC61BBull + 977 * i, CONTROL_RATE);
            together[i].phase = static_cast<float>(i) / 8.0f;
            alone[i] = together[i];
        }
        std::array<float, 8> out;
        for (int block = 0; block < 300; ++block) {
            // The rate changes with each block, from 3 to 9 Hz, and adds up to about 2.4 cycles,
            // so each lane wraps at least twice.
            const float hz = 3.0f + static_cast<float>(block % 7);
            const float scale = block < 100 ? static_cast<float>(block) / 100.0f : 1.0f;
            engine::step_lanes(together, hz, shape, scale, out);
            for (std::size_t i = 0; i < alone.size(); ++i) {
                const float want = alone[i].step(hz, shape) * scale;
                // Comparing bits is stricter than comparing floats: at block 0 the scale is 0, and
                // a negative output gives -0.0, which would equal 0.0 as a float. The joint step
                // therefore has to match the single step in rounding and in sign.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(want))
                    << "shape " << static_cast<int>(shape) << " block " << block << " lane " << i;
                ASSERT_EQ(together[i].phase, alone[i].phase);
                ASSERT_EQ(together[i].held, alone[i].held);
                // A lane may draw a new number only when it wraps itself; drawing for all lanes
                // whenever one wraps would show up here.
                ASSERT_EQ(together[i].gen, alone[i].gen);
            }
        }
    }
}

TEST(Lfo, DelayThenLinearFadeIn) {
    // "LFO 1 Delay" 1 s and "LFO 1 Fade" 2 s, stepped block by block as a voice does.
    const float delay = 1.0f;
    const float fade = 2.0f;
    float since_on = 0.0f;
    const int blocks = static_cast<int>(4.0f / DT);
    for (int i = 0; i < blocks; ++i) {
        // The weight is read before the time advances, so block i sees the time i * DT and the
        // first block sees 0.
        const float w = engine::lfo_fade_in(since_on, delay, fade);
        const double t = i * static_cast<double>(DT);
        // Blocks within one DT of a corner are left unchecked, since the summed float time may
        // fall on either side of it.
        if (t < delay - DT) {
            EXPECT_EQ(w, 0.0f) << t;
        } else if (t > delay + DT && t < delay + fade - DT) {
            EXPECT_NEAR(w, (t - delay) / fade, 2e-3) << t;
        } else if (t > delay + fade + DT) {
            EXPECT_EQ(w, 1.0f) << t;
        }
        since_on = engine::lfo_advance_since_on(since_on, DT, delay, fade);
    }
    // The run lasts 4 s but the time stops at 3, and exactly there, so the sum is capped and does
    // not merely come close.
    EXPECT_EQ(since_on, delay + fade);  // held at the end of the fade

    EXPECT_EQ(engine::lfo_fade_in(0.0f, 0.0f, 0.0f), 1.0f);  // no delay, no fade: full at once
    EXPECT_EQ(engine::lfo_fade_in(0.5f, 1.0f, 0.0f), 0.0f);
    // With no fade the weight is a step, and the instant that equals the delay already counts as
    // full.
    EXPECT_EQ(engine::lfo_fade_in(1.0f, 1.0f, 0.0f), 1.0f);
    // A fresh slot starts at the largest float, which is already past any fade.
    const float big = std::numeric_limits<float>::max();
    // A time past the end is left as it is and not pulled down to delay + fade, which would be 8
    // here.
    EXPECT_EQ(engine::lfo_advance_since_on(big, DT, 4.0f, 4.0f), big);
    EXPECT_EQ(engine::lfo_fade_in(big, 4.0f, 4.0f), 1.0f);
    // A NaN time becomes the end of the fade, 1 + 2 = 3, so the LFO ends up at full weight instead
    // of passing NaN on.
    EXPECT_EQ(engine::lfo_advance_since_on(std::numeric_limits<float>::quiet_NaN(), DT, 1.0f, 2.0f), 3.0f);
}

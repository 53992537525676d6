/*
 * Renders tones, noise and silence through the complete effects chain and holds the output against
 * a double-precision filter model, recorded samples or a second chain. A test typically builds
 * FxSettings, gets a chain from make_chain and feeds it with run, which passes pieces to
 * Fx::process; from there the audio goes through the tail in slices of at most 256 samples.
 * Filter, delay, envelope and gain state lives in the chain between runs, so a second run on the
 * same chain continues the first. A restart needs reset before the settings and the volume jump
 * after them, while a change during audio goes through apply, since the limiter switch sits on Fx
 * and not in the tail.
 */
#include "fx/chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "chain_support.hpp"
#include "common/error.hpp"

using namespace orvane_fx;
using namespace fx_test;

namespace {

// Refuses NaN as well as both infinities. An empty vector passes, so the check only means
// something on a render that has samples.
bool all_finite(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

TEST(Chain, HighPassCoefficient) {
    struct Case {
        // The cutoff as set, against the one the coefficient must be built from after limiting.
        float cutoff;
        double used;
    };
    // At 48 kHz the upper limit is 21600 Hz, 0.45 of the rate. Without it 30000 Hz would lie
    // beyond half the rate, where the tangent turns negative: k is about -2.414 and k / (k + 1)
    // about 1.707, above the 1 that a one-pole coefficient must stay under. NaN has to land on the
    // lower limit, as 5 Hz does.
    for (const Case c : {Case{20.0f, 20.0}, Case{1000.0f, 1000.0}, Case{30000.0f, 21600.0}, Case{5.0f, 20.0},
                         Case{NAN, 20.0}}) {
        auto fx = make_chain([&] {
            auto s = all_off();
            s.hp_cutoff = c.cutoff;
            return s;
        }());
        // Worked for 1000 Hz: k = tan(pi / 48) = 0.06554, so the coefficient is 0.06554 / 1.06554
        // = 0.06151.
        const double k = std::tan(std::numbers::pi * c.used / RATE);
        EXPECT_NEAR(fx->tail.high_pass_coefficient(), k / (k + 1.0), 1e-7) << c.cutoff;
    }
    // Before any settings arrive the filter already stands at the 20 Hz coefficient.
    EXPECT_NEAR(TailFx(RATE).high_pass_coefficient(), 0.0013073f, 1e-7f);
}

// Gain is 10^(dB / 20): 6 dB gives 1.99526 and -60 dB gives 0.001, so 12 dB and -80 dB must return
// those same two ends. NaN counts as the quiet end, not the loud one.
TEST(Chain, VolumeIsLimitedToMinus60To6dB) {
    EXPECT_NEAR(TailFx::volume_gain(6.0f), 1.99526238f, 1e-6f);
    EXPECT_NEAR(TailFx::volume_gain(12.0f), 1.99526238f, 1e-6f);
    EXPECT_NEAR(TailFx::volume_gain(-80.0f), 0.001f, 1e-9f);
    EXPECT_NEAR(TailFx::volume_gain(NAN), 0.001f, 1e-9f);
    // Compared exactly, so that 0 dB leaves samples unscaled without a rounding error.
    EXPECT_EQ(TailFx::volume_gain(0.0f), 1.0f);
    // A new TailFx holds a gain of 0.1, that is -20 dB, and not unity; make_chain therefore jumps
    // the volume before a render is compared with anything.
    EXPECT_EQ(TailFx(RATE).volume.current, 0.1f);
}

TEST(Chain, EverythingOffIsTheHighPassAlone) {
    for (const float cutoff : {20.0f, 500.0f}) {
        // 1024 is four full slices, 300 is 256 plus a rest of 44, and 1 makes every slice a single
        // sample. The filter state has to carry over each of these borders.
        for (const std::size_t piece : {1024u, 300u, 1u}) {
            auto s = all_off();
            s.hp_cutoff = cutoff;
            auto fx = make_chain(s);
            // The channels differ in seed and level, so swapped channels or filter state shared
            // between them would show.
            const auto l = noise(20000, 0.5f, 1), r = noise(20000, 0.9f, 2);
            const Render y = run(*fx, l, r, piece);
            const auto el = high_passed(l, cutoff), er = high_passed(r, cutoff);
            for (std::size_t i = 0; i < l.size(); ++i) {
                ASSERT_NEAR(y.left[i], el[i], 1e-6f) << cutoff << " " << piece << " at " << i;
                ASSERT_NEAR(y.right[i], er[i], 1e-6f) << cutoff << " " << piece << " at " << i;
            }
        }
    }
}

TEST(Chain, SilenceGivesExactZeros) {
    // Every stage off: after the filter settles, zeros come out as zeros.
    auto fx = make_chain(all_off());
    run(*fx, noise(5000, 0.5f), noise(5000, 0.5f));
    // Two seconds at 48 kHz give the filter's state time to die away, which is why only the last
    // 1024 samples are held to zero here. The comparison is exact but takes a negative zero too.
    const std::vector<float> zeros(96000, 0.0f);
    const Render y = run(*fx, zeros, zeros);
    EXPECT_TRUE(std::all_of(y.left.end() - 1024, y.left.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(y.right.end() - 1024, y.right.end(), [](float v) { return v == 0.0f; }));

    // Every effect on, from a reset: zeros throughout.
    auto s = defaults();
    s.dynamics.on = s.phaser.on = s.delay.on = s.reverb.on = s.limiter = true;
    s.dynamics.drive = 12.0f;
    auto on = make_chain(s);
    const Render z = run(*on, zeros, zeros);
    EXPECT_TRUE(std::all_of(z.left.begin(), z.left.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(z.right.begin(), z.right.end(), [](float v) { return v == 0.0f; }));
}

TEST(Chain, PiecesAreCutIntoSlicesOf256) {
    auto s = defaults();
    s.dynamics.on = s.phaser.on = s.delay.on = true;
    auto a = make_chain(s), b = make_chain(s);
    const auto l = noise(300, 0.5f, 3), r = noise(300, 0.5f, 4);
    // 300 samples must come out as one slice of 256 and one of 44. Chain b is given that cut by
    // hand through tail.run, and both outputs must then be equal in value at every sample.
    std::vector<float> al(300), ar(300), bl(300), br(300);
    a->process(l, r, al, ar);
    // The tail is handed copies, so l and r stay untouched for the check at the end; that check
    // makes the noise again from its seed.
    std::vector<float> li = l, ri = r;
    b->tail.run(false, std::span(li).first(256), std::span(ri).first(256), std::span(bl).first(256),
                std::span(br).first(256));
    b->tail.run(false, std::span(li).subspan(256), std::span(ri).subspan(256), std::span(bl).subspan(256),
                std::span(br).subspan(256));
    EXPECT_EQ(al, bl);
    EXPECT_EQ(ar, br);
    // The caller's input is left as it was.
    EXPECT_EQ(l, noise(300, 0.5f, 3));
}

// Switching a stage on and off while a tone plays: no output step larger than
// the largest one of the steady renders with the stage off and on, beyond what
// the crossfade itself moves per sample (the fastest share ramp, 10 ms for the
// limiter blend, covers 1/480 of the distance between the two renders, at most
// twice the amplitude, in one sample).
TEST(Chain, SwitchingStagesDoesNotClick) {
    struct Case {
        std::string name;
        // A plain function pointer: the lambdas in the table must not capture anything. It is
        // called with off and on for the same settings, so whatever it sets regardless of the
        // switch holds in both states.
        void (*set)(FxSettings&, bool);
        // Peak of the sine fed in, which also sets how much step the crossfade is allowed. The
        // limiter gets 2.0 so that it has something to reduce.
        float amplitude;
        float level = 1.0f;  // the largest gain of the mix law during the fade
    };
    // clang-format off
    const Case cases[] = {
        {"dynamics", [](FxSettings& s, bool on) { s.dynamics.on = on; s.dynamics.threshold = -30.0f; }, 0.5f},
        {"dynamics with drive",
         [](FxSettings& s, bool on) { s.dynamics.on = on; s.dynamics.drive = 9.0f; }, 0.5f},
        {"drive", [](FxSettings& s, bool on) { s.dynamics.on = true; s.dynamics.drive = on ? 9.0f : 0.0f; },
         0.5f},
        // The phaser's mix law raises the wet share in the middle of the range:
        // (1 - m) + m (1 + 1.5 m (1 - m)) peaks at 1.222 for m = 2/3.
        {"phaser", [](FxSettings& s, bool on) { s.phaser.on = on; s.phaser.mix = 1.0f; }, 0.5f, 1.2223f},
        {"delay", [](FxSettings& s, bool on) { s.delay.on = on; s.delay.mix = 1.0f; }, 0.5f},
        {"reverb", [](FxSettings& s, bool on) { s.reverb.on = on; s.reverb.mix = 1.0f; }, 0.5f},
        {"limiter", [](FxSettings& s, bool on) { s.limiter = on; }, 2.0f},
    };
    // clang-format on
    const std::size_t n = 48000;
    for (const Case& c : cases) {
        // One second of 220 Hz is a whole number of cycles, so rendering x again continues the
        // tone without a jump at the join.
        const auto x = sine(n, 220.0f, c.amplitude);
        float steady = 0.0f;
        for (bool on : {false, true}) {
            FxSettings s = all_off();
            c.set(s, on);
            auto fx = make_chain(s);
            run(*fx, x, x);  // past the start
            // The larger step of the two steady states counts, since a stage such as drive can
            // steepen the waveform by itself.
            steady = std::max(steady, max_step(run(*fx, x, x).left));
        }
        FxSettings off = all_off(), on = all_off();
        c.set(off, false);
        c.set(on, true);
        auto fx = make_chain(off);
        run(*fx, x, x);
        const Render y = run(*fx, x, x, 256, [&](std::size_t i) {
            // The callback only sees multiples of the piece length, so both switch points must be
            // multiples of 256 (47 and 118 pieces). With any other index the comparison would
            // never be true and the test would pass without switching.
            if (i == 12032) apply(*fx, on);
            if (i == 30208) apply(*fx, off);
        });
        // For an amplitude of 0.5 the crossfade may add 2 * 0.5 / 480 = 0.0021 per sample. The
        // left channel is enough, as both inputs are the same.
        EXPECT_LE(max_step(y.left), steady * c.level + 2.0f * c.amplitude / 480.0f) << c.name;
        EXPECT_TRUE(all_finite(y.left)) << c.name;
    }
}

// Feedback of 0.95 and a long reverb decay would keep a bad value circulating if it ever entered
// those loops, so two seconds of clean noise afterwards must come out finite, with or without a
// reset.
TEST(Chain, NonFiniteInputDoesNotStay) {
    auto s = defaults();
    s.dynamics.on = s.phaser.on = s.delay.on = s.reverb.on = s.limiter = true;
    s.dynamics.drive = 6.0f;
    s.delay.feedback = 0.95f;
    s.reverb.decay = 20.0f;
    for (float bad : {NAN, INFINITY}) {
        for (bool reset : {true, false}) {
            auto fx = make_chain(s);
            auto l = noise(4096, 0.5f), r = noise(4096, 0.5f, 2);
            for (std::size_t i = 1000; i < 1100; ++i) l[i] = bad;
            r[1050] = -bad;
            const Render dirty = run(*fx, l, r);
            EXPECT_FALSE(all_finite(dirty.left));  // a NaN counts as sound and passes
            if (reset) {
                // Same order as in make_chain: reset, settings, then the volume jump.
                fx->tail.reset();
                apply(*fx, s);
                fx->tail.jump_volume(s.volume);
            }
            const auto clean = noise(96000, 0.5f, 5);
            const Render y = run(*fx, clean, clean);
            // Without a reset the limiter's lookahead still holds the burst for a moment.
            const std::size_t from = reset ? 0 : 256;
            EXPECT_TRUE(
                std::all_of(y.left.begin() + from, y.left.end(), [](float v) { return std::isfinite(v); }))
                << bad << " reset " << reset;
            EXPECT_TRUE(
                std::all_of(y.right.begin() + from, y.right.end(), [](float v) { return std::isfinite(v); }))
                << bad << " reset " << reset;
        }
    }
}

// Settings given right after a reset must be in force before a single sample runs, hence the exact
// comparisons with no render in between. The first run moves the smoothed values and fills the
// state that the reset has to clear.
TEST(Chain, ResetPutsSmoothedSettingsAtTheirTargets) {
    auto s = defaults();
    s.dynamics.on = s.phaser.on = s.delay.on = true;
    auto fx = make_chain(s);
    run(*fx, noise(2000, 0.5f), noise(2000, 0.5f));
    s.dynamics.mix = 0.3f;
    s.phaser.mix = 0.8f;
    s.delay.mix = 0.6f;
    // With sync off the time counts in milliseconds: 100 ms at 48 kHz is the 4800 samples expected
    // below.
    s.delay.sync = false;
    s.delay.time = 100.0f;
    s.delay.colour = -1.0f;
    s.reverb.size = 1.0f;
    s.reverb.mix = 0.9f;
    fx->tail.reset();
    fx->tail.set_params(s);
    TailFx& t = fx->tail;
    EXPECT_EQ(t.dynamics.base.mix(), 0.3f);
    EXPECT_EQ(t.phaser.mix(), 0.8f);
    EXPECT_EQ(t.delay.wet(), 0.6f);
    EXPECT_EQ(t.delay.time(), 4800.0f);
    EXPECT_EQ(t.reverb.wet(), 0.9f);
    EXPECT_EQ(t.reverb.size(), 2.0f);
    // Only the delay's colour gains keep gliding.
    EXPECT_EQ(t.delay.high_gain(), 1.0f);
}

TEST(Chain, SilentSlicesSkipDynamicsAndPhaserButKeepTheirClocks) {
    auto s = all_off();
    s.dynamics.on = s.phaser.on = true;
    s.phaser.rate = 1.0f;
    auto fx = make_chain(s);
    run(*fx, noise(4800, 0.5f), noise(4800, 0.5f));
    // Both values are taken while sound has just been running; they are the starting points that
    // the skipped second is measured from.
    const float phase = fx->tail.phaser.phase();
    const float envelope = fx->tail.dynamics.base.envelope();
    const std::vector<float> zeros(48000, 0.0f);
    const Render y = run(*fx, zeros, zeros);
    // One second at 1 Hz: the LFO is back where it was.
    EXPECT_NEAR(fx->tail.phaser.phase(), phase, 1e-3f);
    EXPECT_GE(fx->tail.phaser_silent, 128u);
    EXPECT_EQ(fx->tail.dynamics.silent, 128u);
    // The skipped envelope still decays with the 100 ms release.
    const double release = 1.0 - std::exp(-1.0 / 4800.0);
    // 48000 samples are ten release times, so the envelope falls to e^-10, about 0.000045 of its
    // start.
    const double expected = envelope * std::pow(1.0 - release, 48000);
    // With an envelope of zero the next check would compare zero with zero at zero tolerance and
    // prove nothing.
    EXPECT_GT(expected, 0.0);
    EXPECT_NEAR(fx->tail.dynamics.base.envelope(), expected, expected * 0.01);
    EXPECT_TRUE(std::all_of(y.left.end() - 256, y.left.end(), [](float v) { return v == 0.0f; }));
}

TEST(Chain, SwitchingDelayAndLimiterOnAgainStartsClean) {
    auto s = all_off();
    s.delay.on = true;
    s.delay.mix = 0.5f;
    s.delay.feedback = 0.9f;
    s.limiter = true;
    auto fx = make_chain(s);
    run(*fx, sine(9600, 300.0f, 3.0f), sine(9600, 300.0f, 3.0f));
    // Confirms that the limiter was really pulling the level down; otherwise the gain of 1 at the
    // end would say nothing about a fresh start.
    EXPECT_LT(fx->tail.limiter.gain(), 0.5f);
    auto off = s;
    off.delay.on = false;
    off.limiter = false;
    apply(*fx, off);
    const std::vector<float> zeros(48000, 0.0f);
    run(*fx, zeros, zeros);
    // The blend has to fade out completely before the limiter goes inactive. Only then is
    // switching it on again a start and not a reversal of the fade.
    EXPECT_FALSE(fx->tail.limiter_active);
    apply(*fx, s);
    const Render y = run(*fx, zeros, zeros);
    // At a feedback of 0.9 any remains of the tone in the delay line would be audible now, as the
    // input is pure zeros.
    EXPECT_TRUE(std::all_of(y.left.begin(), y.left.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(fx->tail.limiter.gain(), 1.0f);
    EXPECT_EQ(fx->tail.blend.current, 1.0f);
}

TEST(Chain, LimiterHoldsTheChainUnderItsCeiling) {
    auto s = all_off();
    s.limiter = true;
    s.volume = 6.0f;
    auto fx = make_chain(s);
    const auto x = sine(48000, 1000.0f, 1.0f);  // 2.0 after the volume
    const Render y = run(*fx, x, x);
    EXPECT_LE(peak(y.left, 4800), StereoLimiter::CEILING * 1.0005f);
    // The held gain must be the ceiling over the incoming peak: 0.931 / 1.99526 = 0.467, or -6.62
    // dB, within 0.05 dB.
    EXPECT_NEAR(20.0f * std::log10(fx->tail.limiter.hold), 20.0f * std::log10(0.931f / 1.99526f), 0.05f);
}

TEST(Chain, RefusesSampleRatesItCannotFilterAt) {
    // The limit lies between 11 and 11.2 Hz. The braces matter: written with parentheses as a
    // statement, TailFx(rate) would declare a variable named rate and not construct from the
    // loop's value.
    for (float rate : {0.0f, -48000.0f, 11.0f, NAN, INFINITY})
        EXPECT_THROW(TailFx{rate}, common::Broken) << rate;
    // The lowest rate it accepts still processes.
    TailFx low(11.2f);
    low.reset();
    low.set_params(all_off());
    // The underscore is needed because `or` is an operator token in C++.
    std::vector<float> l(16, 0.5f), r(16, 0.5f), ol(16), or_(16);
    low.run(true, l, r, ol, or_);
    EXPECT_TRUE(std::isfinite(ol[15]));
}

// Renders recorded from the per-sample chain before it ran stage by stage and
// with its own exp and log: both changes may move results by float rounding
// only. The renders run through the delay and reverb feedback, so the ulps
// spread; the measured difference is below 5e-7 at a peak of 0.96.
TEST(Chain, MatchesTheRecordedPerSampleRenders) {
    struct Point {
        // Sample index into the render; it must stay below the 24576 samples rendered.
        std::size_t at;
        float left, right;
    };
    struct Scenario {
        bool everything;  // all stages and drive, with the drive switched down and up again
        // Sum of squares over each channel. It covers the samples between the listed points, where
        // a local change would otherwise go unseen.
        double energy_left, energy_right;
        std::vector<Point> points;
    };
    // clang-format off
    const Scenario scenarios[] = {
        {true, 1301.08431277, 1133.56409333,
        {
             {500, -0.0265905317f, 0.0204286575f}, {2000, 0.386746734f, -0.105155416f},
             {3500, 0.0669171885f, 0.00293930992f}, {5000, 0.110276014f, 0.337352902f},
             {6500, 0.000696834526f, 0.140580535f}, {8000, 0.055196479f, 0.0696272478f},
             {9500, 0.106286064f, -0.0240435544f}, {11000, -0.0849513412f, -0.0404774845f},
             {12500, -0.102780543f, 0.117278926f}, {14000, 0.0263730455f, 0.131686956f},
             {15500, 0.131850228f, 0.0103461007f}, {17000, -0.621855438f, -0.325358808f},
             {18500, 0.127648294f, 0.102513179f}, {20000, 0.0931195915f, 0.720990598f},
             {21500, 0.427695572f, 0.0881746858f}, {23000, 0.682974637f, -0.311250031f},
             {24500, -0.151466578f, -0.375096202f},
        }},
        {false, 118.410025543, 97.6210872589,
        {
             {500, -0.275894076f, 0.13181679f}, {2000, -0.0910558179f, -0.000659781334f},
             {3500, 0.142846733f, -0.179943264f}, {5000, -0.137398064f, -0.0274429098f},
             {6500, 0.0823201165f, -0.071947597f}, {8000, 0.173648551f, 0.00533307763f},
             {9500, -0.0303975884f, -0.0523406975f}, {11000, -0.0592376254f, 0.0129136229f},
             {12500, 0.00884005334f, 0.041960571f}, {14000, 0.00968822557f, 0.00649337796f},
             {15500, 0.0037975926f, 0.022058811f}, {17000, 0.0247774329f, -0.0137808071f},
             {18500, 0.0139080007f, 0.0374034196f}, {20000, -0.00281916792f, -0.0119664371f},
             {21500, -0.000833842903f, 0.0217135996f}, {23000, 0.0133920284f, 0.000691491005f},
             {24500, -0.0136066508f, 0.00462138699f},
        }},
    };
    // clang-format on
    for (const Scenario& sc : scenarios) {
        FxSettings s = defaults();
        s.volume = -6.0f;
        s.dynamics.on = s.phaser.on = true;
        if (sc.everything) {
            s.delay.on = s.reverb.on = s.limiter = true;
            s.dynamics.drive = 12.0f;
        }
        auto fx = make_chain(s);
        const std::size_t n = 3 * 8192;
        const auto l = noise(n, 0.5f, 7), r = noise(n, 0.5f, 8);
        // Settings can only change at piece starts, and 8192 and 16384 are both multiples of 1024.
        // The lambda edits s itself, so changes add up: the full scenario goes from drive 12 to 0
        // and then to 24 with ratio 8.
        const Render out = run(*fx, l, r, 1024, [&](std::size_t i) {
            if (sc.everything && i == 8192) s.dynamics.drive = 0.0f;
            // The comma keeps both assignments under the one condition; a semicolon there would
            // set the ratio at every piece.
            if (sc.everything && i == 16384) s.dynamics.drive = 24.0f, s.dynamics.ratio = 8.0f;
            if (!sc.everything && i == 8192) s.dynamics.threshold = -30.0f;
            // Must come after the edits above, or the chain would get the previous settings.
            if (i == 8192 || i == 16384) apply(*fx, s);
        });
        double el = 0.0, er = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            // The cast makes the product and the sum run in double, so that rounding over 24576
            // terms stays far below the relative tolerance of 1e-6.
            el += static_cast<double>(out.left[i]) * out.left[i];
            er += static_cast<double>(out.right[i]) * out.right[i];
        }
        EXPECT_NEAR(el, sc.energy_left, 1e-6 * sc.energy_left) << sc.everything;
        EXPECT_NEAR(er, sc.energy_right, 1e-6 * sc.energy_right) << sc.everything;
        for (const Point& p : sc.points) {
            EXPECT_NEAR(out.left[p.at], p.left, 2e-6f) << sc.everything << " at " << p.at;
            EXPECT_NEAR(out.right[p.at], p.right, 2e-6f) << sc.everything << " at " << p.at;
        }
    }
}

TEST(Chain, RendersRepeatBitForBit) {
    FxSettings s = defaults();
    s.dynamics.on = s.phaser.on = s.delay.on = s.limiter = true;
    s.dynamics.drive = 18.0f;
    const auto l = noise(20000, 0.7f, 5), r = noise(20000, 0.7f, 6);
    auto first = make_chain(s), second = make_chain(s);
    // Pieces of 1000 are cut into 256, 256, 256 and 232, those of 333 into 256 and 77. Equal
    // output therefore also shows that no stage's result depends on where the slice borders fall,
    // besides two chains not sharing state.
    const Render a = run(*first, l, r, 1000), b = run(*second, l, r, 333);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

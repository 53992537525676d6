/*
 * Checks the feedback delay reverb from its derived numbers up to its sound: line lengths, loop
 * gain and damping first, then the decay measured from an impulse, the glide of the size,
 * switching off and on, bad input and the block form. Most tests start from a reverb that was
 * cleared and then given its settings, so those hold from the first sample. The tail recirculates,
 * so the later tests run well past the longest line before they trust what comes out.
 */
#include "fx/reverb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "block_form.hpp"
#include "fx_support.hpp"

using namespace orvane_fx;
using fx_test::RATE;

namespace {

// The mix defaults to 1, so that the decay measurement sees the wet signal without the dry impulse
// on top.
ReverbSettings settings(float size, float decay, float damp, float mix = 1.0f, bool on = true) {
    return {size, decay, damp, mix, on};
}

// clear() has to come first: the first set_params after it takes the size at once, while a later
// one makes it glide.
FdnReverb fresh(const ReverbSettings& s) {
    FdnReverb r(RATE);
    r.clear();
    r.set_params(s);
    return r;
}

// Decay time to -60 dB from the backward-integrated energy of an impulse
// response, fitted between -5 and -25 dB.
double decay_time(const std::vector<double>& energy) {
    // One extra zero at the end lets the backward sum read edc[i + 1] at the last sample.
    std::vector<double> edc(energy.size() + 1, 0.0);
    for (std::size_t i = energy.size(); i-- > 0;) edc[i] = edc[i + 1] + energy[i];
    std::size_t start = 0, end = 0;
    for (std::size_t i = 0; i < energy.size(); ++i) {
        const double db = 10.0 * std::log10(edc[i] / edc[0]);
        // Zero doubles as "not found yet"; that works because the curve is 0 dB at index 0 and
        // cannot start there.
        if (start == 0 && db <= -5.0) start = i;
        if (db <= -25.0) {
            end = i;
            break;
        }
    }
    // Least-squares slope of the curve in dB per second between the two points.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(end - start + 1);
    for (std::size_t i = start; i <= end; ++i) {
        const double x = i / static_cast<double>(RATE), y = 10.0 * std::log10(edc[i] / edc[0]);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // A slope of -25 dB per second gives 2.4 s.
    return -60.0 / slope;
}

}  // namespace

TEST(Reverb, LineLengthsAndBufferAt48k) {
    FdnReverb r(RATE);
    const float expected[] = {1425.6f, 1780.8f, 1972.8f, 2097.6f, 2558.4f, 2865.6f, 3220.8f, 3806.4f};
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(r.base_length(j), expected[j], 1e-3f);
    EXPECT_EQ(r.frames(), 8192u);
    // The size factor is 0.2 + 1.8 x setting, here 0.55. At the largest factor, 2, the longest
    // line takes 7612.8 frames, which fit in the 8192.
    EXPECT_EQ(r.size(), 1.19f);
    EXPECT_NEAR(r.loop_gain(), 0.8386f, 1e-4f);
    EXPECT_NEAR(r.damping(), std::exp(-2.0 * std::numbers::pi * 3162.2777 / RATE), 1e-6);
}

// The gain is what the mean line must lose per pass: 2466 samples x 1.19 is 61.1 ms, and 10^(-3 x
// 0.0611 / 2.4) = 0.8386. It is capped at 0.999, so even an endless decay dies away. The corner
// falls geometrically from 20000 Hz to 500 Hz, with its midpoint at 3162 Hz, and damping above 1
// counts as 1.
TEST(Reverb, LoopGainAndDampingFromTheSettings) {
    struct Case {
        float size, decay, damp, gain, corner;
    };
    for (const Case c :
         {Case{1.0f, 0.1f, 0.0f, 0.00083f, 20000.0f}, Case{0.0f, 20.0f, 1.0f, 0.9964f, 500.0f},
          Case{1.0f, 0.01f, 0.5f, 0.00083f, 3162.2777f},  // below 0.1 s counts as 0.1 s
          Case{0.55f, 2.4f, 0.5f, 0.8386f, 3162.2777f}, Case{0.0f, 1e9f, 2.0f, 0.999f, 500.0f}}) {
        FdnReverb r = fresh(settings(c.size, c.decay, c.damp));
        EXPECT_NEAR(r.loop_gain(), c.gain, 1e-4f) << c.size << " " << c.decay;
        EXPECT_NEAR(r.damping(), std::exp(-2.0 * std::numbers::pi * c.corner / RATE), 1e-5) << c.damp;
    }
}

TEST(Reverb, DecayTimeFromTheEnergyCurveMatchesTheSetting) {
    struct Case {
        float size, decay, damp;
    };
    for (const Case c :
         {Case{0.55f, 2.4f, 0.0f}, Case{0.0f, 0.6f, 0.0f}, Case{1.0f, 4.0f, 0.0f}, Case{0.3f, 1.2f, 0.2f}}) {
        FdnReverb r = fresh(settings(c.size, c.decay, c.damp));
        // The fit ends at -25 dB, about 0.42 of the decay time. Recording past 0.8 of it keeps the
        // cut-off tail from bending the curve there.
        const std::size_t n = static_cast<std::size_t>((0.8 * c.decay + 0.3) * RATE);
        std::vector<double> energy(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Stereo y = r.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f);
            energy[i] = static_cast<double>(y.left) * y.left + static_cast<double>(y.right) * y.right;
        }
        EXPECT_NEAR(decay_time(energy), c.decay, 0.2 * c.decay) << c.size << " " << c.decay;
    }
}

TEST(Reverb, SizeGlidesOverHalfASecondExceptAfterReset) {
    FdnReverb r = fresh(settings(1.0f, 2.0f, 0.5f));
    EXPECT_EQ(r.size(), 2.0f);
    r.set_params(settings(0.0f, 2.0f, 0.5f));
    for (int i = 0; i < 24000; ++i) r.process(0.0f, 0.0f);
    // 24000 samples are one time constant, so 1/e of the 1.8 step remains: about 0.86.
    EXPECT_NEAR(r.size(), 0.2f + 1.8f * std::exp(-1.0f), 1e-3f);
}

TEST(Reverb, SwitchedOnAgainStartsFromEmptyLines) {
    FdnReverb r = fresh(settings(0.8f, 10.0f, 0.0f));
    for (int i = 0; i < 2000; ++i) r.process(0.5f, -0.5f);
    r.set_params(settings(0.8f, 10.0f, 0.0f, 1.0f, false));
    // The count bounds the wait to 2 s, so a fade that never ends fails the check below instead of
    // hanging.
    int n = 0;
    while (r.sounding() && n < 96000) r.process(0.0f, 0.0f), ++n;
    EXPECT_FALSE(r.sounding());
    r.bypassed();  // the chain stops calling it
    r.set_params(settings(0.8f, 10.0f, 0.0f));
    // The old tail (10 s of decay) does not come back.
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(r.process(0.0f, 0.0f), (Stereo{0.0f, 0.0f})) << i;
}

// A long decay without damping keeps the loop gain high, and 10000 samples outlast the longest
// line (about 4190 here), so a bad value stored in a line would come round to the output.
TEST(Reverb, NonFiniteInputNeverEntersTheLines) {
    FdnReverb r = fresh(settings(0.5f, 20.0f, 0.0f));
    for (float bad : {NAN, INFINITY}) {
        r.process(bad, 0.0f);
        for (int i = 0; i < 10000; ++i) {
            const Stereo y = r.process(0.01f, 0.01f);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << bad << " " << i;
        }
    }
}

// The chain's block loop runs as process pair by pair: steady; with a size
// glide and new decay and damping; switched off (the fade ends inside a
// piece) and on again (empty lines, the intake fading in).
TEST(Reverb, RunMatchesProcessPairByPair) {
    struct Case {
        const char* name;
        ReverbSettings first, then;
    };
    const Case cases[] = {
        {"steady", settings(0.5f, 2.0f, 0.5f, 0.3f), settings(0.5f, 2.0f, 0.5f, 0.3f)},
        {"size glide", settings(0.2f, 1.0f, 0.1f, 0.5f), settings(0.9f, 8.0f, 0.9f, 0.5f)},
        {"off and on", settings(0.5f, 2.0f, 0.5f, 0.3f), settings(0.5f, 2.0f, 0.5f, 0.3f, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FdnReverb a = fresh(c.first), b = fresh(c.first);
        // The new settings hold for indices 6000 to 15999. That is shorter than the glide's time
        // constant, so the size is still moving when the first settings return.
        fx_test::expect_block_form_matches<FdnReverb>(
            a, b, 24000, fx_test::chain_pairs<FdnReverb>,
            [](FdnReverb& v, float* l, float* r, std::size_t n) { v.run(l, r, n); },
            [&c](FdnReverb& v, std::size_t i) { v.set_params(i >= 6000 && i < 16000 ? c.then : c.first); });
    }
}

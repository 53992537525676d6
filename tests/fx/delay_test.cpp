#include "fx/delay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "block_form.hpp"
#include "fx_support.hpp"

using namespace orvane_fx;
using fx_test::RATE;

namespace {

DelaySettings settings(bool sync, std::uint64_t division, float time_ms, float feedback = 0.0f,
                       float mix = 1.0f, bool ping_pong = false, float colour = 0.0f) {
    return {division, time_ms, feedback, mix, colour, true, sync, ping_pong};
}

// A delay fresh from reset, so the time lands at once.
StereoDelay fresh(float rate, const DelaySettings& s, float tempo = 120.0f) {
    StereoDelay d(rate);
    d.clear();
    d.tempo = tempo;
    d.set_params(s);
    return d;
}

// Index of the loudest output after a unit impulse at sample 0.
std::size_t first_echo(StereoDelay& d, std::size_t limit) {
    std::size_t at = 0;
    float top = 0.0f;
    for (std::size_t i = 0; i < limit; ++i) {
        const float y = std::abs(d.process(i == 0 ? 1.0f : 0.0f, 0.0f).left);
        if (i > 0 && y > top) top = y, at = i;
    }
    return at;
}

}  // namespace

TEST(Delay, LinesHoldFourSecondsRoundedUp) {
    StereoDelay d(RATE);
    EXPECT_EQ(d.capacity(), 262144u);
    EXPECT_EQ(d.longest(), 262140.0f);
    EXPECT_EQ(d.time(), 18000.0f);  // a dotted eighth at 120 beats per minute
    EXPECT_EQ(StereoDelay(44100.0f).capacity(), 262144u);
    EXPECT_EQ(StereoDelay(96000.0f).capacity(), 524288u);
}

TEST(Delay, EchoComesBackAfterTheSetTime) {
    struct Case {
        float rate;
        bool sync;
        std::uint64_t division;
        float tempo, time_ms;
        double samples;
    };
    const Case cases[] = {
        {RATE, true, 10, 120.0f, 0.0f, 18000},  // "1/8." at 120: 375 ms
        {RATE, true, 6, 90.0f, 0.0f, 32000},    // "1/4" at 90: 666.67 ms
        {RATE, true, 12, 150.0f, 0.0f, 4800},   // "1/16" at 150: 100 ms
        {RATE, true, 40, 120.0f, 0.0f, 2000},   // past the last division: "1/32T"
        {RATE, true, 1, 60.0f, 0.0f, 262140},   // "1/1." at 60 asks for 6 s: the longest delay
        {RATE, false, 0, 120.0f, 250.0f, 12000},
        {RATE, false, 0, 120.0f, 0.5f, 48},  // below 1 ms counts as 1 ms
        {RATE, false, 0, 120.0f, 4000.0f, 192000},
        {RATE, false, 0, 120.0f, 9000.0f, 192000},  // above 4 s counts as 4 s
        {1000.0f, false, 0, 120.0f, 1.0f, 1},       // one sample: the input comes back 2 later
    };
    for (const Case& c : cases) {
        StereoDelay d = fresh(c.rate, settings(c.sync, c.division, c.time_ms), c.tempo);
        EXPECT_NEAR(d.time(), c.samples, c.samples * 1e-6) << c.tempo << " " << c.time_ms;
        // A line of delay d gives back its input d + 1 samples later.
        const auto echo = static_cast<std::size_t>(c.samples) + 1;
        EXPECT_EQ(first_echo(d, echo + 10), echo) << c.tempo << " " << c.time_ms;
    }
}

TEST(Delay, PingPongSendsTheFirstEchoOfALeftImpulseRight) {
    // "1/16" at 120 beats per minute: exactly 6000 samples.
    StereoDelay d = fresh(RATE, settings(true, 12, 0.0f, 0.5f, 1.0f, true));
    std::vector<Stereo> y;
    for (int i = 0; i < 12100; ++i) y.push_back(d.process(i == 0 ? 1.0f : 0.0f, 0.0f));
    for (int i = 0; i < 12002; ++i) {
        if (y[i].left != 0.0f) ADD_FAILURE() << "left at " << i;
        if (i != 6001 && i < 12000 && y[i].right != 0.0f) ADD_FAILURE() << "right at " << i;
    }
    EXPECT_EQ(y[6001].right, 1.0f);
    // The second echo is the first one fed back once (through the DC blocker), on the left.
    EXPECT_NEAR(y[12002].left, 0.5f, 0.01f);
}

TEST(Delay, MixIsEqualPower) {
    struct Case {
        float mix, dry, wet;
    };
    for (const Case c :
         {Case{1.0f, 0.0f, 1.0f}, Case{0.5f, 0.70710678f, 0.70710678f}, Case{0.0f, 1.0f, 0.0f}}) {
        // "1/32" at 120 beats per minute: exactly 3000 samples.
        StereoDelay d = fresh(RATE, settings(true, 15, 0.0f, 0.0f, c.mix));
        Stereo y{};
        for (int i = 0; i <= 3001; ++i) {
            y = d.process(i == 0 ? 1.0f : 0.0f, 0.0f);
            if (i == 0) {
                EXPECT_NEAR(y.left, c.dry, 1e-6f) << c.mix;
            }
        }
        EXPECT_NEAR(y.left, c.wet, 1e-6f) << c.mix;
    }
}

TEST(Delay, TiltGains) {
    const float a12 = std::pow(10.0f, -12.0f / 20.0f);
    struct Case {
        float colour, low, high;
    };
    for (const Case c :
         {Case{0.0f, 1.0f, 1.0f}, Case{-1.0f, 1.0f, a12}, Case{1.0f, a12, 1.0f},
          Case{0.5f, std::pow(10.0f, -6.0f / 20.0f), 1.0f}, Case{-3.0f, 1.0f, a12}, Case{NAN, 1.0f, a12}}) {
        const auto [low, high] = delay::tilt_gains(c.colour);
        EXPECT_NEAR(low, c.low, 1e-6f) << c.colour;
        EXPECT_NEAR(high, c.high, 1e-6f) << c.colour;
    }
}

TEST(Delay, DarkColourTakesHighsOutOfEveryRepeat) {
    // A 10 kHz burst: the tilt at -1 is 1 + (0.2512 - 1) x (1 - lowpass), 0.3109 in
    // magnitude there, applied once more to every repeat.
    StereoDelay d = fresh(RATE, settings(false, 0, 20.0f, 0.9f, 1.0f, false, -1.0f));
    for (int i = 0; i < 48000; ++i) d.process(0.0f, 0.0f);  // let the colour gains land
    EXPECT_NEAR(d.high_gain(), std::pow(10.0f, -12.0f / 20.0f), 1e-5f);
    const auto burst = fx_test::sine(400, 10000.0f, 1.0f);
    std::vector<float> y;
    for (int i = 0; i < 4000; ++i) y.push_back(d.process(i < 400 ? burst[i] : 0.0f, 0.0f).left);
    auto rms = [&](int from) {
        double e = 0.0;
        for (int i = from; i < from + 240; ++i) e += static_cast<double>(y[i]) * y[i];
        return std::sqrt(e / 240.0);
    };
    const double first = rms(961 + 80), second = rms(2 * 961 + 80);
    EXPECT_NEAR(first, std::sqrt(0.5), 0.01);
    EXPECT_NEAR(second / first, 0.9 * 0.3109, 0.01);
}

TEST(Delay, FullFeedbackOnAnOffsetStaysBoundedAndDecays) {
    StereoDelay d = fresh(RATE, settings(false, 0, 50.0f, 0.95f));
    Stereo y{};
    for (int i = 0; i < 5 * 48000; ++i) y = d.process(1.0f, 1.0f);
    // Without the DC blocker the line would settle at 1 / (1 - 0.95) = 20.
    EXPECT_NEAR(y.left, 1.0f, 0.1f);
    for (int i = 0; i < 15 * 48000; ++i) y = d.process(0.0f, 0.0f);
    EXPECT_LT(std::abs(y.left), 1e-4f);
}

TEST(Delay, TimeChangesGlideExceptRightAfterReset) {
    StereoDelay d = fresh(RATE, settings(false, 0, 100.0f));
    EXPECT_EQ(d.time(), 4800.0f);
    d.set_params(settings(false, 0, 200.0f));
    d.process(0.0f, 0.0f);
    EXPECT_GT(d.time(), 4800.0f);
    EXPECT_LT(d.time(), 4900.0f);
    for (int i = 0; i < 4800; ++i) d.process(0.0f, 0.0f);  // one time constant
    EXPECT_NEAR(d.time(), 9600.0f - 4800.0f * std::exp(-1.0f), 5.0f);
}

TEST(Delay, SwitchingOnAgainStartsFromEmptyLines) {
    StereoDelay d = fresh(RATE, settings(false, 0, 10.0f, 0.9f));
    for (int i = 0; i < 100; ++i) d.process(1.0f, 1.0f);
    d.bypassed();
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(d.process(0.0f, 0.0f).left, 0.0f) << i;
}

TEST(Delay, NonFiniteInputNeverEntersTheLines) {
    StereoDelay d = fresh(RATE, settings(false, 0, 1.0f, 0.95f));
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        d.process(bad, bad);
        for (int i = 0; i < 1000; ++i) {
            const Stereo y = d.process(0.1f, 0.1f);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << bad << " " << i;
        }
    }
}

// The chain's block loop runs as process pair by pair: steady; with colour,
// ping-pong and a time glide; switched off (the fade ends inside a piece)
// and on again (empty lines, the intake fading in).
TEST(Delay, RunMatchesProcessPairByPair) {
    struct Case {
        const char* name;
        DelaySettings first, then;
    };
    DelaySettings off = settings(false, 0, 40.0f, 0.6f, 0.5f);
    off.on = false;
    const Case cases[] = {
        {"steady", settings(false, 0, 40.0f, 0.6f, 0.5f), settings(false, 0, 40.0f, 0.6f, 0.5f)},
        {"colour, ping-pong, glide", settings(false, 0, 30.0f, 0.7f, 0.4f, true, -0.6f),
         settings(false, 0, 12.0f, 0.7f, 0.4f, true, 0.8f)},
        {"off and on", settings(false, 0, 40.0f, 0.6f, 0.5f), off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StereoDelay a = fresh(RATE, c.first), b = fresh(RATE, c.first);
        fx_test::expect_block_form_matches<StereoDelay>(
            a, b, 24000, fx_test::chain_pairs<StereoDelay>,
            [](StereoDelay& d, float* l, float* r, std::size_t n) { d.run(l, r, n); },
            [&c](StereoDelay& d, std::size_t i) { d.set_params(i >= 6000 && i < 16000 ? c.then : c.first); });
    }
}

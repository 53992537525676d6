/*
 * Builds the effect settings and test signals that the tests feed to the stages, and measures the
 * resulting output. The signals depend only on their arguments, so separate renders can be
 * compared bit for bit.
 */
#pragma once
// Settings and signals shared by the effect tests.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "fx/settings.hpp"

namespace fx_test {

inline constexpr float RATE = 48000.0f;

// The default patch's effect settings.
inline orvane_fx::FxSettings defaults() {
    orvane_fx::FxSettings s;
    s.hp_cutoff = 20.0f;
    s.dynamics = {-12.0f, 4.0f, 10.0f, 100.0f, 0.0f, 0.0f, 1.0f, false};
    s.phaser = {0.4f, 0.6f, 0.3f, 0.5f, 1.0f, false};
    // By position: division, milliseconds, feedback, mix, colour, on, sync, ping-pong. Division 10
    // is a dotted eighth, 375 ms at 120 beats per minute, the same as the free time.
    s.delay = {10, 375.0f, 0.45f, 0.25f, 0.0f, false, true, false};
    s.reverb = {0.55f, 2.4f, 0.5f, 0.2f, true};
    s.volume = -20.0f;
    s.limiter = false;
    return s;
}

// Every stage off, 0 dB, limiter off.
inline orvane_fx::FxSettings all_off() {
    orvane_fx::FxSettings s = defaults();
    // Reverb is the one stage that defaults() leaves on; another switched on there must be
    // switched off here.
    s.reverb.on = false;
    s.volume = 0.0f;
    return s;
}

inline std::vector<float> sine(std::size_t n, float freq, float amplitude, float rate = RATE) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * freq * i / rate));
    return out;
}

// Repeatable white noise in -amplitude..amplitude (xorshift64*).
inline std::vector<float> noise(std::size_t n, float amplitude, std::uint64_t seed = 1) {
    std::vector<float> out(n);
    // The + 1 keeps seed 0 from giving state 0, which xorshift never leaves.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (float& v : out) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        const std::uint64_t r = x * 0x2545F4914F6CDD1Dull;
        // The top 24 bits fit a float exactly: 12582912 / 8388608 - 1 = 0.5. The range includes
        // -amplitude but stops just short of +amplitude.
        v = amplitude * (static_cast<float>(r >> 40) / 8388608.0f - 1.0f);
    }
    return out;
}

// Largest sample-to-sample change.
inline float max_step(const std::vector<float>& x, std::size_t from = 1) {
    float m = 0.0f;
    // Starts at 1 at the earliest, since each step needs the sample before it.
    for (std::size_t i = from < 1 ? 1 : from; i < x.size(); ++i) m = std::max(m, std::abs(x[i] - x[i - 1]));
    return m;
}

inline float peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float m = 0.0f;
    for (std::size_t i = from; i < x.size() && i < to; ++i) m = std::max(m, std::abs(x[i]));
    return m;
}

}  // namespace fx_test

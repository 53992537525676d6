// Random sounds played through the instrument's engine: one note, key 48,
// held for 3 s at 48 kHz.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "bridge/note.hpp"
#include "engine/params.hpp"
#include "engine/quorlander_engine.hpp"
#include "instrument/random/random.hpp"
#include "random_support.hpp"

namespace {

namespace rnd = quorlander::random;
using loomwright_bridge::NoteEvent;
using quorlander_engine::Global;
using quorlander_engine::Param;

constexpr float RATE = 48000.0f;
constexpr std::size_t BLOCK = 256;
constexpr std::size_t LENGTH = 144000;  // 3 s
constexpr std::uint8_t KEY = 48;
constexpr float VELOCITY = 100.0f / 127.0f;

struct Level {
    float rms_db = 0.0f;
    float peak_db = 0.0f;
    bool finite = true;
};

float dbfs(double linear) { return static_cast<float>(20.0 * std::log10(std::max(linear, 1e-12))); }

Level play(const std::vector<float>& values) {
    quorlander_engine::QuorlanderEngine engine(RATE);
    for (std::uint32_t i = 0; i < values.size(); ++i) engine.set_param(i, values[i]);
    engine.reset();
    engine.transport({});
    engine.note(NoteEvent{NoteEvent::NoteOn{0, KEY, VELOCITY}});
    std::array<float, BLOCK> left{}, right{};
    double sum = 0.0, peak = 0.0;
    Level out;
    for (std::size_t at = 0; at < LENGTH; at += BLOCK) {
        const std::array<std::span<float>, 2> io{std::span(left), std::span(right)};
        engine.process(io);
        for (const auto* ch : {&left, &right}) {
            for (const float x : *ch) {
                out.finite = out.finite && std::isfinite(x);
                sum += static_cast<double>(x) * x;
                peak = std::max(peak, static_cast<double>(std::fabs(x)));
            }
        }
    }
    out.rms_db = dbfs(std::sqrt(sum / static_cast<double>(2 * LENGTH)));
    out.peak_db = dbfs(peak);
    return out;
}

struct Spread {
    float low = 1e9f, high = -1e9f;
    double sum = 0.0, squares = 0.0;
    int n = 0;
    void add(float x) {
        low = std::min(low, x);
        high = std::max(high, x);
        sum += x;
        squares += static_cast<double>(x) * x;
        ++n;
    }
    double deviation() const { return std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))); }
};

// None silent, none clipping; the levels across seeds lie in one band, and
// the volume trim narrows their spread: the deviation of the renders' RMS
// is smaller than that of the same renders at a fixed volume (RMS less the
// trim's gain). Two hundred seeds in two halves, so that they run side by side.
void render_seeds(std::uint32_t first, std::uint32_t count) {
    const auto defaults = random_support::defaults();
    Spread trimmed, untrimmed;
    for (std::uint32_t s = first; s < first + count; ++s) {
        loomwright::Rng rng = loomwright::Seed{s}.rng();
        const auto sound = rnd::random_sound(rng, {}, defaults);
        const Level level = play(sound.values);
        const float volume = sound.values[Param::Global(Global::Volume).index()];
        if (std::getenv("QL_RANDOM_LEVELS"))
            std::printf("%5u %-9s rms %6.1f dBFS  peak %6.1f dBFS  volume %6.1f dB\n", s,
                        sound.category.c_str(), level.rms_db, level.peak_db, volume);
        EXPECT_TRUE(level.finite) << s;
        EXPECT_GT(level.rms_db, -50.0f) << s << " " << sound.category;
        EXPECT_LE(level.peak_db, 0.0f) << s << " " << sound.category;
        trimmed.add(level.rms_db);
        untrimmed.add(level.rms_db - volume);
    }
    std::printf("rms %.1f .. %.1f dBFS, deviation %.1f dB (%.1f dB at a fixed volume)\n", trimmed.low,
                trimmed.high, trimmed.deviation(), untrimmed.deviation());
    EXPECT_GE(trimmed.low, -45.0f);
    EXPECT_LE(trimmed.high, -6.0f);
    EXPECT_LT(trimmed.deviation(), 6.0);
    EXPECT_LT(trimmed.deviation(), untrimmed.deviation());
}

TEST(RandomRender, Seeds0To99AtKey48) { render_seeds(0, 100); }
TEST(RandomRender, Seeds100To199AtKey48) { render_seeds(100, 100); }

}  // namespace

// The curves the factory presets draw, read back from their texts and played
// as the oscillators play them: the waves the comments name.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "engine/curve.hpp"
#include "engine/patch.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "instrument/params.hpp"
#include "model/preset.hpp"

namespace {

namespace engine = quorlander_engine;

constexpr std::size_t N = 4096;  // samples over one period

engine::Patch patch_of(std::string_view name) {
    for (const auto& row : quorlander::FACTORY_PRESETS) {
        if (row.name != name) continue;
        const auto preset = loomwright_model::Preset::parse(row.text);
        EXPECT_TRUE(preset.has_value());
        const std::vector<float> v = preset->values_for(quorlander::PARAMS);
        std::array<float, engine::PARAM_COUNT> values{};
        std::copy(v.begin(), v.end(), values.begin());
        return engine::Patch::from_values(values);
    }
    ADD_FAILURE() << "no factory preset " << name;
    return engine::params::init_patch();
}

// One period of oscillator `osc` (0 or 1) at morph position `x`, as drawn.
std::vector<float> period(std::string_view name, std::size_t osc, float x) {
    const engine::OscPatch o = patch_of(name).osc[osc];
    engine::LaneParams lp;
    lp.compute(o.curves[0], o.curves[1], o.points, 1u << 20, x);
    std::vector<float> out(N);
    for (std::size_t i = 0; i < N; ++i)
        out[i] = lp.eval(static_cast<std::uint32_t>((std::uint64_t{i} << 32) / N));
    return out;
}

float phase(std::size_t i) { return static_cast<float>(i) / N; }

float max_error(const std::vector<float>& wave, float (*ideal)(float)) {
    float e = 0.0f;
    for (std::size_t i = 0; i < N; ++i) e = std::max(e, std::fabs(wave[i] - ideal(phase(i))));
    return e;
}

float sine(float p) { return std::sin(6.2831853f * p); }
float triangle(float p) { return p < 0.25f ? 4 * p : p < 0.75f ? 2 - 4 * p : 4 * p - 4; }
float falling(float p) { return 1 - 2 * p; }
float rising(float p) { return 2 * p - 1; }

// The share of the period spent above zero.
float duty(const std::vector<float>& wave) {
    return static_cast<float>(std::count_if(wave.begin(), wave.end(), [](float v) { return v > 0; })) / N;
}

// The distinct values of a wave held in steps, in the order they come.
std::vector<float> levels(const std::vector<float>& wave) {
    std::vector<float> out;
    for (float v : wave)
        if (out.empty() || out.back() != v) out.push_back(v);
    return out;
}

std::size_t humps(const std::vector<float>& wave) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (wave[i] > wave[(i + N - 1) % N] && wave[i] >= wave[(i + 1) % N]) ++n;
    return n;
}

TEST(FactoryCurves, SinesTrianglesAndSawsWhereTheCommentsSayThem) {
    struct Case {
        const char* preset;
        std::size_t osc;
        float morph;
        float (*ideal)(float);
    };
    const Case cases[] = {
        {"Pocket Sub", 0, 0, sine},      {"Pocket Sub", 1, 0, triangle},  // a sine with a triangle up
        {"Cellar Door", 1, 0, sine},     {"Rubber Floor", 1, 0, sine},    // the subs
        {"Night Piano", 0, 0, triangle}, {"Night Piano", 0, 1, sine},     // triangle rounding to a sine
        {"Felt Mallet", 0, 0, sine},     {"Felt Mallet", 1, 0, sine},     // the ring-out, the tine
        {"Moth Wing", 0, 0, triangle},   {"Moth Wing", 0, 1, sine},
        {"Iron Lung", 0, 0, falling},    {"Iron Lung", 0, 1, triangle},  // falling saw dulls to a triangle
        {"Knuckle", 0, 1, rising},                                       // the ramp of the tail
        {"Weathervane", 0, 0, triangle}, {"Slow Tide", 0, 0, sine},
        {"Glass Whistle", 0, 0, sine},   {"Glass Whistle", 1, 0, sine},
    };
    for (const Case& c : cases)
        EXPECT_LT(max_error(period(c.preset, c.osc, c.morph), c.ideal), 0.02f)
            << c.preset << ", osc " << c.osc + 1 << " at morph " << c.morph;

    // "Close to a sine": Glass Whistle's own morph position stays near one.
    const float m = patch_of("Glass Whistle").osc[0].morph;
    EXPECT_LT(max_error(period("Glass Whistle", 0, m), sine), 0.1f);
}

TEST(FactoryCurves, PulsesAndSteps) {
    // Gristle's narrow pulse opens to a wide one; Squarehead's square narrows.
    EXPECT_LT(duty(period("Gristle", 0, 0)), 0.05f);
    EXPECT_NEAR(duty(period("Gristle", 0, 1)), 0.4f, 0.01f);
    EXPECT_NEAR(duty(period("Squarehead", 0, 0)), 0.5f, 0.01f);
    EXPECT_NEAR(duty(period("Squarehead", 0, 1)), 0.2f, 0.01f);
    EXPECT_NEAR(duty(period("Toy Organ", 0, 0)), 0.5f, 0.01f);
    EXPECT_NEAR(duty(period("Toy Organ", 1, 0)), 0.5f, 0.01f);

    // Knuckle: a staircase of three steps up; Weathervane's bright curve a stepped saw.
    const std::vector<float> stairs = levels(period("Knuckle", 0, 0));
    ASSERT_EQ(stairs.size(), 4u);
    EXPECT_TRUE(std::is_sorted(stairs.begin(), stairs.end()));
    const std::vector<float> saw = levels(period("Weathervane", 0, 1));
    ASSERT_EQ(saw.size(), 4u);
    EXPECT_TRUE(std::is_sorted(saw.begin(), saw.end()));

    // Held steps only: both curves of Clockwork, Signal Lost and Static Garden, Sprocket's strike.
    struct Stepped {
        const char* preset;
        float morph;
        std::size_t count;
    };
    const Stepped stepped[] = {{"Clockwork", 0, 4},   {"Clockwork", 1, 4},     {"Signal Lost", 0, 4},
                               {"Signal Lost", 1, 4}, {"Static Garden", 0, 7}, {"Static Garden", 1, 7},
                               {"Sprocket", 1, 4}};
    for (const Stepped& s : stepped)
        EXPECT_EQ(levels(period(s.preset, 0, s.morph)).size(), s.count) << s.preset << " at " << s.morph;
}

TEST(FactoryCurves, FrostChoirsSecondHumpMovesBetweenItsCurves) {
    const std::vector<float> a = period("Frost Choir", 0, 0);
    const std::vector<float> b = period("Frost Choir", 0, 1);
    EXPECT_EQ(humps(a), 2u);
    EXPECT_EQ(humps(b), 2u);
    // The first hump is the same in both; the second is not.
    const std::size_t first = N / 4;
    for (std::size_t i = 0; i < first; ++i) ASSERT_NEAR(a[i], b[i], 1e-5f) << i;
    float moved = 0.0f;
    for (std::size_t i = first; i < N; ++i) moved = std::max(moved, std::fabs(a[i] - b[i]));
    EXPECT_GT(moved, 0.3f);
}

}  // namespace

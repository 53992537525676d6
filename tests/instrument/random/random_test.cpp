/*
 * Checks the effects stage on its own, then whole sounds, then the hooks a preset session calls.
 * Many tests rest on the generator being a value that can be copied: a copy taken before a call
 * either replays the same sound or tells, through random_support::draws, how many steps the call
 * took. The stage tests put default values and a generator into a Sound, run rnd::effects and read
 * the switches back. Recorded hashes pin whole sounds bit for bit.
 */
#include "instrument/random/random.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "engine/params.hpp"
#include "random_support.hpp"

namespace {

namespace rnd = quorlander::random;
namespace engine = quorlander_engine;
using engine::Global;
using engine::Param;
using loomwright::Rng;
using loomwright::Seed;
using random_support::count_draws;
using random_support::defaults;

constexpr std::uint32_t SEEDS = 300;

float value(const std::vector<float>& values, Global g) { return values[Param::Global(g).index()]; }

// ---- the effects stage --------------------------------------------------------------------------

struct On {
    bool reverb, delay, phaser;
    int count() const { return reverb + delay + phaser; }
};

On effects_on(const std::vector<float>& v) {
    return {value(v, Global::ReverbOn) == 1.0f, value(v, Global::DelayOn) == 1.0f,
            value(v, Global::PhaserOn) == 1.0f};
}

// The stage on a sound with every effect off; answers what came on and the draws taken.
std::pair<On, std::size_t> stage(std::uint32_t seed, float wet, rnd::EffectWeights w) {
    auto values = defaults();
    // Only the reverb switch is cleared here; delay and phaser are taken as the defaults have
    // them.
    values[Param::Global(Global::ReverbOn).index()] = 0.0f;
    // start stays untouched while the stage moves rng, so the steps between the two are the
    // stage's draws.
    const Rng start = Seed{seed}.rng();
    Rng rng = start;
    rnd::Sound sound{std::move(values), rng};
    rnd::effects(sound, wet, w);
    return {effects_on(sound.values), random_support::draws(start, rng)};
}

// Wet amounts just under and exactly on each bound show that 0.25 and 0.7 belong to the upper
// side.
TEST(RandomEffects, OneEffectFromAQuarterAndTwoFromSevenTenths) {
    const rnd::EffectWeights w{0.4f, 0.6f, 0.2f};
    int reverbs = 0;
    for (std::uint32_t seed = 0; seed < SEEDS; ++seed) {
        EXPECT_EQ(stage(seed, 0.2499f, w).first.count(), 0);
        // Below the first bound the stage must leave the generator alone, or the draws that follow
        // it in a recipe would shift.
        EXPECT_EQ(stage(seed, 0.2499f, w).second, 0u);
        const On one = stage(seed, 0.25f, w).first;
        EXPECT_EQ(one.count(), 1) << seed;
        EXPECT_EQ(stage(seed, 0.6999f, w).first.count(), 1) << seed;
        EXPECT_EQ(stage(seed, 0.7f, w).first.count(), 2) << seed;
        EXPECT_EQ(stage(seed, 1.0f, w).first.count(), 2) << seed;
        reverbs += one.reverb;
    }
    // Reverb takes 0.4 of 1.2 of the first picks.
    EXPECT_GT(reverbs, static_cast<int>(SEEDS) / 4);
    // The expected count is 300 × 0.4 / 1.2 = 100; the bounds of 75 and 120 leave room for chance.
    EXPECT_LT(reverbs, static_cast<int>(SEEDS) * 2 / 5);
}

// Two effects cost the sum of their single rows, 7 + 5 = 12 and 5 + 5 = 10, since each round has
// its own pick.
TEST(RandomEffects, DrawsPerEffectAndNoPickOfAnEffectWithoutWeight) {
    struct Row {
        const char* name;
        rnd::EffectWeights w;
        float wet;
        // Known for any seed, because no row has more effects with weight than it has rounds.
        On on;
        std::size_t draws;
    };
    // Reverb: pick, size, decay, damp, mix. Delay: pick, sync, division or
    // time, feedback, mix, ping-pong, colour. Phaser: pick and four values.
    const Row rows[] = {
        {"reverb alone", {1, 0, 0}, 0.5f, {true, false, false}, 5},
        {"delay alone", {0, 1, 0}, 0.5f, {false, true, false}, 7},
        {"phaser alone", {0, 0, 1}, 0.5f, {false, false, true}, 5},
        {"a second round with no weight left ends without a draw", {1, 0, 0}, 0.9f, {true, false, false}, 5},
        {"two of two", {0, 0.3f, 0.2f}, 0.9f, {false, true, true}, 12},
        {"two of two, the others", {0.7f, 0, 0.2f}, 0.9f, {true, false, true}, 10},
        {"no weights, no stage", {0, 0, 0}, 0.9f, {false, false, false}, 0},
        {"past the end of the sums: the last effect with weight",
         {-1, 0, 0.5f},
         0.9f,
         {false, false, true},
         5},
    };
    for (const Row& row : rows) {
        for (std::uint32_t seed = 0; seed < 50; ++seed) {
            const auto [on, draws] = stage(seed, row.wet, row.w);
            EXPECT_EQ(on.reverb, row.on.reverb) << row.name << " seed " << seed;
            EXPECT_EQ(on.delay, row.on.delay) << row.name << " seed " << seed;
            EXPECT_EQ(on.phaser, row.on.phaser) << row.name << " seed " << seed;
            EXPECT_EQ(draws, row.draws) << row.name << " seed " << seed;
        }
    }
}

TEST(RandomEffects, ValuesOfEachEffectLieInTheirRanges) {
    for (std::uint32_t seed = 0; seed < SEEDS; ++seed) {
        auto values = defaults();
        Rng rng = Seed{seed}.rng();
        rnd::Sound sound{std::move(values), rng};
        // A wet of 1.0 with two weights brings on both reverb and delay for each seed, so their
        // values can be judged without looking at the switches.
        rnd::effects(sound, 1.0f, {1, 1, 0});
        const auto& v = sound.values;
        // The lowest size is 0.4 + 0.5 × 0.88 = 0.84; the small term gives room for float
        // rounding.
        EXPECT_GE(value(v, Global::ReverbSize), 0.4f + 0.5f * 0.88f - 1e-6f);  // jitter(1) is 0.88..1
        EXPECT_LE(value(v, Global::ReverbMix), 0.4f);
        EXPECT_GE(value(v, Global::ReverbDecay), 1.5f);
        EXPECT_LE(value(v, Global::ReverbDecay), 7.0f * 1.0001f);
        if (value(v, Global::DelaySync) == 1.0f) {
            // The numbers index the labels of rnd::division; 8, which is "1/4T", is not among the
            // choices.
            const float d = value(v, Global::DelayDivision);
            // "1/4", "1/4.", "1/8", "1/8.", "1/8T", "1/16".
            EXPECT_TRUE(d == 6 || d == 7 || d == 9 || d == 10 || d == 11 || d == 12) << d;
        } else {
            // Time is looked at only with sync off, as a synced delay draws a division in its
            // place.
            EXPECT_GE(value(v, Global::DelayTime), 180.0f);
            EXPECT_LE(value(v, Global::DelayTime), 600.0f);
        }
        EXPECT_LE(value(v, Global::DelayFeedback), 0.5f);
        EXPECT_GE(value(v, Global::DelayColour), -0.5f);
        EXPECT_LE(value(v, Global::DelayColour), 0.3f);
    }
}

// ---- sounds -------------------------------------------------------------------------------------

TEST(RandomSound, TheSameStateGivesTheSameSoundAndTheNextCallAnother) {
    for (std::size_t f = 0; f < rnd::FLAVOUR_COUNT; ++f) {
        for (std::uint32_t seed = 0; seed < 20; ++seed) {
            // Both builds see the same stream. Equal states afterwards show that they took the
            // same number of draws, and a third build from the moved state must differ.
            Rng a = Seed{seed}.rng(), b = a;
            const auto first = rnd::build(static_cast<rnd::Flavour>(f), a, defaults());
            const auto again = rnd::build(static_cast<rnd::Flavour>(f), b, defaults());
            EXPECT_EQ(first, again) << rnd::FLAVOURS[f].name << " seed " << seed;
            EXPECT_EQ(a, b);
            EXPECT_NE(rnd::build(static_cast<rnd::Flavour>(f), a, defaults()), first);
        }
    }
    Rng rng = Seed{5}.rng();
    const auto one = rnd::random_sound(rng, {}, defaults());
    const auto two = rnd::random_sound(rng, {}, defaults());
    EXPECT_NE(one.values, two.values);
}

TEST(RandomSound, CategoryAndCommentNameTheFlavour) {
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        Rng rng = Seed{seed}.rng();
        // The pick is read from a copy, so that random_sound still starts at the first draw. The 9
        // has to equal the number of flavours.
        const auto flavour = Rng(rng).step() % 9;
        const auto sound = rnd::random_sound(rng, {}, defaults());
        EXPECT_EQ(sound.category, rnd::FLAVOURS[flavour].name);
        EXPECT_EQ(sound.comment, "Random " + sound.category);
        EXPECT_EQ(sound.values.size(), 238u);
    }
}

TEST(RandomSound, CurrentValuesAreNotUsedAndShortDefaultsArePadded) {
    const Rng start = Seed{11}.rng();
    Rng a = start, b = start, c = start;
    // Odd current values must leave no trace: the result has to equal the one made with no current
    // values at all.
    const std::vector<float> odd(238, 0.5f);
    const auto plain = rnd::random_sound(a, {}, defaults());
    EXPECT_EQ(rnd::random_sound(b, odd, defaults()).values, plain.values);
    const auto full = defaults();
    const auto padded = rnd::random_sound(c, std::span(full).first(100), defaults());
    EXPECT_EQ(padded.values.size(), 238u);
}

// The values bit for bit, FNV-1a over their 32-bit patterns.
std::uint64_t hash(const std::vector<float>& values) {
    // Each step takes a whole 32-bit pattern, not single bytes, so the result matches only hashes
    // made by this function. Bit patterns also tell 0.0 from -0.0, which a float comparison would
    // not.
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const float v : values) {
        h ^= std::bit_cast<std::uint32_t>(v);
        h *= 0x100000001B3ull;
    }
    return h;
}

// Recorded from this build: the flavour, name and values of a few seeds. A
// change to a recipe's number of draws changes the names, a change to its
// order or arithmetic the values.
TEST(RandomSound, RecordedSeeds) {
    struct Row {
        std::uint32_t seed;
        const char* category;
        const char* name;
        std::uint64_t values;
    };
    // One seed for each of the nine flavours, so that no recipe goes unrecorded.
    const Row rows[] = {
        {0, "Lead", "Harsh Pebble", 0x14393423828286F0ull},
        {1, "Pad", "Slim Trifle", 0xDF7BED7E28087A26ull},
        {2, "Rhythm", "Eager Lunchbox", 0xABD2F9B451E35FF0ull},
        {4, "Texture", "Wary Lettuce", 0x23D97482008D9A74ull},
        {6, "Keys", "Deft Biscuit", 0x51C306CEEFE245FDull},
        {8, "Bass", "Miasmic Radiator", 0x82EA501401BD2898ull},
        {9, "Ensemble", "Zany Parsnip", 0xE06567D19AD03D0Dull},
        {10, "Pluck", "Soft Onion", 0x1483CFAA389B5326ull},
        {21, "FX", "Bushy Clock", 0x3C22424473C6CFC9ull},
    };
    for (const Row& row : rows) {
        Rng rng = Seed{row.seed}.rng();
        const auto sound = rnd::random_sound(rng, {}, defaults());
        // Category, name and values are compared apart to narrow a failure: a new hash under the
        // same name points at order or arithmetic, not at the number of draws.
        EXPECT_EQ(sound.category, row.category) << row.seed;
        EXPECT_EQ(sound.name, row.name) << row.seed;
        EXPECT_EQ(hash(sound.values), row.values) << row.seed;
    }
}

TEST(RandomSound, VolumeTrimFollowsTheLoudness) {
    struct Row {
        rnd::Flavour flavour;
        float loudness;
        float volume;
    };
    // The rows follow offset + 20 × log10(0.5 / loudness), held to -30..6. Keys at 0.25 gives -1.5
    // + 6.02 = 4.52; Bass at 1000 gives about -66 and lands on -30. Zero, negative and NaN
    // loudness have no usable logarithm and give 6.
    const Row rows[] = {
        {rnd::Flavour::Bass, 0.5f, 0.0f},      {rnd::Flavour::Pad, 0.5f, -8.0f},
        {rnd::Flavour::Pluck, 0.5f, 3.0f},     {rnd::Flavour::Keys, 0.25f, -1.5f + 6.0206f},
        {rnd::Flavour::Lead, 1.0f, -6.0206f},  {rnd::Flavour::Pad, 0.0f, 6.0f},
        {rnd::Flavour::Pad, 0.001f, 6.0f},     {rnd::Flavour::Ensemble, -1.0f, 6.0f},
        {rnd::Flavour::Bass, 1000.0f, -30.0f}, {rnd::Flavour::FX, std::nanf(""), 6.0f},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(rnd::volume_for(row.flavour, row.loudness), row.volume, 1e-4f)
            << rnd::row(row.flavour).name << " " << row.loudness;
    // Exactly the offset at 0.5, and the floor gives 6 for every flavour.
    for (std::size_t f = 0; f < rnd::FLAVOUR_COUNT; ++f) {
        // At 0.5 the ratio is 1 and its logarithm 0, so equality can be exact.
        EXPECT_EQ(rnd::volume_for(static_cast<rnd::Flavour>(f), 0.5f), rnd::VOLUME_OFFSETS[f]);
        EXPECT_EQ(rnd::volume_for(static_cast<rnd::Flavour>(f), 0.0f), 6.0f);
    }
}

// ---- hooks --------------------------------------------------------------------------------------

TEST(RandomHooks, PickerAnswersTheFirstDrawAndInstallReplacesHooks) {
    for (std::uint32_t seed : {0u, 1u, 2u, 77u, 1u << 20, (1u << 25) - 1}) {
        Rng rng = Seed{seed}.rng();
        EXPECT_EQ(quorlander::pick_flavour(Seed{seed}), rng.step() % 9);
    }
    // Both hooks are filled first, to show that installing replaces them and does not only fill
    // empty ones. 42 is no flavour number, so a picker left in place would be noticed.
    loomwright_editor::PresetSession session;
    session.randomiser = [](Rng&, std::span<const float>, std::span<const float>) {
        return loomwright_editor::RandomSound{};
    };
    session.picker = [](Seed) { return 42u; };
    quorlander::install_randomiser(session);
    // Ends the test if a hook is empty, because the next lines call both.
    ASSERT_TRUE(session.randomiser && session.picker);
    EXPECT_EQ(session.picker(Seed{9}), quorlander::pick_flavour(Seed{9}));
    // The hook and the direct call get equal states and the same inputs, so their values must
    // agree exactly.
    Rng a = Seed{9}.rng(), b = a;
    const auto d = defaults();
    EXPECT_EQ(session.randomiser(a, d, d).values, rnd::random_sound(b, d, d).values);
}

}  // namespace

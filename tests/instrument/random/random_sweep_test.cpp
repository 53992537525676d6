// Properties of random sounds over 100,000 seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/params.hpp"
#include "instrument/params.hpp"
#include "instrument/random/random.hpp"
#include "random_support.hpp"

namespace {

namespace rnd = quorlander::random;
namespace engine = quorlander_engine;
using engine::Global;
using engine::LaneField;
using engine::Param;
using loomwright::Rng;
using loomwright::Seed;
using quorlander::PARAMS;
using rnd::CurveSlot;
using rnd::Flavour;

// Keep this a multiple of 4: each test case runs SEEDS / 4 seeds, and the integer division would
// drop a remainder.
constexpr std::uint32_t SEEDS = 100000;

// The traits a sound was built from: the four draws after the flavour and the "Seed" value.
struct Traits {
    float brightness, length, motion, space;
};

// Replays the start of a sound's stream without building the sound. The order of the draws is
// repeated here, so a draw added or moved ahead of the traits in the recipes makes effects() judge
// the wrong amount.
Traits traits_of(Seed seed) {
    Rng rng = seed.rng();
    rng.step();
    rng.step();
    Traits t{};
    t.brightness = rng.unit();
    t.length = 1.0f - rng.unit();
    t.motion = rng.unit();
    t.space = rng.unit();
    return t;
}

// The first broken property of one sound, or empty.
class Checker {
public:
    // Keeps references to the sound, its values and the defaults, so these must outlive the
    // checker.
    Checker(Seed seed, const loomwright_editor::RandomSound& sound, const std::vector<float>& defaults)
        : seed_(seed), sound_(sound), v_(sound.values), defaults_(defaults) {}

    // The flavour comes first because the limits in safety() and the row in effects() depend on
    // it; an unknown category therefore ends the run at once. check_volume adds the slower
    // loudness estimate.
    std::string run(bool check_volume) {
        flavour_ = find_flavour();
        if (!problem_.empty()) return problem_;
        expect(quorlander::pick_flavour(seed_) == static_cast<std::uint32_t>(flavour_),
               "the picker disagrees");
        expect(sound_.comment == "Random " + sound_.category, "comment");
        expect(sound_.name.find(' ') != std::string::npos, "name");
        rows();
        safety();
        curves(0);
        // The curves of a silent oscillator 2 may be flat, so their spread is judged only when it
        // has a level.
        if (v(Param::Level(1)) != 0.0f) curves(1);
        effects();
        if (flavour_ == Flavour::FX && v(Param::Level(1)) == 0.0f) silent_second();
        // The comparison is exact, so a change to anything sound_rms reads after the trim was
        // worked out would show up here.
        if (check_volume)
            expect(v(Global::Volume) == rnd::volume_for(flavour_, rnd::sound_rms(v_)),
                   "Volume is not the trim");
        return problem_;
    }

private:
    float v(const Param& p) const { return v_[p.index()]; }
    float v(Global g) const { return v(Param::Global(g)); }

    // Keeps the first failure and ignores later ones, so one bad sound gives one message.
    void expect(bool ok, const std::string& what) {
        if (!ok && problem_.empty()) problem_ = what;
    }

    Flavour find_flavour() {
        for (std::size_t f = 0; f < rnd::FLAVOUR_COUNT; ++f)
            if (sound_.category == rnd::FLAVOURS[f].name) return static_cast<Flavour>(f);
        problem_ = "category \"" + sound_.category + "\" is no flavour";
        return Flavour::Bass;
    }

    // Within every row's range, whole where the row is stepped or a toggle.
    void rows() {
        expect(v_.size() == PARAMS.size(), "value count");
        for (std::size_t i = 0; i < v_.size() && i < PARAMS.size(); ++i) {
            const auto& row = PARAMS[i];
            const float x = v_[i];
            // Written as a negated test so that a NaN, which fails both comparisons, counts as out
            // of range. The message is joined only on failure, which spares a string per row and
            // sound.
            if (!(x >= row.min() && x <= row.max())) expect(false, std::string(row.name()) + " out of range");
            if (row.is_whole() && x != std::floor(x)) expect(false, std::string(row.name()) + " not whole");
        }
        expect(v(Global::Seed) == std::floor(v(Global::Seed)), "Seed not whole");
    }

    // These are the bounds that SoundSafety tests on rnd::safe, seen here on whole sounds; a
    // changed bound needs its new number in both places.
    void safety() {
        const bool fx = flavour_ == Flavour::FX;
        expect(v(Global::Limiter) == 1.0f, "Limiter");
        expect(v(Global::DynOn) == 0.0f, "Dyn On");
        expect(v(Param::Level(0)) >= 0.5f, "Osc 1 Level");
        expect(v(Global::HpCutoff) <= 150.0f, "HP Cutoff");
        expect(v(Global::ReverbMix) <= 0.5f, "Reverb Mix");
        expect(v(Global::Volume) >= -30.0f && v(Global::Volume) <= 6.0f, "Volume");
        expect(v(Global::DelayFeedback) <= (fx ? 0.8f : 0.6f), "Delay Feedback");
        if (!fx) {
            expect(std::fabs(v(Global::ModEnvPitch)) <= 12.0f, "Mod Env Pitch");
            expect(v(Global::Lfo1Pitch) <= 25.0f, "LFO 1 Pitch");
            expect(v(Global::Drift) <= 12.0f, "Drift");
        }
        // Width counts from zero, so 5 is six lanes.
        if (v(Global::Mode) == 0.0f) expect(v(Global::Width) <= 5.0f, "Width in Poly");
        if (v(Global::AmpSustain) < 0.05f) expect(v(Global::AmpDecay) >= 0.12f, "Amp Decay");
    }

    // Points 0 means open; the considered heights spread over at least 1.5.
    void curves(std::uint8_t osc) {
        // Index 0 is the start, 1 to n the points and 7 the end. With n = 2 the loop reads 0, 1, 2
        // and 7, and a closed curve leaves out 7 as well.
        const auto n = static_cast<std::uint8_t>(v(Param::Points(osc)));
        const bool closed = v(Param::Closed(osc)) == 1.0f;
        if (n == 0) expect(!closed, "closed with no points");
        for (const CurveSlot slot : {CurveSlot::A, CurveSlot::B}) {
            float hi = -2.0f, lo = 2.0f;
            for (std::uint8_t i = 0; i <= 7; ++i) {
                if (i > n && i < 7) continue;
                if (i == 7 && closed) continue;
                const float h = v(Param::Lane(osc, slot, LaneField::PointY, i));
                hi = std::max(hi, h);
                lo = std::min(lo, h);
            }
            expect(hi - lo >= 1.5f, "a curve spread below 1.5");
        }
    }

    // No effect below a wet of 0.25, one below 0.7, two from there.
    void effects() {
        // The flavour's row turns space into the wet amount, so the expected count follows from
        // the seed without asking what the stage drew.
        const auto& row = rnd::row(flavour_);
        const float wet = row.wet_base + row.wet_scale * traits_of(seed_).space;
        const int on =
            (v(Global::ReverbOn) == 1.0f) + (v(Global::DelayOn) == 1.0f) + (v(Global::PhaserOn) == 1.0f);
        // Two effects also need two weights above zero for the flavour, since the stage stops once
        // no weight is left.
        expect(on == (wet < 0.25f ? 0 : wet < 0.7f ? 1 : 2), "effects for the wet amount");
    }

    // An FX sound without its second oscillator keeps that oscillator's curves.
    void silent_second() {
        // Runs from that oscillator's first curve value to the end of the table, which relies on
        // no other drawn rows following its lanes.
        for (std::uint32_t i = Param::Lane(1, CurveSlot::A, LaneField::SegWeight, 0).index();
             i < PARAMS.size(); ++i)
            expect(v_[i] == defaults_[i], "oscillator 2 of a silent FX sound was drawn");
    }

    Seed seed_;
    const loomwright_editor::RandomSound& sound_;
    const std::vector<float>& v_;
    const std::vector<float>& defaults_;
    Flavour flavour_ = Flavour::Bass;
    std::string problem_;
};

// A quarter of the seeds per case, so that the quarters run side by side.
class RandomSweep : public testing::TestWithParam<std::uint32_t> {};

// Case k runs 25,000 seeds from k × 25,000, so case 3 ends at 99,999. It stops after ten bad
// sounds, as one broken rule can fail on many seeds and flood the output.
TEST_P(RandomSweep, EverySeedGivesASafeSoundOfItsPickedFlavour) {
    const auto defaults = random_support::defaults();
    std::array<int, rnd::FLAVOUR_COUNT> per_flavour{};
    int failures = 0;
    const std::uint32_t first = GetParam() * (SEEDS / 4);
    for (std::uint32_t s = first; s < first + SEEDS / 4 && failures < 10; ++s) {
        // The largest is 99,999 × 331 = 33,099,669, below 2^25 = 33,554,432, so no two values of s
        // share a seed.
        const Seed seed{s * 331u};  // spread over the 25 bits
        Rng rng = seed.rng();
        const auto sound = rnd::random_sound(rng, {}, defaults);
        // The trim and repeatability cost another sound each; every 16th seed keeps the sweep quick.
        const bool deep = s % 16 == 0;
        std::string problem = Checker(seed, sound, defaults).run(deep);
        if (deep && problem.empty()) {
            // Starting over from the seed must repeat the sound, while rng, which the first call
            // moved on, must give another.
            Rng again = seed.rng();
            if (rnd::random_sound(again, {}, defaults).values != sound.values)
                problem = "the same state differs";
            else if (rnd::random_sound(rng, {}, defaults).values == sound.values)
                problem = "the next call repeats";
        }
        if (!problem.empty()) {
            ADD_FAILURE() << "seed " << seed.value << " (" << sound.category << "): " << problem;
            ++failures;
        }
        ++per_flavour[quorlander::pick_flavour(seed)];
    }
    // An even share of nine flavours is about 2,777 of 25,000; each must pass 2,500, so a lopsided
    // pick fails.
    for (std::size_t f = 0; f < rnd::FLAVOUR_COUNT; ++f)
        EXPECT_GT(per_flavour[f], static_cast<int>(SEEDS / 4) / 10) << f;
}

INSTANTIATE_TEST_SUITE_P(Quarters, RandomSweep, testing::Values(0u, 1u, 2u, 3u));

TEST(RandomSweepEffects, ExtremesOfTheEffectsAmount) {
    // A Bass sound with little space has no effects; an FX sound with much has two.
    int bass = 0, fx = 0;
    const auto defaults = random_support::defaults();
    for (std::uint32_t s = 0; s < SEEDS / 10; ++s) {
        const Seed seed{s};
        const auto f = static_cast<Flavour>(quorlander::pick_flavour(seed));
        const float space = traits_of(seed).space;
        const bool quiet_bass = f == Flavour::Bass && space < 0.4167f;
        const bool wet_fx = f == Flavour::FX && space >= 0.7f;
        if (!quiet_bass && !wet_fx) continue;
        Rng rng = seed.rng();
        const auto v = rnd::random_sound(rng, {}, defaults).values;
        const auto on = [&](Global g) { return v[Param::Global(g).index()] == 1.0f ? 1 : 0; };
        const int count = on(Global::ReverbOn) + on(Global::DelayOn) + on(Global::PhaserOn);
        EXPECT_EQ(count, quiet_bass ? 0 : 2) << s;
        bass += quiet_bass;
        fx += wet_fx;
    }
    // Guards against a loop that skipped nearly everything: about 1,111 of 10,000 seeds fall on
    // each flavour, of which some 460 and 330 should qualify.
    EXPECT_GT(bass, 100);
    EXPECT_GT(fx, 100);
}

}  // namespace

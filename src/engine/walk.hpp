#pragma once
// Smooth random walks that keep the drawn curves and the lane pitches moving.
//
// A walk is a chain of cubic segments through random points at random
// intervals, continuous in value and slope. Every generator derives from the
// "Seed" parameter, the voice slot and the oscillator, so a patch replays the
// same motion after every reset.
#include <array>
#include <cstdint>
#include <span>

#include "engine/curve.hpp"
#include "engine/walk_depths.hpp"

namespace quorlander_engine {

namespace walk {

inline constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;
// Oscillator 2 walks from the seed XOR this.
inline constexpr std::uint64_t OSC2_SEED = 0xA0761D6478BD642Full;
inline constexpr std::uint64_t DRIFT_SALT = 0xD81F7ED500000000ull;
inline constexpr std::uint64_t SHUFFLE_SALT = 0xD80DCD7831849571ull;
inline constexpr std::uint64_t XORSHIFT_STAR = 0x2545F4914F6CDD1Dull;

inline constexpr std::size_t VOICE_WALKS = 30;  // per oscillator of a voice
inline constexpr std::size_t DRIFT_WALKS = 8;   // one per unison lane
// Where a curve's walks start among an oscillator's voice walks (curve A's,
// curve B's), and where its height walks start among its own.
inline constexpr std::size_t CURVE_WALKS_AT[2] = {0, 15};
inline constexpr std::size_t HEIGHT_WALKS_AT = 7;

// SplitMix64 finaliser; a result of 0 becomes 1 so that a generator never sticks.
constexpr std::uint64_t mix(std::uint64_t v) {
    v ^= v >> 30;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 27;
    v *= 0x94D049BB133111EBull;
    v ^= v >> 31;
    return v == 0 ? 1 : v;
}

// One xorshift64* step of the state.
constexpr void advance(std::uint64_t& x) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
}

// One draw: a uniform value in [-1, 1).
inline double draw(std::uint64_t& x) {
    advance(x);
    const auto r = static_cast<std::int64_t>(x * XORSHIFT_STAR) >> 11;
    return static_cast<double>(r) * 0x1p-52;
}

// std::exp of each of eight floats, bit for bit, side by side in the AVX2
// form (common/form.hpp).
void exp8(std::span<const float, 8> x, std::span<float, 8> out);

// The oscillator's seed: "Seed" itself for oscillator 1, mixed for oscillator 2.
constexpr std::uint64_t osc_seed(std::uint64_t seed, int osc) { return osc == 0 ? seed : seed ^ OSC2_SEED; }

// Generators of a voice slot's walks, from the oscillator's seed.
constexpr std::uint64_t voice_seed(std::uint64_t osc_seed, std::uint64_t slot) {
    return mix(osc_seed ^ ((slot + 1) * GOLDEN));
}
constexpr std::uint64_t drift_seed(std::uint64_t osc_seed, std::uint64_t slot) {
    return mix(osc_seed ^ ((slot + 1) * GOLDEN) ^ DRIFT_SALT);
}

}  // namespace walk

struct Walk {
    // The point before the current segment, its start and end, and the point after.
    std::array<float, 4> points{};
    // Cubic of the current segment in t: ((c3 t + c2) t + c1) t + c0.
    std::array<float, 4> coeffs{};
    // Lengths in walk time of the previous, the current and the next segment.
    std::array<float, 3> durations{1.0f, 1.0f, 1.0f};
    float t = 0.0f;  // 0 <= t < 1 within the current segment

    // Restarts at a random position; returns the value there.
    float start(std::uint64_t& gen);
    // Moves on by `advance` units of walk time; returns the new value.
    float step(std::uint64_t& gen, float advance);
    float value() const { return ((coeffs[3] * t + coeffs[2]) * t + coeffs[1]) * t + coeffs[0]; }

private:
    void fit();
};

struct WalkRates;

// N walks sharing one generator, with their latest outputs.
template <std::size_t N>
struct WalkSet {
    std::array<Walk, N> walk{};
    std::array<float, N> out{};
    std::uint64_t gen = 1;

    // Restarts every walk from the generator (which continues) and evaluates it.
    void start() {
        for (std::size_t i = 0; i < N; ++i) out[i] = walk[i].start(gen);
    }
};

// The 30 walks that move the curves of one oscillator of a voice: 0..6 the
// segment weights of curve A, 7..14 its point heights (Start, points 1..6,
// End), 15..21 and 22..29 the same for curve B.
struct VoiceWalks : WalkSet<walk::VOICE_WALKS> {
    VoiceWalks() = default;
    // All walks at rest, generator seeded from the oscillator's seed and the slot.
    VoiceWalks(std::uint64_t osc_seed, std::uint64_t slot) { gen = walk::voice_seed(osc_seed, slot); }

    // Walk i advances by the rates' scaled[i].
    void step(const WalkRates& rates);
    // The walked copy of curve A (which = 0) or B (which = 1).
    Curve apply(const Curve& curve, const WalkDepths& depths, int which) const;
    // Curves A and B walked straight into `pair`, which holds CurvePair(a, b,
    // points) on entry: afterwards it is the pair of apply's copies of a and
    // b (with End tied to Start when `closed`), bit for bit, without making
    // the copies or the shape rows again.
    void apply(const Curve& a, const Curve& b, const WalkDepths& depth_a, const WalkDepths& depth_b,
               bool closed, CurvePair& pair) const;
};

// The pitch-drift walks of one oscillator of a voice, one per lane.
struct DriftWalks : WalkSet<walk::DRIFT_WALKS> {
    DriftWalks() = default;
    // All walks at rest, generator seeded from the oscillator's seed and the slot.
    DriftWalks(std::uint64_t osc_seed, std::uint64_t slot) { gen = walk::drift_seed(osc_seed, slot); }

    // Every walk advances by the rates' drift.
    void step(float advance);
};

// Walk speeds of one oscillator: 30 rate factors over a one-octave band,
// shuffled by the seed, times "Walk Rate" and the control block time.
struct WalkRates {
    std::uint64_t seed = 0;
    float rate;  // Hz
    float dt;    // seconds per control block
    std::array<float, walk::VOICE_WALKS> base{};
    std::array<float, walk::VOICE_WALKS> scaled{};  // advance per block of each voice walk
    float drift = 0.0f;                             // advance per block of the drift walks
    float spread = 1.0f;                            // width of the factor band in octaves

    // Seed 0 and no rate yet, then set for seed 1, 1 Hz and 64 samples at 48 kHz.
    WalkRates();

    // Reshuffles only when the seed changes; rescales when rate or dt change.
    void set(std::uint64_t seed, float rate, float dt);
};

}  // namespace quorlander_engine

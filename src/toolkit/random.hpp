#pragma once
// Repeatable randomness for random presets.
//
// The same seed gives the same generator, the same draws and the same name on
// every machine: everything here is 64-bit wrapping integer arithmetic, with
// no clock, no system randomness and no transcendental functions.
//
// Seed     a 25-bit preset seed, shown as five base-32 characters.
// Rng      xorshift64*, seeded through the SplitMix64 output function. A plain
//          value: its owner passes it by reference to every consumer so that
//          all of them draw from one stream in a fixed order.
// names    random preset names, an adjective and a noun from fixed lists.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace loomwright {

class Rng;

struct Seed {
    static constexpr int bits = 25;
    static constexpr std::uint32_t mask = (std::uint32_t{1} << bits) - 1;

    std::uint32_t value = 0;

    // The generator for this seed (SplitMix64 output of the seed, never 0).
    Rng rng() const;

    // Five characters of the base-32 display alphabet, most significant
    // first; bits above the 25th do not show.
    std::string text() const;

    friend bool operator==(Seed, Seed) = default;
};

// One entry of a weighted choice: an item code and its weight.
struct Weighted {
    std::uint8_t item = 0;
    float weight = 0.0f;
};

class Rng {
public:
    static constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;
    static constexpr std::uint64_t mix1 = 0xBF58476D1CE4E5B9ull;
    static constexpr std::uint64_t mix2 = 0x94D049BB133111EBull;
    static constexpr std::uint64_t output_multiplier = 0x2545F4914F6CDD1Dull;

    // A generator whose state is exactly `state` (used to resume a stream).
    explicit constexpr Rng(std::uint64_t state) noexcept : state_(state) {}

    // A generator seeded from a 64-bit word through the SplitMix64 output
    // function; a zero result becomes 1 so the state is never 0.
    static constexpr Rng from_word(std::uint64_t word) noexcept { return Rng(mix(word)); }

    // The SplitMix64 output function with the zero rule, as a bare word.
    static constexpr std::uint64_t mix(std::uint64_t word) noexcept {
        std::uint64_t z = word + golden;
        z = (z ^ (z >> 30)) * mix1;
        z = (z ^ (z >> 27)) * mix2;
        z = z ^ (z >> 31);
        return z == 0 ? 1 : z;
    }

    constexpr std::uint64_t state() const noexcept { return state_; }

    // One xorshift64* step: advances the state, yields the 64-bit output.
    constexpr std::uint64_t step() noexcept {
        std::uint64_t x = state_;
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        state_ = x;
        return x * output_multiplier;
    }

    // One step; the top 24 bits of the output scaled into [0, 1 - 2^-24].
    float unit() noexcept;

    // One step; the low 25 bits of the output.
    Seed seed() noexcept { return Seed{static_cast<std::uint32_t>(step()) & Seed::mask}; }

    // One item, chosen with probability proportional to its weight; takes
    // exactly one step. The list must not be empty.
    std::uint8_t pick(std::span<const Weighted> choices);

    friend bool operator==(const Rng&, const Rng&) = default;

private:
    std::uint64_t state_;
};

inline Rng Seed::rng() const { return Rng::from_word(value); }

namespace names {

// The fixed word lists, in their given order (indices count from 0).
std::span<const std::string_view> adjectives();
std::span<const std::string_view> nouns();

// "{adjective} {noun}"; takes exactly two steps.
std::string name(Rng& rng);

}  // namespace names

}  // namespace loomwright

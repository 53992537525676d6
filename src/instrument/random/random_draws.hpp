#pragma once
// The draw notation of the sound randomiser, shared by the curve drawing, the
// sound writer and the flavour recipes.
//
// One draw is one generator step. Every function here takes exactly the
// draws its comment names, so a caller that writes its steps in order draws
// in the one fixed order that makes a seed give the same sound everywhere.
// Powers and logarithms are taken in float precision.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/numeric.hpp"
#include "toolkit/random.hpp"

namespace quorlander::random {

using loomwright::Rng;

// a + (b - a)·u: one draw.
inline float range(Rng& rng, float a, float b) { return a + (b - a) * rng.unit(); }

// The 64-bit output modulo k: one draw.
inline std::uint64_t below(Rng& rng, std::uint64_t k) { return rng.step() % k; }

// clamp(v + 0.24·u - 0.12, 0, 1): one draw.
inline float jitter(Rng& rng, float v) {
    return common::clamp_nan_lo(v + 0.24f * rng.unit() - 0.12f, 0.0f, 1.0f);
}

// lo·(hi/lo)^a, no draw.
inline float log_at(float lo, float hi, float a) { return lo * std::pow(hi / lo, a); }

// One draw u; the first entry whose running sum of weights exceeds u, in list
// order; the last entry when none does.
template <class T, std::size_t N>
T choice(Rng& rng, const std::array<std::pair<T, float>, N>& entries) {
    static_assert(N > 0);
    const float u = rng.unit();
    float sum = 0.0f;
    for (const auto& [item, weight] : entries) {
        sum += weight;
        if (u < sum) return item;
    }
    return entries.back().first;
}

}  // namespace quorlander::random

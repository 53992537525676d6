#pragma once
// Number helpers shared by every component.
//
// Casting an out-of-range float to an integer is undefined behaviour in C++,
// and std::clamp / std::min / std::max pass NaN through. Every place where a
// float becomes an integer, or where a NaN must land on a stated value, goes
// through these helpers instead.
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>

namespace common {

// Float to integer, saturating: NaN gives 0, values beyond the integer's
// range give the nearest bound, everything else truncates toward zero.
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F x) noexcept {
    if (x != x) return I{0};
    constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
    // max() may not be representable; compare against the power of two above it.
    constexpr F hi_excl = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F{2};
    if (x <= lo) return std::numeric_limits<I>::min();
    if (x >= hi_excl) return std::numeric_limits<I>::max();
    return static_cast<I>(x);
}

// Round halves away from zero, then convert with saturation.
template <std::integral I, std::floating_point F>
inline I round_to(F x) noexcept {
    return saturating_cast<I>(std::round(x));
}

// Clamp to [lo, hi] where a NaN input becomes `lo`.
template <std::floating_point F>
constexpr F clamp_nan_lo(F x, F lo, F hi) noexcept {
    if (x != x) return lo;
    return x < lo ? lo : (x > hi ? hi : x);
}

// Clamp to [lo, hi] where a NaN input becomes `fallback`.
template <std::floating_point F>
constexpr F clamp_nan_to(F x, F lo, F hi, F fallback) noexcept {
    if (x != x) return fallback;
    return x < lo ? lo : (x > hi ? hi : x);
}

// Bit-pattern equality of floats: two values are "the same" exactly when
// they store the same bits (so -0.0 differs from 0.0 and a NaN equals itself).
inline bool same_bits(float a, float b) noexcept {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
inline bool same_bits(double a, double b) noexcept {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// "4,000": a count with its thousands separated by commas, as the editor's
// messages write every count.
inline std::string with_commas(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace common

#pragma once
// A rational approximation of tanh: within 1e-6 for |x| < 2 and 4e-4 up to
// |x| = 4.3731, where the fraction peaks (0.99928); exactly +-1 from there on.
#include <cmath>

namespace orvane_dsp {

inline constexpr float TANH_LIMIT = 4.3731f;

inline float rational_tanh(float x) {
    if (std::abs(x) >= TANH_LIMIT) return std::copysign(1.0f, x);
    const float x2 = x * x;
    return x * (10395.0f + 1260.0f * x2 + 21.0f * x2 * x2) /
           (10395.0f + 4725.0f * x2 + 210.0f * x2 * x2 + x2 * x2 * x2);
}

}  // namespace orvane_dsp

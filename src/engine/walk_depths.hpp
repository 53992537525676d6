#pragma once
// Per-curve depths of the random walks, taken from the patch.
#include <array>

namespace quorlander_engine {

struct WalkDepths {
    std::array<float, 7> seg{};  // segment-weight walk depths, segments 1..7 (0..1)
    std::array<float, 8> y{};    // point-height walk depths, Start, points 1..6, End (0..0.5)

    // All 15 depths equal as floats (a NaN is never equal).
    static bool eq(const WalkDepths& a, const WalkDepths& b) { return a == b; }
    bool operator==(const WalkDepths&) const = default;
};

}  // namespace quorlander_engine

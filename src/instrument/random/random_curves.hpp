#pragma once
// Random oscillator curves: one curve of a style drawn with a number of
// interior points, stretched to the full -1..1 range, and the way a curve is
// read from and written into the 238 plain parameter values.
//
// A curve with n interior points (0..6) uses heights 0..n and End and
// segments 0..n; segment n runs from height n to End.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/curve.hpp"
#include "engine/params.hpp"
#include "toolkit/random.hpp"

namespace quorlander::random {

using quorlander_engine::Curve;
using quorlander_engine::CurveSlot;

enum class CurveStyle : std::uint8_t { Wave = 0, Zigzag = 1, Ramp = 2, Pulse = 3, Noise = 4 };

// One entry of a style table, for Rng::pick.
constexpr loomwright::Weighted style(CurveStyle s, float weight) {
    return loomwright::Weighted{static_cast<std::uint8_t>(s), weight};
}

using StyleTable = std::span<const loomwright::Weighted>;

inline constexpr std::uint8_t MAX_POINTS = 6;

// A new curve of the style with n interior points (more than 6 count as 6),
// already normalised. Draws by style: Wave 2n+5, Zigzag 4n+6 (4n+8 with a
// narrow segment), Ramp 3 for n = 0 and 2n+5 above, Pulse 2n+4, Noise 3n+3.
Curve draw(loomwright::Rng& rng, CurveStyle style, std::uint8_t n);

// Stretches Start, Point 1..n and End to span -1..1 (unless they lie within
// 0.001 of each other) and resets the unused heights to 0 and the unused
// segments to weight 1, Linear.
void normalise(Curve& curve, std::uint8_t n);

// Throws common::Broken unless a value array covers all 238 parameters.
void require_all(std::size_t size);

// A curve as the values hold it, with its oscillator's point count.
struct HeldCurve {
    Curve curve;
    std::uint8_t points = 0;
};

// The curve in slot of oscillator 0 or 1 (values: all 238). The point count's
// fraction is dropped (negative or NaN as 0, at most 6); shapes likewise,
// 4 and above as Smooth; a closed oscillator's End reads as its Start.
HeldCurve read_curve(std::span<const float> values, std::uint8_t osc, CurveSlot slot);

}  // namespace quorlander::random

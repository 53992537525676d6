/*
 * Builds a rotation whose offsets cancel the turn at its centre: by 90 degrees about (10, 0) they
 * come to about (10, -10).
 */
#include "core/paint.hpp"

#include <numbers>

namespace loomwright_core {

Transform Transform::rotate_about(float degrees, float cx, float cy) {
    const double a = double{degrees} * std::numbers::pi / 180.0;
    const auto c = static_cast<float>(std::cos(a));
    const auto s = static_cast<float>(std::sin(a));
    // translate(cx, cy) · rotate · translate(−cx, −cy)
    return Transform{c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
}

}  // namespace loomwright_core

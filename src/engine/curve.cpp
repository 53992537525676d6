#include "engine/curve.hpp"

#include <cmath>

#include "common/numeric.hpp"

namespace quorlander_engine {
namespace {

constexpr double PERIOD = 4294967296.0;  // 2^32
constexpr double INV_PERIOD = 1.0 / PERIOD;

// Row r of the shape table for a shape code; an unknown code counts as Linear.
float shape_coefficient(std::size_t row, SegmentShape s) {
    auto code = static_cast<std::size_t>(s);
    if (code >= SHAPE_COUNT) code = static_cast<std::size_t>(SegmentShape::Linear);
    return SHAPE_COEFFICIENTS[row][code];
}

// Value, slope and curvature at one end of a segment.
struct Edge {
    float value;
    float slope;
    float curvature;
};

}  // namespace

void LaneParams::compute(const Curve& ca, const Curve& cb, std::uint64_t points, std::uint32_t increment,
                         float x) {
    const std::size_t m = points < 6 ? static_cast<std::size_t>(points) : 6;
    const std::size_t count = m + 1;
    n = count;

    x = common::clamp_nan_lo(x, 0.0f, 1.0f);
    const float f = 1.0f - x;
    const auto blend = [x, f](float qa, float qb) { return qb * x + qa * f; };

    // Relative widths. A negative or NaN blended weight counts as 0; when
    // nothing is left (or the sum is not finite) the segments share the
    // period equally.
    std::array<float, 7> w{};
    float total = 0.0f;
    for (std::size_t k = 0; k < count; ++k) {
        const float wk = blend(ca.weights[k], cb.weights[k]);
        w[k] = wk > 0.0f ? wk : 0.0f;
        total += w[k];
    }
    if (total > 0.0f && std::isfinite(total)) {
        // A subnormal total has no finite reciprocal: divide instead, or the
        // zero widths would become NaN (0 x inf) and take the mean with them.
        const float inv = 1.0f / total;
        if (std::isfinite(inv)) {
            for (std::size_t k = 0; k < count; ++k) w[k] *= inv;
        } else {
            for (std::size_t k = 0; k < count; ++k) w[k] /= total;
        }
    } else {
        for (std::size_t k = 0; k < count; ++k) w[k] = 1.0f / static_cast<float>(count);
    }

    // Segments narrower than a sample step (or 1/10000 of the period) are
    // flattened to their mean so they cannot alias.
    const double narrow = static_cast<double>(increment) * INV_PERIOD;
    const auto minw = static_cast<float>(narrow > 0.0001 ? narrow : 0.0001);

    // Filled for the segments in use, the only ones read (no clearing: it is
    // a measurable share of the work).
    std::array<Edge, 7> head, tail;
    float acc = 0.0f;
    float sum_mean = 0.0f;
    for (std::size_t k = 0; k < count; ++k) {
        const float y0 = blend(ca.heights[k], cb.heights[k]);
        const std::size_t end = k == m ? 7 : k + 1;
        const float y1 = blend(ca.heights[end], cb.heights[end]);
        const float d = y1 - y0;
        const float c1 = blend(shape_coefficient(0, ca.shapes[k]), shape_coefficient(0, cb.shapes[k]));
        const float c2 = blend(shape_coefficient(1, ca.shapes[k]), shape_coefficient(1, cb.shapes[k]));
        const float c3 = blend(shape_coefficient(2, ca.shapes[k]), shape_coefficient(2, cb.shapes[k]));
        const float mean_k = (c3 * 0.25f + c2 / 3.0f + c1 * 0.5f) * d + y0;

        if (w[k] >= minw) {
            const float a1 = d * c1, a2 = d * c2, a3 = d * c3;
            coefficients[k] = {y0, a1, a2, a3};
            const float i = 1.0f / w[k];
            const float i2 = i * i;
            head[k] = {y0, a1 * i, 2.0f * a2 * i2};
            tail[k] = {(c1 + c2 + c3) * d + y0, (3.0f * a3 + 2.0f * a2 + a1) * i, (6.0f * a3 + 2.0f * a2) * i2};
        } else {
            coefficients[k] = {mean_k, 0.0f, 0.0f, 0.0f};
            head[k] = {mean_k, 0.0f, 0.0f};
            tail[k] = {mean_k, 0.0f, 0.0f};
        }

        start[k] = k == 0 ? 0u : common::saturating_cast<std::uint32_t>(static_cast<double>(acc) * PERIOD);
        acc += w[k];
        sum_mean += mean_k * w[k];
    }
    mean = sum_mean;

    for (std::size_t k = 0; k < count; ++k) {
        const Edge& before = tail[k == 0 ? m : k - 1];
        value_jump[k] = head[k].value - before.value;
        slope_jump[k] = head[k].slope - before.slope;
        curvature_jump[k] = head[k].curvature - before.curvature;
    }
    for (std::size_t k = count; k < 7; ++k) {
        start[k] = UNUSED_START;
        coefficients[k] = {0.0f, 0.0f, 0.0f, 0.0f};
        value_jump[k] = slope_jump[k] = curvature_jump[k] = 0.0f;
    }
}

float LaneParams::eval(std::uint32_t phase) const {
    const std::size_t used = n < 7 ? static_cast<std::size_t>(n) : 7;
    std::size_t k = used > 0 ? used - 1 : 0;
    for (std::size_t j = 0; j + 1 < used; ++j) {
        if (phase < start[j + 1]) {
            k = j;
            break;
        }
    }
    const std::uint64_t begin = start[k];
    const std::uint64_t end = k + 1 < used ? start[k + 1] : static_cast<std::uint64_t>(PERIOD);
    const double span = end == begin ? 1.0 : static_cast<double>(end - begin);
    const auto u = static_cast<float>(static_cast<double>(phase - begin) / span);
    const auto& a = coefficients[k];
    return ((a[3] * u + a[2]) * u + a[1]) * u + a[0];
}

}  // namespace quorlander_engine

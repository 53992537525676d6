/*
 * Draws random oscillator curves and reads stored ones back from the parameter values. draw limits
 * the point count, hands a fresh curve to one of five style functions and passes the result
 * through normalise, so a style function may leave its heights off the full range. Each style
 * function takes its draws in a fixed order, and moving one changes all that follows from the same
 * seed. read_curve stands apart from that path and leaves the values as they are.
 */
#include "instrument/random/random_curves.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "common/error.hpp"
#include "common/numeric.hpp"
#include "instrument/random/random_draws.hpp"

namespace quorlander::random {

namespace engine = quorlander_engine;
using engine::LaneField;
using engine::Param;
using engine::SegmentShape;

namespace {

constexpr std::size_t END = 7;  // index of the End height
constexpr float PI = std::numbers::pi_v<float>;

// Segment i runs from height i to this height (End for the last one).
constexpr std::size_t segment_end(std::size_t i, std::size_t n) { return i < n ? i + 1 : END; }

// Samples one sine cycle at n + 1 even steps from a random phase, adds a second harmonic of up to
// 0.3 and then a random offset of up to e. With n = 3 the steps are quarter cycles.
void wave(Rng& rng, Curve& c, std::size_t n) {
    const float phase = rng.unit();
    const float h2 = range(rng, -0.3f, 0.3f);
    const float e = range(rng, 0.0f, 0.4f);
    for (std::size_t i = 0; i <= n; ++i) {
        const float theta = 2.0f * PI * (static_cast<float>(i) / static_cast<float>(n + 1) + phase);
        c.heights[i] = std::sin(theta) + h2 * std::sin(2.0f * theta) + range(rng, -e, e);
    }
    // Step n + 1 would lie a full cycle after step 0, so End takes the Start height, offset
    // included, and the curve closes without a jump.
    c.heights[END] = c.heights[0];
    for (std::size_t i = 0; i <= n; ++i) c.weights[i] = range(rng, 0.6f, 1.0f);
    for (std::size_t i = 0; i <= n; ++i) {
        const float a = c.heights[i];
        const float b = c.heights[segment_end(i, n)];
        // A segment crossing zero between two heights beyond 0.5 is Smooth; otherwise Sine leads
        // away from zero and Cosine back towards it. From 0.2 to 0.9 gives Sine, 0.9 to 0.2
        // Cosine, 0.8 to -0.7 Smooth.
        if (a * b < 0.0f && std::min(std::fabs(a), std::fabs(b)) > 0.5f) {
            c.shapes[i] = SegmentShape::Smooth;
        } else {
            c.shapes[i] = std::fabs(b) >= std::fabs(a) ? SegmentShape::Sine : SegmentShape::Cosine;
        }
    }
}

constexpr std::array<std::pair<SegmentShape, float>, 3> ZIGZAG_SHAPES{
    {{SegmentShape::Linear, 0.7f}, {SegmentShape::Sine, 0.15f}, {SegmentShape::Cosine, 0.15f}}};
constexpr std::array<std::pair<SegmentShape, float>, 3> RAMP_SHAPES{
    {{SegmentShape::Linear, 0.6f}, {SegmentShape::Sine, 0.2f}, {SegmentShape::Cosine, 0.2f}}};

void zigzag(Rng& rng, Curve& c, std::size_t n) {
    bool positive = rng.unit() < 0.5f;
    for (std::size_t i = 0; i <= n; ++i) {
        const float m = range(rng, 0.2f, 1.0f);
        c.heights[i] = positive ? m : -m;
        // The flip is drawn before the weight and shape but takes effect only for the next point,
        // which changes sign three times in four.
        const bool flip = rng.unit() < 0.75f;
        c.weights[i] = range(rng, 0.25f, 1.0f);
        c.shapes[i] = choice(rng, ZIGZAG_SHAPES);
        if (flip) positive = !positive;
    }
    c.heights[END] = c.heights[0];
    // Now and then one narrow segment.
    if (rng.unit() < 0.4f) {
        const std::uint64_t k = below(rng, n + 1);
        c.weights[k] = range(rng, 0.03f, 0.12f);
    }
}

void ramp(Rng& rng, Curve& c, std::size_t n) {
    const float sign = rng.unit() < 0.7f ? 1.0f : -1.0f;
    const float bend = range(rng, -0.25f, 0.25f);
    for (std::size_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(std::max<std::size_t>(n, 1));
        // Start takes no offset and no draw, so it is exactly -sign, opposite the last point.
        const float j = i == 0 ? 0.0f : range(rng, -0.12f, 0.12f);
        c.heights[i] = sign * (2.0f * t - 1.0f + bend * std::sin(PI * t) + j);
    }
    c.heights[END] = c.heights[0];
    const SegmentShape k = choice(rng, RAMP_SHAPES);
    if (n > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            c.weights[i] = range(rng, 0.7f, 1.0f);
            c.shapes[i] = k;
        }
        // The last point at full height, then a quick return to Start.
        c.heights[n] = sign;
        // The n segments before it weigh 0.7n to n together, so the factor n keeps the return
        // equally quick at any point count: for n = 4 it weighs 0.16 to 0.6 against 2.8 to 4.
        c.weights[n] = range(rng, 0.04f, 0.15f) * static_cast<float>(n);
        c.shapes[n] = rng.unit() < 0.6f ? SegmentShape::Linear : SegmentShape::Cosine;
    } else {
        c.heights[0] = -sign;
        c.heights[END] = sign;
        c.shapes[0] = k;
    }
}

void pulse(Rng& rng, Curve& c, std::size_t n) {
    const float high = range(rng, 0.6f, 1.0f);
    const float low = -range(rng, 0.6f, 1.0f);
    for (std::size_t i = 0; i <= n; ++i) {
        // Even points are high and odd ones low, so with an even n the final segment joins two
        // equal heights.
        c.heights[i] = i % 2 == 0 ? high : low;
        c.weights[i] = range(rng, 0.2f, 1.0f);
        c.shapes[i] = rng.unit() >= 0.85f ? SegmentShape::Linear : SegmentShape::Step;
    }
    c.heights[END] = high;
}

void noise(Rng& rng, Curve& c, std::size_t n) {
    for (std::size_t i = 0; i <= n; ++i) {
        c.heights[i] = range(rng, -1.0f, 1.0f);
        c.weights[i] = range(rng, 0.3f, 1.0f);
        c.shapes[i] = rng.unit() >= 0.8f ? SegmentShape::Linear : SegmentShape::Step;
    }
    c.heights[END] = c.heights[0];
}

}  // namespace

Curve draw(Rng& rng, CurveStyle style, std::uint8_t points) {
    const std::uint8_t n = std::min(points, MAX_POINTS);
    Curve c;
    using Drawer = void (*)(Rng&, Curve&, std::size_t);
    // Indexed by the CurveStyle value, so the order here must match the enum; a value past the end
    // draws as noise.
    constexpr std::array<Drawer, 5> DRAWERS{wave, zigzag, ramp, pulse, noise};
    DRAWERS[std::min<std::size_t>(static_cast<std::size_t>(style), DRAWERS.size() - 1)](rng, c, n);
    // A single segment that would go nowhere swings fully instead.
    if (n == 0 && c.heights[END] == c.heights[0]) {
        // Wave, zigzag, pulse and noise set End to Start, which leaves equal heights when n = 0.
        // Only the sign of Start is kept: 0.4 becomes 1 to -1, and 0 becomes -1 to 1.
        c.heights[0] = c.heights[0] > 0.0f ? 1.0f : -1.0f;
        c.heights[END] = -c.heights[0];
    }
    normalise(c, n);
    return c;
}

void normalise(Curve& curve, std::uint8_t points) {
    const std::size_t n = std::min(points, MAX_POINTS);
    auto& h = curve.heights;
    float hi = h[END], lo = h[END];
    for (std::size_t i = 0; i <= n; ++i) {
        hi = std::max(hi, h[i]);
        lo = std::min(lo, h[i]);
    }
    float scale = 1.0f, centre = 0.0f;
    const bool spread = hi - lo > 0.001f;
    if (spread) {
        // Heights from -0.2 to 0.6 give scale 2.5 and centre 0.2, so 0.4 becomes 0.5. Without
        // spread, scale 1 and centre 0 merely clamp, which avoids dividing by almost nothing.
        scale = 2.0f / (hi - lo);
        centre = (hi + lo) / 2.0f;
    }
    // The highest and lowest heights land on 1 and -1 exactly; the product
    // alone can miss them by a rounding step.
    const auto stretch = [&](float& v) {
        if (spread && v == hi)
            v = 1.0f;
        else if (spread && v == lo)
            v = -1.0f;
        else
            v = common::clamp_nan_lo((v - centre) * scale, -1.0f, 1.0f);
    };
    for (std::size_t i = 0; i <= n; ++i) stretch(h[i]);
    stretch(h[END]);
    for (std::size_t i = n + 1; i < END; ++i) {
        h[i] = 0.0f;
        curve.weights[i] = 1.0f;
        curve.shapes[i] = SegmentShape::Linear;
    }
}

void require_all(std::size_t size) {
    if (size < engine::PARAM_COUNT) throw common::Broken("a random sound needs all 238 parameter values");
}

HeldCurve read_curve(std::span<const float> values, std::uint8_t osc, CurveSlot slot) {
    require_all(values.size());
    const auto at = [&](const Param& p) { return values[p.index()]; };
    // Fraction dropped; NaN and negative values read as 0.
    const auto whole = [](float v, int most) { return std::clamp(common::saturating_cast<int>(v), 0, most); };

    HeldCurve out;
    out.points = static_cast<std::uint8_t>(whole(at(Param::Points(osc)), MAX_POINTS));
    Curve& c = out.curve;
    for (std::uint8_t i = 0; i < c.weights.size(); ++i) {
        c.weights[i] = at(Param::Lane(osc, slot, LaneField::SegWeight, i));
        const int shape = whole(at(Param::Lane(osc, slot, LaneField::SegShape, i)), 4);
        c.shapes[i] = static_cast<SegmentShape>(shape);
    }
    for (std::uint8_t i = 0; i < c.heights.size(); ++i)
        c.heights[i] = at(Param::Lane(osc, slot, LaneField::PointY, i));
    // The stored End of a closed oscillator is ignored, so it may differ from Start without effect
    // here.
    if (at(Param::Closed(osc)) >= 0.5f) c.heights[END] = c.heights[0];
    return out;
}

}  // namespace quorlander::random

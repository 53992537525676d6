#pragma once
// The drawn curve of an oscillator and its piecewise-cubic playback form.
//
// A Curve is a start point, up to six interior points and an end point joined
// by up to seven segments; each segment has a relative width (its weight) and
// a course (its shape). LaneParams is the blend of an oscillator's curves A
// and B at one morph position, made ready for playback at one phase increment.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorlander_engine {

// Segment courses; the byte code equals the choice position of "Seg k Shape".
enum class SegmentShape : std::uint8_t { Step = 0, Linear = 1, Sine = 2, Cosine = 3, Smooth = 4 };

inline constexpr std::size_t SHAPE_COUNT = 5;

// Normalised cubic s(u) = c1*u + c2*u^2 + c3*u^3 of each shape, stored as three
// rows (all c1, all c2, all c3) indexed by the shape code. Sine is a quarter
// sine (slope pi/2 at the start, 0 at the end), Cosine its mirror, Smooth has
// slope 0 at both ends; Step stays at its start and jumps at its end.
inline constexpr std::array<std::array<float, SHAPE_COUNT>, 3> SHAPE_COEFFICIENTS{{
    {0.0f, 1.0f, 1.5707964f, 0.0f, 0.0f},
    {0.0f, 0.0f, -0.14159274f, 1.4292036f, 3.0f},
    {0.0f, 0.0f, -0.4292036f, -0.4292036f, -2.0f},
}};

// Step k (0..7) of a rising ramp from -1 to 1, -1 + 2k/7 in 32-bit floats.
constexpr float ramp_step(int k) { return -1.0f + (2.0f * static_cast<float>(k)) / 7.0f; }

// One curve. A default-constructed Curve is the rising ramp: weights 1,
// heights -1 + 2k/7, every shape Linear. Only the first points + 1 weights,
// shapes and heights and the End height are used for a curve with a given
// number of interior points; the others keep their values for when it grows.
struct Curve {
    std::array<float, 7> weights{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 8> heights{ramp_step(0), ramp_step(1), ramp_step(2), ramp_step(3),
                                 ramp_step(4), ramp_step(5), ramp_step(6), ramp_step(7)};
    std::array<SegmentShape, 7> shapes{SegmentShape::Linear, SegmentShape::Linear, SegmentShape::Linear,
                                       SegmentShape::Linear, SegmentShape::Linear, SegmentShape::Linear,
                                       SegmentShape::Linear};

    // Every weight, height and shape equal; floats by value (NaN never equal).
    static bool eq(const Curve& a, const Curve& b) { return a == b; }
    bool operator==(const Curve&) const = default;
};

// Curves A and B made ready for blending: what LaneParams::compute takes
// from them that depends neither on the morph position nor on the increment
// (the lanes of a voice share it). Segments and points side by side, eight
// slots each; the weights of unused segments are 0.
struct CurvePair {
    std::uint64_t points = 0;  // interior points, 0..6
    alignas(16) std::array<float, 8> weights_a{}, weights_b{};
    alignas(16) std::array<float, 8> heights_a{}, heights_b{};
    // Rows of the shape cubic (c1, c2, c3) of each segment; slot 7 is 0.
    alignas(16) std::array<std::array<float, 8>, 3> shape_a{}, shape_b{};

    CurvePair() = default;
    // Curves a and b with `points` interior points (more than 6 count as 6).
    CurvePair(const Curve& a, const Curve& b, std::uint64_t points);
};

// Curves A and B blended at one morph position, in playback form.
//
// Phases are u32 with one period = 2^32. Segment k covers phases
// start[k] .. start[k + 1] (the last one up to the period's end) and has the
// value a0 + a1*u + a2*u^2 + a3*u^3 at its local position u in [0, 1]. The
// jumps are the differences in value, slope and curvature across each
// segment's start (entry 0 across the period's wrap), slopes per period and
// curvatures per period squared; the oscillator's band-limiting corrections
// need them.
struct LaneParams {
    static constexpr std::uint32_t UNUSED_START = 0xFFFFFFFFu;

    std::array<std::array<float, 4>, 7> coefficients{};
    std::uint64_t n = 0;  // segments in use, 1..7 once computed
    std::array<std::uint32_t, 7> start{
        0, UNUSED_START, UNUSED_START, UNUSED_START, UNUSED_START, UNUSED_START, UNUSED_START};
    std::array<float, 7> value_jump{};
    std::array<float, 7> slope_jump{};
    std::array<float, 7> curvature_jump{};
    float mean = 0.0f;  // average value over one period

    // Fills every field from curves A and B with `points` interior points
    // (more than 6 count as 6) at morph position x (clamped to [0, 1], a NaN
    // counts as 0), for playback at `increment` phase per sample: segments
    // narrower than max(increment / 2^32, 0.0001) of the period are flattened
    // to their mean. Pure arithmetic; allocates nothing.
    void compute(const Curve& a, const Curve& b, std::uint64_t points, std::uint32_t increment, float x);
    // The same from curves made ready once.
    void compute(const CurvePair& curves, std::uint32_t increment, float x);
    // The same with the narrowest unflattened width given (a share of the
    // period) in place of the increment; the segments' relative widths,
    // which are compared with it, go to `widths` (0 past the used ones).
    void compute_at(const CurvePair& curves, float min_width, float x, std::array<float, 8>& widths);
    // Four at once, out[j] at increments[j] and morph position x[j], each the
    // same bit for bit as its own compute: lanes side by side in vector
    // registers.
    static void compute4(const CurvePair& curves, std::span<const std::uint32_t, 4> increments,
                         std::span<const float, 4> x, std::span<LaneParams, 4> out);
    // Eight at once, again each the same bit for bit as its own compute.
    // Lanes with one morph position are computed once and copied where
    // their increments make no difference. Otherwise, in the AVX2 form
    // (common/form.hpp) all eight lanes side by side in 256-bit registers, in
    // the portable one as two compute4.
    static void compute8(const CurvePair& curves, std::span<const std::uint32_t, 8> increments,
                         std::span<const float, 8> x, std::span<LaneParams, 8> out);
    // The same, lane j's written to *out[j] (for example straight into its
    // oscillator's next slot, see Oscillator::set_next). compute8 returns
    // whether the eight came out the same, bit for bit, as lane 0's copies.
    static void compute4(const CurvePair& curves, std::span<const std::uint32_t, 4> increments,
                         std::span<const float, 4> x, const std::array<LaneParams*, 4>& out);
    static bool compute8(const CurvePair& curves, std::span<const std::uint32_t, 8> increments,
                         std::span<const float, 8> x, const std::array<LaneParams*, 8>& out);
    static void compute(LaneParams& out, const Curve& a, const Curve& b, std::uint64_t points,
                        std::uint32_t increment, float x) {
        out.compute(a, b, points, increment, x);
    }

    // The curve's value at a phase.
    float eval(std::uint32_t phase) const;
    static float eval(const LaneParams& lp, std::uint32_t phase) { return lp.eval(phase); }

    bool operator==(const LaneParams&) const = default;
};

}  // namespace quorlander_engine

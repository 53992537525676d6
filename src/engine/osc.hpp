#pragma once
// The curve oscillator: one lane of one oscillator of a voice.
//
// It plays one period of a piecewise-cubic curve (LaneParams) per cycle with
// a 32-bit phase, glides curve and segment boundaries from one control block's
// parameters to the next, and removes the aliasing of the curve's corners
// analytically: where the phase crosses a segment boundary, the jumps of
// value, slope and curvature there are smoothed by four-tap polynomial
// corrections spread over the two samples before and the two after the
// crossing. The output is delayed by two samples and carries no DC.
//
// The sample loop touches only the current segment's data, loaded into
// locals at the block start and at each crossing; its one branch is the
// test for a crossing. In the portable form, Oscillator::render_lanes runs
// four lanes of a voice side by side in SSE2 registers (structure of arrays,
// one lane per element) with the same result, bit for bit, as four single
// renders. Where the processor has AVX2, a lane renders alone eight samples
// at a time, and Oscillator::render_eight runs eight lanes side by side in
// 256-bit registers. The AVX2 form takes the positions within a segment in
// single precision, so its output follows the portable form's within
// rounding (1e-5), not bit for bit; phase, segment and block position move
// exactly alike, and each form gives the same bits wherever the render
// calls start and end. The loops only note the crossings; their corrections
// are made after each stretch of samples. The form is the one every sample
// loop runs in (common/form.hpp): the portable one (SSE2; four lanes side by
// side in render_lanes) or AVX2 (one lane eight samples at a time, or eight
// lanes side by side in render_eight). Each repeats its own output bit for
// bit; the two agree within rounding.
#include <array>
#include <cstdint>
#include <span>

#include "engine/curve.hpp"

namespace quorlander_engine {

namespace osc {

// Correction polynomials, one row per tap (samples n - 2, n - 1, n, n + 1
// when the crossing lies F samples before sample n), one column per power of
// F from F^0 up. They are the same for every oscillator.

// Value jump: the four-point residual of a step smoothed by the cubic B-spline.
inline constexpr std::array<std::array<float, 5>, 4> STEP_RESIDUAL{{
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 24.0f},
    {1.0f / 24.0f, 1.0f / 6.0f, 1.0f / 4.0f, 1.0f / 6.0f, -1.0f / 8.0f},
    {-1.0f / 2.0f, 2.0f / 3.0f, 0.0f, -1.0f / 3.0f, 1.0f / 8.0f},
    {-1.0f / 24.0f, 1.0f / 6.0f, -1.0f / 4.0f, 1.0f / 6.0f, -1.0f / 24.0f},
}};

// Slope jump (times the jump and the phase advance per sample): the ramp
// residual of the same B-spline, the integral of the step residual.
inline constexpr std::array<std::array<float, 6>, 4> RAMP_RESIDUAL{{
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 120.0f},
    {1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 12.0f, 1.0f / 12.0f, 1.0f / 24.0f, -1.0f / 40.0f},
    {7.0f / 30.0f, -1.0f / 2.0f, 1.0f / 3.0f, 0.0f, -1.0f / 12.0f, 1.0f / 40.0f},
    {1.0f / 120.0f, -1.0f / 24.0f, 1.0f / 12.0f, -1.0f / 12.0f, 1.0f / 24.0f, -1.0f / 120.0f},
}};

// Curvature jump (times the jump and the square of the phase advance): a
// four-tap correction of its own.
inline constexpr std::array<std::array<float, 7>, 4> CURVE_RESIDUAL{{
    {0.0f, 0.0f, 0.0f, 0.0f, -1.0f / 144.0f, 0.0f, 1.0f / 720.0f},
    {-1.0f / 180.0f, -7.0f / 360.0f, -1.0f / 48.0f, 0.0f, 1.0f / 24.0f, 1.0f / 120.0f, -1.0f / 240.0f},
    {0.0f, 11.0f / 90.0f, -1.0f / 4.0f, 1.0f / 6.0f, -1.0f / 48.0f, -1.0f / 60.0f, 1.0f / 240.0f},
    {1.0f / 180.0f, -7.0f / 360.0f, 1.0f / 48.0f, 0.0f, -1.0f / 72.0f, 1.0f / 120.0f, -1.0f / 720.0f},
}};

// Boundary crossings handled within one sample; further ones wait for the next.
inline constexpr int MAX_CROSSINGS = 15;

// The AVX2 form's positions within a segment are taken anew from whole
// numbers at least this often (in samples).
inline constexpr std::int64_t ANCHOR_AGE = std::int64_t{1} << 20;

// The corrections of one crossing F samples before the present one for
// jumps of value j, slope g and curvature k (slope and curvature already
// scaled by the phase advance per sample), for the taps n - 2 .. n + 1.
std::array<float, 4> corrections(float f, float j, float g, float k);

}  // namespace osc

// The left and right gains of each of eight lanes across a control block:
// a + d * s at the block's sample s (counted from 1).
struct LanePans {
    std::array<float, 8> left_a{}, left_d{}, right_a{}, right_d{};
};

struct Oscillator {
    // The parameters at the start of the control block and those to reach at
    // its end: lane_params[target ^ 1] and lane_params[target] (a new block
    // only swaps their places and writes the new target).
    std::array<LaneParams, 2> lane_params{};
    std::uint8_t target = 0;
    std::array<std::int64_t, 7> bounds{};       // segment starts at the block start, 16.16 fixed point
    std::array<std::int64_t, 7> bound_steps{};  // their change per sample, 16.16 fixed point
    std::int64_t elapsed = 0;                   // samples since the last set, at most span
    std::int64_t span = 1;                      // control block length in samples
    std::int64_t phase = 0;                     // in 2^-32 cycles; 0 .. 2^32 - 1 after each wrap
    std::uint64_t segment = 0;                  // the segment the phase is in
    std::array<float, 4> acc{};                 // output samples n - 2, n - 1, n, n + 1
    // The AVX2 form keeps the naive values of the first two of those here,
    // apart from their corrections in acc[0] and acc[1] (the portable form
    // adds them in), so that where a render call starts or ends does not
    // change the order of the sums.
    std::array<float, 2> held{};
    // The AVX2 form's position past the segment's start and the segment's
    // width, in floats: taken from whole numbers at an anchor (a crossing,
    // the block's start or end, or ANCHOR_AGE samples on) and moved on from
    // there by the samples since times the change per sample. Where a render
    // call starts or ends does not change them.
    float anchor_rel = 0.0f;
    float anchor_width = 0.0f;
    std::uint32_t anchor_age = 0;  // samples from the anchor to the last one rendered
    std::uint32_t anchor_inc = 0;  // the phase advance per sample they move on by
    bool anchored = false;         // false: take them anew at the next render
    bool anchor_glides = false;    // made while the bounds glide

    const LaneParams& from() const { return lane_params[target ^ 1]; }
    const LaneParams& to() const { return lane_params[target]; }

    // Resting on an empty one-segment curve at phase 0: silent.
    Oscillator() : Oscillator(LaneParams{}, 0) {}
    // Resting on `params` at `phase`; the first two samples are the curve's
    // value there (minus its mean), filling the two-sample delay.
    Oscillator(const LaneParams& params, std::uint32_t phase);

    // Starts a control block that moves from the present target to `params`
    // over `length` samples (0 counts as 1). A change of segment count
    // switches at once.
    void set(const LaneParams& params, std::int64_t length);
    // The same in two steps, for parameters computed in place: next() is
    // where they go (the present start, no longer needed), then set_next
    // starts the block towards them.
    // (Chosen rather than indexed: target is 0 or 1, and a choice is
    // cheaper to make than the address of an index.)
    LaneParams& next() { return target != 0 ? lane_params[0] : lane_params[1]; }
    void set_next(std::int64_t length);
    // set_next for a lane whose parameters in both slots have the same bits
    // as those `lead` had before its own set_next to the same length: the
    // bounds are taken from it. `count_changes` tells whether the new
    // parameters' segment count differs from the present target's.
    void set_next_as(const Oscillator& lead, bool count_changes, std::int64_t length);
    // set_next(length) of lanes[j] for every bit j set in `which`.
    static void set_next_lanes(Oscillator* lanes, unsigned which, std::int64_t length);
    // set_next_as(lead, count_changes, length) of lanes[j] for every bit j
    // set in `which`, the lead's bounds read once.
    static void follow(Oscillator* lanes, unsigned which, const Oscillator& lead, bool count_changes,
                       std::int64_t length);

    // Adds one sample per element of `out`; `increment` is the phase advance
    // per sample (0 counts as 1).
    void render(std::uint32_t increment, std::span<float> out);

    // Four lanes, with the same result for each lane as its own render: lane
    // j adds `length` samples to out[j] (the outputs may be one buffer, which
    // then receives the lanes in order). In the portable form they run side
    // by side, one per SIMD element, when they were set together (same block
    // length and position); otherwise they render one by one.
    static void render_lanes(std::span<Oscillator, 4> lanes, const std::array<std::uint32_t, 4>& increments,
                             const std::array<float*, 4>& out, std::size_t length);

    // The lanes of `lanes` whose bits are set in `active` (the others are not
    // touched), lane j adding `length` samples to out[j] (the outputs may be
    // one buffer, which then receives the lanes in order). In the AVX2 form
    // they run side by side, one per element of 256-bit registers, when they
    // were set together (same block length and position): each lane's output
    // then differs from its own render by rounding only. Otherwise, and in
    // the portable form, they render one by one.
    static void render_eight(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                             const std::array<float*, 8>& out, unsigned active, std::size_t length);
    // The same lanes added together into `mono`.
    static void render_mixed(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                             float* mono, unsigned active, std::size_t length);
    // The same lanes panned into `left` and `right`: every output sample of
    // lane j times its gains at the block's sample block_pos + 1 + t (t from
    // 0), added. `scratch` (at least `length` long) holds one lane at a time
    // where the lanes render one by one.
    static void render_panned(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                              const LanePans& pans, std::uint64_t block_pos, float* left, float* right,
                              unsigned active, std::size_t length, std::span<float> scratch);
};

}  // namespace quorlander_engine

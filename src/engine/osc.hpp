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
// renders. Where the processor has AVX2, each lane renders alone, eight
// samples at a time, again with the same result. Both loops only note the
// crossings; their corrections are made after each stretch of samples and
// added in the same order as the single render adds them.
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

// The corrections of one crossing F samples before the present one for
// jumps of value j, slope g and curvature k (slope and curvature already
// scaled by the phase advance per sample), for the taps n - 2 .. n + 1.
std::array<float, 4> corrections(float f, float j, float g, float k);

// The forms of the sample loops: the portable one (SSE2; four lanes side by
// side in render_lanes) and, where the processor has it, AVX2 (one lane
// eight samples at a time). Both give the same output, bit for bit. The
// fastest form the processor runs is used; tests and benchmarks can pin the
// portable one. The voice engine's lane parameters (LaneParams::compute8)
// follow the same choice.
enum class Form : std::uint8_t { Portable, Avx2 };
Form form();
// Chooses a form for the whole process; Avx2 only takes where the processor has it.
void set_form(Form f);

}  // namespace osc

struct Oscillator {
    LaneParams from{};                 // parameters at the start of the control block
    LaneParams to{};                   // parameters to reach at its end
    std::array<std::int64_t, 7> bounds{};       // segment starts at the block start, 16.16 fixed point
    std::array<std::int64_t, 7> bound_steps{};  // their change per sample, 16.16 fixed point
    std::int64_t elapsed = 0;          // samples since the last set, at most span
    std::int64_t span = 1;             // control block length in samples
    std::int64_t phase = 0;            // in 2^-32 cycles; 0 .. 2^32 - 1 after each wrap
    std::uint64_t segment = 0;         // the segment the phase is in
    std::array<float, 4> acc{};        // output samples n - 2, n - 1, n, n + 1

    // Resting on an empty one-segment curve at phase 0: silent.
    Oscillator() : Oscillator(LaneParams{}, 0) {}
    // Resting on `params` at `phase`; the first two samples are the curve's
    // value there (minus its mean), filling the two-sample delay.
    Oscillator(const LaneParams& params, std::uint32_t phase);

    // Starts a control block that moves from the present target to `params`
    // over `length` samples (0 counts as 1). A change of segment count
    // switches at once.
    void set(const LaneParams& params, std::int64_t length);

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
};

}  // namespace quorlander_engine

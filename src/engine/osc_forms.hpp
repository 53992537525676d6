#pragma once
// What the two forms of the oscillator's sample loops share, and their entry
// points, between which osc.cpp chooses (see osc.hpp): the portable form in
// osc_portable.cpp, compiled for the baseline of x86-64 (SSE2), and the AVX2
// form in osc_avx2.cpp, compiled for AVX2 and FMA as a whole (see
// CMakeLists.txt). Only these three files include this header.
//
// An inline function with external linkage that the AVX2 file uses and does
// not inline is emitted there in AVX2 code, as a weak symbol, and the linker
// may take that copy for the whole program, processors without AVX2 among
// them. So the helpers here are in an anonymous namespace (each file has its
// copies of its own), and this header includes no more than osc.hpp,
// <algorithm> and the SSE intrinsics. A test (tests/engine/CMakeLists.txt)
// checks that the AVX2 object defines no weak symbol at all.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <xmmintrin.h>

#include "engine/osc.hpp"

namespace quorlander_engine {

namespace {

using f4 = float __attribute__((vector_size(16)));

constexpr std::int64_t PERIOD = std::int64_t{1} << 32;
constexpr std::int64_t PERIOD_FIXED = PERIOD << 16;  // the period's end in 16.16 fixed point

// Control blocks up to this long render in the AVX2 form: their sample
// counts are whole floats (longer ones, which the synthesizer never sets,
// render in the portable form).
constexpr std::int64_t AVX2_MAX_SPAN = std::int64_t{1} << 24;

// A correction table regrouped by power of F, each entry the four taps.
template <std::size_t K>
constexpr std::array<f4, K> by_power(const std::array<std::array<float, K>, 4>& table) {
    std::array<f4, K> out{};
    for (std::size_t k = 0; k < K; ++k) out[k] = f4{table[0][k], table[1][k], table[2][k], table[3][k]};
    return out;
}

constexpr auto P = by_power(osc::STEP_RESIDUAL);
constexpr auto Q = by_power(osc::RAMP_RESIDUAL);
constexpr auto R = by_power(osc::CURVE_RESIDUAL);

// Horner's rule on the four taps at once, unrolled.
template <std::size_t K, std::size_t I = K - 1>
inline f4 horner(const std::array<f4, K>& c, f4 f, f4 y) {
    if constexpr (I == 0) {
        return y;
    } else {
        return horner<K, I - 1>(c, f, y * f + c[I - 1]);
    }
}
template <std::size_t K>
inline f4 horner(const std::array<f4, K>& c, f4 f) {
    return horner<K>(c, f, c[K - 1]);
}

inline f4 correction(float f, float j, float g, float k) {
    const f4 fv = {f, f, f, f};
    return j * horner(P, fv) + g * horner(Q, fv) + k * horner(R, fv);
}

inline float lerp(float a, float b, float c) { return a + (b - a) * c; }

// Clamp to [0, 1] without a branch (the argument is never a NaN here).
inline float clamp01(float x) {
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(x), _mm_setzero_ps()), _mm_set_ss(1.0f)));
}

// What one render call of one lane needs besides the oscillator itself.
struct LaneSetup {
    std::int64_t inc;  // phase advance per sample, at least 1
    float inc_f;
    float d;           // cycles per sample
    std::uint64_t n;   // segments, 1..7
    float mean_from;   // the level taken off, at the block start
    float mean_delta;  // and its change to the block end
};

// set_next and set_next_as after the target so far has become the start:
// a change of segment count switches at once to `params` (the target);
// the block starts.
inline void begin_block(Oscillator& o, const LaneParams& params, bool count_changes, std::int64_t length) {
    if (count_changes) {
        o.lane_params[o.target ^ 1] = params;
        const std::uint64_t n = std::min<std::uint64_t>(params.n, 7);
        o.segment = n == 0 ? 0 : std::min(o.segment, n - 1);
    }
    o.span = std::max<std::int64_t>(length, 1);
    o.elapsed = 0;
    o.anchored = false;
}

}  // namespace

namespace osc {

// Where eight lanes side by side go: each to its own output (lanes), all
// into one (left), or panned into a pair (left and right) with each lane's
// gains ramped across the block.
struct EightOut {
    std::array<float*, 8> lanes{};
    float* left = nullptr;   // Mono and Panned
    float* right = nullptr;  // Panned
    const LanePans* pans = nullptr;
    std::uint64_t block_pos = 0;  // the block's samples before the first output sample
};

// The portable form (osc_portable.cpp).
namespace portable {

// set_next's bounds and bound steps for a power-of-two span of 2^shift
// samples, two slots at a time.
void glide_bounds(const LaneParams& start, const LaneParams& params, int shift, std::int64_t span,
                  std::int64_t* bounds, std::int64_t* steps);
// Oscillator::render, sample by sample.
void render(Oscillator& o, std::uint32_t increment, std::span<float> out);
// Oscillator::render_lanes for four lanes set together: side by side.
void render_lanes(std::span<Oscillator, 4> lanes, const std::array<std::uint32_t, 4>& increments,
                  const std::array<float*, 4>& out, std::size_t length);

}  // namespace portable

// The AVX2 form (osc_avx2.cpp); called only in that form (common/form.hpp).
namespace avx2 {

// set_next's bounds and bound steps for a power-of-two span, all seven at once.
void glide_bounds(const LaneParams& start, const LaneParams& params, int shift, std::int64_t span,
                  std::int64_t* bounds, std::int64_t* steps);
// Oscillator::set_next_lanes for a power-of-two length.
void set_next_lanes(Oscillator* lanes, unsigned which, std::int64_t length);
// Oscillator::render for a span up to AVX2_MAX_SPAN, eight samples at a time.
void render(Oscillator& o, std::uint32_t increment, std::span<float> out);
// Oscillator::render_eight, render_mixed and render_panned for the lanes of
// `active` (at least two, set together, their span up to AVX2_MAX_SPAN):
// side by side, into `out`.
void render_eight(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                  const EightOut& out, unsigned active, std::size_t length);
void render_mixed(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                  const EightOut& out, unsigned active, std::size_t length);
void render_panned(std::span<Oscillator, 8> lanes, const std::array<std::uint32_t, 8>& increments,
                   const EightOut& out, unsigned active, std::size_t length);

}  // namespace avx2

}  // namespace osc

}  // namespace quorlander_engine

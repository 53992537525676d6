#pragma once
// What the two forms of the voice renderer share (see synth.hpp): the
// portable form in render.cpp and the AVX2 form in render_avx2.cpp, compiled
// for AVX2 as a whole (see CMakeLists.txt). Only these two files include this
// header. Its helpers are in an anonymous namespace, so each file compiles
// copies of its own (see common/form.hpp).
#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/synth.hpp"

namespace quorlander_engine {

namespace render_forms {

// 2^(i/32) for i = 0..31 as doubles (from std::exp2, within an ulp), less
// i/32 in the exponent field, which the scale of 2^(k/32) adds back; made
// when the library loads (render.cpp).
extern const std::array<std::uint64_t, 32> EXP2_STEPS;

// The AVX2 form (render_avx2.cpp), called only in that form (common/form.hpp).

// The increments of the lanes in `lanes` among eight pitches that are
// certainly synth::phase_increment's, side by side; returns the lanes left
// to phase_increment.
unsigned increments_avx2(const float* cents, float sample_rate, unsigned lanes, std::uint32_t* out);
// A voice whose lanes all sit at its centre, each oscillator's lanes mixed
// side by side, added to left and right.
void narrow_avx2(Stack& v, const std::array<PanRamp, synth::OSCS>& osc_pan, std::uint64_t block_pos,
                 float* left, float* right, std::size_t len, const std::array<float, synth::BLOCK>& faded,
                 RenderScratch& scratch);
// synth::render_spread with each oscillator's lanes side by side.
void spread_avx2(Stack& v, std::uint64_t block_pos, float* left, float* right, std::size_t len,
                 const std::array<float, synth::BLOCK>& faded, RenderScratch& scratch);

}  // namespace render_forms

namespace {

constexpr float RAMP_STEP = 1.0f / static_cast<float>(synth::BLOCK);
constexpr double MAX_INC = 2147483648.0;  // half the sample rate
constexpr double PERIOD = 4294967296.0;
constexpr float REFERENCE_HZ = 440.0f;

// Whether lane k of oscillator o sounds in this chunk: below the lane count
// and without a pending reset.
inline bool lane_sounds(const Stack& v, std::size_t o, std::size_t k, std::size_t lanes) {
    return k < lanes && !v.pending[o][k].reset;
}

// The sounding lanes of oscillator o, lane k in bit k.
inline unsigned sounding_lanes(const Stack& v, std::size_t o) {
    const auto lanes = static_cast<std::size_t>(synth::lane_count(v.lanes));
    unsigned bits = 0;
    for (std::size_t k = 0; k < lanes; ++k) bits |= lane_sounds(v, o, k, lanes) ? 1u << k : 0u;
    return bits;
}

// left[j] += add_l[j] and right[j] likewise for j below n (at most 8).
inline void add_tail(float* left, float* right, const __m128 (&add_l)[2], const __m128 (&add_r)[2],
                     std::size_t n) {
    alignas(16) std::array<float, 8> tail_l, tail_r;
    for (std::size_t h = 0; h < 2; ++h) {
        _mm_store_ps(&tail_l[4 * h], add_l[h]);
        _mm_store_ps(&tail_r[4 * h], add_r[h]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        left[i] += tail_l[i];
        right[i] += tail_r[i];
    }
}

}  // namespace

}  // namespace quorlander_engine

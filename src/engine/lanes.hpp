#pragma once
// The unison lanes of one oscillator of a voice rendered side by side.
//
// Each lane is an Oscillator; `render` runs up to four of them in the
// elements of SSE2 registers, with the same arithmetic, in the same order, as
// Oscillator::render, so every lane's samples come out bit for bit as if it
// had been rendered alone. Lanes that cannot share a loop (a block length
// other than 64 or lanes at different points of their blocks) are rendered
// one by one.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/osc.hpp"

namespace quorlander_engine::lanes {

inline constexpr std::size_t MAX = 8;
inline constexpr std::size_t BLOCK = 64;

using Block = std::array<float, BLOCK>;

// Adds `len` (at most 64) samples of oscillator i to out[i], for i below
// `count` (at most 8); `parallel` false renders each with Oscillator::render.
void render(Oscillator* const* oscs, const std::uint32_t* incs, std::size_t count, std::size_t len, Block* out,
            bool parallel);

}  // namespace quorlander_engine::lanes

/*
 * Renders oscillator lanes one after another, each adding to its own block.
 */
#include "engine/lanes.hpp"

#include <span>

namespace quorlander_engine::lanes {

void render(Oscillator* const* oscs, const std::uint32_t* incs, std::size_t count, std::size_t len, Block* out,
            bool /*parallel*/) {
    // The span is unchecked, so len must not exceed BLOCK.
    for (std::size_t i = 0; i < count; ++i) oscs[i]->render(incs[i], std::span<float>(out[i].data(), len));
}

}  // namespace quorlander_engine::lanes

#pragma once
// The editor's zoom steps, and the snapping of a saved zoom to them.
#include <array>
#include <cmath>

namespace loomwright_clap::zoom {

inline constexpr std::array<float, 5> ZOOM_STEPS = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};

// The step nearest to a finite zoom; the smaller step wins a tie.
inline float nearest_zoom(float z) noexcept {
    float best = ZOOM_STEPS[0];
    for (float step : ZOOM_STEPS)
        if (std::fabs(step - z) < std::fabs(best - z)) best = step;
    return best;
}

}  // namespace loomwright_clap::zoom

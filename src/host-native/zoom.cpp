/*
 * Picks entries of ZOOM_STEPS by distance, by window size or by the frame limit, keeping no state.
 */
#include "host-native/zoom.hpp"

#include <cmath>

namespace loomwright_host_native::zoom {

float nearest_zoom(float z) noexcept {
    float best = ZOOM_STEPS[0];
    for (const float step : ZOOM_STEPS)
        if (std::fabs(step - z) < std::fabs(best - z)) best = step;
    return best;
}

float zoom_for_size(float base_w, float base_h, double width, double height) noexcept {
    const double r = std::sqrt((width / double{base_w}) * (height / double{base_h}));
    // A zero base side gives infinity or NaN, which becomes 1.0 before snapping.
    return nearest_zoom(std::isfinite(r) ? static_cast<float>(r) : 1.0f);
}

float fitting_zoom(float z, float base_w, float base_h, double scale) noexcept {
    const float wanted = nearest_zoom(z);
    float best = ZOOM_STEPS[0];
    for (const float step : ZOOM_STEPS) {
        // The steps ascend, so the last one that fits is the largest. A 4000 by 2000 base at scale
        // 1.5 and z 2.0 gives 1.25 (7500 by 3750), as 1.5 would be 9000 wide.
        if (step > wanted) break;
        // As the frame's size is reckoned: the step times the base in f32, then the scale.
        const double w = std::round(static_cast<double>(base_w * step) * scale);
        const double h = std::round(static_cast<double>(base_h * step) * scale);
        if (w <= MAX_FRAME_WIDTH && h <= MAX_FRAME_HEIGHT) best = step;
    }
    return best;
}

}  // namespace loomwright_host_native::zoom

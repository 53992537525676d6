#pragma once
// The editor's zoom steps, and the snapping of a factor or a window size to them.
#include <array>

namespace loomwright_host_native::zoom {

inline constexpr std::array<float, 5> ZOOM_STEPS = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};

// The step nearest to z; a tie keeps the smaller step. A NaN gives the
// smallest step (no step is nearer to it).
float nearest_zoom(float z) noexcept;

// The step whose size best fits a window of width by height for a base size
// of base_w by base_h: the geometric mean of the two ratios, 1.0 when that
// is not finite (a zero base side), the smallest step for a zero side.
float zoom_for_size(float base_w, float base_h, double width, double height) noexcept;

// The largest frame worth drawing: no screen shows more than 8K UHD, and a
// frame beyond it costs the host's main thread more at every zoom step and
// scale change than it can show.
inline constexpr double MAX_FRAME_WIDTH = 7680;
inline constexpr double MAX_FRAME_HEIGHT = 4320;

// The largest step up to `z` whose frame (base_w by base_h times the step
// times the window's scale, in pixels) fits MAX_FRAME_WIDTH by
// MAX_FRAME_HEIGHT; the smallest step when none does. `z` is taken as its
// nearest step.
float fitting_zoom(float z, float base_w, float base_h, double scale) noexcept;

}  // namespace loomwright_host_native::zoom

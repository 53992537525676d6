#pragma once
// The oscilloscope: its settings, the trigger that picks where the shown
// window starts in the captured samples, and the widget that draws the trace.
//
// The editor shell captures the scope ring, calls telemetry::trigger and
// replaces the widget's shared sample list with the window it found.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/shared.hpp"
#include "core/paint.hpp"
#include "core/widget.hpp"

namespace loomwright_core {

struct ScopeStyle {
    Colour colour = Colour::rgba8(226, 38, 46, 255);  // the trace
    double interval_ms = 0;                           // least time between two captures (0: every tick)
    float range = 1.0f;        // the sample value that reaches the top of the trace area; >= 0
    float hysteresis = 0.01f;  // the trigger's arming level
    float width = 1.0f;        // the trace's line width, logical units
};

namespace telemetry {

// Where the shown window of `window` samples starts in `samples`: the last
// rising zero crossing (a sample below 0 followed by one at or above 0) that
// leaves a whole window after it, counting only crossings that follow a dip
// below -hysteresis since the previous counted one; without such a crossing
// the newest samples (length - window); 0 when the window is not shorter
// than the samples. A window of 0 samples is Broken.
std::uint64_t trigger(std::span<const float> samples, std::uint64_t window, float hysteresis);

// A horizontal line across the middle of the scope.
struct CentreLine {
    Colour colour{};
    float width = 1;
};

using Samples = common::Shared<std::vector<float>>;

// The trace of a shared sample list: the first sample at the left edge,
// the last at the right, values beyond the range flattened onto the edges
// of the trace area, which keeps a line width clear above and below. With
// no samples (or a range of 0) the trace is the flat line through the middle.
class Scope final : public Widget {
public:
    // The default scope: default style, no centre line, no samples.
    Scope();
    Scope(Samples samples, const ScopeStyle& style, std::optional<CentreLine> centre_line = std::nullopt);

    // A negative or NaN range is a broken style and Broken, as is reading
    // the samples while the editor shell writes them.
    void draw(PixmapMut& pixmap, const Rect& rect, const Transform& transform,
              const ControlState& state) override;

    const Samples& samples() const noexcept { return samples_; }
    const ScopeStyle& style() const noexcept { return style_; }
    const std::optional<CentreLine>& centre_line() const noexcept { return centre_line_; }

private:
    std::optional<CentreLine> centre_line_;
    ScopeStyle style_;
    Samples samples_;
};

}  // namespace telemetry

}  // namespace loomwright_core

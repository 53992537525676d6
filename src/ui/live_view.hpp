#pragma once
// What the instrument's displays read of the editor's telemetry copy: the
// scope capture and the display frame with their change counters, and the
// engine values.
#include <cstdint>
#include <span>

namespace loomwright {
class EditorState;
}

namespace orvane_ui {

struct LiveView {
    std::uint64_t capture_count = 0;      // how often a moved scope ring was captured
    std::span<const float> scope;         // the last capture, oldest sample first
    std::uint64_t frame_count = 0;        // how often the display frame was replaced
    std::span<const float> frame;         // the engine's last display frame
    std::span<const float> engine_values; // gain reduction, morph positions and the rest
};

// The view of the state's telemetry copy.
LiveView live_of(const loomwright::EditorState& state);

}  // namespace orvane_ui

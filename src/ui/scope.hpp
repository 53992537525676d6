#pragma once
// The instrument's oscilloscope: a triggered window of the output signal
// from the editor's telemetry copy, drawn with a glowing Trace over the
// faceplate's glass (it paints no background of its own).
//
// Every fourth sample of the newest 1533 of the 4096-sample capture (384
// samples, newest last) are gathered; the window starts at the first rising
// zero crossing among the first 97 of them, else at sample 96. A new window
// is taken at most every 30 ms, only when the capture moved and the samples
// differ. Editor thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/geom.hpp"
#include "core/paint.hpp"
#include "editor/editor_widget.hpp"
#include "ui/trace.hpp"

namespace orvane_ui::scope {

inline constexpr std::size_t COUNT = 384;
inline constexpr std::size_t STRIDE = 4;
inline constexpr double REFRESH_MS = 30;
inline constexpr float RANGE = 1;               // the value at the top edge
inline constexpr float TRIGGER_SEARCH = 0.25f;  // share of the gathered samples searched for a crossing
inline constexpr std::array<std::uint8_t, 4> ZERO_LINE{58, 64, 62, 255};
inline constexpr TraceStyle STYLE{std::nullopt, Glow{2.5f, 2.0f, 0.75f, 0.3f}, 1.0f, 1.3f, {111, 224, 196}};

// The first i in 1..min(size - 1, limit) with samples[i - 1] <= 0 < samples[i].
std::optional<std::size_t> first_rising_cross(std::span<const float> samples, std::size_t limit);

class Scope final : public loomwright_editor::EditorWidget {
public:
    Scope();

    // Takes a new window from the state's telemetry copy (its capture count
    // and capture) at the state's time (see take).
    bool update(const loomwright_editor::EditorState& state) override;
    // The update on a given capture count, capture (oldest sample first) and
    // time: true when a new window is shown.
    bool take(std::uint64_t capture_count, std::span<const float> capture, double now);

    // The zero line and the window's trace, inside the control.
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) const override;

    std::span<const float> gathered() const noexcept { return samples_; }
    std::span<const float> window() const noexcept { return window_; }

private:
    struct Renderer {
        Trace trace;
        std::vector<core::Point> points;
    };

    std::vector<std::pair<float, core::Colour>> bands_;  // guide lines at +-level; none here
    std::optional<std::uint64_t> seen_;
    std::optional<double> accepted_;  // time of the last window taken
    std::vector<float> samples_;
    std::vector<float> window_;
    mutable Renderer renderer_;  // scratch for drawing the window
};

}  // namespace orvane_ui::scope

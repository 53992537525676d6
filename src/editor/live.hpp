#pragma once
// The editor's copy of the engine telemetry (the widgets that show it are
// in editor/live_widgets.hpp).
//
// live::Live is read once per editor tick from the link's telemetry reader:
// the scope ring and its triggered window, one meter slot per meter control,
// the display frame, the engine values and the engine meter peaks. Each part
// carries a change counter that only grows, so widgets know cheaply whether
// anything new arrived.
//
// The copy runs on the editor thread while a window is open; without one
// the shared words keep the peaks until the next read. Nothing here
// allocates once the buffers have their sizes (the first capture and the
// first frame size them).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bridge/telemetry.hpp"
#include "core/layout.hpp"
#include "core/meter.hpp"
#include "core/telemetry.hpp"

namespace loomwright_editor {

namespace core = loomwright_core;
namespace bridge = loomwright_bridge;

// What a meter control shows: the plug-in's output peaks, or one of the
// engine's meters (0 to 3; any other number shows two silent channels).
struct MeterSource {
    enum class Kind : std::uint8_t { Output, Engine };
    Kind kind = Kind::Output;
    std::uint32_t meter = 0;  // Engine: the engine meter's number

    static constexpr MeterSource output() noexcept { return {}; }
    static constexpr MeterSource engine(std::uint32_t meter) noexcept { return {Kind::Engine, meter}; }

    friend constexpr bool operator==(const MeterSource&, const MeterSource&) = default;
};

namespace live {

// The samples of one capture, the window shown and the trigger's search.
inline constexpr std::size_t SCOPE_SAMPLES = bridge::telemetry::SCOPE_LEN;  // 4096
inline constexpr std::size_t WINDOW = 1024;
inline constexpr std::size_t ENGINE_METERS = bridge::telemetry::ENGINE_METERS;  // 4
inline constexpr std::size_t ENGINE_VALUES = bridge::telemetry::ENGINE_VALUES;  // 16

// One meter control's part of the copy.
struct MeterSlot {
    MeterSource source;
    core::Ballistics ballistics;  // level and peak-hold state per channel
    core::MeterLevels levels;     // what the meter shows
    std::uint64_t count = 0;      // how often `levels` changed
    core::ControlId control;
};

class Live {
public:
    // One meter slot per meter control of the layout, in layout order, each
    // showing the output; the default styles; nothing captured yet.
    explicit Live(const core::Layout& layout);

    // One tick's copy at `now` (ms), in this order: the scope (when the
    // capture interval has passed and the ring moved: capture_count, and
    // window_count when the triggered window's samples differ as numbers),
    // the engine values (values_count when any bit changed), a newly
    // published frame (frame_count), the output and engine peaks (taken,
    // which resets them in the shared words), then every meter slot's
    // ballistics (count when a displayed value moved by 0.05 dB or the
    // channel count grew).
    void copy(bridge::TelemetryReader& reader, double now);

    // The slot of a meter control; none for any other control.
    MeterSlot* slot_of(core::ControlId control) noexcept;
    const MeterSlot* slot_of(core::ControlId control) const noexcept;

    // Chooses what a meter control shows: the slot's source is replaced and
    // its ballistics start afresh; the levels shown stay until the next copy
    // changes them. A control without a slot is a broken invariant:
    // "control ControlId(n) is not a meter".
    void set_source(core::ControlId control, MeterSource source);
    // The gain that would make the louder peak of engine meter `meter` (0 to
    // 3) read `target_db`: 10^(target_db / 20) / peak. None for another
    // meter, a peak that is not a number or at most 0.001, or a target that
    // gives no finite gain.
    std::optional<float> matching_gain(std::uint32_t meter, float target_db) const;

    std::optional<double> last_capture;  // ms of the last capture
    std::vector<float> window;           // the triggered window: WINDOW samples once captured
    std::vector<MeterSlot> meters;
    std::vector<float> frame;  // the engine's last display frame; empty until one came
    core::ScopeStyle scope_style;
    std::optional<core::telemetry::CentreLine> scope_centre_line;  // none
    std::vector<float> scope;  // the last copy of the ring, oldest first (SCOPE_SAMPLES)
    core::MeterStyle meter_style;
    std::uint64_t window_count = 0;
    std::uint64_t capture_count = 0;
    std::array<std::array<float, 2>, ENGINE_METERS> engine_peaks{};  // linear, as last taken
    std::array<float, ENGINE_VALUES> engine_values{};
    std::uint64_t values_count = 0;
    std::uint64_t frame_count = 0;

private:
    void capture(bridge::TelemetryReader& reader, double now);
};

}  // namespace live

}  // namespace loomwright_editor

/*
 * Copies engine telemetry out of the link's reader into plain members, and marks what changed with
 * counters. The copy runs the scope capture first, then takes values, frame and peaks, and feeds
 * the meter slots last because they read the engine peaks stored just before. A counter moves
 * after its data has been replaced, so a widget that remembers the last number it saw can skip
 * unchanged parts. The gain calculation works from the peaks of the latest copy and therefore
 * answers none before the first one.
 */
#include "editor/live.hpp"

#include <algorithm>
#include <cmath>

#include "common/error.hpp"
#include "common/numeric.hpp"

namespace loomwright_editor {

namespace live {

namespace {

// Equal as numbers, sample by sample (a NaN never equals anything).
bool same_samples(std::span<const float> a, std::span<const float> b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Written as a negated equality so that a NaN on either side counts as a difference; 0.0
        // and -0.0 count as equal.
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

}  // namespace

Live::Live(const core::Layout& layout) : scope(SCOPE_SAMPLES, 0.0f) {
    for (const core::Control& control : layout.controls) {
        if (control.kind.tag != core::KindTag::Meter) continue;
        MeterSlot slot;
        slot.control = control.id;
        meters.push_back(slot);
    }
}

MeterSlot* Live::slot_of(core::ControlId control) noexcept {
    for (MeterSlot& slot : meters) {
        if (slot.control == control) return &slot;
    }
    return nullptr;
}

const MeterSlot* Live::slot_of(core::ControlId control) const noexcept {
    // The search changes nothing itself, so casting const away here merely lets both overloads
    // share one loop.
    return const_cast<Live*>(this)->slot_of(control);
}

void Live::capture(bridge::TelemetryReader& reader, double now) {
    // A time that is not a number never reaches the interval: it captures.
    if (last_capture && now - *last_capture < scope_style.interval_ms) return;
    // The span below has a fixed length and is built from a bare pointer, so the vector must
    // really hold that many samples first.
    if (scope.size() != SCOPE_SAMPLES) scope.assign(SCOPE_SAMPLES, 0.0f);
    // Leaving before last_capture is set means a failed read is tried again on the next tick
    // instead of after another interval.
    if (!reader.scope(std::span<float, SCOPE_SAMPLES>(scope.data(), SCOPE_SAMPLES))) return;
    last_capture = now;
    ++capture_count;
    const std::uint64_t start = core::telemetry::trigger(scope, WINDOW, scope_style.hysteresis);
    // The window must end inside the ring: with 4096 samples and a window of 1024, start may be at
    // most 3072.
    const std::span<const float> shown = std::span<const float>(scope).subspan(start, WINDOW);
    // The window is empty until the first capture, so the differing lengths make that one count as
    // a change.
    if (same_samples(window, shown)) return;
    window.assign(shown.begin(), shown.end());
    ++window_count;
}

void Live::copy(bridge::TelemetryReader& reader, double now) {
    capture(reader, now);

    const std::array<float, ENGINE_VALUES> values = reader.engine_values();
    bool values_moved = false;
    for (std::size_t i = 0; i < ENGINE_VALUES; ++i)
        values_moved |= !common::same_bits(values[i], engine_values[i]);
    // Compared by bits, unlike the scope: a NaN that stays the same is no change, while 0.0
    // turning into -0.0 is one.
    if (values_moved) {
        engine_values = values;
        ++values_count;
    }

    if (reader.poll_frame()) {
        const std::vector<float>& taken = reader.frame();
        frame.assign(taken.begin(), taken.end());
        ++frame_count;
    }

    // Taking resets the shared peaks, so each is taken once per tick and kept; several slots
    // showing the same engine meter then see the same value.
    const bridge::TelemetryReader::Peaks output = reader.take_peaks();
    for (std::uint32_t m = 0; m < ENGINE_METERS; ++m) {
        const auto [left, right] = reader.take_engine_peaks(m);
        engine_peaks[m] = {left, right};
    }

    for (MeterSlot& slot : meters) {
        // These defaults serve a slot whose engine meter number is out of range: two channels of
        // silence.
        std::uint64_t channels = 2;
        std::array<float, 2> peaks{0.0f, 0.0f};
        if (slot.source.kind == MeterSource::Kind::Output) {
            channels = std::min<std::uint64_t>(output.channels, 2);
            peaks = {output.left, output.right};
        } else if (slot.source.meter < ENGINE_METERS) {
            peaks = engine_peaks[slot.source.meter];
        }
        if (slot.ballistics.update(channels, peaks, meter_style, now)) {
            slot.levels = slot.ballistics.levels();
            ++slot.count;
        }
    }
}

void Live::set_source(core::ControlId control, MeterSource source) {
    MeterSlot* slot = slot_of(control);
    if (slot == nullptr) throw common::Broken("control " + core::to_string(control) + " is not a meter");
    slot->source = source;
    // Without a fresh start, the level and held peak of the old source would run on into the new
    // one.
    slot->ballistics = core::Ballistics{};
}

std::optional<float> Live::matching_gain(std::uint32_t meter, float target_db) const {
    if (meter >= ENGINE_METERS) return std::nullopt;
    const auto [left, right] = engine_peaks[meter];
    // A channel that is not a number gives way to the other.
    const float peak = std::isnan(left) ? right : std::isnan(right) ? left : std::max(left, right);
    if (std::isnan(peak) || peak <= 0.001f) return std::nullopt;
    // For example, a target of -20 dB with a peak of 0.5 gives 0.1 / 0.5 = 0.2.
    const float gain = std::pow(10.0f, target_db / 20.0f) / peak;
    // A target that is not a finite level has nothing to match.
    if (!std::isfinite(gain)) return std::nullopt;
    return gain;
}

}  // namespace live

}  // namespace loomwright_editor

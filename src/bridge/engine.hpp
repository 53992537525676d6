#pragma once
// The engine interface that the plug-in shell drives on the audio thread,
// bound at build time: an engine is any type that meets `Engine`. The shell
// calls, per processed block: the link's drain (begin_load, set_param),
// transport, the block's events (note, set_param) with process between
// event times, and last the telemetry tap (meters, values, frame).
#include <concepts>
#include <cstdint>
#include <limits>
#include <span>

#include "bridge/fn_ref.hpp"
#include "bridge/note.hpp"

namespace loomwright_bridge {

// The host's transport as the engine sees it, built once per block.
struct Transport {
    double tempo = 120.0;  // beats per minute; 120 unless the host gives a finite positive tempo
    double beats = 0.0;    // song position in quarter-note beats
    std::uint16_t numerator = 4;
    std::uint16_t denominator = 4;
    bool playing = false;

    bool operator==(const Transport&) const = default;
};

// Receives a new display frame (the telemetry keeps at most its frame capacity of it).
using FrameSink = FnRef<void(std::span<const float>)>;
// Receives one engine value: slot 0..15 and its value.
using ValueSink = FnRef<void(std::uint32_t, float)>;
// Receives one engine meter: meter 0..3 and its left and right peaks.
using MeterSink = FnRef<void(std::uint32_t, float, float)>;

// Output channels of one block, each a slice of the block's length.
using Outputs = std::span<const std::span<float>>;

template <class E>
concept Engine = requires(E& engine, const NoteEvent& note, std::uint32_t index, float value,
                          const Transport& transport, Outputs outputs, FrameSink frame, ValueSink values) {
    engine.note(note);               // one note or MIDI message at its place in the block
    engine.set_param(index, value);  // a plain value, already clamped, index from the table
    engine.transport(transport);     // once per block, before the block's events
    engine.reset();                  // drop all sound, apply every value at once
    engine.process(outputs);         // render the next samples
    engine.frame(frame);             // hand over a new display frame, when there is one
    engine.values(values);           // report the current engine values
    engine.begin_load();             // a whole new value set follows
};

// Meters are optional: an engine without a `meters` member reports none.
template <class E>
concept ReportsMeters = requires(E& engine, MeterSink meters) {
    engine.meters(meters);
};

template <Engine E>
void report_meters(E& engine, MeterSink sink) {
    if constexpr (ReportsMeters<E>) engine.meters(sink);
}

// The sample rates an engine can be made for, in Hz, both ends included.
struct SampleRates {
    float lowest;
    float highest;

    // Whether the rate lies in the range (a NaN never does); one that does
    // narrows to f32 safely.
    constexpr bool holds(double rate) const noexcept {
        return rate >= static_cast<double>(lowest) && rate <= static_cast<double>(highest);
    }
};

// Any positive, finite rate of f32.
inline constexpr SampleRates ANY_RATE{std::numeric_limits<float>::min(), std::numeric_limits<float>::max()};

// The rates are optional: an engine without `static constexpr SampleRates
// RATES` is made for any positive, finite rate.
template <class E>
constexpr SampleRates rates_of() noexcept {
    if constexpr (requires {
                      { E::RATES } -> std::convertible_to<SampleRates>;
                  })
        return E::RATES;
    else
        return ANY_RATE;
}

}  // namespace loomwright_bridge

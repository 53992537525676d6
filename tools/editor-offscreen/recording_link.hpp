#pragma once
// An engine link that records what the editor sends, for tools and tests
// that run an editor without an engine.
//
// The link goes into the editor state; the Recording stays with the caller,
// which reads the sent events, sets host values for the next poll and
// writes telemetry through the tap as an audio thread would.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bridge/channels.hpp"
#include "bridge/telemetry.hpp"

namespace offscreen {

namespace bridge = loomwright_bridge;

struct Recording {
    std::vector<bridge::EngineEvent> events;  // every event sent, in order
    std::vector<std::vector<float>> loads;    // every whole value set loaded
    std::map<std::uint32_t, float> host;      // host values the next poll hands out
    bridge::TelemetryTap tap;                 // the audio side of the telemetry words

    // The events sent since the last call.
    std::vector<bridge::EngineEvent> take_new();

private:
    friend struct LinkPair;
    explicit Recording(bridge::TelemetryTap t) : tap(std::move(t)) {}
    std::size_t seen_ = 0;
};

// The link and its recording. Telemetry words for frames of `frame` floats.
struct LinkPair {
    std::unique_ptr<bridge::EngineLink> link;
    std::shared_ptr<Recording> recording;

    static LinkPair make(std::size_t frame = 0);
};

// "Param(3, 0.25)", "GestureBegin(3)", "GestureEnd(3)", "PageShown(0, 1)", "BeginLoad".
std::string to_string(const bridge::EngineEvent& event);

}  // namespace offscreen

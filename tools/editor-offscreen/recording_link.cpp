/*
 * Turns what an editor sends to its engine into plain data that a tool can read. LinkPair::make
 * joins a link and a Recording through a shared pointer: the link appends events and loaded values
 * and empties the pending host values, while the caller reads and fills the same object. The lists
 * and the map have no lock, so both have to be used from one thread.
 */
#include "recording_link.hpp"

#include <cstdio>
#include <variant>

namespace offscreen {

namespace {

class RecordingLink final : public bridge::EngineLink {
public:
    RecordingLink(std::shared_ptr<Recording> recording, bridge::TelemetryReader reader)
        : recording_(std::move(recording)), reader_(std::move(reader)) {}

    void send(const bridge::EngineEvent& event) override { recording_->events.push_back(event); }

    // Hands out the values in order of index, then forgets them. The map keeps one value per
    // index, so setting index 3 twice before a poll delivers the later value.
    std::size_t poll_host(bridge::FnRef<void(std::uint32_t, float)> take) override {
        const std::size_t count = recording_->host.size();
        for (const auto& [index, value] : recording_->host) take(index, value);
        recording_->host.clear();
        return count;
    }

    void load(std::span<const float> values) override {
        recording_->loads.emplace_back(values.begin(), values.end());
    }

    bridge::TelemetryReader& telemetry() override { return reader_; }

private:
    std::shared_ptr<Recording> recording_;
    bridge::TelemetryReader reader_;
};

}  // namespace

// With three events and seen_ at 1 this returns the last two. It relies on events only growing.
std::vector<bridge::EngineEvent> Recording::take_new() {
    std::vector<bridge::EngineEvent> out(events.begin() + static_cast<std::ptrdiff_t>(seen_), events.end());
    seen_ = events.size();
    return out;
}

LinkPair LinkPair::make(std::size_t frame) {
    auto [tap, reader] = bridge::telemetry::telemetry_with_frame(frame);
    // Plain new, because the constructor is private and open to LinkPair as a friend, which
    // make_shared is not.
    std::shared_ptr<Recording> recording(new Recording(std::move(tap)));
    return LinkPair{std::make_unique<RecordingLink>(recording, std::move(reader)), recording};
}

std::string to_string(const bridge::EngineEvent& event) {
    char text[64];
    using E = bridge::EngineEvent;
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, E::Param>) {
                std::snprintf(text, sizeof text, "Param(%u, %g)", e.index, static_cast<double>(e.value));
            } else if constexpr (std::is_same_v<T, E::GestureBegin>) {
                std::snprintf(text, sizeof text, "GestureBegin(%u)", e.index);
            } else if constexpr (std::is_same_v<T, E::GestureEnd>) {
                std::snprintf(text, sizeof text, "GestureEnd(%u)", e.index);
            } else if constexpr (std::is_same_v<T, E::PageShown>) {
                std::snprintf(text, sizeof text, "PageShown(%u, %u)", unsigned{e.group}, unsigned{e.page});
            } else {
                std::snprintf(text, sizeof text, "BeginLoad");
            }
        },
        event.event);
    return text;
}

}  // namespace offscreen

#pragma once
// A scripted engine for the bridge tests: it reports what the test sets up
// and records the order of the calls it receives.
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/engine.hpp"

namespace bridge_test {

using namespace loomwright_bridge;

// The calls the bridge tests do not look at.
struct Inert {
    void note(const NoteEvent&) {}
    void set_param(std::uint32_t, float) {}
    void transport(const Transport&) {}
    void reset() {}
    void process(Outputs) {}
    void begin_load() {}
};

struct FakeEngine : Inert {
    // What the engine reports; the frame is handed over once per `frame_due`.
    std::vector<std::tuple<std::uint32_t, float, float>> meter_reports;
    std::vector<std::pair<std::uint32_t, float>> value_reports;
    std::span<const float> frame_report;
    bool frame_due = false;
    std::string calls;  // one letter per report call: m(eters), v(alues), f(rame)

    void meters(MeterSink sink) {
        calls += 'm';
        for (auto [m, l, r] : meter_reports) sink(m, l, r);
    }
    void values(ValueSink sink) {
        calls += 'v';
        for (auto [s, v] : value_reports) sink(s, v);
    }
    void frame(FrameSink sink) {
        calls += 'f';
        if (frame_due) sink(frame_report);
        frame_due = false;
    }
};

// An engine that reports no meters (it has no `meters` member).
struct MeterlessEngine : Inert {
    std::string calls;
    void values(ValueSink) { calls += 'v'; }
    void frame(FrameSink) { calls += 'f'; }
};

static_assert(Engine<FakeEngine> && ReportsMeters<FakeEngine>);
static_assert(Engine<MeterlessEngine> && !ReportsMeters<MeterlessEngine>);

}  // namespace bridge_test

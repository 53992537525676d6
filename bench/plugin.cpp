// Cost of Quorlander.clap as a host runs it: loaded through the test host,
// 48 kHz, blocks of 256 samples, notes held throughout.
//   bench_plugin/worst_case: 16 voices of 8 unison lanes, both oscillators,
//     every effect on with drive (dynamics at twice the rate).
//   bench_plugin/init_chord: the default sound with an 8-note chord.
// "realtime" is seconds of audio per second of processing on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/events.hpp"
#include "host/host.hpp"

namespace {

constexpr double RATE = 48000.0;
constexpr std::uint32_t BLOCK = 256;

struct Rig {
    std::unique_ptr<test_host::Library> lib;
    test_host::Host host;
    std::unique_ptr<test_host::Instance> instance;
    std::map<std::string, clap_id> ids;
    float left[BLOCK] = {}, right[BLOCK] = {};
    float* channels[2] = {left, right};
    clap_audio_buffer out{channels, nullptr, 2, 0, 0};

    bool open() {
        auto l = test_host::Library::open(QUORLANDER_CLAP);
        if (!l) return false;
        lib = std::move(*l);
        auto made = test_host::Instance::create(*lib, host);
        if (!made) return false;
        instance = std::move(*made);
        for (const auto& row : instance->params()) ids[row.info.name] = row.info.id;
        return true;
    }

    void set(std::vector<std::pair<std::string, double>> values) {
        std::vector<std::pair<clap_id, double>> by_id;
        for (const auto& [name, v] : values) by_id.emplace_back(ids.at(name), v);
        instance->flush_params(by_id);
    }

    void block(const test_host::InputList& in) {
        const clap_process p{-1, BLOCK, nullptr, nullptr, &out, 0, 1, in.raw(), nullptr};
        instance->raw()->process(instance->raw(), &p);
        benchmark::DoNotOptimize(left[BLOCK - 1]);
    }
};

void run(benchmark::State& state, std::vector<std::pair<std::string, double>> values, std::vector<int> keys) {
    Rig rig;
    if (!rig.open()) {
        state.SkipWithError("could not load " QUORLANDER_CLAP);
        return;
    }
    rig.set(std::move(values));
    if (!rig.instance->activate(RATE, BLOCK)) {
        state.SkipWithError("activate failed");
        return;
    }
    test_host::InputList notes, none;
    for (int key : keys) notes.add_note(0, CLAP_EVENT_NOTE_ON, key, 0.9);
    rig.block(notes);
    for (int k = 0; k < 200; ++k) rig.block(none);  // past the attacks
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        rig.block(none);
        ++blocks;
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(blocks) * BLOCK / RATE, benchmark::Counter::kIsRate);
}

void worst_case(benchmark::State& state) {
    std::vector<int> keys;
    for (int k = 0; k < 16; ++k) keys.push_back(36 + 3 * k);
    run(state,
        {{"Width", 7},
         {"Amp Sustain", 1.0},
         {"Osc 1 Level", 1.0},
         {"Osc 2 Level", 1.0},
         {"Dyn On", 1},
         {"Dyn Drive", 18.0},
         {"Phaser On", 1},
         {"Delay On", 1},
         {"Reverb On", 1},
         {"Limiter", 1}},
        keys);
}

void init_chord(benchmark::State& state) { run(state, {}, {48, 52, 55, 59, 60, 64, 67, 71}); }

}  // namespace

BENCHMARK(worst_case)->Name("bench_plugin/worst_case")->Unit(benchmark::kMicrosecond);
BENCHMARK(init_chord)->Name("bench_plugin/init_chord")->Unit(benchmark::kMicrosecond);

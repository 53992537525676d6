// Cost of Quorlander.clap as a host runs it: loaded through the test host,
// 48 kHz, blocks of 256 samples.
//   bench_plugin/worst_case: the heaviest patch a user can dial: 16 held
//     notes on keys 36 to 81, 8 unison lanes, both oscillators at full level
//     with six points, every walk on and at its fastest, lane pan, morph
//     spread, detune and drift at their widest, every effect on with drive
//     (dynamics at twice the rate).
//   bench_plugin/worst_case_steal: the same patch; every block a new key
//     steals the oldest voice.
//   bench_plugin/worst_case_fades: the same patch; every block four new keys
//     steal four voices, so four stealing fades are under way at all times.
//   bench_plugin/everyday: 16 held notes on the same keys, 8 lanes, both
//     oscillators with their default curves, the default effects.
//   bench_plugin/init_chord: the default sound with an 8-note chord.
// "realtime" is seconds of audio per second of processing on one core. The
// label holds a hash of the output of the blocks before the timing, so a
// change of speed that changes the sound shows. The plug-in is the one built
// beside the benchmark, or the one named by the environment variable
// QUORLANDER_CLAP (to compare two builds with one benchmark).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/events.hpp"
#include "host/host.hpp"

#include "output_hash.hpp"

namespace {

constexpr double RATE = 48000.0;
constexpr std::uint32_t BLOCK = 256;
constexpr int WARM_BLOCKS = 200;  // past the attacks; their output is hashed

using Values = std::vector<std::pair<std::string, double>>;

std::string plugin_path() {
    const char* given = std::getenv("QUORLANDER_CLAP");
    return given != nullptr && *given != '\0' ? std::string(given) : std::string(QUORLANDER_CLAP);
}

struct Rig {
    std::unique_ptr<test_host::Library> lib;
    test_host::Host host;
    std::unique_ptr<test_host::Instance> instance;
    std::map<std::string, clap_id> ids;
    float left[BLOCK] = {}, right[BLOCK] = {};
    float* channels[2] = {left, right};
    clap_audio_buffer out{channels, nullptr, 2, 0, 0};
    OutputHash hash;

    std::string open() {
        const std::string path = plugin_path();
        auto l = test_host::Library::open(path);
        if (!l) return "could not load " + path + ": " + l.error();
        lib = std::move(*l);
        auto made = test_host::Instance::create(*lib, host);
        if (!made) return "could not create an instance: " + made.error();
        instance = std::move(*made);
        for (const auto& row : instance->params()) ids[row.info.name] = row.info.id;
        return {};
    }

    // The values by parameter name; the first name the plug-in lacks, if any.
    std::string set(const Values& values) {
        std::vector<std::pair<clap_id, double>> by_id;
        for (const auto& [name, v] : values) {
            const auto at = ids.find(name);
            if (at == ids.end()) return "no parameter named " + name;
            by_id.emplace_back(at->second, v);
        }
        instance->flush_params(by_id);
        return {};
    }

    void block(const test_host::InputList& in) {
        const clap_process p{-1, BLOCK, nullptr, nullptr, &out, 0, 1, in.raw(), nullptr};
        instance->raw()->process(instance->raw(), &p);
        // Not DoNotOptimize on a sample: with GCC it may pass the float
        // through a general register and write back other bits.
        benchmark::ClobberMemory();
    }

    void add_to_hash() {
        hash.add(left);
        hash.add(right);
    }
};

// What a scenario plays: `held` keys pressed in the first block, then every
// block `per_block` new keys rising by semitones through low..high and
// starting over (more than 20 keys, so none is still held when it comes round).
struct Playing {
    std::vector<int> held;
    int per_block = 0;
    int low = 36, high = 83;
};

void run(benchmark::State& state, const Values& values, const Playing& play) {
    Rig rig;
    if (const std::string e = rig.open(); !e.empty()) return state.SkipWithError(e.c_str());
    if (const std::string e = rig.set(values); !e.empty()) return state.SkipWithError(e.c_str());
    if (!rig.instance->activate(RATE, BLOCK)) return state.SkipWithError("activate failed");

    // Every block's events made before the timing, as a host holds them.
    test_host::InputList first, none;
    for (int key : play.held) first.add_note(0, CLAP_EVENT_NOTE_ON, key, 0.9);
    std::vector<std::unique_ptr<test_host::InputList>> presses;
    if (play.per_block > 0) {
        const int keys = play.high - play.low + 1;
        int key = play.held.empty() ? play.low : play.held.back() + 1;
        // One list per block until the keys come round to where they started.
        for (int b = 0; b < keys; ++b) {
            auto list = std::make_unique<test_host::InputList>();
            for (int k = 0; k < play.per_block; ++k) {
                if (key > play.high) key = play.low;
                list->add_note(0, CLAP_EVENT_NOTE_ON, key++, 0.9);
            }
            presses.push_back(std::move(list));
        }
    }
    std::size_t next = 0;
    const auto events = [&]() -> const test_host::InputList& {
        if (presses.empty()) return none;
        const test_host::InputList& l = *presses[next];
        next = (next + 1) % presses.size();
        return l;
    };

    rig.block(first);
    rig.add_to_hash();
    for (int k = 0; k < WARM_BLOCKS; ++k) {
        rig.block(events());
        rig.add_to_hash();
    }
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        rig.block(events());
        ++blocks;
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(blocks) * BLOCK / RATE, benchmark::Counter::kIsRate);
    rig.hash.label(state);
}

std::vector<int> spread_keys() {
    std::vector<int> keys;
    for (int k = 0; k < 16; ++k) keys.push_back(36 + 3 * k);  // 36 .. 81
    return keys;
}

// The heaviest patch: everything that costs time on, at its costliest.
Values worst_patch() {
    Values v{{"Width", 7},    {"Amp Sustain", 1.0}, {"Stack Pan", 1.0},  {"Stack Detune", 50.0},
             {"Drift", 50.0}, {"Dyn On", 1},        {"Dyn Drive", 18.0}, {"Phaser On", 1},
             {"Delay On", 1}, {"Reverb On", 1},     {"Limiter", 1}};
    for (const char* osc : {"Osc 1 ", "Osc 2 "}) {
        const std::string o = osc;
        v.emplace_back(o + "Level", 1.0);
        v.emplace_back(o + "Points", 6);
        v.emplace_back(o + "Morph Spread", 0.5);
        v.emplace_back(o + "Walk Rate", 10.0);
        for (const char* curve : {"A ", "B "}) {
            const std::string c = o + curve;
            for (int s = 1; s <= 7; ++s) v.emplace_back(c + "Seg " + std::to_string(s) + " Walk", 0.5);
            v.emplace_back(c + "Start Y Walk", 0.25);
            for (int p = 1; p <= 6; ++p) v.emplace_back(c + "Point " + std::to_string(p) + " Y Walk", 0.25);
            v.emplace_back(c + "End Y Walk", 0.25);
        }
    }
    return v;
}

void worst_case(benchmark::State& state) { run(state, worst_patch(), {spread_keys()}); }

void worst_case_steal(benchmark::State& state) {
    Playing play{spread_keys(), 1};
    run(state, worst_patch(), play);
}

void worst_case_fades(benchmark::State& state) {
    Playing play{spread_keys(), 4};
    run(state, worst_patch(), play);
}

void everyday(benchmark::State& state) { run(state, {{"Width", 7}}, {spread_keys()}); }

void init_chord(benchmark::State& state) { run(state, {}, {{48, 52, 55, 59, 60, 64, 67, 71}}); }

}  // namespace

BENCHMARK(worst_case)->Name("bench_plugin/worst_case")->Unit(benchmark::kMicrosecond);
BENCHMARK(worst_case_steal)->Name("bench_plugin/worst_case_steal")->Unit(benchmark::kMicrosecond);
BENCHMARK(worst_case_fades)->Name("bench_plugin/worst_case_fades")->Unit(benchmark::kMicrosecond);
BENCHMARK(everyday)->Name("bench_plugin/everyday")->Unit(benchmark::kMicrosecond);
BENCHMARK(init_chord)->Name("bench_plugin/init_chord")->Unit(benchmark::kMicrosecond);

// Real-time factor of the voice engine: seconds of audio rendered per second
// of CPU, on one core at 48 kHz (the "realtime" counter).
//
// BM_Worst: sixteen held voices and four more fading out after being stolen,
// every voice with eight lanes, both oscillators with six-point curves (or
// the default curves),
// walks, drift, lane pan and morph spread on. Every 256 samples four new keys
// are pressed, so four voices are always in their 5 ms steal fade. The keys
// rise by semitones through the range low..high (MIDI keys, more than 20 of
// them, so no key is still held when it comes round again) and start over;
// oscillator 2 plays an octave above (the default patch), so higher ranges
// cross more segment boundaries per sample.
// BM_OneLane: one voice with one lane, the same curves.
// Each runs with the lanes side by side in vector registers (parallel = 1)
// and one after another (parallel = 0); BM_Ratio compares the two in one run.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "engine/synth.hpp"

namespace qe = quorlander_engine;

namespace {

constexpr float RATE = 48000.0f;
constexpr std::size_t CALL = 256;  // samples per render call

// `six_points` false keeps the default patch's curves (3 and 1 interior points).
qe::Patch patch(bool worst, bool six_points = true) {
    qe::Patch p = qe::params::init_patch();
    p.set(qe::Param::Global(qe::Global::Width), worst ? 7.0f : 0.0f);
    p.set(qe::Param::Global(qe::Global::StackPan), worst ? 1.0f : 0.0f);
    p.set(qe::Param::Global(qe::Global::Drift), 10.0f);
    p.set(qe::Param::Global(qe::Global::AmpRelease), 5.0f);
    for (std::uint8_t o = 0; o < 2; ++o) {
        if (six_points) p.set(qe::Param::Points(o), 6.0f);
        p.set(qe::Param::MorphSpread(o), worst ? 0.5f : 0.0f);
        p.set(qe::Param::Level(o), 0.8f);
    }
    return p;
}

void report(benchmark::State& state) {
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(CALL) / RATE, benchmark::Counter::kIsRate);
}

// The worst-case voice load: after the first 16 keys, every call presses
// four more keys (stealing four voices) and renders CALL samples.
struct Worst {
    qe::Synth synth;
    std::array<float, CALL> left{}, right{};
    std::uint8_t low, high, key;

    Worst(bool parallel, std::int64_t lo, std::int64_t hi, bool six_points)
        : synth(patch(true, six_points), RATE),
          low(static_cast<std::uint8_t>(lo)),
          high(static_cast<std::uint8_t>(hi)),
          key(low) {
        synth.set_lane_parallel(parallel);
        for (int k = 0; k < 16; ++k) press();
        synth.render(left, right);
    }
    void press() {
        synth.note_on(key, 0.8f);
        key = static_cast<std::uint8_t>(key + 1 > high ? low : key + 1);
    }
    void call() {
        for (int k = 0; k < 4; ++k) press();
        synth.render(left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
};

void BM_Worst(benchmark::State& state) {
    Worst w(state.range(0) != 0, state.range(1), state.range(2), state.range(3) != 0);
    for (auto _ : state) w.call();
    report(state);
}
BENCHMARK(BM_Worst)
    ->ArgNames({"parallel", "low", "high", "six_points"})
    ->Args({1, 48, 72, 1})
    ->Args({0, 48, 72, 1})
    ->Args({1, 36, 84, 1})
    ->Args({0, 36, 84, 1})
    ->Args({1, 48, 72, 0})
    ->Args({0, 48, 72, 0});

// Side by side against one by one in the same run, alternating in turns of
// 16 calls: "ratio" is the speed-up of rendering lanes side by side.
void BM_Ratio(benchmark::State& state) {
    Worst side(true, 36, 84, true), one(false, 36, 84, true);
    using clock = std::chrono::steady_clock;
    clock::duration side_time{}, one_time{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (int i = 0; i < 16; ++i) side.call();
        const auto t1 = clock::now();
        for (int i = 0; i < 16; ++i) one.call();
        side_time += t1 - t0;
        one_time += clock::now() - t1;
    }
    const double audio = static_cast<double>(state.iterations()) * 16.0 * static_cast<double>(CALL) / RATE;
    state.counters["ratio"] = std::chrono::duration<double>(one_time) / std::chrono::duration<double>(side_time);
    state.counters["realtime_side"] = audio / std::chrono::duration<double>(side_time).count();
    state.counters["realtime_one"] = audio / std::chrono::duration<double>(one_time).count();
}
BENCHMARK(BM_Ratio);

void BM_OneLane(benchmark::State& state) {
    qe::Synth synth(patch(false), RATE);
    synth.set_lane_parallel(state.range(0) != 0);
    std::array<float, CALL> left{}, right{};
    synth.note_on(60, 0.8f);
    for (auto _ : state) {
        synth.render(left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_OneLane)->ArgName("parallel")->Arg(1)->Arg(0);

}  // namespace

// Real-time factor of the voice engine: seconds of audio rendered per second
// of CPU, on one core at 48 kHz (the "realtime" counter).
//
// BM_Worst: sixteen held voices and four more fading out after being stolen,
// every voice with eight lanes, both oscillators with six-point curves,
// walks, drift, lane pan and morph spread on. Every 256 samples four new keys
// are pressed, so four voices are always in their 5 ms steal fade. The keys
// rise by semitones through the range low..high (MIDI keys, more than 20 of
// them, so no key is still held when it comes round again) and start over;
// oscillator 2 plays an octave above (the default patch), so higher ranges
// cross more segment boundaries per sample.
// BM_OneLane: one voice with one lane, the same curves.
// Each runs with the lanes side by side in vector registers (parallel = 1)
// and one after another (parallel = 0).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "engine/synth.hpp"

namespace qe = quorlander_engine;

namespace {

constexpr float RATE = 48000.0f;
constexpr std::size_t CALL = 256;  // samples per render call

qe::Patch patch(bool worst) {
    qe::Patch p = qe::params::init_patch();
    p.set(qe::Param::Global(qe::Global::Width), worst ? 7.0f : 0.0f);
    p.set(qe::Param::Global(qe::Global::StackPan), worst ? 1.0f : 0.0f);
    p.set(qe::Param::Global(qe::Global::Drift), 10.0f);
    p.set(qe::Param::Global(qe::Global::AmpRelease), 5.0f);
    for (std::uint8_t o = 0; o < 2; ++o) {
        p.set(qe::Param::Points(o), 6.0f);
        p.set(qe::Param::MorphSpread(o), worst ? 0.5f : 0.0f);
        p.set(qe::Param::Level(o), 0.8f);
    }
    return p;
}

void report(benchmark::State& state) {
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(CALL) / RATE, benchmark::Counter::kIsRate);
}

void BM_Worst(benchmark::State& state) {
    qe::Synth synth(patch(true), RATE);
    synth.set_lane_parallel(state.range(0) != 0);
    std::array<float, CALL> left{}, right{};
    const auto low = static_cast<std::uint8_t>(state.range(1));
    const auto high = static_cast<std::uint8_t>(state.range(2));
    std::uint8_t key = low;
    const auto press = [&] {
        synth.note_on(key, 0.8f);
        key = static_cast<std::uint8_t>(key + 1 > high ? low : key + 1);
    };
    for (int k = 0; k < 16; ++k) press();
    synth.render(left, right);
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k) press();
        synth.render(left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_Worst)
    ->ArgNames({"parallel", "low", "high"})
    ->Args({1, 48, 72})
    ->Args({0, 48, 72})
    ->Args({1, 36, 84})
    ->Args({0, 36, 84});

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

// Real-time factor of the voice engine: seconds of audio rendered per second
// of CPU, on one core at 48 kHz (the "realtime" counter), with denormals
// flushed as the plug-in renders.
//
// BM_Worst: sixteen held voices and four more fading out after being stolen,
// every voice with eight lanes, both oscillators with six-point curves (or
// the default curves), walks, drift, lane pan and morph spread on. Every 256
// samples four new keys are pressed, so four voices are always in their 5 ms
// steal fade. The keys rise by semitones through the range low..high (MIDI
// keys, more than 20 of them, so no key is still held when it comes round
// again) and start over; oscillator 2 plays an octave above (the default
// patch), so higher ranges cross more segment boundaries per sample.
// BM_OneLane: one voice with one lane, the same curves.
// Each runs in both forms of the sample loops ("form" 1: AVX2, where the
// processor runs it; 0: the portable form). BM_Forms compares the two forms in
// one run ("ratio": the speed-up of the AVX2 form); BM_PortableLanes compares
// the portable form's lanes four side by side in vector registers against one
// after another ("ratio": the speed-up side by side).
//
// The label holds a hash of the output of the first calls, so that a change
// of speed that changes the sound shows; each form has its own.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>

#include "common/denormals.hpp"
#include "common/form.hpp"
#include "engine/synth.hpp"

#include "output_hash.hpp"

namespace engine = quorlander_engine;

namespace {

constexpr float RATE = 48000.0f;
constexpr std::size_t CALL = 256;  // samples per render call
constexpr int HASHED_CALLS = 100;

// `six_points` false keeps the default patch's curves (3 and 1 interior points).
engine::Patch patch(bool worst, bool six_points = true) {
    engine::Patch p = engine::params::init_patch();
    p.set(engine::Param::Global(engine::Global::Width), worst ? 7.0f : 0.0f);
    p.set(engine::Param::Global(engine::Global::StackPan), worst ? 1.0f : 0.0f);
    p.set(engine::Param::Global(engine::Global::Drift), 10.0f);
    p.set(engine::Param::Global(engine::Global::AmpRelease), 5.0f);
    for (std::uint8_t o = 0; o < 2; ++o) {
        if (six_points) p.set(engine::Param::Points(o), 6.0f);
        p.set(engine::Param::MorphSpread(o), worst ? 0.5f : 0.0f);
        p.set(engine::Param::Level(o), 0.8f);
    }
    return p;
}

void report(benchmark::State& state) {
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(CALL) / RATE,
                           benchmark::Counter::kIsRate);
}

// Pins a form of the sample loops; false where the processor lacks it.
bool pin(benchmark::State& state, std::int64_t form) {
    if (form != 0 && !common::avx2_runs()) {
        state.SkipWithError("the processor runs no AVX2 form");
        return false;
    }
    common::set_form(form != 0 ? common::Form::Avx2 : common::Form::Portable);
    return true;
}

// The worst-case voice load: after the first 16 keys, every call presses
// four more keys (stealing four voices) and renders CALL samples. The first
// calls are hashed.
struct Worst {
    engine::Synth synth;
    std::array<float, CALL> left{}, right{};
    std::uint8_t low, high, key;
    OutputHash hash;

    Worst(bool parallel, std::int64_t lo, std::int64_t hi, bool six_points)
        : synth(patch(true, six_points), RATE),
          low(static_cast<std::uint8_t>(lo)),
          high(static_cast<std::uint8_t>(hi)),
          key(low) {
        synth.set_lane_parallel(parallel);
        for (int k = 0; k < 16; ++k) press();
        for (int c = 0; c < HASHED_CALLS; ++c) {
            call();
            hash.add(left);
            hash.add(right);
        }
    }
    void press() {
        synth.note_on(key, 0.8f);
        key = static_cast<std::uint8_t>(key + 1 > high ? low : key + 1);
    }
    void call() {
        for (int k = 0; k < 4; ++k) press();
        left.fill(0.0f);
        right.fill(0.0f);
        synth.render(left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
};

void BM_Worst(benchmark::State& state) {
    const common::DenormalsOff denormals;
    if (!pin(state, state.range(0))) return;
    Worst w(true, state.range(1), state.range(2), state.range(3) != 0);
    for (auto _ : state) w.call();
    report(state);
    w.hash.label(state);
}
BENCHMARK(BM_Worst)
    ->ArgNames({"form", "low", "high", "six_points"})
    ->Args({1, 48, 72, 1})
    ->Args({0, 48, 72, 1})
    ->Args({1, 36, 84, 1})
    ->Args({0, 36, 84, 1})
    ->Args({1, 48, 72, 0})
    ->Args({0, 48, 72, 0});

// Two loads timed in the same run, alternating in turns of 16 calls; `before`
// and `after` pin what each needs around its turn. "ratio" is the second's
// speed over the first's.
template <class Before, class After>
void alternate(benchmark::State& state, Worst& first, Worst& second, Before before, After after) {
    using clock = std::chrono::steady_clock;
    clock::duration first_time{}, second_time{};
    for (auto _ : state) {
        before(0);
        const auto t0 = clock::now();
        for (int i = 0; i < 16; ++i) first.call();
        const auto t1 = clock::now();
        after(0);
        before(1);
        const auto t2 = clock::now();
        for (int i = 0; i < 16; ++i) second.call();
        const auto t3 = clock::now();
        after(1);
        first_time += t1 - t0;
        second_time += t3 - t2;
    }
    const double audio = static_cast<double>(state.iterations()) * 16.0 * static_cast<double>(CALL) / RATE;
    state.counters["ratio"] =
        std::chrono::duration<double>(first_time) / std::chrono::duration<double>(second_time);
    state.counters["realtime_first"] = audio / std::chrono::duration<double>(first_time).count();
    state.counters["realtime_second"] = audio / std::chrono::duration<double>(second_time).count();
}

// The portable form against the AVX2 form (first and second), keys 36..84.
void BM_Forms(benchmark::State& state) {
    const common::DenormalsOff denormals;
    if (!pin(state, 1)) return;
    common::set_form(common::Form::Portable);
    Worst portable(true, 36, 84, true);
    common::set_form(common::Form::Avx2);
    Worst avx2(true, 36, 84, true);
    const auto form = [](int which) {
        common::set_form(which == 0 ? common::Form::Portable : common::Form::Avx2);
    };
    alternate(state, portable, avx2, form, [](int) {});
}
BENCHMARK(BM_Forms);

// In the portable form: lanes one after another against four side by side
// (first and second), keys 36..84.
void BM_PortableLanes(benchmark::State& state) {
    const common::DenormalsOff denormals;
    common::set_form(common::Form::Portable);
    Worst one(false, 36, 84, true), side(true, 36, 84, true);
    alternate(
        state, one, side, [](int) {}, [](int) {});
}
BENCHMARK(BM_PortableLanes);

void BM_OneLane(benchmark::State& state) {
    const common::DenormalsOff denormals;
    if (!pin(state, state.range(0))) return;
    engine::Synth synth(patch(false), RATE);
    std::array<float, CALL> left{}, right{};
    synth.note_on(60, 0.8f);
    OutputHash hash;
    for (int c = 0; c < HASHED_CALLS; ++c) {
        left.fill(0.0f);
        right.fill(0.0f);
        synth.render(left, right);
        hash.add(left);
        hash.add(right);
    }
    for (auto _ : state) {
        synth.render(left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    report(state);
    hash.label(state);
}
BENCHMARK(BM_OneLane)->ArgName("form")->Arg(1)->Arg(0);

}  // namespace

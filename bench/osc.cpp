// Cost of the curve oscillator per oscillator-sample, against a plain
// linearly interpolated sine-table oscillator as the floor.
//
// Sixteen oscillators (two oscillators of an eight-lane voice) run in 64-sample
// control blocks like the synthesizer's, each block re-targeting a
// seven-segment curve that alternates between two morph positions, so the
// boundaries and coefficients really glide. The curve computation itself is
// not counted: it belongs to the control step, not to the oscillator.
//
// The oscillators run in the form the processor runs fastest (AVX2: one
// lane eight samples at a time) and in the portable form, lane by lane and
// four lanes side by side (one per SSE element). BM_Ratio times them all in
// the same run and reports each against the floor: "ratio" for the form in
// use, "portable_ratio" and "portable_lanes_ratio" for the portable form.
// Everything runs with denormals flushed, as the plug-in renders. The labels
// of the single benchmarks hold a hash of the output of their first run.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "common/denormals.hpp"
#include "common/form.hpp"
#include "engine/osc.hpp"

#include "output_hash.hpp"

namespace engine = quorlander_engine;

namespace {

constexpr int LANES = 16;
constexpr int BLOCK = 64;
constexpr int BLOCKS = 16;  // samples per lane and iteration: 1024

engine::Curve bright(float shift) {
    engine::Curve c;
    c.heights = {-0.9f, 0.8f, -0.6f + shift, 0.95f, -0.3f, 0.5f - shift, -0.8f, 0.7f};
    c.weights = {1.0f, 0.6f, 1.3f, 0.8f, 1.0f, 0.7f, 1.1f};
    c.shapes = {engine::SegmentShape::Linear, engine::SegmentShape::Sine,   engine::SegmentShape::Step,
                engine::SegmentShape::Smooth, engine::SegmentShape::Cosine, engine::SegmentShape::Linear,
                engine::SegmentShape::Sine};
    return c;
}

struct CurveBank {
    std::array<engine::Oscillator, LANES> osc;
    std::array<std::uint32_t, LANES> inc{};
    std::array<engine::LaneParams, 2> params;
    std::array<float, BLOCK> out{};

    CurveBank() {
        const engine::Curve a = bright(0.0f);
        const engine::Curve b = bright(0.3f);
        for (int i = 0; i < LANES; ++i) {
            // 220 Hz at 48 kHz, detuned per lane.
            inc[i] = static_cast<std::uint32_t>(220.0 * std::exp2((i - 7.5) * 0.01) / 48000.0 * 4294967296.0);
        }
        params[0].compute(a, b, 6, inc[0], 0.3f);
        params[1].compute(a, b, 6, inc[0], 0.4f);
        for (int i = 0; i < LANES; ++i)
            osc[i] = engine::Oscillator(params[0], static_cast<std::uint32_t>(i) * 0x1357'9BDFu);
    }

    // Lane by lane; each block's output into the hash, if given.
    void run(OutputHash* hash = nullptr) {
        for (int b = 0; b < BLOCKS; ++b) {
            out.fill(0.0f);
            const auto& p = params[b & 1];
            for (int i = 0; i < LANES; ++i) {
                osc[i].set(p, BLOCK);
                osc[i].render(inc[i], out);
            }
            if (hash != nullptr) hash->add(out);
            benchmark::DoNotOptimize(out.data());
        }
    }

    // Four lanes side by side.
    void run_lanes(OutputHash* hash = nullptr) {
        float* const o = out.data();
        for (int b = 0; b < BLOCKS; ++b) {
            out.fill(0.0f);
            const auto& p = params[b & 1];
            for (int i = 0; i < LANES; ++i) osc[i].set(p, BLOCK);
            for (int i = 0; i < LANES; i += 4) {
                engine::Oscillator::render_lanes(std::span<engine::Oscillator, 4>(&osc[i], 4),
                                                 {inc[i], inc[i + 1], inc[i + 2], inc[i + 3]}, {o, o, o, o},
                                                 BLOCK);
            }
            if (hash != nullptr) hash->add(out);
            benchmark::DoNotOptimize(out.data());
        }
    }
};

// The floor: a 2048-point sine table, read with linear interpolation from a u32 phase.
struct SineBank {
    static constexpr int BITS = 11;
    std::vector<float> table;
    std::array<std::uint32_t, LANES> phase{};
    std::array<std::uint32_t, LANES> inc{};
    std::array<float, BLOCK> out{};

    SineBank() : table((1 << BITS) + 1) {
        for (int i = 0; i <= (1 << BITS); ++i)
            table[i] = static_cast<float>(std::sin(2.0 * M_PI * i / (1 << BITS)));
        for (int i = 0; i < LANES; ++i) {
            inc[i] = static_cast<std::uint32_t>(220.0 * std::exp2((i - 7.5) * 0.01) / 48000.0 * 4294967296.0);
            phase[i] = static_cast<std::uint32_t>(i) * 0x1357'9BDFu;
        }
    }

    void render(int lane, std::span<float> dst) {
        std::uint32_t ph = phase[lane];
        const std::uint32_t step = inc[lane];
        const float* t = table.data();
        for (float& s : dst) {
            const std::uint32_t idx = ph >> (32 - BITS);
            const float frac =
                static_cast<float>(ph & ((1u << (32 - BITS)) - 1)) * (1.0f / (1u << (32 - BITS)));
            s += t[idx] + (t[idx + 1] - t[idx]) * frac;
            ph += step;
        }
        phase[lane] = ph;
    }

    void run() {
        for (int b = 0; b < BLOCKS; ++b) {
            out.fill(0.0f);
            for (int i = 0; i < LANES; ++i) render(i, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
};

constexpr double SAMPLES_PER_RUN = double{LANES} * BLOCK * BLOCKS;

void BM_CurveOscillator(benchmark::State& state) {
    const common::DenormalsOff denormals;
    CurveBank bank;
    OutputHash hash;
    bank.run(&hash);
    hash.label(state);
    for (auto _ : state) bank.run();
    state.counters["ns_per_osc_sample"] = benchmark::Counter(
        SAMPLES_PER_RUN, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CurveOscillatorFourLanes(benchmark::State& state) {
    const common::DenormalsOff denormals;
    CurveBank bank;
    OutputHash hash;
    bank.run_lanes(&hash);
    hash.label(state);
    for (auto _ : state) bank.run_lanes();
    state.counters["ns_per_osc_sample"] = benchmark::Counter(
        SAMPLES_PER_RUN, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SineTableFloor(benchmark::State& state) {
    const common::DenormalsOff denormals;
    SineBank bank;
    for (auto _ : state) bank.run();
    state.counters["ns_per_osc_sample"] = benchmark::Counter(
        SAMPLES_PER_RUN, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every form in one run, interleaved, so that the ratios are measured under
// the same conditions.
void BM_Ratio(benchmark::State& state) {
    const common::DenormalsOff denormals;
    const common::Form fastest = common::form();
    CurveBank curve;
    CurveBank portable;
    CurveBank portable_lanes;
    SineBank sine;
    using clock = std::chrono::steady_clock;
    double curve_ns = 0.0;
    double portable_ns = 0.0;
    double portable_lanes_ns = 0.0;
    double sine_ns = 0.0;
    const auto timed = [](double& total, auto&& run) {
        const auto t0 = clock::now();
        run();
        total += std::chrono::duration<double, std::nano>(clock::now() - t0).count();
    };
    for (auto _ : state) {
        common::set_form(fastest);
        timed(curve_ns, [&] { curve.run(); });
        common::set_form(common::Form::Portable);
        timed(portable_ns, [&] { portable.run(); });
        timed(portable_lanes_ns, [&] { portable_lanes.run_lanes(); });
        timed(sine_ns, [&] { sine.run(); });
    }
    common::set_form(fastest);
    const double runs = static_cast<double>(state.iterations());
    state.counters["curve_ns"] = curve_ns / runs / SAMPLES_PER_RUN;
    state.counters["sine_ns"] = sine_ns / runs / SAMPLES_PER_RUN;
    state.counters["ratio"] = curve_ns / sine_ns;
    state.counters["portable_ratio"] = portable_ns / sine_ns;
    state.counters["portable_lanes_ratio"] = portable_lanes_ns / sine_ns;
    state.SetLabel(fastest == common::Form::Avx2 ? "avx2" : "portable");
}

}  // namespace

BENCHMARK(BM_CurveOscillator);
BENCHMARK(BM_CurveOscillatorFourLanes);
BENCHMARK(BM_SineTableFloor);
BENCHMARK(BM_Ratio);

// Cost of the effects chain at 48 kHz, in pieces of 1024 samples.
//   bench_fx/all_on_2x: every effect on, drive (so dynamics run at twice the rate), noise.
//   bench_fx/silence_vs_noise: dynamics and phaser on, silent input against noise.
//   bench_fx/high_pass_glide: every stage off, the high-pass's cutoff standing
//     against one that jumps between 20 Hz and 18 kHz every piece, so it glides
//     all the time.
// "realtime" counters are seconds of audio per second of processing, with
// denormals flushed as the plug-in renders. The labels hold a hash of the
// output of the pieces before the timing.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/denormals.hpp"
#include "fx/chain.hpp"
// The default effect settings and the noise of the effect tests.
#include "../tests/fx/fx_support.hpp"

#include "output_hash.hpp"

namespace {

using orvane_fx::Fx;
using orvane_fx::FxSettings;

using fx_test::RATE;
constexpr std::size_t PIECE = 1024;

FxSettings base_settings() {
    FxSettings s = fx_test::defaults();
    s.reverb.on = false;
    s.volume = -6.0f;
    return s;
}

std::unique_ptr<Fx> make(const FxSettings& s) {
    auto fx = std::make_unique<Fx>(RATE);
    fx->tail.reset();
    fx->tail.set_params(s);
    fx->tail.jump_volume(s.volume);
    fx->limiter_on = s.limiter;
    return fx;
}

struct Buffers {
    std::vector<float> l, r, ol, or_;
    std::size_t at = 0;
    OutputHash hash;
    explicit Buffers(bool silent)
        : l(silent ? std::vector<float>(1 << 16, 0.0f) : fx_test::noise(1 << 16, 0.5f, 1)),
          r(silent ? std::vector<float>(1 << 16, 0.0f) : fx_test::noise(1 << 16, 0.5f, 2)),
          ol(PIECE),
          or_(PIECE) {}
    // One piece; its output into the hash when `hashed`.
    void piece(Fx& fx, bool hashed = false) {
        fx.process(std::span(l).subspan(at, PIECE), std::span(r).subspan(at, PIECE), ol, or_);
        at = (at + PIECE) % l.size();
        if (hashed) {
            hash.add(ol);
            hash.add(or_);
        }
        benchmark::DoNotOptimize(ol.data());
        benchmark::DoNotOptimize(or_.data());
    }
};

void realtime(benchmark::State& state, double samples, const char* name = "realtime") {
    state.counters[name] = benchmark::Counter(samples / RATE, benchmark::Counter::kIsRate);
}

void all_on_2x(benchmark::State& state) {
    const common::DenormalsOff denormals;
    FxSettings s = base_settings();
    s.dynamics.on = s.phaser.on = s.delay.on = s.reverb.on = s.limiter = true;
    s.dynamics.drive = 12.0f;
    auto fx = make(s);
    Buffers b(false);
    for (int i = 0; i < 64; ++i) b.piece(*fx, true);  // past the 2x switch-up and the fades
    for (auto _ : state) b.piece(*fx);
    realtime(state, static_cast<double>(state.iterations()) * PIECE);
    b.hash.label(state);
}
BENCHMARK(all_on_2x)->Name("bench_fx/all_on_2x");

// One run times both inputs on two chains with the same settings; the
// silent chain first runs noise, then enough silence to reach its skip state.
void silence_vs_noise(benchmark::State& state) {
    const common::DenormalsOff denormals;
    FxSettings s = base_settings();
    s.dynamics.on = s.phaser.on = true;
    auto loud = make(s), quiet = make(s);
    Buffers nb(false), sb(true), warm(false);
    for (int i = 0; i < 16; ++i) nb.piece(*loud, true), warm.piece(*quiet);
    for (int i = 0; i < 200; ++i) sb.piece(*quiet, true);
    using clock = std::chrono::steady_clock;
    double noise_s = 0.0, silence_s = 0.0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        nb.piece(*loud);
        const auto t1 = clock::now();
        sb.piece(*quiet);
        const auto t2 = clock::now();
        noise_s += std::chrono::duration<double>(t1 - t0).count();
        silence_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double audio = static_cast<double>(state.iterations()) * PIECE / RATE;
    state.counters["noise_realtime"] = audio / noise_s;
    state.counters["silence_realtime"] = audio / silence_s;
    state.counters["silence/noise"] = silence_s / noise_s;
    OutputHash both;
    both.h = nb.hash.h ^ (sb.hash.h * 31);
    both.label(state);
}
BENCHMARK(silence_vs_noise)->Name("bench_fx/silence_vs_noise")->UseManualTime();

// As silence_vs_noise, two chains timed apart in one run.
void high_pass_glide(benchmark::State& state) {
    const common::DenormalsOff denormals;
    FxSettings s = base_settings();
    s.hp_cutoff = 1000.0f;
    auto standing = make(s), gliding = make(s);
    Buffers sb(false), gb(false);
    bool up = false;
    const auto jump = [&] {
        up = !up;
        s.hp_cutoff = up ? 18000.0f : 20.0f;
        gliding->tail.set_params(s);
    };
    for (int i = 0; i < 16; ++i) sb.piece(*standing, true), jump(), gb.piece(*gliding, true);
    using clock = std::chrono::steady_clock;
    double standing_s = 0.0, gliding_s = 0.0;
    for (auto _ : state) {
        jump();
        const auto t0 = clock::now();
        sb.piece(*standing);
        const auto t1 = clock::now();
        gb.piece(*gliding);
        const auto t2 = clock::now();
        standing_s += std::chrono::duration<double>(t1 - t0).count();
        gliding_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double audio = static_cast<double>(state.iterations()) * PIECE / RATE;
    state.counters["standing_realtime"] = audio / standing_s;
    state.counters["gliding_realtime"] = audio / gliding_s;
    state.counters["gliding/standing"] = gliding_s / standing_s;
    OutputHash both;
    both.h = sb.hash.h ^ (gb.hash.h * 31);
    both.label(state);
}
BENCHMARK(high_pass_glide)->Name("bench_fx/high_pass_glide")->UseManualTime();

}  // namespace

// What the editor runs every 16 ms tick for its live displays and controls:
// the scope trigger over the 4096 captured samples, the meter ballistics of
// two channels, the scope's trace (1024 samples) drawn at zoom 1 and 2, and
// one knob drawn at zoom 2. Each reports "tick_share", its time as a share of
// the 16 ms tick; the drawings also report "ratio", their time over one
// plain copy of the same pixels (the floor of touching them), measured in
// the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/meter.hpp"
#include "core/telemetry.hpp"
#include "core/vector_widgets.hpp"

#include "timing.hpp"

namespace core = loomwright_core;

namespace {

using bench_timing::TICK_NS;

using bench_timing::nanoseconds;

// A captured ring: a few periods of a wave with overtones and a little noise.
std::vector<float> ring(std::size_t n) {
    std::vector<float> s(n);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double p = static_cast<double>(i) / 183.0 * 2 * std::numbers::pi;
        s[i] = static_cast<float>(0.6 * std::sin(p) + 0.2 * std::sin(3 * p) +
                                  0.01 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5));
    }
    return s;
}

void share(benchmark::State& state, double ns) {
    state.counters["tick_share"] = benchmark::Counter(ns / TICK_NS, benchmark::Counter::kAvgIterations);
}

void BM_Trigger(benchmark::State& state) {
    const std::vector<float> samples = ring(4096);
    double ns = 0;
    for (auto _ : state) {
        ns += nanoseconds([&] { benchmark::DoNotOptimize(core::telemetry::trigger(samples, 1024, 0.01f)); });
    }
    share(state, ns);
}

void BM_BallisticsTwoChannels(benchmark::State& state) {
    core::Ballistics b;
    const core::MeterStyle style;
    double now = 0, ns = 0;
    float peak = 0.9f;
    for (auto _ : state) {
        now += bench_timing::TICK_MS;
        peak = peak > 0.05f ? peak * 0.97f : 0.9f;
        ns += nanoseconds([&] { benchmark::DoNotOptimize(b.update(2, {peak, peak * 0.8f}, style, now)); });
    }
    share(state, ns);
}

// One widget drawn into its own pixels, and a copy of as many pixels.
struct Scene {
    core::Rect rect;
    float zoom;
    core::Pixmap target, source;

    Scene(core::Rect r, float z)
        : rect(r),
          zoom(z),
          target(*core::Pixmap::create(static_cast<std::uint32_t>(std::ceil(r.w * z)),
                                       static_cast<std::uint32_t>(std::ceil(r.h * z)))),
          source(target) {}

    void run(benchmark::State& state, core::Widget& widget, const core::ControlState& s) {
        const core::Transform t = core::Transform::scale(zoom, zoom);
        double draw_ns = 0, copy_ns = 0;
        for (auto _ : state) {
            draw_ns += nanoseconds([&] {
                core::PixmapMut pixels = target.as_mut();
                widget.draw(pixels, rect, t, s);
                benchmark::ClobberMemory();
            });
            copy_ns += nanoseconds([&] {
                core::copy_pixels(target.as_mut(), 0, 0, source.view());
                benchmark::ClobberMemory();
            });
        }
        share(state, draw_ns);
        state.counters["ratio"] = draw_ns / copy_ns;
        state.counters["pixels"] = static_cast<double>(target.width()) * target.height();
    }
};

void BM_ScopeDraw(benchmark::State& state) {
    const std::vector<float> captured = ring(4096);
    const std::uint64_t start = core::telemetry::trigger(captured, 1024, 0.01f);
    core::telemetry::Scope scope(
        core::telemetry::Samples::make(captured.begin() + static_cast<std::ptrdiff_t>(start),
                                       captured.begin() + static_cast<std::ptrdiff_t>(start + 1024)),
        core::ScopeStyle{});
    Scene(core::Rect{0, 0, 200, 80}, static_cast<float>(state.range(0))).run(state, scope, {});
}

void BM_KnobDraw(benchmark::State& state) {
    core::Knob knob;
    core::ControlState s;
    s.value = 0.65f;
    s.hovered = true;
    Scene(core::Rect{0, 0, 40, 40}, 2).run(state, knob, s);
}

}  // namespace

BENCHMARK(BM_Trigger);
BENCHMARK(BM_BallisticsTwoChannels);
BENCHMARK(BM_ScopeDraw)->Arg(1)->Arg(2);
BENCHMARK(BM_KnobDraw);

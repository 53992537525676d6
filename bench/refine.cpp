// What a zoom step costs the host's main thread inside the instrument's
// editor, without a window: the step's own call (the view's new scale and
// the first frame drawn at it, as the editor window's set_size does), then
// the ticks that make the stand-ins exact, each with its render.
//
//   BM_Step/host_scale/from/to: the editor settled at zoom `from` (its own
//     stand-ins exact), then the step to zoom `to`. The ticks after it are
//     paced as the test host paces its timers (each tick, then 16 ms of
//     rest); the rest is counted, not slept. Counters:
//       "call_ms": the step's call, "scale_ms" and "render_ms" its parts;
//       "longest_tick_ms": the longest tick after it (tick and render);
//       "ticks": the ticks until the images are exact;
//       "work_ms": all of those ticks together;
//       "exact_ms": from the step to the end of the tick whose render
//         draws the exact frame, with the rest between ticks.
//   BM_StepUnits/host_scale/from/to: the same step, then its refinement one
//     unit at a time (Compositor::refine with no time to spend): "units",
//     "longest_unit_ms" and "unit_ms" (their mean).
//
// Zooms and host scales are given in hundredths. Medians over the
// iterations; each iteration opens an editor of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "session.hpp"
#include "timing.hpp"

namespace {

namespace core = loomwright_core;
using bench_timing::nanoseconds;
using bench_timing::TICK_MS;

double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string text(double v) { return std::to_string(v); }

struct Editor {
    std::unique_ptr<offscreen::Session> session;
    double now = 0;

    explicit Editor(float scale) {
        std::string report;
        auto opened = offscreen::Session::open(offscreen::Options{true, scale}, report);
        if (!opened) throw std::runtime_error(opened.error());
        session = std::move(*opened);
        run("settle @0");
        now = 100000;
    }

    void run(const std::string& line) {
        if (auto ran = session->run(line); !ran) throw std::runtime_error(line + ": " + ran.error());
    }
    bool refining() { return session->view().compositor().refining(); }
};

// The step's call (a function of its own, for instruction counts of it
// alone: valgrind --tool=callgrind --toggle-collect='*step_call*').
[[gnu::noinline]] void step_call(Editor& editor, float to, double& scale_ns, double& render_ns) {
    scale_ns = nanoseconds([&] { editor.run("scale " + text(to)); });
    render_ns = nanoseconds([&] { editor.run("render"); });
}

float hundredths(std::int64_t v) { return static_cast<float>(v) / 100.0f; }

struct Step {
    float from, to;
    explicit Step(const benchmark::State& state)
        : from(hundredths(state.range(1)) * hundredths(state.range(0))),
          to(hundredths(state.range(2)) * hundredths(state.range(0))) {}
};

void BM_Step(benchmark::State& state) {
    const Step step(state);
    std::vector<double> call, scale, render, longest, ticks, work, exact;
    for (auto _ : state) {
        state.PauseTiming();
        Editor editor(step.from);
        state.ResumeTiming();
        double scale_ns = 0, render_ns = 0;
        step_call(editor, step.to, scale_ns, render_ns);
        double elapsed = (scale_ns + render_ns) / 1e6, longest_ms = 0, work_ms = 0;
        int n = 0;
        while (editor.refining()) {
            if (++n > 5000) throw std::runtime_error("the images are not exact after 5000 ticks");
            elapsed += TICK_MS;
            editor.now += TICK_MS;
            const double ms = nanoseconds([&] {
                                  editor.run("tick @" + text(editor.now));
                                  editor.run("render");
                              }) /
                              1e6;
            elapsed += ms;
            work_ms += ms;
            longest_ms = std::max(longest_ms, ms);
        }
        call.push_back((scale_ns + render_ns) / 1e6);
        scale.push_back(scale_ns / 1e6);
        render.push_back(render_ns / 1e6);
        longest.push_back(longest_ms);
        ticks.push_back(n);
        work.push_back(work_ms);
        exact.push_back(elapsed);
        state.PauseTiming();
        editor.session.reset();
        state.ResumeTiming();
    }
    state.counters["call_ms"] = median_of(call);
    state.counters["scale_ms"] = median_of(scale);
    state.counters["render_ms"] = median_of(render);
    state.counters["longest_tick_ms"] = median_of(longest);
    state.counters["ticks"] = median_of(ticks);
    state.counters["work_ms"] = median_of(work);
    state.counters["exact_ms"] = median_of(exact);
}

void BM_StepUnits(benchmark::State& state) {
    const Step step(state);
    std::vector<double> units, longest, mean;
    for (auto _ : state) {
        state.PauseTiming();
        Editor editor(step.from);
        editor.run("scale " + text(step.to));
        editor.run("render");
        state.ResumeTiming();
        double longest_ms = 0, all_ms = 0;
        int n = 0;
        const std::function<double()> clock = [] { return 0.0; };
        while (editor.refining()) {
            if (++n > 100000) throw std::runtime_error("the images are not exact after 100000 units");
            const double ms =
                nanoseconds([&] { (void)editor.session->view().refine(clock, -INFINITY); }) / 1e6;
            all_ms += ms;
            longest_ms = std::max(longest_ms, ms);
        }
        units.push_back(n);
        longest.push_back(longest_ms);
        mean.push_back(all_ms / std::max(n, 1));
        state.PauseTiming();
        editor.session.reset();
        state.ResumeTiming();
    }
    state.counters["units"] = median_of(units);
    state.counters["longest_unit_ms"] = median_of(longest);
    state.counters["unit_ms"] = median_of(mean);
}

void steps(benchmark::internal::Benchmark* b) {
    b->ArgNames({"host_scale", "from", "to"});
    for (const std::int64_t host : {100, 200}) {
        b->Args({host, 100, 125});
        b->Args({host, 100, 75});
        b->Args({host, 150, 200});
        b->Args({host, 200, 100});
    }
    b->Args({400, 100, 150});
    b->Iterations(5)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Step)->Apply(steps);
BENCHMARK(BM_StepUnits)->Apply(steps);

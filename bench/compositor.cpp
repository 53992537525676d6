// Cost of editor frames through the compositor, on the test editor of
// tools/frame-sample (115 controls drawn with vector looks, a page group of
// two layers, a plain faceplate): a whole frame, the first frame after a
// zoom change (the page layer cut again), one knob, the animated steady state
// (the scope and two meters), and every control damaged at once.
//
// The widgets' share shows beside a whole frame whose widgets draw nothing.
// Each is reported as a share of the 16 ms editor tick ("tick_share") and
// beside one plain copy of the whole frame's pixels measured in the same
// run ("copy_ms"; "copies" is frame time / copy time). Goals: a whole frame
// at zoom 2 within half a tick, the animated steady state at zoom 2 within a
// tenth of a tick; with every control damaged, the damage bookkeeping
// ("damage_share") is a negligible part of the frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/compositor.hpp"
#include "sample_face.hpp"

#include "timing.hpp"

namespace core = loomwright_core;
using bench_timing::nanoseconds;

namespace {

using bench_timing::TICK_NS;

// Widgets that draw nothing: what is left is the compositor's own work.
class Blank : public core::Widget {
public:
    void draw(core::PixmapMut&, const core::Rect&, const core::Transform&,
              const core::ControlState&) override {}
};

std::vector<std::unique_ptr<core::Widget>> blanks() {
    std::vector<std::unique_ptr<core::Widget>> out;
    for (std::size_t i = 0; i < frame_sample::layout().controls.size(); ++i)
        out.push_back(std::make_unique<Blank>());
    return out;
}

struct Scene {
    core::Compositor compositor;
    frame_sample::Faceplate face;
    std::vector<core::ControlState> states = frame_sample::states(0);
    core::Pixmap frame;
    core::Pixmap copy;
    double frame_ns = 0, copy_ns = 0;

    explicit Scene(float zoom, bool looks = true)
        : compositor(core::Compositor::with_widgets(frame_sample::layout(),
                                                    looks ? frame_sample::widgets() : blanks())) {
        compositor.set_scale(zoom);
        const core::FrameSize size = compositor.frame_size();
        frame = *core::Pixmap::create(size.width, size.height);
        copy = *core::Pixmap::create(size.width, size.height);
        render();
    }

    // What the editor view does each frame: prepare, ask which controls
    // will be drawn (their states would be filled here), render.
    std::size_t render() {
        compositor.prepare();
        std::size_t drawn = 0;
        for (std::uint16_t i = 0; i < states.size(); ++i) drawn += compositor.will_draw(core::ControlId{i});
        benchmark::DoNotOptimize(drawn);
        return compositor.render(frame.as_mut(), face, states).size();
    }

    void timed_render() {
        frame_ns += nanoseconds([&] { render(); });
    }

    void timed_copy() {
        copy_ns += nanoseconds([&] {
            core::copy_pixels(copy.as_mut(), 0, 0, frame.view());
            benchmark::ClobberMemory();
        });
    }

    void report(benchmark::State& state) {
        const double n = static_cast<double>(state.iterations());
        state.counters["frame_ms"] = frame_ns / n / 1e6;
        state.counters["tick_share"] = frame_ns / n / TICK_NS;
        state.counters["copy_ms"] = copy_ns / n / 1e6;
        state.counters["copies"] = frame_ns / copy_ns;
    }
};

float zoom_of(const benchmark::State& state) { return static_cast<float>(state.range(0)) / 100; }

// The whole frame damaged (a theme change): faceplate and page crop kept.
// With argument 0 after the zoom the widgets draw nothing.
void BM_WholeFrame(benchmark::State& state) {
    Scene s(zoom_of(state), state.range(1) != 0);
    for (auto _ : state) {
        s.compositor.damage_all();
        s.timed_render();
        s.timed_copy();
    }
    s.report(state);
}

// The first frame at a zoom: set_scale drops the page crops, so the shown
// page's layer is decoded and cut again (the faceplate source keeps its two
// last scales, as the embedded faceplate does).
void BM_ZoomChange(benchmark::State& state) {
    Scene s(zoom_of(state));
    for (auto _ : state) {
        s.frame_ns += nanoseconds([&] {
            s.compositor.set_scale(zoom_of(state));
            s.render();
        });
        s.timed_copy();
    }
    s.report(state);
}

// Frames in which the named controls change value.
void moving(benchmark::State& state, std::initializer_list<const char*> names) {
    Scene s(zoom_of(state));
    std::vector<core::ControlId> ids;
    for (const char* name : names) ids.push_back(*frame_sample::find(name));
    float v = 0;
    for (auto _ : state) {
        v = v > 1 ? 0 : v + 0.01f;
        for (core::ControlId id : ids) {
            s.states[id.value].value = v;
            s.compositor.damage_control(id);
        }
        s.timed_render();
        s.timed_copy();
    }
    s.report(state);
}

void BM_OneKnob(benchmark::State& state) { moving(state, {"knob_12"}); }

// The steady state of a playing instrument: the scope and both meters move.
void BM_Animated(benchmark::State& state) { moving(state, {"scope", "meter_l", "meter_r"}); }

// A preset load: every control's value changes and each is damaged.
void BM_EveryControl(benchmark::State& state) {
    Scene s(zoom_of(state));
    const auto count = static_cast<std::uint16_t>(s.states.size());
    double damage_ns = 0;
    for (auto _ : state) {
        damage_ns += nanoseconds([&] {
            for (std::uint16_t i = 0; i < count; ++i) s.compositor.damage_control(core::ControlId{i});
        });
        s.timed_render();
        s.timed_copy();
    }
    s.report(state);
    const double n = static_cast<double>(state.iterations());
    state.counters["damage_us"] = damage_ns / n / 1e3;
    state.counters["damage_share"] = damage_ns / (damage_ns + s.frame_ns);
}

}  // namespace

BENCHMARK(BM_WholeFrame)->Args({100, 1})->Args({200, 1})->Args({200, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomChange)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneKnob)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Animated)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EveryControl)->Arg(200)->Unit(benchmark::kMillisecond);

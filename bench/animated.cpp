// What one animated editor tick costs while a note sounds: the instrument's
// real editor (as the plug-in opens it, over the instrument's faceplate),
// its engine rendering a held note between ticks so that the display frame,
// the scope and the meters move. Timed per 16 ms tick: the view's tick, the
// render of the damaged rectangles, and the presenter's conversion of those
// rectangles into a window buffer held in memory. The engine's sound is
// rendered outside the timing.
//
// BM_AnimatedTickTooltip: the same with the pointer resting on a knob of
// the LFO panel and its tooltip standing there, as the pointer often does
// while a musician listens.
//
// Counters: "ms" (per tick), "of_goal" (ms over the goal: 0.25 ms at zoom 1,
// 0.6 ms at zoom 2, nothing at other zooms), "tick_share" (ms over the
// 16 ms tick) and "pixels" (damaged pixels per tick).
//
// For instruction counts: BENCH_ANIMATED_TICKS=N valgrind --tool=callgrind
// --toggle-collect='*animated_tick*' bench_animated runs N ticks per zoom
// (the same ticks in every build), counted in animated_tick alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/pixmap.hpp"
#include "host-native/presenter.hpp"
#include "session.hpp"
#include "timing.hpp"

namespace {

namespace core = loomwright_core;
namespace hn = loomwright_host_native;
using bench_timing::nanoseconds;

using bench_timing::TICK_MS;

// A window buffer in memory: it keeps what was presented.
class MemoryFramebuffer final : public hn::Framebuffer {
public:
    common::Status resize(std::uint32_t width, std::uint32_t height) override {
        words_.assign(std::size_t{width} * height, 0u);
        width_ = width;
        height_ = height;
        holds_ = false;
        return {};
    }
    common::Result<Buffer> buffer() override { return Buffer{words_.data(), width_, height_}; }
    bool holds_previous() const override { return holds_; }
    common::Status present(std::span<const core::PixelRect>) override {
        holds_ = true;
        return {};
    }

private:
    std::vector<std::uint32_t> words_;
    std::uint32_t width_ = 0, height_ = 0;
    bool holds_ = false;
};

struct Animated {
    std::unique_ptr<offscreen::Session> session;
    hn::Presenter presenter{std::make_unique<MemoryFramebuffer>()};
    core::Pixmap frame;
    double now = 0;
    std::size_t pixels = 0;  // damaged by the last tick

    explicit Animated(float zoom, bool tooltip = false) {
        std::string report;
        auto opened = offscreen::Session::open(offscreen::Options{true, zoom}, report);
        if (!opened) throw std::runtime_error(opened.error());
        session = std::move(*opened);
        const core::FrameSize size = session->view().frame_size();
        frame = *core::Pixmap::create(size.width, size.height);
        if (auto resized = presenter.resize(size.width, size.height); !resized)
            throw std::runtime_error(resized.error());
        // The window's first frame, then a note held long enough for its
        // attack to settle.
        run("tick @0");
        step();
        run("note 57 0.8");
        for (int i = 0; i < 40; ++i) {
            sound();
            step();
        }
        if (!tooltip) return;
        run("move lfo_1_rate @" + std::to_string(now));
        for (int i = 0; i < 40; ++i) {
            sound();
            step();
        }
        if (!session->view().compositor().has_top()) throw std::runtime_error("no tooltip stands");
    }

    void run(const std::string& line) {
        if (auto ran = session->run(line); !ran) throw std::runtime_error(line + ": " + ran.error());
    }
    // 768 samples (16 ms at 48 kHz) of the engine's sound into the telemetry.
    void sound() { run("audio 15"); }

    // The timed part (a function of its own, for instruction counts of
    // the measured ticks only).
    [[gnu::noinline]] void animated_tick() { step(); }

    // One tick, its render and its present.
    void step() {
        now += TICK_MS;
        const auto state = session->cell().write();
        session->view().tick(*state, now);
        const std::span<const core::PixelRect> drawn = session->view().render(*state, frame.as_mut());
        pixels = 0;
        for (const core::PixelRect& r : drawn) pixels += std::size_t(r.w) * std::size_t(r.h);
        auto shown = presenter.present(frame.view(), drawn, false, false);
        if (!shown) throw std::runtime_error(shown.error());
    }
};

void run_ticks(benchmark::State& st, bool tooltip) {
    const double zoom = static_cast<double>(st.range(0)) / 100.0;
    const double goal_ms = st.range(0) == 100 ? 0.25 : st.range(0) == 200 ? 0.6 : 0.0;
    Animated a(static_cast<float>(zoom), tooltip);
    double total = 0;
    double pixels = 0;
    for (auto _ : st) {
        a.sound();
        const double ns = nanoseconds([&] { a.animated_tick(); });
        total += ns;
        pixels += static_cast<double>(a.pixels);
        st.SetIterationTime(ns * 1e-9);
    }
    if (st.iterations() == 0) return;
    const double n = static_cast<double>(st.iterations());
    const double ms = total / n * 1e-6;
    st.counters["ms"] = ms;
    st.counters["tick_share"] = ms / TICK_MS;
    if (goal_ms > 0) st.counters["of_goal"] = ms / goal_ms;
    st.counters["pixels"] = pixels / n;
}
void BM_AnimatedTick(benchmark::State& st) { run_ticks(st, false); }
void BM_AnimatedTickTooltip(benchmark::State& st) { run_ticks(st, true); }
const bool REGISTERED = [] {
    auto* b = benchmark::RegisterBenchmark("BM_AnimatedTick", BM_AnimatedTick);
    b->ArgName("zoom%")->Arg(100)->Arg(150)->Arg(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
    auto* t = benchmark::RegisterBenchmark("BM_AnimatedTickTooltip", BM_AnimatedTickTooltip);
    t->ArgName("zoom%")->Arg(100)->Arg(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
    if (const char* ticks = std::getenv("BENCH_ANIMATED_TICKS")) {
        b->Iterations(std::atoll(ticks));
        t->Iterations(std::atoll(ticks));
    }
    return true;
}();

}  // namespace

// Cost of the editor view's per-tick work and frames, on the instrument's
// own editor (115 controls with the instrument's display widgets) over a
// recording link:
//   - an idle tick with a static scope (goal: a few microseconds, nothing
//     allocated: the allocation test checks that part);
//   - a tick with a moving scope and two moving meters;
//   - the tick right after a whole preset load (every parameter changed:
//     the view reads every log event of the load);
//   - a full frame at 1.0, 1.5 and 2.0 (a theme change repaints all);
//   - one knob's frame after a host change;
//   - a frame after every parameter changed, with and without an opaque
//     panel over the middle of the faceplate (the controls under it are
//     not repainted).
// Each is also reported as a share of the 16 ms editor tick ("tick_share").
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bridge/frame.hpp"
#include "editor/view.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/faceplate/palette.hpp"
#include "instrument/state.hpp"
#include "recording_link.hpp"
#include "timing.hpp"

namespace {

using bench_timing::nanoseconds;

namespace toolkit = loomwright;
namespace ed = loomwright_editor;
namespace core = loomwright_core;

using bench_timing::TICK_NS;

// A panel over the middle of the faceplate, opaque inside its outline.
class Sheet final : public toolkit::Panel {
public:
    core::Rect rect() const override { return {300, 125, 520, 320}; }
    void draw(core::PixmapMut& pixmap, const core::Transform& transform) const override {
        core::fill_rounded(pixmap, toolkit::theme::CURRENT.fill, rect(), transform);
    }
    core::Cursor cursor(float, float) const override { return core::Cursor::Default; }
    toolkit::Reply input(const core::RawEvent&, ed::EditorState&) override {
        return toolkit::Reply::ignored();
    }
    std::optional<core::Rect> opaque() const override { return core::Rect{303, 128, 514, 314}; }
};

struct Editor {
    offscreen::LinkPair pair = offscreen::LinkPair::make(loomwright_bridge::frame::FRAME_LEN);
    ed::editor::Cell cell;
    std::unique_ptr<ed::EditorView> view;
    core::Pixmap frame;
    double now = 0;
    std::uint32_t phase = 0;

    explicit Editor(float scale) {
        cell = ed::editor::share(quorlander::state(std::move(pair.link)));
        auto made = ed::EditorView::create(
            cell, std::make_unique<core::EmbeddedRaster>(quorlander::faceplate::FACEPLATE,
                                                         quorlander::palette::BACKGROUND));
        if (!made) throw std::runtime_error(made.error());
        view = std::move(*made);
        view->set_scale(scale);
        frame = *core::Pixmap::create(view->frame_size().width, view->frame_size().height);
        tick();
        render();
    }

    ed::EditorState& state() { return *cell.write(); }
    void tick() {
        now += bench_timing::TICK_MS;
        const auto s = cell.write();
        view->tick(*s, now);
    }
    std::size_t render() {
        const auto s = cell.write();
        return view->render(*s, frame.as_mut()).size();
    }
    // One 16 ms block of a stereo sine into the scope ring and the peaks.
    void sound() {
        std::vector<float> left(768), right(768);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = right[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 220.0f *
                                                 static_cast<float>(phase + i) / 48000.0f);
        }
        phase += 768;
        const std::span<float> channels[] = {left, right};
        pair.recording->tap.write_scope(channels);
        pair.recording->tap.meter(0, 0.3f + 0.2f * std::sin(static_cast<float>(phase) * 1e-4f), 0.25f);
    }
};

// Times `run` as this iteration's time (the benchmarks use manual time, so
// the preparation of each iteration is left out) and keeps the sum.
template <class Run>
void timed(benchmark::State& st, double& total, Run&& run) {
    const double ns = nanoseconds(run);
    total += ns;
    st.SetIterationTime(ns * 1e-9);
}

void report(benchmark::State& st, double total) {
    if (st.iterations() > 0)
        st.counters["tick_share"] = total / static_cast<double>(st.iterations()) / TICK_NS;
}

void BM_IdleTick(benchmark::State& st) {
    Editor e(1.0f);
    double total = 0;
    for (auto _ : st) timed(st, total, [&] { e.tick(); });
    report(st, total);
}
BENCHMARK(BM_IdleTick)->UseManualTime();

void BM_TickWithMovingScopeAndMeters(benchmark::State& st) {
    Editor e(1.0f);
    double total = 0;
    for (auto _ : st) {
        e.sound();
        timed(st, total, [&] { e.tick(); });
        e.render();
    }
    report(st, total);
}
BENCHMARK(BM_TickWithMovingScopeAndMeters)->UseManualTime();

void BM_TickAfterPresetLoad(benchmark::State& st) {
    Editor e(1.0f);
    const auto params = e.state().params();
    std::vector<float> a, b;
    for (const auto& row : params) {
        a.push_back(row.denormalize(0.3f));
        b.push_back(row.denormalize(0.7f));
    }
    bool flip = false;
    std::uint64_t events = 0;
    double total = 0;
    for (auto _ : st) {
        {
            ed::EditorState& s = e.state();
            const std::uint64_t before = s.model().log().end();
            s.model().edit(loomwright_model::Origin::Ui).group(flip ? a : b);
            events = s.model().log().end() - before;
        }
        flip = !flip;
        timed(st, total, [&] { e.tick(); });
        e.render();
    }
    report(st, total);
    st.counters["log_events"] = static_cast<double>(events);
}
BENCHMARK(BM_TickAfterPresetLoad)->UseManualTime();

void BM_FullFrame(benchmark::State& st) {
    Editor e(static_cast<float>(st.range(0)) / 100.0f);
    bool flip = false;
    double total = 0;
    for (auto _ : st) {
        e.state().theme.warm = flip ? core::Colour::rgba8(255, 107, 96) : core::Colour::rgba8(255, 107, 97);
        flip = !flip;
        timed(st, total, [&] { benchmark::DoNotOptimize(e.render()); });
    }
    report(st, total);
}
BENCHMARK(BM_FullFrame)
    ->ArgName("zoom%")
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_OneKnobFrame(benchmark::State& st) {
    Editor e(static_cast<float>(st.range(0)) / 100.0f);
    // The first global that exactly one knob drives.
    std::uint32_t param = 0;
    {
        ed::EditorState& s = e.state();
        while (param < s.params().size() &&
               (s.controls_of(param).size() != 1 ||
                s.layout().controls[s.controls_of(param)[0].value].kind.tag != core::KindTag::Knob)) {
            ++param;
        }
    }
    bool flip = false;
    double total = 0;
    for (auto _ : st) {
        {
            ed::EditorState& s = e.state();
            const auto& row = s.params()[param];
            s.model().edit(loomwright_model::Origin::Host).set(param, row.denormalize(flip ? 0.25f : 0.75f));
        }
        flip = !flip;
        e.tick();
        timed(st, total, [&] { benchmark::DoNotOptimize(e.render()); });
    }
    report(st, total);
}
BENCHMARK(BM_OneKnobFrame)->ArgName("zoom%")->Arg(100)->Arg(200)->UseManualTime();

void BM_EveryParameterFrame(benchmark::State& st) {
    Editor e(2.0f);
    if (st.range(0) != 0) {
        ed::EditorState& s = e.state();
        e.view->open_panel(s, std::make_unique<Sheet>());
    }
    e.render();
    const auto count = e.state().params().size();
    std::size_t rects = 0;
    bool flip = false;
    double total = 0;
    for (auto _ : st) {
        {
            ed::EditorState& s = e.state();
            loomwright_model::Edit edit = s.model().edit(loomwright_model::Origin::Host);
            for (std::uint32_t p = 0; p < count; ++p)
                edit.set(p, s.params()[p].denormalize(flip ? 0.25f : 0.75f));
        }
        flip = !flip;
        e.tick();
        timed(st, total, [&] { rects = e.render(); });
    }
    report(st, total);
    st.counters["rects"] = static_cast<double>(rects);
}
BENCHMARK(BM_EveryParameterFrame)
    ->ArgName("panel")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

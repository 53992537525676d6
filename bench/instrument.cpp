// What the instrument's displays cost per 16 ms editor tick: the curve
// editor's update (with the display frame unchanged and with a new one),
// its draw with every layer drawn and with the static layers from its
// picture, at zoom 1 and 2, without and with a voice sounding (the live
// curve, its spread and dots drawn over the picture), and the Trace draws of the oscilloscope and of
// the live curve at zoom 1 and 2. Each reports "tick_share", its time as a
// share of the tick; draws also report "ratio", their time over one plain
// copy of the control's pixels, measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bridge/channels.hpp"
#include "bridge/frame.hpp"
#include "core/pixmap.hpp"
#include "editor/state.hpp"
#include "instrument/curve/curve_editor.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "instrument/params.hpp"
#include "instrument/state.hpp"
#include "ui/scope.hpp"

#include "timing.hpp"

namespace {

namespace core = loomwright_core;
namespace fp = quorlander::faceplate;
namespace fr = loomwright_bridge::frame;
using bench_timing::nanoseconds;

using bench_timing::TICK_NS;

void share(benchmark::State& state, double ns) {
    state.counters["tick_share"] = benchmark::Counter(ns / TICK_NS, benchmark::Counter::kAvgIterations);
}

std::vector<float> defaults() {
    std::vector<float> out;
    for (const auto& row : quorlander::PARAMS) out.push_back(row.default_value());
    return out;
}

// A display frame of a sounding voice with unison spread, its curves a
// little different each time.
std::vector<float> frame(int step) {
    std::vector<float> f(fr::FRAME_LEN, 0.0f);
    f[fr::FRAME_VOICE] = 1;
    for (std::size_t o = 0; o < 2; ++o) {
        const std::size_t b = fr::osc_block(o);
        f[b + fr::FRAME_MORPH] = 0.3f;
        f[b + fr::FRAME_SEGMENTS] = 4;
        for (std::size_t k = 0; k < 4; ++k) f[b + fr::FRAME_STARTS + k] = 0.25f * static_cast<float>(k);
        for (std::size_t i = 0; i < fr::CURVE_SAMPLES; ++i) {
            const float v = 0.8f * std::sin(static_cast<float>(i) / 256 * 2 * std::numbers::pi_v<float> +
                                            0.01f * static_cast<float>(step));
            f[b + fr::FRAME_CURVE + i] = v;
            f[b + fr::FRAME_LOWER + i] = v - 0.1f;
            f[b + fr::FRAME_UPPER + i] = v + 0.1f;
        }
        f[b + fr::FRAME_SPREAD] = 1;
        for (std::size_t k = 0; k < 5; ++k)
            f[b + fr::FRAME_HEIGHTS + k] = 0.2f * static_cast<float>(k) - 0.4f;
    }
    return f;
}

// The instrument's editor state with a factory preset of four points and
// walks loaded, and its curve editor updated once.
struct Editor {
    std::pair<loomwright_bridge::UiLink, loomwright_bridge::EngineEnd> ends =
        loomwright_bridge::native::bridge_with_frame(defaults(), 1024, fr::FRAME_LEN);
    loomwright_editor::EditorState state =
        quorlander::state(std::make_unique<loomwright_bridge::UiLink>(std::move(ends.first)));
    std::unique_ptr<loomwright_editor::EditorWidget> made;
    quorlander::CurveEditor* editor = nullptr;
    std::vector<float> frames[2] = {frame(0), frame(1)};

    Editor() {
        state.load_preset(*loomwright_model::Preset::parse(quorlander::FACTORY_PRESETS[3].text));
        for (const auto& [id, factory] : state.widgets)
            if (id == fp::id::editor) made = factory(state);
        editor = dynamic_cast<quorlander::CurveEditor*>(made.get());
        state.live.frame = frames[0];
        editor->update(state);
    }
    // Display frame `count` in the telemetry copy.
    void live(std::uint64_t count) {
        const std::vector<float>& f = frames[count % 2];
        std::copy(f.begin(), f.end(), state.live.frame.begin());
        state.live.frame_count = count;
    }
};

void BM_CurveEditorUpdate(benchmark::State& state) {
    Editor e;
    const bool new_frames = state.range(0) != 0;
    std::uint64_t count = 0;
    double ns = 0;
    for (auto _ : state) {
        if (new_frames) e.live(++count);
        ns += nanoseconds([&] { benchmark::DoNotOptimize(e.editor->update(e.state)); });
    }
    share(state, ns);
    state.SetLabel(new_frames ? "a new frame every tick" : "idle");
}

// The control drawn into pixels of its own size over glass, and a copy of as
// many pixels. With `cached` the control sits on whole pixels and its static
// layers come from the picture; without, it sits half a pixel off and every
// layer is drawn.
void run_draw(benchmark::State& state,
              const std::function<void(core::PixmapMut&, const core::Transform&)>& draw,
              const core::Rect& rect, float zoom, float offset) {
    core::Pixmap target = *core::Pixmap::create(static_cast<std::uint32_t>(std::ceil(rect.w * zoom)) + 1,
                                                static_cast<std::uint32_t>(std::ceil(rect.h * zoom)) + 1);
    target.fill(core::Colour::rgba8(14, 17, 19));
    const core::Pixmap glass = target;
    const core::Transform t =
        core::Transform::scale_translate(zoom, -rect.x * zoom + offset, -rect.y * zoom + offset);
    double draw_ns = 0, copy_ns = 0;
    for (auto _ : state) {
        core::copy_pixels(target.as_mut(), 0, 0, glass.view());
        draw_ns += nanoseconds([&] {
            core::PixmapMut pixels = target.as_mut();
            draw(pixels, t);
            benchmark::ClobberMemory();
        });
        copy_ns += nanoseconds([&] {
            core::copy_pixels(target.as_mut(), 0, 0, glass.view());
            benchmark::ClobberMemory();
        });
    }
    share(state, draw_ns);
    state.counters["ratio"] = draw_ns / copy_ns;
}

void BM_CurveEditorDraw(benchmark::State& state) {
    Editor e;
    const float zoom = static_cast<float>(state.range(0));
    const bool cached = state.range(1) != 0;
    if (state.range(2) == 0) {
        // No sound since the window opened: no live layers.
        e.made = nullptr;
        for (const auto& [id, factory] : e.state.widgets)
            if (id == fp::id::editor) e.made = factory(e.state);
        e.editor = dynamic_cast<quorlander::CurveEditor*>(e.made.get());
        e.state.live.frame_count = 0;
        e.state.live.frame.clear();
        e.editor->update(e.state);
    }
    const core::Rect rect = fp::CONTROLS[fp::id::editor.value].rect;
    run_draw(
        state, [&](core::PixmapMut& p, const core::Transform& t) { e.editor->draw(p, rect, t, {}); }, rect,
        zoom, cached ? 0.0f : 0.5f);
    if (cached && !e.editor->has_still()) state.SkipWithError("no picture was kept");
    state.SetLabel(std::string(cached ? "static layers from the picture" : "every layer drawn") +
                   (state.range(2) ? ", a voice sounding" : ", no sound"));
}

void BM_ScopeTraceDraw(benchmark::State& state) {
    orvane_ui::scope::Scope scope;
    std::vector<float> capture(4096);
    for (std::size_t i = 0; i < capture.size(); ++i) {
        const float p = static_cast<float>(i) / 183.0f * 2 * std::numbers::pi_v<float>;
        capture[i] = 0.6f * std::sin(p) + 0.2f * std::sin(3 * p);
    }
    scope.take(1, capture, 0);
    const core::Rect rect = fp::CONTROLS[fp::id::scope.value].rect;
    run_draw(
        state, [&](core::PixmapMut& p, const core::Transform& t) { scope.draw(p, rect, t, {}); }, rect,
        static_cast<float>(state.range(0)), 0);
}

void BM_LiveCurveTraceDraw(benchmark::State& state) {
    Editor e;
    const core::Rect rect = fp::CONTROLS[fp::id::editor.value].rect;
    const core::Rect plot{rect.x + 14, rect.y + 42, rect.w - 28, rect.h - 54};
    const std::span<const float> curve(e.frames[0].data() + fr::osc_block(0) + fr::FRAME_CURVE,
                                       fr::CURVE_SAMPLES);
    run_draw(
        state,
        [&](core::PixmapMut& p, const core::Transform& t) {
            e.editor->trace(p, plot, rect, t, curve, quorlander::curve_look::VOICE, 1);
        },
        rect, static_cast<float>(state.range(0)), 0);
}

}  // namespace

BENCHMARK(BM_CurveEditorUpdate)->Arg(0)->Arg(1);
BENCHMARK(BM_CurveEditorDraw)->ArgsProduct({{1, 2}, {0, 1}, {0, 1}});
BENCHMARK(BM_ScopeTraceDraw)->Arg(1)->Arg(2);
BENCHMARK(BM_LiveCurveTraceDraw)->Arg(1)->Arg(2);

// Cost of drawing a 32-character label on the embedded typeface at size 11,
// at pixel scales 1 and 2: from a warm glyph cache (every frame) and from a
// cold one (the first frame, which rasterises every glyph); and, warm, a
// label of other scripts lettered from the system's fonts (its Hebrew laid out
// right to left, its emoji in colour from the emoji font). Each is reported
// beside one plain copy of the label's pixels (its advance by its line
// height), the floor of touching them: "ratio" is label time / copy time,
// measured in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string_view>

#include "core/pixmap.hpp"
#include "text/text.hpp"

#include "timing.hpp"

namespace core = loomwright_core;
namespace text = loomwright_text;

namespace {

constexpr std::string_view LABEL = "Filter cutoff 1.25 kHz, Q 0.707!";
static_assert(LABEL.size() == 32);
constexpr float SIZE = 11;

// 夜の海 שלום עולם Café ☕ 🎹 (the Hebrew makes the line one to lay out; ☕ and
// 🎹 are colour glyphs of the emoji font).
constexpr std::string_view OTHER_SCRIPTS =
    "\u591C\u306E\u6D77 \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD Caf\u00E9 \u2615 \U0001F3B9";

const text::Face& face() {
    static const text::Face f(text::JOST_MEDIUM, 0);
    return f;
}

const text::Face& fallback_face() {
    static const text::Face f(text::JOST_MEDIUM, 1, text::Fallback::system());
    return f;
}

struct Scene {
    float scale;
    const text::Face& font;
    std::string_view label;
    core::Pixmap target;
    core::Pixmap source;
    core::PixelRect box;  // the label's pixels

    explicit Scene(float s, const text::Face& f = face(), std::string_view l = LABEL)
        : scale(s), font(f), label(l) {
        text::Text measure;
        const text::LineMetrics m = font.line_metrics(SIZE * s);
        const auto w = static_cast<std::int32_t>(std::ceil(measure.width(font, label, SIZE, s) * s));
        const auto h = static_cast<std::int32_t>(std::ceil(m.ascent - m.descent));
        box = core::PixelRect{4, 4, w, h};
        target = *core::Pixmap::create(static_cast<std::uint32_t>(w + 8), static_cast<std::uint32_t>(h + 8));
        target.fill(core::Colour::rgba8(32, 32, 36));
        source = target;
    }
    float draw(text::Text& cache) {
        const core::Transform t = core::Transform::scale_translate(scale, 0, 0);
        const float baseline = (4 + font.line_metrics(SIZE * scale).ascent) / scale;
        return cache.draw(target.as_mut(), label, text::TextStyle{font, core::Colour{1, 1, 1, 1}, SIZE}, t,
                          4 / scale, baseline);
    }
    void copy() {
        core::copy_pixels(target.as_mut().region(box), -box.x, -box.y, source.view());
        benchmark::DoNotOptimize(target.words().data());
        benchmark::ClobberMemory();
    }
};

using bench_timing::nanoseconds;

void report(benchmark::State& state, double label_ns, double copy_ns) {
    const double n = static_cast<double>(state.iterations());
    state.counters["label_ns"] = label_ns / n;
    state.counters["copy_ns"] = copy_ns / n;
    state.counters["ratio"] = label_ns / copy_ns;
}

void label_cached(benchmark::State& state, Scene scene) {
    text::Text cache;
    (void)scene.draw(cache);
    double label_ns = 0, copy_ns = 0;
    for (auto _ : state) {
        label_ns += nanoseconds([&] { benchmark::DoNotOptimize(scene.draw(cache)); });
        copy_ns += nanoseconds([&] { scene.copy(); });
    }
    report(state, label_ns, copy_ns);
    state.counters["pixels"] = static_cast<double>(scene.box.w) * scene.box.h;
}

void BM_LabelCached(benchmark::State& state) {
    label_cached(state, Scene(static_cast<float>(state.range(0))));
}

void BM_OtherScriptsCached(benchmark::State& state) {
    label_cached(state, Scene(static_cast<float>(state.range(0)), fallback_face(), OTHER_SCRIPTS));
}

void BM_LabelFirstDraw(benchmark::State& state) {
    Scene scene(static_cast<float>(state.range(0)));
    double label_ns = 0, copy_ns = 0;
    for (auto _ : state) {
        text::Text cold;
        label_ns += nanoseconds([&] { benchmark::DoNotOptimize(scene.draw(cold)); });
        copy_ns += nanoseconds([&] { scene.copy(); });
    }
    report(state, label_ns, copy_ns);
}

// Width only (what layout code measures every frame), warm cache.
void BM_LabelWidth(benchmark::State& state) {
    text::Text cache;
    const float scale = static_cast<float>(state.range(0));
    (void)cache.width(face(), LABEL, SIZE, scale);
    for (auto _ : state) benchmark::DoNotOptimize(cache.width(face(), LABEL, SIZE, scale));
}

}  // namespace

BENCHMARK(BM_LabelCached)->Arg(1)->Arg(2);
BENCHMARK(BM_OtherScriptsCached)->Arg(1)->Arg(2);
BENCHMARK(BM_LabelFirstDraw)->Arg(1)->Arg(2);
BENCHMARK(BM_LabelWidth)->Arg(1)->Arg(2);

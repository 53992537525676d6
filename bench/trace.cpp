// Cost of one trace draw: a glowing curve (the scope's style, and the same
// with a dash) across a display 560 by 220 logical pixels, at zoom 1 and 2,
// in the portable form and in the fastest one the processor runs. The curve
// has a point every logical pixel, steep and flat parts, as the curve
// editor's live curve has. "pixels" is the pixmap's size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "common/form.hpp"
#include "core/pixmap.hpp"
#include "ui/scope.hpp"
#include "ui/trace.hpp"

namespace core = loomwright_core;

namespace {

constexpr std::uint32_t WIDTH = 560;
constexpr std::uint32_t HEIGHT = 220;

std::vector<core::Point> curve(float scale) {
    std::vector<core::Point> points;
    for (std::uint32_t i = 0; i <= WIDTH; ++i) {
        const float t = static_cast<float>(i) / WIDTH;
        const float y = 0.5f + 0.35f * std::sin(2 * std::numbers::pi_v<float> * 3 * t) * std::cos(5 * t);
        points.push_back({static_cast<float>(i) * scale, y * HEIGHT * scale});
    }
    return points;
}

void BM_TraceDraw(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    const bool portable = state.range(1) == 0;
    const bool dashed = state.range(2) != 0;
    const auto w = static_cast<std::uint32_t>(WIDTH * scale);
    const auto h = static_cast<std::uint32_t>(HEIGHT * scale);
    core::Pixmap pixmap = *core::Pixmap::create(w, h);
    pixmap.fill(core::Colour::rgba8(20, 24, 28));
    const std::vector<core::Point> points = curve(scale);
    orvane_ui::TraceStyle style = orvane_ui::scope::STYLE;
    if (dashed) style.dash = std::pair{4.0f, 3.0f};
    const core::PixelRect clip{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    const common::Form fastest = common::form();
    if (portable) common::set_form(common::Form::Portable);
    orvane_ui::Trace trace;
    core::PixmapMut target = pixmap.as_mut();
    for (auto _ : state) {
        trace.draw(target, points, style, clip, scale);
        benchmark::ClobberMemory();
    }
    common::set_form(fastest);
    state.counters["pixels"] = static_cast<double>(w) * h;
    state.SetLabel(portable ? "portable" : fastest == common::Form::Avx2 ? "avx2" : "portable");
}

}  // namespace

BENCHMARK(BM_TraceDraw)
    ->ArgNames({"zoom%", "fastest", "dashed"})
    ->ArgsProduct({{100, 200}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

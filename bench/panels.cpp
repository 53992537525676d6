// Cost of the toolkit panels' per-frame and per-move work.
//
// BM_ListDraw draws a list 150 by 130 units holding 20 rows and one holding
// 20,000 rows, both scrolled to the middle, side by side in each iteration:
// "ratio" is the long list's time over the short one's (the goal is 1: only
// the rows in sight are drawn). BM_NearestBoundary finds the caret position
// under the pointer in a 64-character text: from the measured prefix widths
// (a drag, every pointer move) and right after an edit, which measures them
// again.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/pixmap.hpp"
#include "editor/textfield.hpp"
#include "toolkit/list.hpp"

#include "timing.hpp"

namespace core = loomwright_core;
namespace toolkit = loomwright;
namespace ed = loomwright_editor;

namespace {

using bench_timing::nanoseconds;

constexpr core::Rect LIST_RECT{0, 0, 150, 130};

toolkit::List list_of(std::size_t n) {
    std::vector<std::string> rows;
    rows.reserve(n);
    // Texts of one length, so both lists draw the same glyphs' worth.
    for (std::size_t i = 0; i < n; ++i) {
        const std::string digits = std::to_string(100000 + i);
        rows.push_back("Preset number " + digits.substr(1));
    }
    toolkit::List list(LIST_RECT, std::move(rows), nullptr);
    list.select(n / 2);
    return list;
}

void BM_ListDraw(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    const core::Transform t = core::Transform::scale(scale, scale);
    core::Pixmap pixmap = *core::Pixmap::create(static_cast<std::uint32_t>(150 * scale),
                                                static_cast<std::uint32_t>(130 * scale));
    core::PixmapMut target = pixmap.as_mut();
    const toolkit::List short_list = list_of(20);
    const toolkit::List long_list = list_of(20000);
    short_list.draw(target, t);
    long_list.draw(target, t);
    double short_ns = 0, long_ns = 0;
    for (auto _ : state) {
        short_ns += nanoseconds([&] { short_list.draw(target, t); });
        long_ns += nanoseconds([&] { long_list.draw(target, t); });
        benchmark::DoNotOptimize(pixmap.words().data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows_20_ns"] = short_ns / n;
    state.counters["rows_20000_ns"] = long_ns / n;
    state.counters["ratio"] = long_ns / short_ns;
}

// 64 characters, some of them two bytes long.
const std::string TEXT = "Warm analogue pad with a slow filter sweep, Grüße, Café au lait!";

ed::TextField field() {
    ed::TextField f(core::Rect{0, 0, 400, 20}, TEXT, nullptr);
    return f;
}

void BM_NearestBoundaryMeasured(benchmark::State& state) {
    const ed::TextField f = field();
    const float end = f.x_of(ed::TextField::MAX);
    float x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.nearest(x));
        x = x > end ? 0 : x + 3.7f;
    }
    state.counters["chars"] = static_cast<double>(ed::TextField::len(TEXT));
}

void BM_NearestBoundaryAfterEdit(benchmark::State& state) {
    ed::TextField f = field();
    for (auto _ : state) {
        f.set_text(TEXT);
        benchmark::DoNotOptimize(f.nearest(200));
    }
}

}  // namespace

BENCHMARK(BM_ListDraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearestBoundaryMeasured);
BENCHMARK(BM_NearestBoundaryAfterEdit)->Unit(benchmark::kMicrosecond);

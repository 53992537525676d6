// The presenter's conversion of frame pixels into the window's format, in
// pixels per second: the whole frame, and the same pixels rectangle by
// rectangle (40 by 38 tiles, about the size of a knob), beside one plain copy
// of the same pixels. BM_Ratio times all three in one run and reports the
// conversions against the copy.
//
// BM_ScaleToFirstFrame: the time from a new scale factor (1.25 and 1.0 in
// turn) to the first frame presented at it, in an X server (DISPLAY, or an
// Xvfb of the benchmark's own), with the test view as the editor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "host-native/presenter.hpp"
#include "host-native/window.hpp"
#include "host/x11_client.hpp"
#include "support/test_view.hpp"
#include "support/xvfb.hpp"

namespace hn = loomwright_host_native;
namespace core = loomwright_core;

namespace {

struct Frame {
    Frame(std::uint32_t w, std::uint32_t h)
        : width(w), height(h), pixels(std::size_t{w} * h), out(pixels.size()) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        for (std::uint32_t y = 0; y < h; y += 38)
            for (std::uint32_t x = 0; x < w; x += 40)
                tiles.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                 static_cast<std::int32_t>(std::min(40u, w - x)),
                                 static_cast<std::int32_t>(std::min(38u, h - y))});
    }
    void convert_whole() {
        hn::convert_rect({pixels.data(), width, height, width}, {out.data(), width, height},
                         {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)});
    }
    void convert_tiles() {
        for (const auto& r : tiles)
            hn::convert_rect({pixels.data(), width, height, width}, {out.data(), width, height}, r);
    }
    void copy() { std::memcpy(out.data(), pixels.data(), pixels.size() * 4); }

    std::uint32_t width, height;
    std::vector<std::uint32_t> pixels, out;
    std::vector<core::PixelRect> tiles;
};

template <void (Frame::*Step)()>
void run(benchmark::State& state) {
    Frame f(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    for (auto _ : state) {
        (f.*Step)();
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.pixels.size()));
}

void BM_ConvertWholeFrame(benchmark::State& s) { run<&Frame::convert_whole>(s); }
void BM_ConvertByRectangles(benchmark::State& s) { run<&Frame::convert_tiles>(s); }
void BM_CopyFrame(benchmark::State& s) { run<&Frame::copy>(s); }

// The three in one run: conversions as multiples of the copy's time.
void BM_Ratio(benchmark::State& state) {
    Frame f(1120, 570);
    using clock = std::chrono::steady_clock;
    clock::duration whole{}, tiles{}, copy{};
    for (auto _ : state) {
        auto t0 = clock::now();
        f.convert_whole();
        benchmark::ClobberMemory();
        auto t1 = clock::now();
        f.convert_tiles();
        benchmark::ClobberMemory();
        auto t2 = clock::now();
        f.copy();
        benchmark::ClobberMemory();
        auto t3 = clock::now();
        whole += t1 - t0;
        tiles += t2 - t1;
        copy += t3 - t2;
    }
    const double c = std::chrono::duration<double>(copy).count();
    state.counters["whole_vs_copy"] = std::chrono::duration<double>(whole).count() / c;
    state.counters["rects_vs_copy"] = std::chrono::duration<double>(tiles).count() / c;
    // A whole frame's conversion as a share of the 16 ms tick.
    state.counters["whole_share_of_tick"] =
        std::chrono::duration<double>(whole).count() / static_cast<double>(state.iterations()) / 0.016;
}

BENCHMARK(BM_ConvertWholeFrame)->Args({1120, 570})->Args({2240, 1140});
BENCHMARK(BM_ConvertByRectangles)->Args({1120, 570})->Args({2240, 1140});
BENCHMARK(BM_CopyFrame)->Args({1120, 570})->Args({2240, 1140});
BENCHMARK(BM_Ratio);

void BM_ScaleToFirstFrame(benchmark::State& state) {
    const char* display_name = std::getenv("DISPLAY");
    if ((!display_name || !*display_name) && !test_support::xvfb().running()) {
        state.SkipWithError("no X server: DISPLAY is not set and Xvfb did not start");
        return;
    }
    auto display = test_host::x11::Display::open();
    if (!display) {
        state.SkipWithError(display.error().c_str());
        return;
    }
    const xcb_window_t parent = (*display)->create_window(0, 0, 1500, 800);
    auto probe = test_view::ProbeCell::make();
    probe.write()->keep_frame = false;
    hn::WindowOptions options;
    options.base = {1120, 570};
    auto window = hn::open_embedded(
        {hn::ParentHandle::Kind::Xlib, parent}, options,
        [&](const std::shared_ptr<hn::WindowContext>&) -> common::Result<std::unique_ptr<core::WindowView>> {
            return std::make_unique<test_view::TestView>(probe);
        });
    if (!window) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    const auto renders = [&] { return probe.read()->rendered.size(); };
    double scale = 1.0;
    for (auto _ : state) {
        scale = scale == 1.0 ? 1.25 : 1.0;
        const std::size_t before = renders();
        window->set_scale(scale);
        while (renders() == before) window->tick();
        probe.write()->rendered.clear();
    }
    window.value() = hn::EmbeddedWindow(nullptr, std::nullopt);
    (*display)->destroy(parent);
}
BENCHMARK(BM_ScaleToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

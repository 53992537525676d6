// Cost of bringing a faceplate image to the editor's pixel scale: decoding
// the 1.5 variant (1680 by 855 pixels) and resampling it to scale 1.25
// (1400 by 713), as EmbeddedRaster does on a zoom change. Reported beside
// one plain copy of the resulting pixels, the floor of touching them:
// "ratio" is decode-and-resample time / copy time, measured in the same run.
//
// The image is drawn here (gradients, plates, strokes, fine noise) and
// compressed by the PNG encoder, so its decoding cost is that of real art.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/canvas.hpp"
#include "core/raster.hpp"
#include "core/resample.hpp"
#include "core/widget.hpp"

#include "timing.hpp"

namespace core = loomwright_core;

namespace {

std::vector<std::uint8_t> faceplate_png() {
    core::Pixmap art = *core::Pixmap::create(1680, 855);
    art.fill(core::Colour::rgba8(40, 42, 48));
    const core::Transform t = core::Transform::scale(1.5f, 1.5f);
    std::uint32_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = static_cast<float>(seed % 1100), y = static_cast<float>((seed >> 11) % 560);
        const core::Colour c{static_cast<float>(seed >> 24) / 255.0f, 0.4f, 0.6f, 0.6f};
        core::fill_rounded(art.as_mut(), c, core::Rect{x, y, 30, 18}, t);
        if (const auto ring = core::PathBuilder::circle(x, y, 12)) {
            core::Stroke s;
            s.width = 2;
            core::stroke_path(art.as_mut(), *ring, core::Paint::solid({0.9f, 0.9f, 0.9f, 0.8f}), s, t);
        }
    }
    // Fine grain, as brushed-metal art has, which keeps the PNG large.
    for (std::uint32_t y = 0; y < art.height(); ++y) {
        std::uint32_t* row = art.as_mut().row(y);
        for (std::uint32_t x = 0; x < art.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            core::Rgba8 p = core::unpack(row[x]);
            p.r = static_cast<std::uint8_t>(p.r ^ ((seed >> 29) & 3));
            p.g = std::min(p.g, p.a);
            p.r = std::min(p.r, p.a);
            row[x] = core::pack(p);
        }
    }
    return *core::encode_png(art.view());
}

using bench_timing::nanoseconds;

void BM_DecodeAndResample(benchmark::State& state) {
    static const std::vector<std::uint8_t> png = faceplate_png();
    const core::ScaledPng variants[] = {{1.5f, png}};
    const core::Raster raster{0, variants, 1120, 570};
    core::Pixmap copy = *core::Pixmap::create(1400, 713);
    double resample_ns = 0, copy_ns = 0;
    for (auto _ : state) {
        core::EmbeddedRaster source(raster, core::Colour{});
        core::PixmapRef image;
        resample_ns += nanoseconds([&] { image = source.faceplate(1.25f); });
        copy_ns += nanoseconds([&] {
            core::copy_pixels(copy.as_mut(), 0, 0, image);
            benchmark::ClobberMemory();
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["decode_resample_ms"] = resample_ns / n / 1e6;
    state.counters["copy_ms"] = copy_ns / n / 1e6;
    state.counters["ratio"] = resample_ns / copy_ns;
    state.counters["png_kib"] = static_cast<double>(png.size()) / 1024.0;
}

// The two halves on their own.
void BM_DecodeOnly(benchmark::State& state) {
    static const std::vector<std::uint8_t> png = faceplate_png();
    for (auto _ : state) benchmark::DoNotOptimize(core::decode_png(png));
}

void BM_ResampleOnly(benchmark::State& state) {
    static const core::Pixmap decoded = *core::decode_png(faceplate_png());
    core::Pixmap out = *core::Pixmap::create(1400, 713);
    for (auto _ : state) {
        core::draw_pixmap(out.as_mut(), 0, 0, decoded.view(),
                          core::PixmapPaint{1, core::BlendMode::Source, core::FilterQuality::Bicubic},
                          core::Transform::scale(1400.0f / 1680.0f, 713.0f / 855.0f));
        benchmark::ClobberMemory();
    }
}

// The same resampling computed without a draw (core/resample.hpp), whole
// and a band of rows at a time, as the editor's refinement makes it.
void BM_Resampler(benchmark::State& state) {
    static const core::Pixmap decoded = *core::decode_png(faceplate_png());
    core::Pixmap out = *core::Pixmap::create(1400, 713);
    const auto rows = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        core::Resampler resampler(decoded.view(), core::FrameSize{1400, 713});
        for (std::int32_t y = 0; y < 713; y += rows) {
            const core::PixelRect band{0, y, 1400, std::min(rows, 713 - y)};
            resampler.write(band, out.as_mut().region(band));
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(
        1400.0 * 713.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Resampler)->ArgName("rows")->Arg(713)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndResample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleOnly)->Unit(benchmark::kMillisecond);

// The art generator's work in the build: drawing and encoding all 103 images
// of the instrument's art, one scale at a time as tools/art-gen does.
//   bench_art/draw_and_encode: the whole run. "share" is the drawing's part of
//     it (the rest is PNG encoding), measured in the same run; "png_bytes" is
//     the art that the plug-in carries, "plugin_bytes" the size of
//     Quorlander.clap built with it (debug information included, as the
//     build leaves it).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>

#include "art_gen.hpp"
#include "instrument/faceplate/art.hpp"
#include "timing.hpp"

namespace {

namespace core = loomwright_core;
namespace art = quorlander::art;

struct Run {
    double draw_ns = 0;
    double all_ns = 0;
    std::size_t png_bytes = 0;
};

Run generate() {
    Run run;
    run.all_ns = bench_timing::nanoseconds([&] {
        for (std::uint8_t scale = 0; scale < art::SCALES.size(); ++scale) {
            std::optional<core::Pixmap> face;
            for (std::size_t i = 0; i < art::IMAGES.size(); ++i) {
                if (art::IMAGES[i].source.scale != scale) continue;
                std::optional<core::Pixmap> pixels;
                run.draw_ns += bench_timing::nanoseconds(
                    [&] { pixels = art_gen::draw_image(i, face ? &*face : nullptr); });
                run.png_bytes += art_gen::encode(*pixels).size();
                if (art::IMAGES[i].source.picture == art::FACEPLATE) face = std::move(pixels);
            }
        }
    });
    return run;
}

void draw_and_encode(benchmark::State& state) {
    Run last;
    double draw = 0, all = 0;
    for (auto _ : state) {
        last = generate();
        draw += last.draw_ns;
        all += last.all_ns;
    }
    state.counters["png_bytes"] = static_cast<double>(last.png_bytes);
    state.counters["share"] = all > 0 ? draw / all : 0;
#ifdef QUORLANDER_CLAP
    std::error_code error;
    const auto size = std::filesystem::file_size(QUORLANDER_CLAP, error);
    if (!error) state.counters["plugin_bytes"] = static_cast<double>(size);
#endif
}

}  // namespace

BENCHMARK(draw_and_encode)->Unit(benchmark::kMillisecond)->Iterations(3);

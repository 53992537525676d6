// Cost of one random sound, as the preset session asks for it: flavour,
// recipe, effects, safety pass, loudness estimate and name, a fresh seed each
// time. BM_LoudnessEstimate times the estimate alone on those sounds;
// BM_Ratio runs both in one loop and reports the estimate's share.
#include "instrument/random/random.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "instrument/params.hpp"

namespace {

namespace rnd = quorlander::random;

std::vector<float> table_defaults() {
    std::vector<float> out;
    for (const auto& row : quorlander::PARAMS) out.push_back(row.default_value());
    return out;
}

void BM_RandomSound(benchmark::State& state) {
    const auto defaults = table_defaults();
    std::uint32_t seed = 0;
    for (auto _ : state) {
        loomwright::Rng rng = loomwright::Seed{seed++ & loomwright::Seed::mask}.rng();
        auto sound = rnd::random_sound(rng, defaults, defaults);
        benchmark::DoNotOptimize(sound.values.data());
    }
}
BENCHMARK(BM_RandomSound)->Unit(benchmark::kMicrosecond);

std::vector<std::vector<float>> sounds(std::size_t count) {
    const auto defaults = table_defaults();
    std::vector<std::vector<float>> out;
    for (std::uint32_t s = 0; s < count; ++s) {
        loomwright::Rng rng = loomwright::Seed{s}.rng();
        out.push_back(rnd::random_sound(rng, defaults, defaults).values);
    }
    return out;
}

void BM_LoudnessEstimate(benchmark::State& state) {
    const auto all = sounds(256);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(rnd::sound_rms(all[i++ & 255]));
}
BENCHMARK(BM_LoudnessEstimate)->Unit(benchmark::kMicrosecond);

// Both in one run: "loudness_share" is the estimate's part of a whole sound.
void BM_Ratio(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const auto defaults = table_defaults();
    const auto all = sounds(256);
    clock::duration whole{}, loudness{};
    std::uint32_t seed = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        loomwright::Rng rng = loomwright::Seed{seed & loomwright::Seed::mask}.rng();
        auto sound = rnd::random_sound(rng, defaults, defaults);
        benchmark::DoNotOptimize(sound.values.data());
        const auto t1 = clock::now();
        benchmark::DoNotOptimize(rnd::sound_rms(all[seed & 255]));
        const auto t2 = clock::now();
        whole += t1 - t0;
        loudness += t2 - t1;
        ++seed;
    }
    state.counters["loudness_share"] =
        static_cast<double>(loudness.count()) / static_cast<double>(whole.count());
    state.counters["sound_us"] =
        std::chrono::duration<double, std::micro>(whole).count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMicrosecond);

}  // namespace

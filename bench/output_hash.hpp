#pragma once
// A hash of a benchmark's output samples, bit for bit, shown as its label
// ("hash=..."), so that a change of speed that changes the sound shows.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <span>

struct OutputHash {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the samples' bits

    void add(std::span<const float> x) {
        for (const float v : x) h = (h ^ std::bit_cast<std::uint32_t>(v)) * 1099511628211ull;
    }
    void label(benchmark::State& state) const {
        char text[32];
        std::snprintf(text, sizeof text, "hash=%016llx", static_cast<unsigned long long>(h));
        state.SetLabel(text);
    }
};

#pragma once
// Timing one step of a benchmark iteration, for ratios of two steps
// measured side by side in the same run.
#include <chrono>

namespace bench_timing {

template <class Run>
double nanoseconds(Run&& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench_timing

#pragma once
// Timing one step of a benchmark iteration, for ratios of two steps
// measured side by side in the same run, and the editor's tick that the
// editor's work is reported against ("tick_share").
#include <chrono>

#include "host-native/clock.hpp"

namespace bench_timing {

inline constexpr double TICK_MS = loomwright_host_native::TIMER_PERIOD_MS;
inline constexpr double TICK_NS = TICK_MS * 1e6;

template <class Run>
double nanoseconds(Run&& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench_timing

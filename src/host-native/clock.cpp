#include "host-native/clock.hpp"

#include <chrono>

namespace loomwright_host_native::clock_ms {

double now() noexcept {
    using clock = std::chrono::steady_clock;
    // A function-local static: initialised once, thread-safe, at first use.
    static const clock::time_point ORIGIN = clock::now();
    const auto since = clock::now() - ORIGIN;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return (static_cast<double>(seconds.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

}  // namespace loomwright_host_native::clock_ms

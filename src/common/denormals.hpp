#pragma once
// Denormals flushed to zero on the audio thread.
//
// Filters and feedback lines that decay towards silence pass through
// denormal numbers, which the processor computes many times more slowly.
// The plug-in renders every block inside this guard, and so do the
// benchmarks, so that they measure what the plug-in runs.

#include <cstdint>

namespace common {

// Flush-to-zero and denormals-are-zero (MXCSR bits 0x8040) for the guard's
// lifetime; the caller's control word is restored on every exit.
class DenormalsOff {
public:
    DenormalsOff() noexcept;
    ~DenormalsOff();
    DenormalsOff(const DenormalsOff&) = delete;
    DenormalsOff& operator=(const DenormalsOff&) = delete;

private:
    std::uint32_t saved_;
};

}  // namespace common

#pragma once
// Processor features that sample loops choose their forms by, read once at
// start-up.

namespace common {

// Whether the processor runs AVX2 (and with it AVX and SSE4.1).
inline const bool HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace common

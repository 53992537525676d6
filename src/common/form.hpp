#pragma once
// The processor forms of the sample loops, and the one choice between them.
//
// A loop with an AVX2 form keeps that form in a file of its own beside its
// portable one (osc_avx2.cpp beside osc_portable.cpp, trace_avx2.cpp beside
// trace.cpp, ...). The AVX2 file is compiled for AVX2 and FMA as a whole, the
// portable one for the baseline of x86-64 (SSE2), whatever the rest of the
// build is compiled for; the portable side asks form() which of the two to
// call. The AVX2 form runs where the processor has AVX2 and FMA (every
// processor with AVX2 that this runs on has both); tests and benchmarks can
// pin the portable one. Most AVX2 forms give the portable form's bits; the
// oscillator's follows it within rounding (see engine/osc.hpp).
//
// Only portable files include this header. An AVX2 object must define no
// inline function or variable of a header, nor anything that runs at load
// time: the linker may take its copy, in AVX2 code, for the whole program,
// processors without AVX2 among them. Tests check the AVX2 objects of every
// library that has them (cmake/check_avx2_objects.cmake).
#include <atomic>
#include <cstdint>

namespace common {

enum class Form : std::uint8_t { Portable, Avx2 };

namespace detail {
inline const bool AVX2_RUNS = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
}();
inline std::atomic<Form> chosen_form{AVX2_RUNS ? Form::Avx2 : Form::Portable};
}  // namespace detail

// Whether the processor runs the AVX2 form (read once at start-up).
inline bool avx2_runs() noexcept { return detail::AVX2_RUNS; }

// The form every sample loop runs in: the fastest the processor runs, unless pinned.
inline Form form() noexcept { return detail::chosen_form.load(std::memory_order_relaxed); }
inline bool avx2_form() noexcept { return form() == Form::Avx2; }

// Chooses the form for the whole process; Avx2 only takes where the processor runs it.
inline void set_form(Form f) noexcept {
    detail::chosen_form.store(f == Form::Avx2 && !detail::AVX2_RUNS ? Form::Portable : f,
                              std::memory_order_relaxed);
}

}  // namespace common

#pragma once
// The forms of the effects' sample loops: the portable one (SSE2) and, where
// the processor has it, AVX2 (the same instructions in their AVX encoding,
// the reverb's eight lines in one vector, the dynamics' exp and log terms
// four at a time). Both give the same bits. The fastest form the processor
// runs is used; tests can pin the portable one.
#include <atomic>
#include <cstdint>

#include "common/cpu.hpp"

namespace orvane_fx {

enum class Form : std::uint8_t { Portable, Avx2 };

namespace detail {
inline std::atomic<Form> chosen_form{common::HAS_AVX2 ? Form::Avx2 : Form::Portable};
}  // namespace detail

inline Form form() { return detail::chosen_form.load(std::memory_order_relaxed); }
// Chooses a form for the whole process; Avx2 only takes where the processor has it.
inline void set_form(Form f) {
    detail::chosen_form.store(f == Form::Avx2 && !common::HAS_AVX2 ? Form::Portable : f,
                              std::memory_order_relaxed);
}
inline bool avx2_form() { return form() == Form::Avx2; }

namespace detail {
// The AVX2 copy of an effect's loop: its code inlined here, in the AVX encoding.
template <auto Loop, class Effect, class... Args>
__attribute__((target("avx2"))) void run_avx2(Effect& effect, Args... args) {
    (effect.*Loop)(args..., Form::Avx2);
}
}  // namespace detail

// Runs the loop of an effect, the member function Loop, on `args` in the form
// chosen: (effect.*Loop)(args..., form), inlined into a copy compiled for AVX2
// in the AVX2 form and into the caller in the portable one. The loop is
// always_inline, and so is what it calls that should run in the AVX encoding
// (whatever is called out of line runs as compiled for every processor); the
// form it is given is a constant there. The same instructions in their AVX
// encoding give the same results, with fewer copies between registers.
template <auto Loop, class Effect, class... Args>
[[gnu::always_inline]] inline void run_in_form(Effect& effect, Args... args) {
    if (avx2_form()) {
        detail::run_avx2<Loop>(effect, args...);
    } else {
        (effect.*Loop)(args..., Form::Portable);
    }
}

}  // namespace orvane_fx

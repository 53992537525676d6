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

}  // namespace orvane_fx

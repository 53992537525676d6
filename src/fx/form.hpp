#pragma once
// The effects' sample loops in the form chosen (common/form.hpp): the
// portable one (SSE2) or AVX2 (the same instructions in their AVX encoding,
// the reverb's eight lines in one vector, the dynamics' exp and log terms
// four at a time). Both give the same bits.
#include "common/form.hpp"

namespace orvane_fx {

using common::Form;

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
    if (common::avx2_form()) {
        detail::run_avx2<Loop>(effect, args...);
    } else {
        (effect.*Loop)(args..., Form::Portable);
    }
}

}  // namespace orvane_fx

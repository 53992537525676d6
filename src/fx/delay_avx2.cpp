// StereoDelay::run's loop in the AVX2 form (see delay_forms.hpp); everything
// it calls from headers is inlined into it (flatten), so that this file emits
// no copy of an inline function of its own.
#include "fx/delay_forms.hpp"

namespace orvane_fx {

[[gnu::flatten]] void StereoDelay::run_avx2(float* l, float* r, std::size_t n) { run_in(l, r, n); }

}  // namespace orvane_fx

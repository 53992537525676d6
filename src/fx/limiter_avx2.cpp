// StereoLimiter::process_block's loop in the AVX2 form (see limiter_forms.hpp);
// everything it calls from headers is inlined into it (flatten), so that this
// file emits no copy of an inline function of its own.
#include "fx/limiter_forms.hpp"

namespace orvane_fx {

[[gnu::flatten]] void StereoLimiter::block_avx2(float* l, float* r, std::size_t n) { block_in(l, r, n); }

}  // namespace orvane_fx

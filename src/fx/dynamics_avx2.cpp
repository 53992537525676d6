// DynamicsBlock::process_steady's loop in the AVX2 form (see
// dynamics_forms.hpp); everything it calls from headers is inlined into it
// (flatten), so that this file emits no copy of an inline function of its own.
#include "fx/dynamics_forms.hpp"

namespace orvane_fx {

[[gnu::flatten]] void DynamicsBlock::steady_avx2(const float* l, const float* r, float* out_l, float* out_r,
                                                 std::size_t n) {
    steady_in<true>(l, r, out_l, out_r, n);
}

}  // namespace orvane_fx

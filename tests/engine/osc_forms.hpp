#pragma once
// What the tests of the oscillator's two forms share (the forms themselves,
// and the guard that pins one, are in support/forms.hpp).
#include <array>

#include "engine/osc.hpp"
#include "support/forms.hpp"

namespace osc_forms {

// An oscillator's four taps as the portable form holds them (the AVX2 form
// keeps the naive values of the first two apart).
inline std::array<float, 4> taps(const quorlander_engine::Oscillator& o) {
    return {o.held[0] + o.acc[0], o.held[1] + o.acc[1], o.acc[2], o.acc[3]};
}

}  // namespace osc_forms

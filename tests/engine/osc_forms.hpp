#pragma once
// The forms of the oscillator's sample loops that this processor runs, and a
// guard that pins one of them while it lives.
#include <array>
#include <vector>

#include "engine/osc.hpp"
#include "support/forms.hpp"

namespace osc_forms {

namespace osc = quorlander_engine::osc;

inline std::vector<osc::Form> available() { return test_support::available_forms<osc::Form>(); }
inline const char* name(osc::Form f) { return test_support::form_name(f); }

// An oscillator's four taps as the portable form holds them (the AVX2 form
// keeps the naive values of the first two apart).
inline std::array<float, 4> taps(const quorlander_engine::Oscillator& o) {
    return {o.held[0] + o.acc[0], o.held[1] + o.acc[1], o.acc[2], o.acc[3]};
}

using Pinned = test_support::PinnedForm<osc::Form, osc::form, osc::set_form>;

}  // namespace osc_forms

#pragma once
// The forms of the oscillator's sample loops that this processor runs, and a
// guard that pins one of them while it lives.
#include <array>
#include <vector>

#include "common/cpu.hpp"
#include "engine/osc.hpp"

namespace osc_forms {

namespace osc = quorlander_engine::osc;

inline std::vector<osc::Form> available() {
    std::vector<osc::Form> f{osc::Form::Portable};
    if (common::HAS_AVX2) f.push_back(osc::Form::Avx2);
    return f;
}

inline const char* name(osc::Form f) { return f == osc::Form::Avx2 ? "avx2" : "portable"; }

// An oscillator's four taps as the portable form holds them (the AVX2 form
// keeps the naive values of the first two apart).
inline std::array<float, 4> taps(const quorlander_engine::Oscillator& o) {
    return {o.held[0] + o.acc[0], o.held[1] + o.acc[1], o.acc[2], o.acc[3]};
}

class Pinned {
public:
    explicit Pinned(osc::Form f) : before_(osc::form()) { osc::set_form(f); }
    ~Pinned() { osc::set_form(before_); }
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;

private:
    osc::Form before_;
};

}  // namespace osc_forms

#pragma once
// What the two processor forms of the reverb share: the portable form in
// reverb.cpp, the AVX2 form (process_eight, run_eight) in reverb_avx2.cpp,
// compiled for AVX2 as a whole (see CMakeLists.txt). Only these two files
// include this header.
#include <array>

#include "fx/reverb.hpp"

namespace orvane_fx::reverb_forms {

// Constants at namespace scope, with internal linkage: each file has its own
// copy, and the AVX2 object defines no symbol that the portable one shares.
constexpr float INV_SQRT8 = 0.35355339f;
// Input signs of lines 0..7: the left input feeds lines 0..3, the right 4..7.
constexpr std::array<float, FdnReverb::LINES> INPUT_SIGN{1, -1, 1, 1, -1, 1, -1, -1};

}  // namespace orvane_fx::reverb_forms

#pragma once
// The AVX2 form of the random walks (walk_avx2.cpp, compiled for AVX2 and FMA
// as a whole, see CMakeLists.txt), called by walk.cpp only in that form
// (common/form.hpp). Only these two files include this header.
#include "engine/walk.hpp"

namespace quorlander_engine::walk_forms {

// The drift walks moved on in one group of eight, element for element the
// operations of their own steps, so the same bits; false, with nothing
// changed, where one of them reaches the end of its segment.
bool step_drift_avx2(DriftWalks& v, float advance);
// The first 24 voice walks moved on in three groups of eight, likewise; bit
// g of the result set where group g was left alone (a walk of it reaches the
// end of its segment).
unsigned step_groups_avx2(VoiceWalks& v, const WalkRates& rates);
// walk::exp8 of x[0..8) into out[0..8): the same bits as std::exp of each.
void exp8_avx2(const float* x, float* out);

}  // namespace quorlander_engine::walk_forms

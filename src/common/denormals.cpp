/*
 * The destructor writes back the whole saved control word, so guards nest.
 */
#include "common/denormals.hpp"

#include <xmmintrin.h>

namespace common {

DenormalsOff::DenormalsOff() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }

DenormalsOff::~DenormalsOff() { _mm_setcsr(saved_); }

}  // namespace common

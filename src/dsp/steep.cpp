#include "dsp/steep.hpp"

#include <immintrin.h>

namespace orvane_dsp {

namespace {

// Dot product over n entries (a multiple of 16) in four independent vector
// accumulators. The order of the sums is fixed, so results repeat bit for bit.
template <std::size_t N>
float dot(const float* taps, const float* w) {
    static_assert(N % 16 == 0);
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (std::size_t k = 0; k < N; k += 16) {
        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(taps + k), _mm_loadu_ps(w + k)));
        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(taps + k + 4), _mm_loadu_ps(w + k + 4)));
        a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(taps + k + 8), _mm_loadu_ps(w + k + 8)));
        a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(taps + k + 12), _mm_loadu_ps(w + k + 12)));
    }
    float lanes[4];
    _mm_storeu_ps(lanes, _mm_add_ps(_mm_add_ps(a0, a2), _mm_add_ps(a1, a3)));
    return (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
}

}  // namespace

Pair SteepInterpolatorF32::process(float x) {
    position_ = position_ == 0 ? RING - 1 : position_ - 1;
    ring_[position_] = x;
    ring_[position_ + RING] = x;
    const float* w = ring_.data() + position_;
    return {dot<RING>(EVEN.data(), w), dot<RING>(ODD.data(), w)};
}

void SteepInterpolatorF32::clear() {
    ring_.fill(0.0f);
    position_ = 0;
}

float SteepDecimatorF32::process(float a, float b) {
    position_ = position_ == 0 ? RING - 1 : position_ - 1;
    ring_[position_] = a;
    ring_[position_ + RING] = a;
    position_ = position_ == 0 ? RING - 1 : position_ - 1;
    ring_[position_] = b;
    ring_[position_ + RING] = b;
    return dot<PADDED>(TAPS.data(), ring_.data() + position_);
}

void SteepDecimatorF32::clear() {
    ring_.fill(0.0f);
    position_ = 0;
}

}  // namespace orvane_dsp

#include "dsp/steep.hpp"

namespace orvane_dsp {

namespace {

// Dot product over n entries (a multiple of 8) with eight partial sums, which
// the compiler turns into vector code without reassociating anything itself.
template <std::size_t N>
float dot(const float* taps, const float* w) {
    static_assert(N % 8 == 0);
    float acc[8] = {};
    for (std::size_t k = 0; k < N; k += 8)
        for (std::size_t j = 0; j < 8; ++j) acc[j] += taps[k + j] * w[k + j];
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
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

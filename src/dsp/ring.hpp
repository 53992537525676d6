#pragma once
// A stereo delay line of power-of-two length, read at fractional delays with
// four-point Catmull-Rom interpolation. The two channels of a sample lie side
// by side, so both are read, interpolated and written as the two low lanes of
// one vector, with the operations of the one-channel formula in each lane.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/numeric.hpp"
#include "dsp/pow2.hpp"
#include "dsp/stereo.hpp"

namespace orvane_dsp {

class StereoRing {
public:
    // A zeroed line of at least `capacity` samples per channel (rounded up to
    // a power of two, at least 2).
    explicit StereoRing(std::size_t capacity)
        : buffer_(2 * pow2_at_least(capacity, 2), 0.0f), mask_(buffer_.size() / 2 - 1) {}

    std::size_t capacity() const { return buffer_.size() / 2; }

    // Appends one sample pair; it becomes the newest.
    void write(float l, float r) { write_pair(_mm_setr_ps(l, r, 0.0f, 0.0f)); }
    // The same with the pair in the two low lanes.
    void write_pair(__m128 v) {
        position_ = (position_ + 1) & mask_;
        _mm_storel_pi(reinterpret_cast<__m64*>(&buffer_[2 * position_]), v);
    }

    // The line `d` samples behind the newest pair (d = 0 is the newest).
    Stereo read_cubic(float d) const {
        const __m128 v = read_cubic_pair(d);
        return {_mm_cvtss_f32(v), _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1))};
    }
    // The same in the two low lanes (the others are 0).
    __m128 read_cubic_pair(float d) const {
        const float dd = d > 0.0f ? d : 0.0f;                            // negative or NaN counts as 0
        const std::size_t i = common::saturating_cast<std::size_t>(dd);  // the floor, as dd >= 0
        const float t = dd - static_cast<float>(i);
        const float t2 = t * t, t3 = t2 * t;
        const __m128 wm1 = _mm_set1_ps(0.5f * (-t + 2.0f * t2 - t3));
        const __m128 w0 = _mm_set1_ps(0.5f * (2.0f - 5.0f * t2 + 3.0f * t3));
        const __m128 w1 = _mm_set1_ps(0.5f * (t + 4.0f * t2 - 3.0f * t3));
        const __m128 w2 = _mm_set1_ps(0.5f * (t3 - t2));
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(wm1, at(i - 1)), _mm_mul_ps(w0, at(i))),
                                     _mm_mul_ps(w1, at(i + 1))),
                          _mm_mul_ps(w2, at(i + 2)));
    }

    void clear() {
        std::fill(buffer_.begin(), buffer_.end(), 0.0f);
        position_ = 0;
    }

private:
    // The pair `back` places older than the newest (wrapping, so -1 is one newer).
    __m128 at(std::size_t back) const {
        return _mm_loadl_pi(_mm_setzero_ps(),
                            reinterpret_cast<const __m64*>(&buffer_[2 * ((position_ - back) & mask_)]));
    }

    std::vector<float> buffer_;
    std::size_t mask_;
    std::size_t position_ = 0;
};

}  // namespace orvane_dsp

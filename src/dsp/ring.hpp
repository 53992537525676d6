#pragma once
// A delay line of power-of-two length, read at fractional delays with
// four-point Catmull-Rom interpolation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/numeric.hpp"
#include "dsp/pow2.hpp"

namespace orvane_dsp {

class Ring {
public:
    // A zeroed line of at least `capacity` samples (rounded up to a power of two, at least 2).
    explicit Ring(std::size_t capacity)
        : buffer_(pow2_at_least(capacity, 2), 0.0f), mask_(buffer_.size() - 1) {}

    std::size_t capacity() const { return buffer_.size(); }

    // Appends one sample; it becomes the newest.
    void write(float x) {
        position_ = (position_ + 1) & mask_;
        buffer_[position_] = x;
    }

    // The line `d` samples behind the newest sample (d = 0 is the newest).
    float read_cubic(float d) const {
        const float dd = d > 0.0f ? d : 0.0f;  // negative or NaN counts as 0
        const std::size_t i = common::saturating_cast<std::size_t>(dd);  // the floor, as dd >= 0
        const float t = dd - static_cast<float>(i);
        const float sm1 = at(i - 1), s0 = at(i), s1 = at(i + 1), s2 = at(i + 2);
        const float t2 = t * t, t3 = t2 * t;
        return 0.5f * (-t + 2.0f * t2 - t3) * sm1 + 0.5f * (2.0f - 5.0f * t2 + 3.0f * t3) * s0 +
               0.5f * (t + 4.0f * t2 - 3.0f * t3) * s1 + 0.5f * (t3 - t2) * s2;
    }

    void clear() {
        std::fill(buffer_.begin(), buffer_.end(), 0.0f);
        position_ = 0;
    }

private:
    // The sample `back` places older than the newest (wrapping, so -1 is one newer).
    float at(std::size_t back) const { return buffer_[(position_ - back) & mask_]; }

    std::vector<float> buffer_;
    std::size_t mask_;
    std::size_t position_ = 0;
};

}  // namespace orvane_dsp

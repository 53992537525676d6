#pragma once
// One-pole parameter ramp: the value glides toward its target by a fixed
// share of the remaining distance per sample and lands exactly on the target
// once it is closer than 1e-6.
//
// In f32 a small share of a small distance can round away to nothing (at 48 kHz
// a 100 ms ramp near 18000 stops almost 5 units short, a 10 ms ramp toward 1
// stops 1.4e-5 short and never lands). Where a step would leave the value
// unchanged it moves by one unit in the last place instead, so every ramp
// reaches its target exactly, without a jump.
#include <algorithm>
#include <cmath>
#include <cstddef>

namespace orvane_dsp {

// Coefficient of a one-pole ramp with time constant `seconds` at `rate` Hz.
inline float ramp_coefficient(double seconds, double rate) {
    return static_cast<float>(1.0 - std::exp(-1.0 / std::max(seconds * rate, 1.0)));
}

struct OnePole {
    float current = 0.0f;
    float target = 0.0f;
    float coeff = 1.0f;

    static OnePole at(float value, float coeff) { return OnePole{value, value, coeff}; }

    // The value after one more step, without taking it.
    float next() const {
        if (current == target) return current;  // settled: the common case
        float v = current + (target - current) * coeff;
        if (v == current && current != target) v = std::nextafter(current, target);
        if (std::abs(target - v) < 0.000001f) v = target;
        return v;
    }
    float step() { return current = next(); }
    // n steps, each value into out[0..n).
    void fill(float* out, std::size_t n) {
        if (current == target) {
            std::fill_n(out, n, current);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) out[i] = step();
    }
    // One more step would leave the value where it is.
    bool settled() const { return next() == current; }
    void jump(float value) { current = target = value; }
};

}  // namespace orvane_dsp

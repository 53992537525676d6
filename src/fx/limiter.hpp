#pragma once
// Stereo-linked lookahead peak limiter with a ceiling of 0.931. The signal is
// delayed by 2 ms while the maximum stereo peak of the last lookahead + 1
// samples sets the target gain; the gain falls with a 2 ms time constant and
// recovers with 100 ms, and a final hard limit to +-1 catches the rest.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx/kernel.hpp"

namespace orvane_fx {

// Sliding-window maximum with a monotonic deque of slot numbers.
class PeakWindow {
public:
    PeakWindow(std::size_t capacity, std::size_t length);

    // Pushes the newest peak and returns the window's maximum.
    float push(float peak) {
        position_ = (position_ + 1) & mask_;
        values_[position_] = peak;
        if (count_ > 0 && deque_[head_] == ((position_ - length_) & mask_)) {
            head_ = (head_ + 1) & mask_;
            --count_;
        }
        while (count_ > 0 && peak >= values_[deque_[(head_ + count_ - 1) & mask_]]) --count_;
        deque_[(head_ + count_) & mask_] = position_;
        ++count_;
        return values_[deque_[head_]];
    }
    void clear();

    std::size_t length() const { return length_; }
    std::size_t capacity() const { return values_.size(); }

private:
    std::vector<float> values_;
    std::size_t mask_;
    std::size_t position_ = 0;
    std::vector<std::uint64_t> deque_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::size_t length_;
};

class StereoLimiter {
public:
    static constexpr float CEILING = 0.931f;

    explicit StereoLimiter(float rate);

    Stereo process(float l, float r);
    // process for each of n pairs in place; the same results.
    void process_block(float* l, float* r, std::size_t n);
    void clear();

    std::size_t lookahead() const { return lookahead_; }
    std::size_t line_capacity() const { return left_.size(); }
    const PeakWindow& window() const { return window_; }
    float gain() const { return gain_; }

    // Lowest gain applied since the engine last read it (and set it back to 1).
    float hold = 1.0f;

private:
    // How far back the output is read: the sample written `lookahead`
    // samples before the newest one.
    std::size_t delay() const;
    // process_block's loop in either processor form (limiter_forms.hpp), and
    // the loop in the AVX2 form (limiter_avx2.cpp).
    void block_in(float* l, float* r, std::size_t n);
    void block_avx2(float* l, float* r, std::size_t n);

    std::vector<float> left_, right_;
    std::size_t mask_;
    std::size_t write_ = 0;
    PeakWindow window_;
    std::size_t lookahead_;
    float gain_ = 1.0f;
    float attack_, release_;
};

}  // namespace orvane_fx

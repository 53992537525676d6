#pragma once
// Stereo-linked feed-forward compressor with a 6 dB soft knee and makeup
// gain, followed by a normalised tanh drive whose aliasing is reduced with
// first-order antiderivative anti-aliasing, and a dry/wet mix.
#include <cstddef>
#include <limits>

#include "dsp/ramp.hpp"
#include "fx/kernel.hpp"
#include "fx/settings.hpp"

namespace orvane_fx {

// tanh through the divided difference of its antiderivative log cosh.
struct AdaaTanh {
    float previous = 0.0f;
    float cached = NO_TERM;  // log1p(exp(-2|previous|)), or NaN when not known

    static constexpr float NO_TERM = std::numeric_limits<float>::quiet_NaN();

    float process(float x);
    void reset(float previous_input = 0.0f) {
        previous = previous_input;
        cached = NO_TERM;
    }
};

class DynamicsBlock {
public:
    explicit DynamicsBlock(float rate);

    void set_from(const DynamicsSettings& s);
    Stereo process(float l, float r);
    // n calls of process over the pairs (l[i], r[i]), with the same results;
    // the output may be the input.
    void process_block(const float* l, const float* r, float* out_l, float* out_r, std::size_t n);
    // The block is on, holds no signal and every ramp has landed: silent input
    // would only decay its envelope.
    bool quiescent() const;
    bool busy() const { return on_ || mix_.current > 0.0f; }
    bool stays_busy() const { return on_; }
    // Takes the running state of the copy built for the other rate.
    void follow(const DynamicsBlock& other);
    // The chain's reset.
    void clear();

    // Advances the envelope over `n` samples of silence.
    void decay_envelope(unsigned n);

    bool on() const { return on_; }
    float mix() const { return mix_.current; }
    float envelope() const { return envelope_; }

private:
    // Every ramp has landed and the drive crossfade rests: from here on each
    // sample runs the same arithmetic, which process_block runs a chunk at a time.
    bool steady() const;
    void process_steady(const float* l, const float* r, float* out_l, float* out_r, std::size_t n);
    // process_steady's loop in either processor form (dynamics_forms.hpp;
    // the AVX2 form takes the four-lane exp and log forms), and the loop in
    // the AVX2 form (dynamics_avx2.cpp).
    template <bool Avx2>
    void steady_in(const float* l, const float* r, float* out_l, float* out_r, std::size_t n);
    void steady_avx2(const float* l, const float* r, float* out_l, float* out_r, std::size_t n);

    AdaaTanh shaper_l_, shaper_r_;
    float rate_;
    float envelope_ = 0.0f;
    float attack_, release_;
    orvane_dsp::OnePole threshold_, slope_, makeup_, drive_;
    float prev_l_ = 0.0f, prev_r_ = 0.0f;
    float drive_w_ = 0.0f, drive_step_;
    orvane_dsp::OnePole mix_;
    bool shaper_start_ = true;
    bool drive_wanted_ = false;
    bool initialised_ = false;
    bool on_ = true;
    bool running_ = false;
    // 1 / tanh(u) for the last drive value u it was computed for.
    float norm_u_ = -1.0f, norm_ = 1.0f;
};

static_assert(Kernel<DynamicsBlock>);

}  // namespace orvane_fx

#pragma once
// Feedback delay network reverb: eight lines mixed through an 8 x 8 Hadamard
// matrix, lengths scaled by the size and modulated by +-2 samples, each line
// damped by a one-pole low-pass, and the loop gain set from the decay time to
// -60 dB. The eight lines share one buffer of interleaved frames.
#include <array>
#include <cstddef>
#include <vector>

#include "dsp/ramp.hpp"
#include "fx/kernel.hpp"
#include "fx/settings.hpp"
#include "fx/wet.hpp"

namespace orvane_fx {

class FdnReverb {
public:
    static constexpr int LINES = 8;
    static constexpr std::array<float, LINES> BASE_SECONDS{0.0297f, 0.0371f, 0.0411f, 0.0437f,
                                                           0.0533f, 0.0597f, 0.0671f, 0.0793f};

    explicit FdnReverb(float rate);

    void set_params(const ReverbSettings& s);
    Stereo process(float l, float r);
    // The chain's loop over n pairs in place: each pair through process while
    // the reverb sounds, bypassed from where it stops; the same results.
    void run(float* l, float* r, std::size_t n);
    // The chain bypassed the reverb for a sample; it starts from empty lines when it runs again.
    void bypassed() { active_ = false; }
    // The chain's reset.
    void clear();

    bool on() const { return wet_.on; }
    float wet() const { return wet_.ramp.current; }
    bool sounding() const { return wet_.sounding(); }
    float loop_gain() const { return gain_; }
    float damping() const { return damp_; }
    float size() const { return size_.current; }
    std::size_t frames() const { return frames_; }
    float base_length(int line) const { return base_[line]; }

private:
    void clear_lines();
    // Empties the lines when the reverb runs again after a bypass.
    void wake();
    // The AVX2 form (reverb_avx2.cpp): process with the eight lines in one
    // vector, and the network part of it over n samples at sizes s[i] and
    // inputs (after the intake) in_l[i], in_r[i]; the lines' wet sums into
    // wet_l[i], wet_r[i].
    Stereo process_eight(float l, float r);
    void run_eight(const float* s, const float* in_l, const float* in_r, float* wet_l, float* wet_r,
                   std::size_t n);

    std::array<float, LINES> base_{};
    std::array<float, LINES> phase_{};
    std::array<float, LINES> state_{};
    std::vector<float> buffer_;  // frames_ x LINES
    std::size_t frames_;
    std::size_t mask_;
    std::size_t position_ = 0;
    float rate_, inv_rate_, longest_;
    orvane_dsp::OnePole size_;
    float phase_inc_;
    float damp_, gain_;
    WetShare wet_;
    Intake intake_;
    EqualPower equal_power_;
    bool size_initialised_ = true;
    bool active_ = false;
};

static_assert(FxKernel<FdnReverb, ReverbSettings>);

}  // namespace orvane_fx

#pragma once
// Stereo feedback delay of up to about 4 s (longer when synced to a slow
// tempo, up to the line length), timed in milliseconds or as a note division
// of the host tempo. The feedback is DC-blocked and coloured by a tilt filter,
// optionally crossed over (ping-pong), and the output is an equal-power mix.
// Time changes glide over 100 ms, bending the pitch of the repeats.
#include <cstddef>
#include <utility>

#include "dsp/ramp.hpp"
#include "dsp/ring.hpp"
#include "fx/kernel.hpp"
#include "fx/settings.hpp"
#include "fx/wet.hpp"

namespace orvane_fx {

namespace delay {

// (low gain, high gain) of the tilt filter for a colour -1..1: the far side
// loses up to 12 dB per repeat.
std::pair<float, float> tilt_gains(float colour);

}  // namespace delay

class StereoDelay {
public:
    explicit StereoDelay(float rate);

    void set_params(const DelaySettings& s);
    Stereo process(float l, float r);
    // The chain's loop over n pairs in place: each pair through process while
    // the delay sounds, bypassed from where it stops; the same results.
    void run(float* l, float* r, std::size_t n);
    // The chain bypassed the delay for a sample; it starts from empty lines when it runs again.
    void bypassed() { active_ = false; }
    // The chain's reset.
    void clear();

    bool on() const { return wet_.on; }
    float wet() const { return wet_.ramp.current; }
    bool sounding() const { return wet_.sounding(); }
    float time() const { return time_.current; }  // samples
    float time_target() const { return time_.target; }
    float longest() const { return longest_; }
    std::size_t capacity() const { return lines_.capacity(); }
    float low_gain() const { return low_.current; }
    float high_gain() const { return high_.current; }

    // Beats per minute for synced times, set by the engine before set_params.
    float tempo = 120.0f;

private:
    void start_from_silence();
    // run's loop in either processor form (delay_forms.hpp), and the loop in
    // the AVX2 form (delay_avx2.cpp).
    void run_in(float* l, float* r, std::size_t n);
    void run_avx2(float* l, float* r, std::size_t n);

    orvane_dsp::StereoRing lines_;
    float dc_in_[2] = {}, dc_out_[2] = {};
    float dc_r_;
    orvane_dsp::OnePole time_;
    float rate_;
    float longest_;
    float feedback_ = 0.45f;
    float lp_[2] = {};
    float lp_coeff_;
    orvane_dsp::OnePole low_, high_;
    WetShare wet_;
    Intake intake_;
    EqualPower equal_power_;
    bool active_ = false;
    bool time_initialised_ = true;
    bool ping_pong_ = false;
};

static_assert(FxKernel<StereoDelay, DelaySettings>);

}  // namespace orvane_fx

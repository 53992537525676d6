#pragma once
// Stereo phaser: per channel four first-order allpass stages swept
// exponentially around 600 Hz by a triangle LFO, a soft-clipped feedback path
// and a dry/wet mix. The right LFO runs up to half a cycle ahead ("spread").
// Stage coefficients are renewed every 16 samples and ramped linearly between.
#include <array>
#include <cstddef>

#include "dsp/ramp.hpp"
#include "fx/kernel.hpp"
#include "fx/settings.hpp"
#include "fx/wet.hpp"

namespace orvane_fx {

class StereoPhaser {
public:
    static constexpr int STAGES = 4;
    static constexpr unsigned CONTROL = 16;
    static constexpr std::array<float, STAGES> LEFT_FACTORS{0.9987436f, 1.022362f, 1.025748f, 1.003904f};
    static constexpr std::array<float, STAGES> RIGHT_FACTORS{0.978919f, 0.9914528f, 0.9769502f, 0.9883956f};

    // The sweep stays between LOWEST_SWEEP and TOP_SHARE x the rate.
    static constexpr float LOWEST_SWEEP = 40.0f;
    static constexpr float TOP_SHARE = 0.45f;
    // The rates it runs at, both ends included. Below the lowest (40 / 0.45,
    // about 88.9 Hz) the top of the sweep falls below its bottom. The highest,
    // 1536000 Hz (twice 768 kHz), lies below the first rate at which the
    // slowest sweep (0.05 Hz) stops: above about 1.68 MHz (0.05 x 2^25) its
    // phase step is less than half the spacing of floats below 1, and the
    // phase stays at half a cycle.
    static constexpr float LOWEST_RATE = LOWEST_SWEEP / TOP_SHARE;
    static constexpr float HIGHEST_RATE = 1536000.0f;

    // For a rate from LOWEST_RATE to HIGHEST_RATE.
    explicit StereoPhaser(float rate);

    void set_params(const PhaserSettings& s);
    Stereo process(float l, float r);
    // How many of the next n samples the phaser sounds for (it cannot start
    // again before its settings change).
    std::size_t sounding_for(std::size_t n) const;
    // process for each of n pairs in place, the two channels side by side;
    // the same results. The phaser must sound for all n (see sounding_for).
    void run(float* l, float* r, std::size_t n);
    bool quiescent() const;
    // Advances over n samples of silent input without processing them.
    void skip(unsigned n);
    // Stage states, LFO and coefficients back to their start; the settings stay.
    void clear();
    // The chain's reset: clear, with the mix ramp at 0, the switch off and uninitialised.
    void reset();

    bool on() const { return mix_.on; }
    float mix() const { return mix_.ramp.current; }
    bool sounding() const { return mix_.sounding(); }
    float phase() const { return phase_; }
    // Coefficient of stage k of the left (channel 0) or right chain.
    float coefficient(int channel, int k) const { return chains_[channel].stage[k].a; }

private:
    // A stage's coefficient a always equals its chain's current[k] (both are
    // set together), and from the second stage on its last input is the
    // previous stage's last output.
    struct Stage {
        float a = 0.0f, in = 0.0f, out = 0.0f;
    };
    struct Chain {
        std::array<Stage, STAGES> stage{};
        std::array<float, STAGES> factor{};
        std::array<float, STAGES> current{};
        std::array<float, STAGES> increment{};
        unsigned ramp = 0;
        float last = 0.0f;

        void aim(float freq, float rate);
        void set(float freq, float rate);
        float run(float x, float feedback);
        bool quiet() const;
        void clear_states();
    };

    // Sweep frequencies of the left and right chains at LFO phase p.
    float sweep(float p) const;
    // run's loop in either processor form (phaser_forms.hpp), and the loop in
    // the AVX2 form (phaser_avx2.cpp).
    void run_in(float* l, float* r, std::size_t n);
    void run_avx2(float* l, float* r, std::size_t n);

    float phase_ = 0.0f, increment_ = 0.0f;
    float rate_, top_;
    std::array<Chain, 2> chains_;
    unsigned control_ = 0;
    float lfo_rate_ = 0.5f, depth_ = 0.7f, feedback_ = 0.0f, spread_ = 1.0f;
    WetShare mix_;
};

static_assert(FxKernel<StereoPhaser, PhaserSettings>);
static_assert(StereoPhaser::TOP_SHARE * StereoPhaser::LOWEST_RATE >= StereoPhaser::LOWEST_SWEEP);

}  // namespace orvane_fx

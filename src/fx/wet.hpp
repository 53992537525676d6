#pragma once
// The wet share of a switchable effect: a 30 ms one-pole ramp toward the mix
// setting while the effect is on and toward 0 while it is off. The first
// setting after construction or reset takes effect at once.
#include <cmath>
#include <cstddef>

#include "common/numeric.hpp"
#include "dsp/ramp.hpp"
#include "fx/kernel.hpp"

namespace orvane_fx {

struct WetShare {
    orvane_dsp::OnePole ramp;
    float mix = 1.0f;
    bool on = false;
    bool initialised = false;

    explicit WetShare(float rate)
        : ramp(orvane_dsp::OnePole::at(0.0f, orvane_dsp::ramp_coefficient(0.030, rate))) {}

    void set(bool switch_on, float mix_setting) {
        on = switch_on;
        mix = common::clamp_nan_lo(mix_setting, 0.0f, 1.0f);
        ramp.target = on ? mix : 0.0f;
        if (!initialised) {
            ramp.current = ramp.target;
            initialised = true;
        }
    }
    void reset() {
        ramp.jump(0.0f);
        on = false;
        initialised = false;
    }
    // The effect must run: it is on, or its share has not yet faded to 0.
    bool sounding() const { return on || ramp.current > 0.0f; }
    // Steps the share for each of the next n samples, as long as the effect
    // sounds, into w; returns how many. (Once it has stopped it cannot sound
    // again before its settings change.)
    std::size_t step_while_sounding(float* w, std::size_t n) {
        std::size_t m = 0;
        while (m < n && sounding()) w[m++] = ramp.step();
        return m;
    }
};

// Input gain of freshly cleared lines. An effect switched on while sound
// plays starts from empty lines; written at full level at once, its first
// repeat would start with a step. The intake then fades in over 30 ms, like
// the wet share; after a reset (the share lands at once) it is 1 from the start.
struct Intake {
    orvane_dsp::OnePole ramp;

    explicit Intake(float rate)
        : ramp(orvane_dsp::OnePole::at(1.0f, orvane_dsp::ramp_coefficient(0.030, rate))) {}

    // The lines were just cleared; `fading` when the wet share is still on its way up.
    void restart(bool fading) { ramp.current = fading ? 0.0f : 1.0f; }
    float step() { return ramp.step(); }
};

// Equal-power mix of dry and wet at wet share w. The two gains are kept for
// the last share, which stays the same for every sample once the share's ramp
// has landed.
struct EqualPower {
    float share = 0.0f;
    float dry_gain = 1.0f;
    float wet_gain = 0.0f;

    // The gains for share w, kept from the last share where it is the same.
    void at(float w) {
        if (!(w == share)) {
            share = w;
            dry_gain = std::sqrt(1.0f - w);
            wet_gain = std::sqrt(w);
        }
    }
    Stereo operator()(float l, float r, Stereo wet, float w) {
        at(w);
        return {l * dry_gain + wet.left * wet_gain, r * dry_gain + wet.right * wet_gain};
    }
    // The mix of n pairs in place, pair i at share w[i]; `settled` says every
    // w[i] is w[0], so the gains stay and the loop runs without a test.
    void block(float* l, float* r, const float* wet_l, const float* wet_r, const float* w, std::size_t n,
               bool settled) {
        if (n == 0) return;
        if (settled) {
            at(w[0]);
            const float dg = dry_gain, wg = wet_gain;
            for (std::size_t i = 0; i < n; ++i) {
                l[i] = l[i] * dg + wet_l[i] * wg;
                r[i] = r[i] * dg + wet_r[i] * wg;
            }
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            at(w[i]);
            l[i] = l[i] * dry_gain + wet_l[i] * wet_gain;
            r[i] = r[i] * dry_gain + wet_r[i] * wet_gain;
        }
    }
};

}  // namespace orvane_fx

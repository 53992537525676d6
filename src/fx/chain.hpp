#pragma once
// The instrument's fixed effects chain: high-pass filter, dynamics (inside a
// local 2x switch), phaser, delay, reverb, output volume and the lookahead
// limiter. Every switchable stage fades its wet share along a ramp and is
// bypassed once the share is zero; exact digital silence lets the dynamics and
// phaser stages skip whole slices. All memory is allocated at construction.
//
// Non-finite input (NaN, infinities) counts as sound and passes through the
// dry paths while it lasts, but no state keeps it: the high-pass states, the
// dynamics envelope and the phaser stages drop back to 0 when they turn
// non-finite, and the delay and reverb lines take in 0 in place of a
// non-finite value. Once the input is finite again the output is too (after
// the limiter's 2 ms lookahead has passed), with or without a reset.
#include <array>
#include <cstddef>
#include <span>

#include "common/numeric.hpp"
#include "dsp/ramp.hpp"
#include "fx/delay.hpp"
#include "fx/dynamics.hpp"
#include "fx/limiter.hpp"
#include "fx/local2x.hpp"
#include "fx/phaser.hpp"
#include "fx/reverb.hpp"
#include "fx/settings.hpp"

namespace orvane_fx {

// The sample rates the effects run at, both ends included: the phaser's, the
// narrowest stage at both ends (the chain's own filters need 11.2 Hz, the
// limiter 40 Hz; a higher rate only lengthens the delay lines).
inline constexpr float LOWEST_RATE = StereoPhaser::LOWEST_RATE;
inline constexpr float HIGHEST_RATE = StereoPhaser::HIGHEST_RATE;

// The high-pass filter's coefficient a = k / (k + 1), k = tan(pi fc / rate),
// for a cutoff fc of at least 20 Hz (a NaN counts as 20) and at most 0.45 x
// the rate. A new cutoff is not taken at once while audio runs, which would
// step the output by (input - state) x the change of a: it glides there
// along a straight line in log k, at a speed that crosses the whole range
// (20 Hz to 0.45 x the rate) in GLIDE_SECONDS, so any jump lands within that
// time. log k is the logit of a, so a moves by at most a quarter of log k's
// step in a sample: 0.0011 at 48 kHz. The first cutoff after construction or
// clear is taken at once; once a glide lands, a is exactly the value the
// cutoff gives standing.
class HighPassCutoff {
public:
    static constexpr double GLIDE_SECONDS = 0.040;

    explicit HighPassCutoff(float rate);

    // The cutoff to reach.
    void set(float cutoff);
    // Lands on the cutoff last set; the next set is taken at once.
    void clear();
    bool gliding() const { return factor_ != 1.0; }
    // The coefficient in use.
    float a() const { return a_; }
    // The coefficient for the next sample, one sample further along the glide.
    float step() {
        if (factor_ == 1.0) return a_;
        const double k = k_ * factor_;
        if (factor_ > 1.0 ? k >= target_k_ : k <= target_k_) {
            land();
        } else {
            k_ = k;
            a_ = coefficient_of(k);
        }
        return a_;
    }
    // n samples further along the glide.
    void skip(std::size_t n) {
        for (std::size_t i = 0; i < n && gliding(); ++i) step();
    }

private:
    // a of a warped cutoff k.
    static float coefficient_of(double k) {
        return common::clamp_nan_lo(static_cast<float>(k / (k + 1.0)), 0.00001f, 0.999f);
    }
    void land() {
        k_ = target_k_;
        a_ = target_a_;
        factor_ = 1.0;
    }

    double k_, target_k_;
    // k's factor per sample upward (below 1 downward: its inverse); 1 while standing.
    double up_, factor_ = 1.0;
    float a_, target_a_;
    float rate_;
    bool set_ = false;
};

// The effects chain for one sample rate, on slices of at most SLICE samples.
class TailFx {
public:
    static constexpr std::size_t SLICE = 256;
    static constexpr unsigned SILENT_MAX = 128;

    // Requires 0.45 x rate >= 5 (common::Broken otherwise); every stage runs
    // as it should from LOWEST_RATE to HIGHEST_RATE.
    explicit TailFx(float rate);

    void set_params(const FxSettings& s);
    void reset();
    // process, then limit, over one slice.
    void run(bool limiter_on, std::span<float> left_in, std::span<float> right_in, std::span<float> left_out,
             std::span<float> right_out);
    // High-pass in place on the inputs, then the per-sample chain into the outputs.
    void process(std::span<float> left_in, std::span<float> right_in, std::span<float> left_out,
                 std::span<float> right_out);
    // The limiter stage in place.
    void limit(bool on, std::span<float> left, std::span<float> right);

    // Linear gain of a "Volume" in dB (-60..6).
    static float volume_gain(float db);
    // Puts the volume at `db` without a glide (after building or resetting the chain).
    void jump_volume(float db) { volume.jump(volume_gain(db)); }

    // The coefficient the high-pass runs with now.
    float high_pass_coefficient() const { return hp_cutoff_.a(); }
    float sample_rate() const { return rate_; }

    // Members the engine and the tests reach directly.
    StereoLimiter limiter;
    orvane_dsp::OnePole blend;
    bool limiter_on = false;
    bool blend_initialised = false;
    bool limiter_active = false;
    // Samples left before the blend may rise after the limiter was switched on
    // while sound plays: its cleared lookahead fills first, so the delayed path
    // does not enter with a step.
    std::size_t limiter_priming = 0;
    FdnReverb reverb;
    StereoDelay delay;
    Local2x<DynamicsBlock> dynamics;
    StereoPhaser phaser;
    unsigned phaser_silent = 0;
    orvane_dsp::OnePole volume;

private:
    void high_pass(std::span<float> left, std::span<float> right);
    bool dynamics_skips(bool silent) const;
    bool dynamics_bypassed() const;
    void run_dynamics(const float* l, const float* r, float* out_l, float* out_r, std::size_t n);

    static constexpr float BLEND_LEVEL = 1.0f;

    HighPassCutoff hp_cutoff_;
    float hp_l_ = 0.0f, hp_r_ = 0.0f;
    float rate_;
};

// What the engine owns: the chain over pieces of any length, in slices.
class Fx {
public:
    explicit Fx(float rate) : tail(rate) {}

    // The left and right inputs must have equal lengths.
    void process(std::span<const float> left_in, std::span<const float> right_in, std::span<float> left_out,
                 std::span<float> right_out);

    TailFx tail;
    std::array<float, TailFx::SLICE> scratch_l{}, scratch_r{};
    bool limiter_on = false;
};

}  // namespace orvane_fx

/*
 * Compresses a stereo pair by its shared peak level, drives it through a normalised tanh and mixes
 * it with the dry input. set_from turns settings into ramp targets; process steps the ramps on
 * each sample it does not bypass and carries the envelope, the drive crossfade and the last
 * compressed pair over to the next one. process_block calls process until steady holds, then gives
 * the rest to process_steady. Both paths must give the same results, so a change to the arithmetic
 * here needs its twin in steady_in.
 */
#include "fx/dynamics.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "common/form.hpp"
#include "common/numeric.hpp"
#include "dsp/pair_math.hpp"
#include "dsp/rational_tanh.hpp"
#include "fx/dynamics_forms.hpp"

namespace orvane_fx {

using common::clamp_nan_lo;
using orvane_dsp::OnePole;
using orvane_dsp::ramp_coefficient;
using orvane_dsp::rational_tanh;

namespace {

// At or below this the drive counts as off, as 1 / tanh(u) grows without bound when u nears 0.
constexpr float SMALL_DRIVE = 0.000001f;

// Gain computer with a 6 dB soft knee: the gain in dB for a level `over` dB
// above the threshold.
float knee_gain_db(float over, float slope) {
    if (2.0f * over >= 6.0f) return -slope * over;
    // The parabola meets both neighbours: at over = 3 it gives -slope * 36 / 12 = -3 * slope, as
    // the line above does, and at over = -3 it gives 0.
    if (2.0f * over > -6.0f) return -slope * (over + 3.0f) * (over + 3.0f) / 12.0f;
    return 0.0f;
}

float raised_cosine(float w) { return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * w); }

}  // namespace

float AdaaTanh::process(float x) {
    const float x1 = previous;
    previous = x;
    if (std::abs(x) < 0.5f && std::abs(x1) < 0.5f) {
        // No log term is computed on this path, so the old one, which belongs to an earlier input,
        // must be dropped.
        cached = NO_TERM;
        return adaa_series(x, x1);
    }
    // The divided difference would lose its digits to cancellation here, and divide by zero for
    // equal inputs.
    if (std::abs(x - x1) < 0.001f) {
        cached = NO_TERM;
        return std::tanh((x + x1) * 0.5f);
    }
    const float lx = log_cosh_tail(x);
    // NaN is unequal to itself, so this reuses the term kept from the last call unless it was
    // dropped.
    const float lx1 = cached == cached ? cached : log_cosh_tail(x1);
    cached = lx;
    return adaa_divided(x, x1, lx, lx1);
}

DynamicsBlock::DynamicsBlock(float rate)
    : rate_(rate),
      attack_(ramp_coefficient(0.010, rate)),
      release_(ramp_coefficient(0.100, rate)),
      threshold_(OnePole::at(-12.0f, ramp_coefficient(0.015, rate))),
      slope_(OnePole::at(0.75f, ramp_coefficient(0.015, rate))),
      makeup_(OnePole::at(1.0f, ramp_coefficient(0.015, rate))),
      drive_(OnePole::at(0.0f, ramp_coefficient(0.015, rate))),
      drive_step_(1.0f / std::max(0.01f * rate, 1.0f)),
      mix_(OnePole::at(0.0f, ramp_coefficient(0.030, rate))) {}

void DynamicsBlock::set_from(const DynamicsSettings& s) {
    on_ = s.on;
    attack_ = ramp_coefficient(clamp_nan_lo(s.attack, 0.1f, 200.0f) * 0.001, rate_);
    release_ = ramp_coefficient(clamp_nan_lo(s.release, 5.0f, 1000.0f) * 0.001, rate_);
    // Decibels become factors: 0 dB of makeup gives 1, while the drive below subtracts 1 so that 0
    // dB gives exactly 0 and 20 dB gives 9.
    makeup_.target = std::pow(10.0f, clamp_nan_lo(s.makeup, 0.0f, 24.0f) / 20.0f);
    const float d = clamp_nan_lo(s.drive, 0.0f, 36.0f);
    drive_.target = std::pow(10.0f, d / 20.0f) - 1.0f;
    drive_wanted_ = d > 0.0f;
    // Decibels removed per decibel above the threshold: a ratio of 4 gives 0.75, a ratio of 1
    // gives 0.
    slope_.target = 1.0f - 1.0f / clamp_nan_lo(s.ratio, 1.0f, 20.0f);
    mix_.target = on_ ? clamp_nan_lo(s.mix, 0.0f, 1.0f) : 0.0f;
    threshold_.target = clamp_nan_lo(s.threshold, -60.0f, 0.0f);
    // The first settings after construction or clear apply at once; later ones glide from the
    // current values.
    if (!initialised_) {
        for (OnePole* p : {&threshold_, &slope_, &makeup_, &drive_, &mix_}) p->current = p->target;
        drive_w_ = d > 0.0f ? 1.0f : 0.0f;
        initialised_ = true;
    }
}

Stereo DynamicsBlock::process(float l, float r) {
    if (!on_ && mix_.current == 0.0f) {
        running_ = false;
        return {l, r};
    }
    // Coming out of bypass, the stored samples and envelope belong to old audio and are dropped.
    if (!running_) {
        shaper_l_.reset();
        shaper_r_.reset();
        prev_l_ = prev_r_ = 0.0f;
        shaper_start_ = true;
        envelope_ = 0.0f;
        running_ = true;
    }

    // Stereo-linked peak detector.
    const float peak = std::max(std::abs(l), std::abs(r));
    envelope_ += (peak - envelope_) * (peak > envelope_ ? attack_ : release_);
    // A non-finite input must not stick in the detector.
    if (!std::isfinite(envelope_)) envelope_ = 0.0f;

    const float threshold = threshold_.step();
    const float slope = slope_.step();
    const float makeup = makeup_.step();
    const float u = drive_.step();

    // FLOOR keeps the logarithm finite in silence. An envelope of 0.5 is about -6.02 dB; with a
    // threshold of -12 dB, over is 5.98, and a slope of 0.75 then gives g = -4.48 dB, a gain of
    // about 0.6.
    const float over =
        LOG2_TO_DB * pair_math::lane0(pair_math::log2f(pair_math::widen(std::max(envelope_, FLOOR), 1.0f))) -
        threshold;
    const float g = knee_gain_db(over, slope);
    const float gain =
        g == 0.0f ? 1.0f : pair_math::lane0(pair_math::exp2f(pair_math::widen(g * DB_TO_LOG2, 0.0f)));

    // The crossfade moves linearly and takes 10 ms end to end, 480 samples at 48 kHz.
    drive_w_ =
        drive_wanted_ ? std::min(drive_w_ + drive_step_, 1.0f) : std::max(drive_w_ - drive_step_, 0.0f);

    const float al = l * makeup * gain;
    const float ar = r * makeup * gain;
    const bool driven = u > SMALL_DRIVE;
    // The division runs only when u has changed. norm_u_ starts at -1, which no driven u equals,
    // so the first driven sample computes it.
    if (driven && !(u == norm_u_)) {
        norm_u_ = u;
        norm_ = 1.0f / rational_tanh(u);
    }
    const float norm = driven ? norm_ : 1.0f;

    // Direct shaping; not needed once the crossfade rests on the antiderivative path.
    float dl = al, dr = ar;
    if (driven && drive_w_ < 1.0f) {
        dl = rational_tanh(u * al) * norm;
        dr = rational_tanh(u * ar) * norm;
    }

    float sl = dl, sr = dr;
    if (drive_w_ == 0.0f) {
        // Kept up to date even while the antiderivative path is idle, since that path starts from
        // this pair.
        prev_l_ = al;
        prev_r_ = ar;
        shaper_start_ = true;
    } else {
        float xl, xr;  // antiderivative path
        if (driven) {
            if (shaper_start_) {
                // Seeds the shaper with the previous compressed sample at the present drive, as if
                // it had been running all along.
                shaper_l_.reset(prev_l_ * u);
                shaper_r_.reset(prev_r_ * u);
                shaper_start_ = false;
            }
            xl = shaper_l_.process(u * al) * norm;
            xr = shaper_r_.process(u * ar) * norm;
        } else {
            // As the drive goes to 0 the antiderivative shaper tends to the mean of two
            // neighbouring samples, so this keeps its half-sample delay while the crossfade fades
            // out.
            shaper_start_ = true;
            xl = (prev_l_ + al) / 2.0f;
            xr = (prev_r_ + ar) / 2.0f;
        }
        prev_l_ = al;
        prev_r_ = ar;
        if (drive_w_ >= 1.0f) {
            sl = xl;
            sr = xr;
        } else {
            const float s = raised_cosine(drive_w_);
            sl = dl + s * (xl - dl);
            sr = dr + s * (xr - dr);
        }
    }

    const float m = mix_.step();
    return {m * sl + (1.0f - m) * l, m * sr + (1.0f - m) * r};
}

void DynamicsBlock::process_block(const float* l, const float* r, float* out_l, float* out_r, std::size_t n) {
    // The steady check comes before each pair, so the switch can happen in mid-block, and once
    // taken it holds to the block's end because settings do not change inside it.
    pairs_until(
        l, r, out_l, out_r, n, [this](float a, float b) { return process(a, b); },
        [this](const float* sl, const float* sr, float* ol, float* orr, std::size_t m) {
            if (!steady()) return false;
            process_steady(sl, sr, ol, orr, m);
            return true;
        });
}

bool DynamicsBlock::steady() const {
    auto landed = [](const OnePole& p) { return p.current == p.target; };
    if (!on_ || !running_ || !landed(threshold_) || !landed(slope_) || !landed(makeup_) || !landed(drive_) ||
        !landed(mix_))
        return false;
    const bool driven = drive_.current > SMALL_DRIVE;
    // Without drive the shaper is the identity; with it the antiderivative
    // path runs alone, seeded and with its normalisation known.
    if (!drive_wanted_) return drive_w_ == 0.0f && !driven;
    // steady_in reads norm_ without recomputing it and judges the drive by drive_w_ == 1 alone, so
    // both must already match here.
    return drive_w_ == 1.0f && driven && !shaper_start_ && norm_u_ == drive_.current;
}

void DynamicsBlock::process_steady(const float* l, const float* r, float* out_l, float* out_r,
                                   std::size_t n) {
    if (common::avx2_form())
        steady_avx2(l, r, out_l, out_r, n);
    else
        steady_in<false>(l, r, out_l, out_r, n);
}

// The stored pair counts as signal because the next shaped sample still depends on it.
bool DynamicsBlock::quiescent() const {
    return on_ && prev_l_ == 0.0f && prev_r_ == 0.0f && mix_.settled() && threshold_.settled() &&
           slope_.settled() && makeup_.settled() && drive_.settled();
}

// Coefficients and drive_step_ depend on the rate and stay this block's own. The shapers are not
// copied either; shaper_start_ makes the next driven sample seed them from the copied pair.
void DynamicsBlock::follow(const DynamicsBlock& o) {
    envelope_ = o.envelope_;
    auto take = [](OnePole& to, const OnePole& from) {
        to.current = from.current;
        to.target = from.target;
    };
    take(threshold_, o.threshold_);
    take(slope_, o.slope_);
    take(makeup_, o.makeup_);
    take(drive_, o.drive_);
    take(mix_, o.mix_);
    drive_w_ = o.drive_w_;
    prev_l_ = o.prev_l_;
    prev_r_ = o.prev_r_;
    drive_wanted_ = o.drive_wanted_;
    initialised_ = o.initialised_;
    on_ = o.on_;
    running_ = o.running_;
    shaper_start_ = true;
}

void DynamicsBlock::clear() {
    prev_l_ = prev_r_ = 0.0f;
    envelope_ = 0.0f;
    shaper_l_.reset();
    shaper_r_.reset();
    mix_.jump(0.0f);
    shaper_start_ = true;
    on_ = false;
    // Makes the next set_from jump to its targets, drive_w_ included; until then process passes
    // its input through.
    initialised_ = false;
    running_ = false;
    drive_wanted_ = false;
}

void DynamicsBlock::decay_envelope(unsigned n) {
    // The same step process takes for a peak of 0, where the release coefficient applies.
    for (unsigned i = 0; i < n; ++i) envelope_ += (0.0f - envelope_) * release_;
}

}  // namespace orvane_fx

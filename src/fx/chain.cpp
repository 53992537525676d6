/*
 * Passes a stereo signal through a fixed row of effects: high-pass, dynamics, phaser, delay,
 * reverb, volume and last the limiter. Fx::process cuts pieces of any length into slices and
 * copies the inputs to scratch buffers, because TailFx::process filters its inputs in place. From
 * the dynamics stage on, the signal lives in the output spans, and each later stage works on what
 * the one before left there. Silence is judged after the high-pass, and the phaser may skip only
 * if the dynamics stage let that silence through, so the order of these checks matters.
 */
#include "fx/chain.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/error.hpp"
#include "common/numeric.hpp"

namespace orvane_fx {

using common::clamp_nan_lo;
using orvane_dsp::OnePole;
using orvane_dsp::ramp_coefficient;

namespace {

// k = tan(pi fc / rate) of a cutoff, limited to 20 Hz .. 0.45 x the rate (a NaN counts as 20).
double warped_cutoff(float cutoff, float rate) {
    // The upper limit keeps the tangent away from its pole at half the rate. At 48 kHz the ends
    // are 20 Hz, k = 0.00131, and 21600 Hz, k = 6.31.
    const double fc = std::min(cutoff >= 20.0f ? static_cast<double>(cutoff) : 20.0, 0.45 * rate);
    return std::tan(std::numbers::pi * fc / rate);
}

// True for an empty span and for negative zeros; a NaN counts as sound, since it compares unequal
// to 0.
bool all_zero(std::span<const float> x) {
    for (float v : x)
        if (v != 0.0f) return false;
    return true;
}

// One sample pair of the high-pass below, the two channels in the two low
// lanes of one vector with the same operations; returns the new states.
inline __m128 high_pass_sample(float& left, float& right, __m128 a, __m128 state) {
    // Both inputs are read before either is overwritten. With a = 0.5, state 0 and a steady input
    // of 1, the first sample gives d = 0.5, lp = 0.5, output 0.5 and state 1; the second gives d =
    // 0 and output 0, so a constant is removed.
    const __m128 v = _mm_unpacklo_ps(_mm_load_ss(&left), _mm_load_ss(&right));
    const __m128 d = _mm_mul_ps(_mm_sub_ps(v, state), a);
    const __m128 lp = _mm_add_ps(state, d);
    const __m128 y = _mm_sub_ps(v, lp);
    _mm_store_ss(&left, y);
    _mm_store_ss(&right, _mm_shuffle_ps(y, y, 1));
    return _mm_add_ps(lp, d);
}

// Trapezoidal one-pole low-pass subtracted from its input: a first-order
// high-pass. Both channels in one loop, so their two chains overlap.
void high_pass_pair(std::span<float> left, std::span<float> right, float a, float& sl, float& sr) {
    const std::size_t n = std::min(left.size(), right.size());
    // The same step in scalar form, for the samples by which one channel is longer than the other.
    auto one = [a](float& v, float& s) {
        const float d = (v - s) * a;
        const float lp = s + d;
        s = lp + d;
        v = v - lp;
    };
    const __m128 va = _mm_set1_ps(a);
    __m128 state = _mm_setr_ps(sl, sr, 0.0f, 0.0f);
    for (std::size_t i = 0; i < n; ++i) state = high_pass_sample(left[i], right[i], va, state);
    sl = _mm_cvtss_f32(state);
    sr = _mm_cvtss_f32(_mm_shuffle_ps(state, state, 1));
    for (std::size_t i = n; i < left.size(); ++i) one(left[i], sl);
    for (std::size_t i = n; i < right.size(); ++i) one(right[i], sr);
    // A non-finite input must not stay in the filter.
    if (!std::isfinite(sl)) sl = 0.0f;
    if (!std::isfinite(sr)) sr = 0.0f;
}

// The same filter while the cutoff glides, each sample pair with the next
// coefficient of the glide, until it lands or the shorter channel ends;
// returns the number of pairs filtered. The rest runs in high_pass_pair.
std::size_t high_pass_gliding(std::span<float> left, std::span<float> right, HighPassCutoff& cutoff,
                              float& sl, float& sr) {
    const std::size_t n = std::min(left.size(), right.size());
    __m128 state = _mm_setr_ps(sl, sr, 0.0f, 0.0f);
    std::size_t i = 0;
    // The coefficient moves once per pair, so both channels hear the same cutoff. The length is
    // tested first, so the glide does not advance beyond the samples filtered.
    for (; i < n && cutoff.gliding(); ++i)
        state = high_pass_sample(left[i], right[i], _mm_set1_ps(cutoff.step()), state);
    // The states go back unchecked for NaN and infinities; high_pass_pair, which high_pass runs
    // next even on an empty rest, makes that check.
    sl = _mm_cvtss_f32(state);
    sr = _mm_cvtss_f32(_mm_shuffle_ps(state, state, 1));
    return i;
}

}  // namespace

HighPassCutoff::HighPassCutoff(float rate)
    : k_(warped_cutoff(20.0f, rate)), target_k_(k_), a_(coefficient_of(k_)), target_a_(a_), rate_(rate) {
    // The factor that takes k from the bottom of the range to the top in GLIDE_SECONDS.
    const double top = warped_cutoff(std::numeric_limits<float>::infinity(), rate);
    // At 48 kHz top / k_ is about 4823 and the glide takes 1920 samples, so the factor is exp(8.48
    // / 1920), about 1.0044. The lower bound of 1 keeps the divisor at one sample or more.
    up_ = std::exp(std::log(top / k_) / std::max(GLIDE_SECONDS * rate, 1.0));
}

void HighPassCutoff::set(float cutoff) {
    target_k_ = warped_cutoff(cutoff, rate_);
    target_a_ = coefficient_of(target_k_);
    // Lands at once on the first cutoff, when there is no distance to cover, or when the rate is
    // so low that the range has no width and up_ is not above 1.
    if (!set_ || target_k_ == k_ || !(up_ > 1.0)) {
        set_ = true;
        land();
        return;
    }
    // A set during a glide starts from the k reached so far, so the output does not jump. At 48
    // kHz, going from 200 to 400 Hz doubles k and takes about 157 samples.
    factor_ = target_k_ > k_ ? up_ : 1.0 / up_;
}

void HighPassCutoff::clear() {
    land();
    set_ = false;
}

namespace {

// The negated comparison also refuses a NaN rate. It runs in the initialiser of limiter, the first
// member, so a bad rate throws before another stage is built.
float checked_rate(float rate) {
    if (!(0.45f * rate >= 5.0f) || !std::isfinite(rate))
        throw common::Broken("the effects chain needs a finite sample rate of at least 11.2 Hz");
    return rate;
}

}  // namespace

TailFx::TailFx(float rate)
    : limiter(checked_rate(rate)),
      blend(OnePole::at(0.0f, ramp_coefficient(0.010, rate))),
      reverb(rate),
      delay(rate),
      dynamics(rate),
      phaser(rate),
      volume(OnePole::at(0.1f, ramp_coefficient(0.005, rate))),
      hp_cutoff_(rate),
      rate_(rate) {}

// Gives 0.001 at -60 dB, 1 at 0 dB and about 2 at 6 dB, so the lowest setting is very quiet but
// not silent.
float TailFx::volume_gain(float db) { return std::pow(10.0f, clamp_nan_lo(db, -60.0f, 6.0f) / 20.0f); }

void TailFx::set_params(const FxSettings& s) {
    delay.set_params(s.delay);
    reverb.set_params(s.reverb);
    hp_cutoff_.set(s.hp_cutoff);
    phaser.set_params(s.phaser);
    dynamics.base.set_from(s.dynamics);
    // Both the plain and the 2x instance take the settings, so either one is up to date when the
    // switch moves to it. Any drive above 0 asks for the 2x one.
    dynamics.twice.set_from(s.dynamics);
    dynamics.wants_2x = s.dynamics.drive > 0.0f;
    volume.target = volume_gain(s.volume);
}

// The volume ramp is left as it is; jump_volume is there for a caller that wants no glide after a
// reset.
void TailFx::reset() {
    hp_l_ = hp_r_ = 0.0f;
    hp_cutoff_.clear();
    dynamics.base.clear();
    dynamics.twice.clear();
    dynamics.reset();
    phaser.reset();
    phaser_silent = 0;
    delay.clear();
    reverb.clear();
    limiter.clear();
    blend.jump(0.0f);
    limiter_on = false;
    // Makes the next limit call put the blend straight on its target instead of fading to it.
    blend_initialised = false;
    limiter_active = false;
    limiter_priming = 0;
}

void TailFx::run(bool on, std::span<float> left_in, std::span<float> right_in, std::span<float> left_out,
                 std::span<float> right_out) {
    process(left_in, right_in, left_out, right_out);
    limit(on, left_out, right_out);
}

void TailFx::high_pass(std::span<float> left, std::span<float> right) {
    // With silent input and states this small, the filter is set to exact zero, so the slice stays
    // digitally silent for the checks in process. A running glide is still moved on by the slice's
    // length, so it lands when it would have with sound.
    if (std::abs(hp_l_) < 0.0000001f && std::abs(hp_r_) < 0.0000001f && all_zero(left) && all_zero(right)) {
        hp_l_ = hp_r_ = 0.0f;
        hp_cutoff_.skip(std::min(left.size(), right.size()));
        return;
    }
    std::size_t glided = 0;
    if (hp_cutoff_.gliding()) glided = high_pass_gliding(left, right, hp_cutoff_, hp_l_, hp_r_);
    high_pass_pair(left.subspan(glided), right.subspan(glided), hp_cutoff_.a(), hp_l_, hp_r_);
}

bool TailFx::dynamics_skips(bool silent) const {
    const auto& d = dynamics;
    if (!silent || d.silent < Local2x<DynamicsBlock>::SILENT_MAX || d.countdown > 0) return false;
    // The switch must stand fully at the end that is asked for: position 1 for 2x, or 0 with the
    // 2x path off. A crossfade under way has to keep running.
    const bool at_rate = d.wants_2x ? d.position == 1.0f : (d.position == 0.0f && !d.path_on);
    return at_rate && d.in_use().quiescent();
}

// True once no path contributes: no 2x share, the 2x path off, and the base stage both switched
// off and faded out.
bool TailFx::dynamics_bypassed() const {
    const auto& d = dynamics;
    return !(d.position > 0.0f) && !d.path_on && !d.base.on() && !(d.base.mix() > 0.0f);
}

void TailFx::process(std::span<float> left_in, std::span<float> right_in, std::span<float> left_out,
                     std::span<float> right_out) {
    high_pass(left_in, right_in);
    const bool silent = all_zero(left_in) && all_zero(right_in);
    const std::size_t n = std::min({left_in.size(), right_in.size(), left_out.size(), right_out.size()});

    const bool skip_dynamics = dynamics_skips(silent);
    if (skip_dynamics) {
        // The envelope still has to fall while the stage is skipped. At double rate it takes two
        // steps per sample, so 512 for a slice of 256.
        const bool twice = dynamics.position >= 1.0f;
        dynamics.in_use().decay_envelope(static_cast<unsigned>(twice ? 2 * n : n));
    }
    // Silence at the chain's input is silence at the phaser only if the dynamics stage is passed
    // by, as a running one may still put out sound.
    const bool phaser_input_silent = silent && (skip_dynamics || dynamics_bypassed());
    const bool skip_phaser = phaser_input_silent && phaser_silent >= SILENT_MAX && phaser.quiescent();
    if (skip_phaser) phaser.skip(static_cast<unsigned>(n));

    // Each stage depends only on its own state and input, so the stages run one
    // after the other over the whole slice, in the outputs.
    float* const ol = left_out.data();
    float* const orr = right_out.data();
    // The copy is needed even for silence, because the later stages work in the outputs.
    if (skip_dynamics || dynamics_bypassed()) {
        std::copy_n(left_in.data(), n, ol);
        std::copy_n(right_in.data(), n, orr);
    } else {
        run_dynamics(left_in.data(), right_in.data(), ol, orr, n);
    }
    if (!skip_phaser) {
        const std::size_t m = phaser.sounding_for(n);
        // Silence is counted before the phaser runs, since it overwrites the same buffers with its
        // own output.
        phaser_silent = silent_after(phaser_silent, ol, orr, m, SILENT_MAX);
        phaser.run(ol, orr, m);
    }
    delay.run(ol, orr, n);
    reverb.run(ol, orr, n);
    float gain[SLICE];
    for (std::size_t at = 0; at < n; at += SLICE) {
        const std::size_t c = std::min(n - at, SLICE);
        volume.fill(gain, c);
        for (std::size_t i = 0; i < c; ++i) {
            ol[at + i] *= gain[i];
            orr[at + i] *= gain[i];
        }
    }
}

void TailFx::run_dynamics(const float* l, const float* r, float* out_l, float* out_r, std::size_t n) {
    auto& d = dynamics;
    pairs_until(
        l, r, out_l, out_r, n,
        [&d](float a, float b) {
            // Tested anew for each pair, so once the last share has faded out within a slice, the
            // remaining pairs pass unchanged.
            if (d.position > 0.0f || d.path_on || d.base.mix() > 0.0f) return d.process(a, b);
            return Stereo{a, b};
        },
        // Switched on, the stage runs for every sample of the rest of the slice.
        [&d](const float* sl, const float* sr, float* ol, float* orr, std::size_t m) {
            if (!d.base.on()) return false;
            d.process_block(sl, sr, ol, orr, m);
            return true;
        });
}

void TailFx::limit(bool on, std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    limiter_on = on;
    blend.target = on ? BLEND_LEVEL : 0.0f;
    if (!blend_initialised) {
        // The first call has nothing to fade from, so the blend starts on its target.
        blend.current = blend.target;
        blend_initialised = true;
    }
    if (!on && !(blend.current > 0.0f)) return;
    // Once fully blended in, the whole slice goes through the limiter with no mixing.
    if (on && blend.current == 1.0f) {
        if (!limiter_active) limiter.clear();
        limiter_active = true;
        limiter.process_block(left.data(), right.data(), n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!on && !(blend.current > 0.0f)) {
            limiter_active = false;
            limiter_priming = 0;
            continue;
        }
        if (!limiter_active) {
            // Inactive means the blend is at 0 here: the switch was just turned on.
            limiter.clear();
            limiter_active = true;
            limiter_priming = limiter.lookahead();
        }
        if (limiter_priming > 0) {
            --limiter_priming;
            // Fills the lookahead and drops the limiter's result, so the dry signal plays on and
            // the blend waits. At 48 kHz, 2 ms is 96 pairs.
            limiter.process(left[i], right[i]);
            continue;
        }
        const float b = blend.step();
        if (b == 0.0f) continue;
        const Stereo y = limiter.process(left[i], right[i]);
        // Assigned rather than mixed: with an infinite dry sample, the formula below would give
        // NaN even at full blend.
        if (b == 1.0f) {
            left[i] = y.left;
            right[i] = y.right;
        } else {
            left[i] += b * (y.left - left[i]);
            right[i] += b * (y.right - right[i]);
        }
    }
}

void Fx::process(std::span<const float> left_in, std::span<const float> right_in, std::span<float> left_out,
                 std::span<float> right_out) {
    constexpr std::size_t S = TailFx::SLICE;
    // Rounds up, so 600 samples make 3 slices, the last of 88. Taking the smallest count keeps
    // every offset inside all four spans, and an empty span means nothing is done.
    auto slices = [](std::size_t len) { return (len + S - 1) / S; };
    const std::size_t count = std::min(
        {slices(left_in.size()), slices(right_in.size()), slices(left_out.size()), slices(right_out.size())});
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t off = k * S;
        auto piece = [&](auto span) { return span.subspan(off, std::min(S, span.size() - off)); };
        const auto li = piece(left_in), ri = piece(right_in);
        std::copy(li.begin(), li.end(), scratch_l.begin());
        std::copy(ri.begin(), ri.end(), scratch_r.begin());
        tail.run(limiter_on, std::span(scratch_l).first(li.size()), std::span(scratch_r).first(ri.size()),
                 piece(left_out), piece(right_out));
    }
}

}  // namespace orvane_fx

/*
 * Runs a reverb of eight delay lines that feed each other. For one sample pair it reads the lines
 * at slowly modulated delays, damps the values, mixes them through a Hadamard transform and writes
 * them back with the input added; the wet output is the damped values summed per side. set_params
 * supplies the loop gain, the damping and the size the delays glide to. run tests sounding first
 * and leaves the input as it is otherwise, and wake clears the lines when the reverb starts from
 * inactive.
 */
#include "fx/reverb.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "common/form.hpp"
#include "common/numeric.hpp"
#include "dsp/pow2.hpp"
#include "fx/reverb_forms.hpp"

namespace orvane_fx {

using common::clamp_nan_lo;
using orvane_dsp::OnePole;
using orvane_dsp::ramp_coefficient;
using reverb_forms::INPUT_SIGN;
using reverb_forms::INV_SQRT8;

namespace {

float loop_gain_for(const std::array<float, FdnReverb::LINES>& base, float size, float decay, float rate) {
    float sum = 0.0f;
    for (float b : base) sum += b;
    const float mean = sum * 0.125f;
    const float t = decay >= 0.1f ? decay : 0.1f;  // a NaN counts as 0.1 s
    // On average a signal passes the loop once per mean * size samples, so this gain takes it down
    // 60 dB in t seconds. A mean of 0.05 s at size 1 and decay 2 s gives 10^-0.075, about 0.841.
    // The cap keeps the gain below 1 for very long decays.
    return clamp_nan_lo(std::pow(10.0f, -3.0f * mean * size / (t * rate)), 0.0f, 0.999f);
}

float damping_coefficient(float corner, float rate) {
    return static_cast<float>(std::exp(-2.0 * std::numbers::pi * corner / rate));
}

}  // namespace

// At 48000 Hz the 7619 frames asked for become 8192, a power of two as mask_ needs. longest_ stays
// two below that, so the second frame of an interpolated read, one further back, still lies in the
// ring. frames_ must be initialised before mask_ and longest_.
FdnReverb::FdnReverb(float rate)
    : frames_(orvane_dsp::pow2_at_least(
          common::saturating_cast<std::size_t>(std::ceil(2.0 * 0.0793 * rate + 6.0)), 2)),
      mask_(frames_ - 1),
      rate_(rate),
      inv_rate_(1.0f / rate),
      longest_(std::max(static_cast<float>(frames_) - 2.0f, 2.0f)),
      size_(OnePole::at(1.19f, ramp_coefficient(0.500, rate))),
      phase_inc_(0.5f / rate),
      damp_(static_cast<float>(std::exp(-19869.176 / rate))),
      wet_(rate),
      intake_(rate) {
    for (int j = 0; j < LINES; ++j) {
        base_[j] = rate * BASE_SECONDS[j];
        phase_[j] = static_cast<float>(j) / 8.0f;
    }
    // A frame holds the eight lines side by side: the index is frame * LINES + line.
    buffer_.assign(frames_ * LINES, 0.0f);
    gain_ = loop_gain_for(base_, 1.19f, 2.4f, rate_);
}

void FdnReverb::set_params(const ReverbSettings& s) {
    wet_.set(s.on, s.mix);
    const float factor = 0.2f + 1.8f * clamp_nan_lo(s.size, 0.0f, 1.0f);
    // The first settings after construction or clear take their size at once; later ones glide to
    // it, although gain_ uses the new size immediately.
    if (!size_initialised_) {
        size_.current = factor;
        size_initialised_ = true;
    }
    size_.target = factor;
    gain_ = loop_gain_for(base_, factor, s.decay, rate_);
    const float k = clamp_nan_lo(s.damp, 0.0f, 1.0f);
    // Damp 0 puts the corner at 20000 Hz, damp 1 at 500 Hz.
    damp_ = damping_coefficient(20000.0f * std::pow(0.025f, k), rate_);
}

void FdnReverb::wake() {
    // Without the clearing, echoes from before the pause would sound again.
    if (!active_) {
        clear_lines();
        intake_.restart(wet_.ramp.current < wet_.ramp.target);
    }
    active_ = true;
}

void FdnReverb::run(float* l, float* r, std::size_t n) {
    if (!common::avx2_form()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!sounding()) {
                bypassed();
                continue;
            }
            const Stereo y = process(l[i], r[i]);
            l[i] = y.left;
            r[i] = y.right;
        }
        return;
    }
    constexpr std::size_t CHUNK = 256;
    alignas(32) float w[CHUNK], s[CHUNK], k[CHUNK], in_l[CHUNK], in_r[CHUNK], wet_l[CHUNK], wet_r[CHUNK];
    while (n > 0) {
        if (!sounding()) {
            bypassed();
            return;
        }
        wake();
        const std::size_t c = std::min(n, CHUNK);
        // The wet shares first: the run ends where the reverb stops sounding.
        const bool settled = wet_.ramp.current == wet_.ramp.target;
        // settled is read before this call because the call steps the ramp. size_ and intake_ then
        // advance by the same m samples, as they would in the sample-by-sample path.
        const std::size_t m = wet_.step_while_sounding(w, c);
        size_.fill(s, m);
        intake_.ramp.fill(k, m);
        for (std::size_t i = 0; i < m; ++i) {
            in_l[i] = l[i] * k[i];
            in_r[i] = r[i] * k[i];
        }
        run_eight(s, in_l, in_r, wet_l, wet_r, m);
        equal_power_.block(l, r, wet_l, wet_r, w, m, settled);
        if (m < c) {
            bypassed();
            return;
        }
        l += c, r += c, n -= c;
    }
}

Stereo FdnReverb::process(float l, float r) {
    if (common::avx2_form()) return process_eight(l, r);
    wake();

    const float s = size_.step();

    // The eight lines in two four-lane vectors, lines 0-3 and 4-7; every lane
    // does the operations of the one-line form.
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    auto abs = [&](__m128 x) { return _mm_and_ps(x, abs_mask); };
    __m128 f[2];
    for (int q = 0; q < 2; ++q) {
        // Modulated delay: a parabolic sine of the phase, corrected toward the
        // true sine, then limited to 1 .. longest.
        const __m128 p = _mm_loadu_ps(&phase_[4 * q]);
        const __m128 u = _mm_sub_ps(p, half);
        // For p = 0.125, u = -0.375 and v = 0.75; the correction makes that 0.7078, against a true
        // sine of 0.7071.
        const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(16.0f), u), _mm_sub_ps(abs(u), half));
        const __m128 sine =
            _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.225f), v), _mm_sub_ps(abs(v), one)));
        const __m128 raw = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&base_[4 * q]), _mm_set1_ps(s)),
                                      _mm_mul_ps(_mm_set1_ps(2.0f), sine));
        const __m128 d = _mm_min_ps(_mm_max_ps(raw, one), _mm_set1_ps(longest_));
        const __m128 next = _mm_add_ps(p, _mm_set1_ps(phase_inc_));
        _mm_storeu_ps(&phase_[4 * q], _mm_sub_ps(next, _mm_and_ps(_mm_cmpge_ps(next, one), one)));
        // Linear read between the two frames around each delay (d >= 1, so
        // truncation is the floor).
        const __m128i n = _mm_cvttps_epi32(d);
        const __m128 t = _mm_sub_ps(d, _mm_cvtepi32_ps(n));
        alignas(16) std::int32_t back[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(back), n);
        // The frames' values go into the vectors from registers: a vector load
        // right after four single stores would wait for them.
        auto at = [&](int k, std::size_t extra) {
            // Unsigned wrap-around lets the subtraction below pass 0: position 1 less 3, masked to
            // 8192 frames, is frame 8190.
            const std::size_t nk = static_cast<std::size_t>(back[k]) + extra;
            return buffer_[((position_ - nk) & mask_) * LINES + static_cast<std::size_t>(4 * q + k)];
        };
        const __m128 va = _mm_setr_ps(at(0, 0), at(1, 0), at(2, 0), at(3, 0));
        const __m128 vb = _mm_setr_ps(at(0, 1), at(1, 1), at(2, 1), at(3, 1));
        // A delay of 100.25 takes 0.75 of the frame 100 back and 0.25 of the frame 101 back.
        const __m128 o = _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(vb, va), t));
        // One-pole damping.
        f[q] = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(damp_), _mm_loadu_ps(&state_[4 * q])),
                          _mm_mul_ps(_mm_set1_ps(1.0f - damp_), o));
        _mm_storeu_ps(&state_[4 * q], f[q]);
    }

    // Fast Walsh-Hadamard transform: H[i][j] = (-1)^popcount(i & j). Within
    // each vector (f0 +- f1, f2 +- f3), then (h0 +- h2, h1 +- h3), then across.
    __m128 h[2];
    for (int q = 0; q < 2; ++q) {
        const __m128 even = _mm_shuffle_ps(f[q], f[q], _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 odd = _mm_shuffle_ps(f[q], f[q], _MM_SHUFFLE(3, 3, 1, 1));
        const __m128 sum = _mm_add_ps(even, odd), diff = _mm_sub_ps(even, odd);
        // (f0 + f1, f0 - f1, f2 + f3, f2 - f3)
        const __m128 g =
            _mm_shuffle_ps(_mm_unpacklo_ps(sum, diff), _mm_unpackhi_ps(sum, diff), _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 low = _mm_movelh_ps(g, g), high = _mm_movehl_ps(g, g);
        const __m128 sum2 = _mm_add_ps(low, high), diff2 = _mm_sub_ps(low, high);
        h[q] = _mm_shuffle_ps(sum2, diff2, _MM_SHUFFLE(3, 2, 1, 0));
    }
    const __m128 top = _mm_add_ps(h[0], h[1]), bottom = _mm_sub_ps(h[0], h[1]);

    // Advances only after the reads, whose delays count from the previous newest frame; the write
    // then replaces the oldest frame.
    position_ = (position_ + 1) & mask_;
    float* frame = &buffer_[position_ * LINES];
    // The transform above is unscaled and raises the level by the square root of 8; the second
    // factor offsets that, leaving gain_ to set the decay.
    const float scale = gain_ * INV_SQRT8;
    const float k = intake_.step();
    const float in_l = l * k, in_r = r * k;
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    auto write = [&](float* to, __m128 signs, float in, __m128 hv) {
        // The comparison below is false for NaN and infinity, so the mask turns those lanes into
        // 0.
        const __m128 v = _mm_add_ps(_mm_mul_ps(signs, _mm_set1_ps(in)), _mm_mul_ps(_mm_set1_ps(scale), hv));
        // A non-finite value would circulate in the network for good.
        _mm_storeu_ps(to, _mm_and_ps(v, _mm_cmplt_ps(abs(v), inf)));
    };
    write(frame, _mm_loadu_ps(&INPUT_SIGN[0]), in_l, top);
    write(frame + 4, _mm_loadu_ps(&INPUT_SIGN[4]), in_r, bottom);

    alignas(16) float fl[LINES];
    _mm_store_ps(fl, f[0]);
    _mm_store_ps(fl + 4, f[1]);
    const float wet_l = 0.5f * (fl[0] + fl[1] + fl[2] + fl[3]);
    const float wet_r = 0.5f * (fl[4] + fl[5] + fl[6] + fl[7]);
    return equal_power_(l, r, {wet_l, wet_r}, wet_.ramp.step());
}

void FdnReverb::clear_lines() {
    // Leaves the size glide and the wet ramp alone, so wake can call it while a fade-in is under
    // way.
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    position_ = 0;
    state_.fill(0.0f);
    for (int j = 0; j < LINES; ++j) phase_[j] = static_cast<float>(j) / 8.0f;
}

void FdnReverb::clear() {
    clear_lines();
    wet_.reset();
    size_initialised_ = false;
    // Makes the next wake restart the intake as well.
    active_ = false;
}

}  // namespace orvane_fx

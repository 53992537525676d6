#pragma once
// Local 2x oversampling around one kernel. The kernel exists twice, built for
// the base rate and for twice the rate. While the owner does not want the
// higher rate only the base-rate copy runs and the filters cost nothing. On a
// switch up the twice-rate copy takes the running state, its filters fill for
// 42 samples (the output is still the base-rate one), then a 10 ms raised-cosine
// crossfade moves to the oversampled output; switching down runs the same way
// back, the base-rate copy taking the state back as soon as it runs again.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/steep.hpp"
#include "fx/kernel.hpp"

namespace orvane_fx {

template <Kernel K>
class Local2x {
public:
    static constexpr unsigned PRIMING = 42;
    static constexpr unsigned SILENT_MAX = 128;

    explicit Local2x(float base_rate)
        : step(1.0f / (0.01f * base_rate)), base(base_rate), twice(2.0f * base_rate) {}

    Stereo process(float l, float r) {
        silent = (l == 0.0f && r == 0.0f) ? std::min(silent + 1, SILENT_MAX) : 0;

        const bool was_below_one = position < 1.0f;
        const K& current = (position > 0.0f || path_on) ? twice : base;
        const bool up = wants_2x && current.busy();

        if (up && !path_on) {
            twice.follow(base);
            dec_l.clear();
            dec_r.clear();
            int_l.clear();
            int_r.clear();
            path_on = true;
            countdown = PRIMING;
        } else if (countdown > 0) {
            --countdown;
        } else if (up) {
            position = std::min(position + step, 1.0f);
        } else {
            position = std::max(position - step, 0.0f);
        }

        Stereo base_out{l, r};
        if (position < 1.0f) {
            if (!was_below_one) base.follow(twice);
            base_out = base.process(l, r);
        }
        if (!path_on) return base_out;

        const auto [l0, l1] = int_l.process(l);
        const auto [r0, r1] = int_r.process(r);
        const Stereo a = twice.process(l0, r0);
        const Stereo b = twice.process(l1, r1);
        const Stereo over{dec_l.process(a.left, b.left), dec_r.process(a.right, b.right)};
        if (up || countdown > 0 || position != 0.0f) {
            const float s = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * position);
            return {base_out.left + s * (over.left - base_out.left),
                    base_out.right + s * (over.right - base_out.right)};
        }
        path_on = false;
        return base_out;
    }

    // process over n pairs, with the same results; the output may be the input.
    // Where the switch rests at either rate (and the kernel stays busy at
    // twice the rate) the rest of the block runs filter by filter and the
    // kernel over whole arrays.
    void process_block(const float* l, const float* r, float* out_l, float* out_r, std::size_t n) {
        pairs_until(
            l, r, out_l, out_r, n, [this](float a, float b) { return process(a, b); },
            [this](const float* sl, const float* sr, float* ol, float* orr, std::size_t m) {
                if (resting_at_base()) {
                    count_silent(sl, sr, m);
                    base.process_block(sl, sr, ol, orr, m);
                    return true;
                }
                if (!resting_at_twice()) return false;
                twice_block(sl, sr, ol, orr, m);
                return true;
            });
    }

    // The chain's reset: back to the base rate. The filters are cleared on the next switch up.
    void reset() {
        position = 0.0f;
        countdown = 0;
        silent = 0;
        path_on = false;
    }

    // The copy whose output counts when the crossfade rests.
    const K& in_use() const { return position >= 1.0f ? twice : base; }
    K& in_use() { return position >= 1.0f ? twice : base; }

private:
    // No switch up can happen and the position stays at 0.
    bool resting_at_base() const {
        return !path_on && countdown == 0 && position == 0.0f && !(wants_2x && base.busy());
    }
    // At position 1 with a kernel that stays busy: the position stays at 1.
    bool resting_at_twice() const {
        return path_on && countdown == 0 && position == 1.0f && wants_2x && twice.busy() &&
               twice.stays_busy();
    }
    void count_silent(const float* l, const float* r, std::size_t n) {
        silent = silent_after(silent, l, r, n, SILENT_MAX);
    }
    void twice_block(const float* l, const float* r, float* out_l, float* out_r, std::size_t n) {
        constexpr std::size_t CHUNK = 256;
        float up_l[2 * CHUNK], up_r[2 * CHUNK], down_l[CHUNK], down_r[CHUNK];
        // The crossfade weight at position 1, as process computes it.
        const float s = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * position);
        count_silent(l, r, n);
        while (n > 0) {
            const std::size_t c = std::min(n, CHUNK);
            int_l.process_block(l, up_l, c);
            int_r.process_block(r, up_r, c);
            twice.process_block(up_l, up_r, up_l, up_r, 2 * c);
            dec_l.process_block(up_l, down_l, c);
            dec_r.process_block(up_r, down_r, c);
            for (std::size_t i = 0; i < c; ++i) {
                out_l[i] = l[i] + s * (down_l[i] - l[i]);
                out_r[i] = r[i] + s * (down_r[i] - r[i]);
            }
            l += c, r += c, out_l += c, out_r += c, n -= c;
        }
    }

public:
    orvane_dsp::SteepDecimatorF32 dec_l, dec_r;
    orvane_dsp::SteepInterpolatorF32 int_l, int_r;
    float position = 0.0f;
    float step;
    unsigned countdown = 0;
    unsigned silent = 0;
    K base, twice;
    bool wants_2x = false;
    bool path_on = false;
};

}  // namespace orvane_fx

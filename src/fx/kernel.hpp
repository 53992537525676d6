#pragma once
// What the effects chain and the local 2x switch expect of an effect.
#include <concepts>
#include <cstddef>

#include "dsp/stereo.hpp"

namespace orvane_fx {

using orvane_dsp::Stereo;

// An effect built for one sample rate: takes its settings and can be cleared.
template <class K, class Settings>
concept FxKernel = std::constructible_from<K, float> && requires(K& k, const Settings& s) {
    k.set_params(s);
    k.clear();
};

// A per-sample stereo processor that the local 2x switch can run at either
// rate: `follow` copies the running state of a copy built for the other rate,
// `busy` says the kernel is doing audible work, `stays_busy` that it will
// until its settings change; `process_block` is `process`
// over arrays of pairs, with the same results.
template <class K>
concept Kernel = requires(K& k, const K& c, float x, const float* in, float* out, std::size_t n) {
    { k.process(x, x) } -> std::same_as<Stereo>;
    k.process_block(in, in, out, out, n);
    { c.quiescent() } -> std::same_as<bool>;
    { c.busy() } -> std::same_as<bool>;
    { c.stays_busy() } -> std::same_as<bool>;
    k.follow(c);
};

// A count of consecutive silent pairs (both exactly 0), capped at `most`,
// after n more pairs.
inline unsigned silent_after(unsigned count, const float* l, const float* r, std::size_t n, unsigned most) {
    std::size_t zeros = 0;
    while (zeros < n && l[n - 1 - zeros] == 0.0f && r[n - 1 - zeros] == 0.0f) ++zeros;
    const std::size_t total = zeros == n ? count + zeros : zeros;
    return total < most ? static_cast<unsigned>(total) : most;
}

// Runs `one` pair by pair until `rest` takes over the remaining pairs: `rest`
// gets the remaining arrays and returns false while it cannot take them yet.
template <class One, class Rest>
void pairs_until(const float* l, const float* r, float* out_l, float* out_r, std::size_t n, One one,
                 Rest rest) {
    for (std::size_t i = 0; i < n; ++i) {
        if (rest(l + i, r + i, out_l + i, out_r + i, n - i)) return;
        const Stereo y = one(l[i], r[i]);
        out_l[i] = y.left;
        out_r[i] = y.right;
    }
}

}  // namespace orvane_fx

#pragma once
// What the effects chain and the local 2x switch expect of an effect.
#include <concepts>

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
// `busy` says the kernel is doing audible work.
template <class K>
concept Kernel = requires(K& k, const K& c, float x) {
    { k.process(x, x) } -> std::same_as<Stereo>;
    { c.quiescent() } -> std::same_as<bool>;
    { c.busy() } -> std::same_as<bool>;
    k.follow(c);
};

}  // namespace orvane_fx

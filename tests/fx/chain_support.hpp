#pragma once
// Builds and drives the whole effects chain the way the engine does.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "fx/chain.hpp"
#include "fx_support.hpp"

namespace fx_test {

// First-order high-pass of the chain's form, in double precision, with the
// cutoff of each sample from `cutoff_at` (the chain's coefficient: tan-warped,
// at least 20 Hz).
template <class Cutoff>
std::vector<float> high_passed_at(const std::vector<float>& x, Cutoff cutoff_at, float rate = RATE) {
    double s = 0.0;
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double k = std::tan(std::numbers::pi * std::max(cutoff_at(i), 20.0) / rate);
        const double a = k / (k + 1.0);
        const double v = (x[i] - s) * a;
        const double lp = s + v;
        s = lp + v;
        y[i] = static_cast<float>(x[i] - lp);
    }
    return y;
}

inline std::vector<float> high_passed(const std::vector<float>& x, double cutoff) {
    return high_passed_at(x, [cutoff](std::size_t) { return cutoff; });
}

struct Render {
    std::vector<float> left, right;
};

// A chain after the engine's reset: settings applied, the volume jumped.
inline std::unique_ptr<orvane_fx::Fx> make_chain(const orvane_fx::FxSettings& s, float rate = RATE) {
    auto fx = std::make_unique<orvane_fx::Fx>(rate);
    fx->tail.reset();
    fx->tail.set_params(s);
    fx->tail.jump_volume(s.volume);
    fx->limiter_on = s.limiter;
    return fx;
}

inline void apply(orvane_fx::Fx& fx, const orvane_fx::FxSettings& s) {
    fx.tail.set_params(s);
    fx.limiter_on = s.limiter;
}

// Runs the input through in pieces of `piece` samples; `before` is called with
// the start index of every piece (to change settings while audio runs).
inline Render run(orvane_fx::Fx& fx, const std::vector<float>& l, const std::vector<float>& r,
                  std::size_t piece = 1024, const std::function<void(std::size_t)>& before = {}) {
    Render out{std::vector<float>(l.size()), std::vector<float>(r.size())};
    for (std::size_t i = 0; i < l.size(); i += piece) {
        if (before) before(i);
        const std::size_t n = std::min(piece, l.size() - i);
        fx.process(std::span(l).subspan(i, n), std::span(r).subspan(i, n), std::span(out.left).subspan(i, n),
                   std::span(out.right).subspan(i, n));
    }
    return out;
}

}  // namespace fx_test

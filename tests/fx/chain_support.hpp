#pragma once
// Builds and drives the whole effects chain the way the engine does.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "fx/chain.hpp"
#include "fx_support.hpp"

namespace fx_test {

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

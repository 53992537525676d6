#pragma once
// Helpers of the randomiser tests: the table defaults, and counting the
// generator steps between two states.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "instrument/params.hpp"
#include "toolkit/random.hpp"

namespace random_support {

inline std::vector<float> defaults() {
    std::vector<float> out;
    for (const auto& row : quorlander::PARAMS) out.push_back(row.default_value());
    return out;
}

// How many steps lead from `before` to `after`: xorshift64* walks one long
// cycle, so the count is unique for any sensible number of draws.
inline std::size_t draws(loomwright::Rng before, const loomwright::Rng& after) {
    for (std::size_t k = 0; k < 100000; ++k) {
        if (before == after) return k;
        before.step();
    }
    ADD_FAILURE() << "the generator moved more than 100000 steps";
    return static_cast<std::size_t>(-1);
}

// Runs f on a copy of rng and answers how many draws it took.
template <class F>
std::size_t count_draws(const loomwright::Rng& rng, F&& f) {
    loomwright::Rng moved = rng;
    f(moved);
    return draws(rng, moved);
}

}  // namespace random_support

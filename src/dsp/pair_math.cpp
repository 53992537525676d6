/*
 * Fills the tables behind exp and log once, at static initialization; another file's static
 * initializer could run earlier and read zeros.
 */
#include "dsp/pair_math.hpp"

#include <cmath>

namespace orvane_dsp::pair_math {

namespace {

Tables make_tables() {
    Tables t{};
    for (int j = 0; j < 64; ++j) t.exp2_fraction[j] = std::exp2(j / 64.0);
    for (int j = 0; j < 128; ++j) {
        const double c = 1.0 + j / 128.0;
        t.reciprocal[j] = 1.0 / c;
        t.log_of[j] = std::log(c);
    }
    return t;
}

}  // namespace

const Tables TABLES = make_tables();

}  // namespace orvane_dsp::pair_math

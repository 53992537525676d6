#pragma once
// Buffer sizing for masked ring indexing.
#include <bit>
#include <cstddef>

namespace orvane_dsp {

// The smallest power of two >= n, and at least `floor`.
inline std::size_t pow2_at_least(std::size_t n, std::size_t floor = 1) {
    return std::bit_ceil(n < floor ? floor : n);
}

}  // namespace orvane_dsp

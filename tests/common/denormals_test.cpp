// The denormals guard of the audio thread.
#include "common/denormals.hpp"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>

TEST(Denormals, FlushedInsideTheGuardAndRestoredAfter) {
    const std::uint32_t before = _mm_getcsr();
    // volatile makes the multiplications happen at run time, under the floating-point mode then in
    // force; folded by the compiler, they could not show the guard's effect.
    volatile float tiny = 1e-39f;  // a denormal
    {
        const common::DenormalsOff guard;
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
        volatile float product = tiny * 1.0f;
        EXPECT_EQ(product, 0.0f);
    }
    EXPECT_EQ(_mm_getcsr(), before);
    volatile float product = tiny * 1.0f;
    EXPECT_NE(product, 0.0f);
}

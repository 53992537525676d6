/*
 * Checks the numeric helpers on inputs where plain C++ conversion is undefined or comparison
 * misleads: NaN, infinities, values beyond the target type, exact halves and signed zeros.
 */
#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using common::clamp_nan_lo;
using common::round_to;
using common::saturating_cast;

TEST(SaturatingCast, CoversNanBoundsAndTruncation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(saturating_cast<int32_t>(nan), 0);
    EXPECT_EQ(saturating_cast<int32_t>(inf), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(saturating_cast<int32_t>(-inf), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(saturating_cast<int32_t>(3e9f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(saturating_cast<int32_t>(2.9f), 2);
    EXPECT_EQ(saturating_cast<int32_t>(-2.9f), -2);
    EXPECT_EQ(saturating_cast<uint32_t>(-1.0f), 0u);
    // 2^32 is one past the largest uint32_t and saturates, while the next line's value is that
    // maximum itself. Both are doubles because a float would round 4294967295 up to 2^32.
    EXPECT_EQ(saturating_cast<uint32_t>(4294967296.0), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(saturating_cast<uint32_t>(4294967295.0), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(saturating_cast<int64_t>(1e30), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(saturating_cast<uint8_t>(300.0f), 255);
}

TEST(RoundTo, HalvesGoAwayFromZero) {
    EXPECT_EQ(round_to<int>(0.5f), 1);
    EXPECT_EQ(round_to<int>(1.5f), 2);
    // Rounding halves to even would give 2 here.
    EXPECT_EQ(round_to<int>(2.5f), 3);
    EXPECT_EQ(round_to<int>(-0.5f), -1);
    EXPECT_EQ(round_to<int>(-2.5f), -3);
    EXPECT_EQ(round_to<int>(2.4999f), 2);
}

TEST(ClampNan, NanBecomesLowerBound) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(clamp_nan_lo(nan, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(clamp_nan_lo(5.0f, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ(clamp_nan_lo(-5.0f, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(clamp_nan_lo(0.25f, -1.0f, 1.0f), 0.25f);
    // Bitwise comparison differs from == in both cases: a NaN matches itself, and the two zeros,
    // equal by value, differ in their sign bit.
    EXPECT_TRUE(common::same_bits(nan, nan));
    EXPECT_FALSE(common::same_bits(0.0f, -0.0f));
}

}  // namespace

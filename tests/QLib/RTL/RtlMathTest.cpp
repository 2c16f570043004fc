/*
 * Checks that rounding takes exact halves to the even neighbour, in 32 and 64 bits, and that Trunc
 * cuts towards zero.
 */
#include "QLib/RTL/RtlMath.h"
#include <cfenv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(RtlMath, RoundHalvesToEven)
{
    // Values beyond the range stop at its nearest limit, and NaN gives 0.
    const struct { double In; int32_t Out; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999999, 2},
        {2.5000001, 3}, {-2.5000001, -3}, {1e20, std::numeric_limits<int32_t>::max()},
        {-1e20, std::numeric_limits<int32_t>::min()}, {NAN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtlMath::Round(c.In), c.Out) << c.In;
    // A library that leaves another rounding mode behind changes nothing.
    const int old = std::fegetround();
    // Rounding by the current mode would now turn 2.5 into 3 and -3.5 into -3.
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(RtlMath::Round(2.5), 2);
    EXPECT_EQ(RtlMath::Round(-3.5), -4);
    std::fesetround(old);
    EXPECT_EQ(RtlMath::Round64(2251799813685248.5), 2251799813685248);   // 2^51 + 0.5
    EXPECT_EQ(RtlMath::Round64(2251799813685249.5), 2251799813685250);
    EXPECT_EQ(RtlMath::Round64(1e30), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(RtlMath::Trunc(-2.7), -2);
}

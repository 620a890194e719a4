// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/dimension_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace quorvant {
namespace {

// Held as 64-bit so that sizes, percentages and expected products built from them are computed
// without 32-bit overflow.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// Rounding is a ceiling of size × percent / 100. For example, 640 × 33 = 21120, and 21120 / 100 =
// 211.2, which gives 212. Likewise −7 × 50 / 100 = −3.5 gives −3.
TEST(ScaleByPercent, RoundsTheExactValueUpTowardsPlusInfinity)
{
    struct Case
    {
        std::int64_t size, percent, result;
    };
    const Case cases[] = {
        {640, 50, 320},
        {480, 50, 240},
        {640, 33, 212},  // 211.2
        {480, 33, 159},  // 158.4
        {480, 100, 480}, // 100 per cent of any size is that size
        {15, 100, 15},
        {1, 100, 1},
        {640, 0, 0},
        {0, 1000, 0},
        {1, 1, 1},      // 0.01 rounds up
        {640, -5, -32}, // exact
        {-7, 50, -3},   // -3.5 rounds up, not away from zero
        {7, -50, -3},
        {-1, 1, 0},    // -0.01 rounds up to 0
        {-101, 1, -1}, // -1.01
        // beyond 32 bits, still exact
        {640, kInt32Max, 13743895341},
        {640, kInt32Min, -13743895347},
        {65535, kInt32Max, 1407353408062},
        {kInt32Min, kInt32Max, -46116860162799042},
        // beyond 64 bits: saturated
        {kInt64Max, 1000, kInt64Max},
        {kInt64Min, 1000, kInt64Min},
        {kInt64Max, 100, kInt64Max},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " x " << c.percent << " %");
        EXPECT_EQ(ScaleByPercent(c.size, c.percent), c.result);
    }
}

TEST(PercentOfOriginal, RoundsUpAndHasNoValueForAnOriginalOfZero)
{
    struct Case
    {
        std::int64_t newWidth, originalWidth;
        std::optional<std::int64_t> result;
    };
    const Case cases[] = {
        {333, 640, 53}, // 52.03
        {3, 640, 1},
        {33, 640, 6},
        {640, 640, 100},
        {0, 640, 0},
        {-100, 640, -15}, // -15.625
        {1, -3, -33},     // a negative divisor rounds up as well
        {-1, -3, 34},
        {kInt32Min, 1, -214748364800},
        {kInt32Max, 1, 214748364700},
        {5, 0, std::nullopt},
        {0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.newWidth << " of " << c.originalWidth);
        EXPECT_EQ(PercentOfOriginal(c.newWidth, c.originalWidth), c.result);
    }
}

TEST(AspectHeight, GoesThroughAWholePercentage)
{
    struct Case
    {
        std::int64_t newWidth, originalWidth, originalHeight;
        std::optional<std::int64_t> result;
    };
    const Case cases[] = {
        {333, 640, 480, 255}, // 53 %, 254.4; the exact ratio would give 249.75
        {3, 640, 480, 5},
        {33, 640, 480, 29},
        {640, 640, 480, 480},
        {3333, 640, 480, 2501},
        {5000, 640, 480, 3754},
        {16, 640, 480, 15},
        {-100, 640, 480, -72},
        {0, 640, 480, 0},
        {kInt32Min, 640, 480, -1610612736},
        {kInt32Min, 480, 640, -2863311526}, // leaves the 32-bit range
        {100, 0, 480, std::nullopt},
        {0, 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.newWidth << " of " << c.originalWidth << " x " << c.originalHeight);
        EXPECT_EQ(AspectHeight(c.newWidth, c.originalWidth, c.originalHeight), c.result);
    }
}

TEST(IsNotInteger, FollowsParseIntegerWithoutReporting)
{
    EXPECT_FALSE(IsNotInteger("5001"));
    EXPECT_FALSE(IsNotInteger("x10"));
    EXPECT_FALSE(IsNotInteger("  -100"));
    // INT32_MIN is accepted and one past INT32_MAX is refused: the 32-bit range decides, not the
    // 64-bit arithmetic above.
    EXPECT_FALSE(IsNotInteger("-2147483648"));
    EXPECT_TRUE(IsNotInteger("2147483648"));
    EXPECT_TRUE(IsNotInteger("abc"));
    EXPECT_TRUE(IsNotInteger("5 "));
    EXPECT_TRUE(IsNotInteger(""));
    EXPECT_TRUE(IsNotInteger("-"));
}

} // namespace
} // namespace quorvant

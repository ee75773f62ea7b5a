/*
 * Checks whole_pixels against a table of halves, huge values, infinities and NaN.
 */
#include "platform/whole_pixels.h"

#include <gtest/gtest.h>

#include <limits>

using orvane::platform::whole_pixels;

TEST(WholePixels, page_given_coordinates_round_and_stay_within_what_a_toolkit_takes) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Equals 16777216, the bound in both directions. Halves round away from zero, so -2.5 gives
    // -3, and NaN becomes 0.
    constexpr int kLimit = 1 << 24;
    const std::pair<double, int> cases[] = {
        {0, 0},
        {119.5, 120},
        {-0.4, 0},
        {-2.5, -3},
        {1e300, kLimit},
        {-1e300, -kLimit},
        {kInf, kLimit},
        {-kInf, -kLimit},
        {4294967296.0, kLimit},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [logical, whole] : cases)
        EXPECT_EQ(whole_pixels(logical), whole) << logical;
}

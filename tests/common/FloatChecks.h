// Float comparisons for values that may be NaN, which EXPECT_EQ and EXPECT_FLOAT_EQ never accept.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace testsupport {

// By identity: the same bits, or both NaN whatever their payloads; -0 differs from +0.
inline void expectIdentical(float expected, float actual, const char* what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " is " << actual;
    } else {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(expected), std::bit_cast<std::uint32_t>(actual))
            << what << " is " << actual << ", not " << expected;
    }
}

// Within EXPECT_FLOAT_EQ's four units in the last place, or both NaN.
inline void expectFloatEqOrBothNan(float expected, float actual, const char* what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " is " << actual;
    } else {
        EXPECT_FLOAT_EQ(expected, actual) << what;
    }
}

} // namespace testsupport

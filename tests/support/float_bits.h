// Bit-exact comparison of floats and colours, so that -0 and +0 (and NaN payloads) count as different.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "common/color.h"
#include "common/float_bits.h"

// Compares floats and colours by bit pattern and returns a GoogleTest result whose failure text
// shows both sides. A colour matches when its r, g and b all do.
inline testing::AssertionResult sameBits(float actual, float expected) {
    if (bitsOf(actual) == bitsOf(expected)) return testing::AssertionSuccess();
    std::ostringstream text;
    // The bits tell apart floats that print alike at the stream's default six digits. The hex
    // setting stays on but changes integers alone, so the expected value still prints in decimal.
    text << actual << " (0x" << std::hex << bitsOf(actual) << ") is not " << expected << " (0x" << bitsOf(expected)
         << ")";
    return testing::AssertionFailure() << text.str();
}

inline testing::AssertionResult sameBits(const Color& actual, const Color& expected) {
    if (bitsOf(actual.r) == bitsOf(expected.r) && bitsOf(actual.g) == bitsOf(expected.g) &&
        bitsOf(actual.b) == bitsOf(expected.b)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ") is not ("
                                       << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

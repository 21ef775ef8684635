// shortestDecimal: a float or double as the shortest decimal that reads back as the same value.
#pragma once

#include <charconv>
#include <string>

// The fewest significant digits (at most 9 for a float, 17 for a double)
// whose decimal, rounded once to the nearest value of the type, is `value`
// itself, in the shorter of the plain and the exponent form ("0.1",
// "16777216", "1e+06", "-0").  Finite values only.
template <typename Number>
std::string shortestDecimal(Number value) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

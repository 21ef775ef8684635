// PassRandom: pass k's own random stream, so that the passes of --accumulate can run on any thread in any order.
#pragma once

#include <cstdint>
#include <random>

// A random source for the estimator: next() gives integers in [0, 2^31 - 1],
// the range of rand(), which the estimator turns into directions exactly as
// it turns rand()'s.  The Mersenne Twister is specified to the bit by the C++
// standard, so every build and every thread count draws the same numbers.
class PassRandom {
public:
    explicit PassRandom(uint32_t pass) : generator_(pass) {}
    int32_t next() { return static_cast<int32_t>(generator_() >> 1); }

private:
    std::mt19937 generator_;
};

// StreamRandom: one path's own random stream, keyed by seed, pixel and pass, for the physically based estimators.
#pragma once

#include <cstdint>

// SplitMix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number
// generators", 2014): a 64-bit counter advanced by the golden-ratio Weyl
// constant and mixed by two multiply-xorshift rounds.  The counter starts at
// a mix of (seed, pixel, pass), so each pixel's pass draws from a stream of
// its own whatever thread renders it.  uniform() is the top 24 bits as a
// float in [0, 1).
class StreamRandom {
public:
    StreamRandom(uint64_t seed, uint32_t pixel, uint32_t pass)
        : state_(mix(mix(seed) ^ (static_cast<uint64_t>(pixel) << 32 | pass))) {}

    uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        return mix(state_);
    }
    float uniform() { return static_cast<float>(next() >> 40) * 0x1p-24f; }

private:
    static uint64_t mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t state_;
};

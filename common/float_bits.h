// bitsOf and floatFromBits: a float's IEEE bits as a 32-bit word, and back.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// channelByte: how a linear colour channel becomes the 8-bit value shown on screen.
#pragma once

#include <cstdint>

// Clamps to [0, 1] (NaN becomes 0, since both comparisons fail for it) and
// truncates v × 255 toward zero: 1.0 gives 255 and 0.999 gives 254.  The
// product is formed in double, where it is exact for every float v.
inline uint8_t channelByte(float v) {
    v = (1.0f < v) ? 1.0f : v;
    v = (v > 0.0f) ? v : 0.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(static_cast<double>(v) * 255.0));
}

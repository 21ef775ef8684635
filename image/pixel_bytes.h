// pixelBytes: a pixel's three channel bytes as the presenter forms them, packed.
//
// Each channel is clamped to [0, 1] (NaN becomes 0) and becomes the integer
// part of v × 255: 1.0 gives 255 and 0.999 gives 254, with no rounding to
// nearest.  The clamp is packed: min(v, 1) is "1 < v ? 1 : v" and
// max(0, v) is "v > 0 ? v : 0", lane for lane, NaN included.
//
// The product is taken in single precision.  For a float v in [0, 1] the
// rounded product fl(v × 255) never reaches the next integer above the exact
// v × 255 (it can only do so by rounding up onto an integer k from just below
// it, and no float v comes that close to k / 255), so its integer part is that
// of the exact product, which the double product gives.  The exactness tests
// check this for every float in [0, 1].
#pragma once

#include <cstdint>

#include "common/color.h"
#include "common/float4.h"

struct PixelBytes {
    uint32_t r, g, b;   // each in [0, 255]
};

inline PixelBytes pixelBytes(const Color& c) {
    const Float4 v(c.r, c.g, c.b, 0.0f);
    const Float4 scaled = max(Float4(0.0f), min(v, Float4(1.0f))) * Float4(255.0f);
    return PixelBytes{static_cast<uint32_t>(truncatedLane<0>(scaled)), static_cast<uint32_t>(truncatedLane<1>(scaled)),
                      static_cast<uint32_t>(truncatedLane<2>(scaled))};
}

// pixelBytes: a pixel's three channel bytes as the presenter forms them, packed.
//
// Each channel is clamped to [0, 1] (NaN becomes 0) and becomes the integer
// part of v × 255: 1.0 gives 255 and 0.999 gives 254, with no rounding to
// nearest.  The clamp is packed: minps(1, v) is "1 < v ? 1 : v" and
// maxps(v, 0) is "v > 0 ? v : 0", lane for lane, NaN included.
//
// The product is taken in single precision.  For a float v in [0, 1] the
// rounded product fl(v × 255) never reaches the next integer above the exact
// v × 255 (it can only do so by rounding up onto an integer k from just below
// it, and no float v comes that close to k / 255), so its integer part is that
// of the exact product, which the double product gives.  The exactness tests
// check this for every float in [0, 1].  That spares the double conversions,
// and on the x87 level the control-word changes of a double-to-integer
// truncation.
#pragma once

#include <xmmintrin.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>

#include "common/color.h"

struct PixelBytes {
    uint32_t r, g, b;   // each in [0, 255]
};

inline PixelBytes pixelBytes(const Color& c) {
    const __m128 v = _mm_setr_ps(c.r, c.g, c.b, 0.0f);
    const __m128 clamped = _mm_max_ps(_mm_min_ps(_mm_set1_ps(1.0f), v), _mm_setzero_ps());
    const __m128 scaled = _mm_mul_ps(clamped, _mm_set1_ps(255.0f));
#ifdef __SSE2__
    const __m128i k = _mm_cvttps_epi32(scaled);
    return PixelBytes{static_cast<uint32_t>(_mm_cvtsi128_si32(k)),
                      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1))),
                      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(k, 2)))};
#else
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, scaled);
    return PixelBytes{static_cast<uint32_t>(static_cast<int32_t>(lanes[0])),
                      static_cast<uint32_t>(static_cast<int32_t>(lanes[1])),
                      static_cast<uint32_t>(static_cast<int32_t>(lanes[2]))};
#endif
}

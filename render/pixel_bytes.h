// pixelBytes: a pixel's three channel bytes as the presenter forms them, packed.
//
// Every channel gets channelByte's value (channel_byte.h): clamp to [0, 1],
// NaN to 0, then the integer part of (double)v × 255.  The clamp is packed:
// minps(1, v) is "1 < v ? 1 : v" and maxps(v, 0) is "v > 0 ? v : 0", lane for
// lane the two comparisons of channelByte, NaN included.
//
// The product is taken in single precision.  For a float v in [0, 1] the
// rounded product fl(v × 255) never reaches the next integer above the exact
// v × 255 (it can only do so by rounding up onto an integer k from just below
// it, and no float v comes that close to k / 255), so its integer part is
// channelByte's.  bench/pixel_bytes_test.cpp checks this for every float in
// [0, 1].  That spares the double conversions, and on the x87 level the
// control-word changes of a double-to-integer truncation.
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

// clamp(c) × 255 in lanes 0 to 2.  `zero` is zero in every lane (the
// presenter passes one kept in memory, which maxps reads as its operand).
inline __m128 scaledChannels(const Color& c, __m128 one, __m128 scale, __m128 zero) {
#ifdef __SSE2__
    const __m128 rg = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&c.r));
#else
    // Lanes 2 and 3 are replaced by movlhps below, so a movlps that leaves
    // them as they were will do (the compiler would clear the register first).
    __m128 rg;
    __asm__("movlps %1, %0" : "=x"(rg) : "m"(*reinterpret_cast<const __m64*>(&c.r)));
#endif
    const __m128 v = _mm_movelh_ps(rg, _mm_load_ss(&c.b));
    return _mm_mul_ps(_mm_max_ps(_mm_min_ps(one, v), zero), scale);
}

inline PixelBytes pixelBytes(const Color& c, __m128 one = _mm_set1_ps(1.0f), __m128 scale = _mm_set1_ps(255.0f),
                             __m128 zero = _mm_setzero_ps()) {
    const __m128 p = scaledChannels(c, one, scale, zero);
#ifdef __SSE2__
    const __m128i k = _mm_cvttps_epi32(p);
    return PixelBytes{static_cast<uint32_t>(_mm_cvtsi128_si32(k)),
                      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1))),
                      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(k, 2)))};
#else
    // One store, then each lane truncated straight from memory (cvttss2si,
    // as _mm_cvtt_ss2si), instead of three moves and shuffles into registers.
    // The empty asm keeps the compiler from turning the loads back into shuffles.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, p);
    __asm__("" : "+m"(lanes));
    return PixelBytes{static_cast<uint32_t>(static_cast<int32_t>(lanes[0])),
                      static_cast<uint32_t>(static_cast<int32_t>(lanes[1])),
                      static_cast<uint32_t>(static_cast<int32_t>(lanes[2]))};
#endif
}

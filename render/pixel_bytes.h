// pixelBytes: a pixel's three channel bytes as the presenter forms them, with the instructions of each CPU level.
//
// Every channel gets channelByte's value (channel_byte.h): clamp to [0, 1],
// NaN to 0, then the integer part of (double)v × 255.  The clamp is packed:
// minps(1, v) is "1 < v ? 1 : v" and maxps(v, 0) is "v > 0 ? v : 0", lane for
// lane the two comparisons of channelByte, NaN included.
#pragma once

#include <xmmintrin.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>

#include "render/color.h"

struct PixelBytes {
    uint32_t r, g, b;   // each in [0, 255]
};

inline __m128 clampedChannels(const Color& c) {
    const __m128 rg = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&c.r));
    const __m128 v = _mm_movelh_ps(rg, _mm_load_ss(&c.b));
    return _mm_max_ps(_mm_min_ps(_mm_set1_ps(1.0f), v), _mm_setzero_ps());
}

#ifdef __SSE2__

// The double product and its truncation, two lanes at a time: cvtps2pd is
// exact, the product of a float and 255 is exact in double, and cvttpd2dq
// truncates toward zero as cvttsd2si does.
inline PixelBytes pixelBytes(const Color& c) {
    const __m128 v = clampedChannels(c);
    const __m128d scale = _mm_set1_pd(255.0);
    const __m128i rg = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(v), scale));
    const __m128i b = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), scale));
    return PixelBytes{static_cast<uint32_t>(_mm_cvtsi128_si32(rg)),
                      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(rg, 1))),
                      static_cast<uint32_t>(_mm_cvtsi128_si32(b))};
}

#else

// Without SSE2 the double product runs on the x87, whose truncation needs
// two control-word loads per conversion.  The same integer comes from single
// precision: k0 = trunc(fl(v × 255)) is the exact k = trunc(v × 255) or k + 1,
// since rounding to float is monotone and k is a float (k0 = k + 1 exactly
// when v × 255 lies just below k + 1 and rounds up onto it).  k0 is too large
// exactly when v < k0 / 255, that is when v is below the least float whose
// exact product with 255 reaches k0: CHANNEL_THRESHOLDS[k0].
struct ChannelThresholds {
    float least[256];   // least[k]: the least float v >= 0 with (double)v × 255 >= k
    ChannelThresholds();
};
extern const ChannelThresholds CHANNEL_THRESHOLDS;

inline uint32_t channelFromClamped(float v) {
    const int32_t k0 = _mm_cvtt_ss2si(_mm_set_ss(v * 255.0f));
    return static_cast<uint32_t>(k0 - (v < CHANNEL_THRESHOLDS.least[k0]));
}

inline PixelBytes pixelBytes(const Color& c) {
    const __m128 v = clampedChannels(c);
    return PixelBytes{channelFromClamped(_mm_cvtss_f32(v)),
                      channelFromClamped(_mm_cvtss_f32(_mm_shuffle_ps(v, v, 1))),
                      channelFromClamped(_mm_cvtss_f32(_mm_movehl_ps(v, v)))};
}

#endif

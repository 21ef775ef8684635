// U32x4: four 32-bit unsigned lanes with the few operations a counter-based random generator needs.
#pragma once

#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#ifdef __SSE2__

struct U32x4 {
    __m128i v;

    U32x4() = default;
    explicit U32x4(__m128i lanes) : v(lanes) {}
    U32x4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
        : v(_mm_set_epi32(static_cast<int>(d), static_cast<int>(c), static_cast<int>(b), static_cast<int>(a))) {}

    void store(uint32_t out[4]) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }
};

inline U32x4 operator^(U32x4 a, U32x4 b) { return U32x4(_mm_xor_si128(a.v, b.v)); }
inline U32x4 operator+(U32x4 a, U32x4 b) { return U32x4(_mm_add_epi32(a.v, b.v)); }

// The full 64-bit products a0 · m0 and a2 · m2, as lanes (low 0, high 0, low 2, high 2).
inline U32x4 wideProductsOfEvenLanes(U32x4 a, U32x4 m) { return U32x4(_mm_mul_epu32(a.v, m.v)); }

// (a3, a2, a1, a0).
inline U32x4 reversed(U32x4 a) { return U32x4(_mm_shuffle_epi32(a.v, _MM_SHUFFLE(0, 1, 2, 3))); }

// (a1, 0, a3, 0).
inline U32x4 oddLanesDown(U32x4 a) { return U32x4(_mm_srli_epi64(a.v, 32)); }

#else   // SSE without SSE2: the same operations lane by lane

struct U32x4 {
    uint32_t lane[4];

    U32x4() = default;
    U32x4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : lane{a, b, c, d} {}

    void store(uint32_t out[4]) const {
        for (int i = 0; i < 4; ++i) out[i] = lane[i];
    }
};

inline U32x4 operator^(U32x4 a, U32x4 b) {
    return U32x4(a.lane[0] ^ b.lane[0], a.lane[1] ^ b.lane[1], a.lane[2] ^ b.lane[2], a.lane[3] ^ b.lane[3]);
}
inline U32x4 operator+(U32x4 a, U32x4 b) {
    return U32x4(a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2], a.lane[3] + b.lane[3]);
}

inline U32x4 wideProductsOfEvenLanes(U32x4 a, U32x4 m) {
    const uint64_t p0 = static_cast<uint64_t>(a.lane[0]) * m.lane[0];
    const uint64_t p2 = static_cast<uint64_t>(a.lane[2]) * m.lane[2];
    return U32x4(static_cast<uint32_t>(p0), static_cast<uint32_t>(p0 >> 32), static_cast<uint32_t>(p2),
                 static_cast<uint32_t>(p2 >> 32));
}

inline U32x4 reversed(U32x4 a) { return U32x4(a.lane[3], a.lane[2], a.lane[1], a.lane[0]); }

inline U32x4 oddLanesDown(U32x4 a) { return U32x4(a.lane[1], 0, a.lane[3], 0); }

#endif

// Small helpers for four-lane SSE values: constants, selection, reordering, and reductions across lanes.
#pragma once

#include <xmmintrin.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// mask ? a : b, lane by lane; mask lanes are all ones or all zeros.
inline __m128 laneSelect(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The lanes of v reordered (ORDER as for _MM_SHUFFLE).
template <int ORDER>
inline __m128 lanePermute(__m128 v) {
#ifdef __SSE2__
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), ORDER));
#else
    return _mm_shuffle_ps(v, v, ORDER);
#endif
}

// The least of the four lanes, in every lane.  Never given a NaN.
inline __m128 laneMinimum(__m128 v) {
    v = _mm_min_ps(v, lanePermute<_MM_SHUFFLE(2, 3, 0, 1)>(v));
    return _mm_min_ps(v, lanePermute<_MM_SHUFFLE(1, 0, 3, 2)>(v));
}

// The greatest of the four lanes, in every lane.  Never given a NaN.
inline __m128 laneMaximum(__m128 v) {
    v = _mm_max_ps(v, lanePermute<_MM_SHUFFLE(2, 3, 0, 1)>(v));
    return _mm_max_ps(v, lanePermute<_MM_SHUFFLE(1, 0, 3, 2)>(v));
}

// Lane i of v as a float, for i in 0..3.
inline float laneAt(__m128 v, unsigned i) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[i];
}

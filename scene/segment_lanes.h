// The prepared segments laid out four to a group by field, and the packed nearest-hit scan over one group.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

// Lane i of group g is prepared segment 4g + i.  Lanes past the last segment
// have NaN origins: every comparison on them fails, so they never hit.
struct alignas(16) SegmentLanes {
    __m128 originX;
    __m128 originY;
    __m128 edgeX;
    __m128 edgeY;
};

// What a hit on one segment reports, laid out for the estimator: the colour as
// one packed value (r, g, b, 0) and the two normal tables indexed by side.
struct alignas(16) SegmentHitData {
    __m128 color;
    float normalX[2];
    float normalY[2];
    uint32_t emissive;
};

// The terms of a ray that depend only on its origin, for the four lanes of a group:
// (dx, dy) = origin − segment start, and the numerator of t, eX·dy − eY·dx.
struct LaneOrigin {
    __m128 dx;
    __m128 dy;
    __m128 tNumerator;
};

inline LaneOrigin laneOrigin(const SegmentLanes& g, __m128 originX, __m128 originY) {
    LaneOrigin o;
    o.dx = _mm_sub_ps(originX, g.originX);
    o.dy = _mm_sub_ps(originY, g.originY);
    o.tNumerator = _mm_sub_ps(_mm_mul_ps(g.edgeX, o.dy), _mm_mul_ps(g.edgeY, o.dx));
    return o;
}

// The four lanes of the scalar query at once.  Packed multiply, subtract and
// divide round every lane exactly as mulss, subss and divss do, and the
// operands meet in the same order, so each lane's denom, t and u carry the
// same bits as the scalar query's:
//   denom = dX·eY − dY·eX,  inv = 1 / denom,  t = (eX·dy − eY·dx)·inv,  u = (dy·dX − dx·dY)·inv.
// A lane is a hit when u ≤ 1, !(u < 0), !(t < 0) and t < inf.  The first test
// is false for NaN, so the second may use the cheaper "not less than"; t needs
// its own NaN-false test, t < inf.  An infinite t is no hit, as in the scalar
// scan, where it would be greater than the initial best (the largest float).
// Returns the hit mask; `t` and `denom` are left for the caller.
inline __m128 laneHits(const SegmentLanes& g, const LaneOrigin& o, __m128 dirX, __m128 dirY, __m128& t,
                       __m128& denom) {
    denom = _mm_sub_ps(_mm_mul_ps(dirX, g.edgeY), _mm_mul_ps(dirY, g.edgeX));
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), denom);
    t = _mm_mul_ps(o.tNumerator, inv);
    const __m128 u = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(o.dy, dirX), _mm_mul_ps(o.dx, dirY)), inv);
    const __m128 zero = _mm_setzero_ps();
    const __m128 uIn = _mm_and_ps(_mm_cmple_ps(u, _mm_set1_ps(1.0f)), _mm_cmpnlt_ps(u, zero));
    const __m128 tIn = _mm_and_ps(_mm_cmplt_ps(t, _mm_set1_ps(__builtin_inff())), _mm_cmpnlt_ps(t, zero));
    return _mm_and_ps(uIn, tIn);
}

// The minimum of the four lanes.  minps keeps its second operand when the two
// are equal (and for +0 against -0), and in lane 0 the second operand is
// always the higher lanes' side: lane 0 of the result is therefore the value
// held by the highest lane among those at the minimum, sign of zero included.
// Never sees a NaN.
inline __m128 laneMinimum(__m128 v) {
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
}

// The scalar scan keeps the nearest hit and lets an equal distance later in
// the array replace it, so of the lanes at the least distance the highest one
// wins.  `hits` is the non-empty hit mask of laneHits.  Returns that lane and
// sets `nearestT` to its t (lane 0 of laneMinimum, see there).
inline uint32_t nearestLane(__m128 hits, __m128 t, float& nearestT) {
    const __m128 candidates = _mm_or_ps(_mm_and_ps(hits, t), _mm_andnot_ps(hits, _mm_set1_ps(__builtin_inff())));
    const __m128 minimum = laneMinimum(candidates);
    nearestT = _mm_cvtss_f32(minimum);
    const int nearest = _mm_movemask_ps(_mm_cmpeq_ps(candidates, _mm_shuffle_ps(minimum, minimum, 0)));
    return 31u - static_cast<uint32_t>(__builtin_clz(static_cast<unsigned>(nearest)));
}

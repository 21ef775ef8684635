// The prepared segments laid out four to a group by field, and the packed nearest-hit scan over one group.
#pragma once

#include <xmmintrin.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>

// Lane i of group g is prepared segment 4g + i.  Lanes past the last segment
// have NaN origins: every comparison on them fails, so they never hit.
struct alignas(16) SegmentLanes {
    __m128 originX;
    __m128 originY;
    __m128 edgeX;
    __m128 edgeY;
};

// What a hit on one segment reports, laid out for the estimator in 32 bytes:
// the colour as one packed value (r, g, b, e), where e is −0 for an emissive
// segment and +0 otherwise (its sign bit is the flag), and the normal facing
// each side as an (x, y) pair, indexed by side.
struct alignas(16) SegmentHitData {
    __m128 color;
    float normal[2][2];
};

inline bool isEmissive(const SegmentHitData& h) { return (_mm_movemask_ps(h.color) & 8) != 0; }

// 1.0f in all four lanes, kept in memory: the divide takes it as its
// destination, and a constant the compiler cannot see is loaded in one move
// instead of being rebuilt from a scalar.
extern const __m128 LANE_ONES;
extern const __m128 LANE_INFINITIES;   // +inf in all four lanes, for the same reason
// Zero in all four lanes.  One object per use: the compiler keeps a copy of
// a constant it reads in several places, spilling it around calls, where it
// would otherwise read it from memory each time.
extern const __m128 LANE_ZEROS;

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
// The scalar query takes t when u ≥ 0, u ≤ 1 and t ≥ 0.  Here the mask is
// u ≤ 1 and !(min(u, t) < 0): for numbers min(u, t) ≥ 0 is u ≥ 0 and t ≥ 0,
// and a NaN u fails u ≤ 1.  A NaN t passes (minps returns its second operand
// when either is NaN, and "not less than" holds for NaN), and so does t = +inf;
// the scalar scan takes neither (t ≥ 0 fails for NaN, and +inf is greater than
// its initial best, the largest float), so nearestLane drops both.
// Returns the mask; t and denom are left for the caller.
inline __m128 laneHits(const SegmentLanes& g, const LaneOrigin& o, __m128 dirX, __m128 dirY, __m128& t,
                       __m128& denom) {
    denom = _mm_sub_ps(_mm_mul_ps(dirX, g.edgeY), _mm_mul_ps(dirY, g.edgeX));
    const __m128 inv = _mm_div_ps(LANE_ONES, denom);
    const __m128 u = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(o.dy, dirX), _mm_mul_ps(o.dx, dirY)), inv);
    t = _mm_mul_ps(o.tNumerator, inv);
    return _mm_and_ps(_mm_cmple_ps(u, LANE_ONES), _mm_cmpnlt_ps(_mm_min_ps(u, t), LANE_ZEROS));
}

// The lanes of v reordered; SSE2 does it in one instruction without
// overwriting v (pshufd), SSE in a copy and a shufps.
template <int ORDER>
inline __m128 lanePermute(__m128 v) {
#ifdef __SSE2__
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), ORDER));
#else
    return _mm_shuffle_ps(v, v, ORDER);
#endif
}

// The minimum of the four lanes.  minps keeps its second operand when the two
// are equal (and for +0 against -0), and in lane 0 the second operand is
// always the higher lanes' side: lane 0 of the result is therefore the value
// held by the highest lane among those at the minimum, sign of zero included.
// Never sees a NaN.
inline __m128 laneMinimum(__m128 v) {
    v = _mm_min_ps(v, lanePermute<_MM_SHUFFLE(2, 3, 0, 1)>(v));
    return _mm_min_ps(v, lanePermute<_MM_SHUFFLE(1, 0, 3, 2)>(v));
}

// The scalar scan keeps the nearest hit and lets an equal distance later in
// the array replace it, so of the lanes at the least distance the highest one
// wins.  `hits` is a non-empty hit mask of laneHits.  Sets `nearestT` to the
// winner's t (lane 0 of laneMinimum, see there) in all four lanes and returns
// its lane, or -1 when that distance is +inf (no hit for the scalar scan either).
//
// Most hits have one lane only (a ray that crosses one segment): then that
// lane is the answer and its t is read directly, without the reduction.
inline int32_t nearestLane(__m128 hits, __m128 t, __m128& nearestT) {
    const __m128 inf = LANE_INFINITIES;
    const unsigned bits = static_cast<unsigned>(_mm_movemask_ps(hits));
    if ((bits & (bits - 1)) == 0) {
        const int32_t lane = __builtin_ctz(bits);
        alignas(16) float distances[4];
        _mm_store_ps(distances, t);
        const float nearest = distances[lane];
        if (!(nearest < __builtin_inff())) return -1;   // NaN and +inf
        nearestT = _mm_set1_ps(nearest);
        return lane;
    }
    // t where the mask is set and +inf elsewhere; minps(x, inf) turns NaN into +inf.
    const __m128 candidates = _mm_min_ps(_mm_or_ps(_mm_and_ps(hits, t), _mm_andnot_ps(hits, inf)), inf);
    const __m128 minimum = laneMinimum(candidates);
    if (!_mm_comigt_ss(inf, minimum)) return -1;
    nearestT = lanePermute<0>(minimum);
    const int nearest = _mm_movemask_ps(_mm_cmpeq_ps(candidates, nearestT));
    return 31 - __builtin_clz(static_cast<unsigned>(nearest));
}

// The hit of one group that the scalar scan reports: its lane, or -1 when no
// lane hits; then `nearestT` holds its t in all four lanes and `side` the side
// the ray arrives from, the sign bit of its denom (see Scene::intersect).
inline int32_t nearestHit(__m128 hits, __m128 t, __m128 denom, __m128& nearestT, uint32_t& side) {
    if (_mm_movemask_ps(hits) == 0) return -1;
    const int32_t lane = nearestLane(hits, t, nearestT);
    if (lane >= 0) side = (static_cast<uint32_t>(_mm_movemask_ps(denom)) >> lane) & 1u;
    return lane;
}

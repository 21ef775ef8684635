// The radiance estimate for scenes of one lane group (at most four segments), inlined into the render pass.
//
// The same estimate as estimateRadiance's, operation for operation; only the
// layout differs.  The ray query runs on four lanes at once (segment_lanes.h),
// the terms that depend on the point alone are formed once per point (and
// those that depend on its y alone once per row), colours are summed and
// multiplied as packed (r, g, b, ·), and the bounce origin is formed in all
// four lanes at once.  Packed IEEE operations round each lane as the scalar
// ones do, so every result keeps its bits.
#pragma once

#include <xmmintrin.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "render/estimator.h"
#include "scene/scene.h"

namespace one_group {

// (float)r · 2^-30 is exact in float and π · 2^-30 exact in double, so
// (double)((float)r · 2^-30) · π and (double)(float)r · (π · 2^-30) are the
// same real product, rounded once: a draw needs one multiplication.
constexpr double ANGLE_SCALE_PI = 3.141592653589793 * 0x1p-30;

// The angle is a × π with a = (float)rand() · 2^-30 in [0, 2].  The product
// runs in double and is rounded once to float, so θ is the float nearest to
// a·π (on the x87 the intermediate is extended, which may round the last bit
// differently).  Converting rand() to float rounds values from 2^31 − 64
// upwards to 2^31, so a reaches 2 and θ covers [0, 2π].
inline void drawDirection(float& dirX, float& dirY) {
    const float r = static_cast<float>(std::rand());
    const float theta = static_cast<float>(static_cast<double>(r) * ANGLE_SCALE_PI);
    sincosf(theta, &dirY, &dirX);
}

// Where the draws land: sincosf writes lane 0 of each, from where a direction
// is spread to four lanes in one load.  The normal that bounce directions are
// drawn against sits beside them, so that the rejection test reads it from
// memory after each call instead of keeping it in registers across calls.
struct alignas(16) DrawSlots {
    float sin[4];
    float cos[4];
    float normal[2];   // x, y
};
inline DrawSlots slots;

inline void draw() { drawDirection(slots.cos[0], slots.sin[0]); }

// Draws until the direction leaves on the side of the slots' normal (strictly).
inline void drawAboveNormal() {
    do {
        draw();
    } while (!(slots.normal[0] * slots.cos[0] + slots.normal[1] * slots.sin[0] > 0.0f));
}

inline __m128 spread(const float* lanes) {
#ifdef __SSE2__
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)), 0));
#else
    return _mm_load1_ps(lanes);
#endif
}

// Puts the normal of `side` of a hit into the slots, both coordinates in one move.
inline void setNormal(const SegmentHitData& hit, uint32_t side) {
    _mm_storel_pi(reinterpret_cast<__m64*>(slots.normal),
                  _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(hit.normal[side])));
}

// The scene's lanes and hit data, copied onto the caller's stack once per pass
// so that the loop reads them at fixed offsets, with no pointer to keep.
struct alignas(16) Scene1 {
    __m128 originX;
    __m128 originY;
    __m128 edgeX;
    __m128 edgeY;
    const SegmentHitData* hitData;
};

inline Scene1 sceneOf(const Scene& scene) {
    Scene1 s;
    s.originX = scene.lanes[0].originX;
    s.originY = scene.lanes[0].originY;
    s.edgeX = scene.lanes[0].edgeX;
    s.edgeY = scene.lanes[0].edgeY;
    s.hitData = scene.hitData.get();
    return s;
}

// The point's terms that depend on its y only: pointY, dy = pointY − originY and eX·dy.
struct Row {
    __m128 pointY;
    __m128 dy;
    __m128 edgeXdy;
};

inline Row rowOf(const Scene1& s, float y) {
    Row row;
    row.pointY = _mm_set1_ps(y - 0.5f);
    row.dy = _mm_sub_ps(row.pointY, s.originY);
    row.edgeXdy = _mm_mul_ps(s.edgeX, row.dy);
    return row;
}

// The query of segment_lanes.h with the origin terms given.
inline __m128 hitsOf(const Scene1& s, __m128 dx, __m128 dy, __m128 tNumerator, __m128 dirX, __m128 dirY,
                     __m128& t, __m128& denom) {
    const SegmentLanes lanes{s.originX, s.originY, s.edgeX, s.edgeY};
    return laneHits(lanes, LaneOrigin{dx, dy, tNumerator}, dirX, dirY, t, denom);
}

// The estimate at image-plane position (x, y) of `row`, packed (r, g, b, ·).
__attribute__((always_inline)) inline __m128 estimate(const Scene1& s, const Row& row, float x) {
    const __m128 pointX = _mm_set1_ps(x - 0.5f);
    const __m128 pointDx = _mm_sub_ps(pointX, s.originX);
    // eX·dy − eY·dx, as laneOrigin forms it.
    const __m128 pointT = _mm_sub_ps(row.edgeXdy, _mm_mul_ps(s.edgeY, pointDx));
    __m128 sum = _mm_setzero_ps();
    for (int sample = 0; sample < SAMPLES_PER_PIXEL; ++sample) {
        draw();
        __m128 t, denom;
        __m128 hits = hitsOf(s, pointDx, row.dy, pointT, spread(slots.cos), spread(slots.sin), t, denom);
        if (_mm_movemask_ps(hits) == 0) continue;
        __m128 hitT;
        int32_t lane = nearestLane(hits, t, hitT);
        if (lane < 0) continue;
        uint32_t side = (static_cast<uint32_t>(_mm_movemask_ps(denom)) >> lane) & 1u;
        const SegmentHitData* hit = &s.hitData[lane];
        __m128 weight = hit->color;
        if (isEmissive(*hit)) sum = _mm_add_ps(sum, weight);
        // The hit point's d·t, before the draws overwrite d.  d is read again
        // from the slots rather than kept from the query, which leaves the
        // query free to consume its registers.
        __asm__("" ::: "memory");
        const __m128 alongX = _mm_mul_ps(spread(slots.cos), hitT);
        const __m128 alongY = _mm_mul_ps(spread(slots.sin), hitT);
        setNormal(*hit, side);
        drawAboveNormal();

        // origin = (RAY_EPSILON·n + d·t) + point, in every lane.
        const __m128 epsilon = _mm_set1_ps(RAY_EPSILON);
        const __m128 dirX = spread(slots.cos);
        const __m128 dirY = spread(slots.sin);
        const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(epsilon, dirX), alongX), pointX), s.originX);
        const __m128 dy =
            _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(epsilon, dirY), alongY), row.pointY), s.originY);
        const __m128 tNumerator = _mm_sub_ps(_mm_mul_ps(s.edgeX, dy), _mm_mul_ps(s.edgeY, dx));
        hits = hitsOf(s, dx, dy, tNumerator, dirX, dirY, t, denom);
        if (_mm_movemask_ps(hits) == 0) continue;
        lane = nearestLane(hits, t, hitT);
        if (lane < 0) continue;
        side = (static_cast<uint32_t>(_mm_movemask_ps(denom)) >> lane) & 1u;
        hit = &s.hitData[lane];
        weight = _mm_mul_ps(weight, hit->color);
        if (isEmissive(*hit)) sum = _mm_add_ps(sum, weight);
        // The path ends here, but its next direction is still drawn.
        setNormal(*hit, side);
        drawAboveNormal();
    }
    // count is exactly 8 after eight samples, and 1 / 8 is exact.
    return _mm_mul_ps(sum, _mm_set1_ps(1.0f / static_cast<float>(SAMPLES_PER_PIXEL)));
}

inline void store(Color& c, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&c.r), v);
    _mm_store_ss(&c.b, _mm_movehl_ps(v, v));
}

}  // namespace one_group

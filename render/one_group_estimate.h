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

// (float)i, as cvtsi2ss rounds it.  Written out because the compiler puts a
// zeroing instruction in front of the conversion (against a false dependency
// on the register's old contents), one instruction per draw that the result
// does not need.
inline float toFloat(int32_t i) {
    float f;
    __asm__("cvtsi2ss %1, %0" : "=x"(f) : "rm"(i));
    return f;
}

// The angle is a × π with a = (float)rand() · 2^-30 in [0, 2].  The product
// runs in double and is rounded once to float, so θ is the float nearest to
// a·π (on the x87 the intermediate is extended, which may round the last bit
// differently).  Converting rand() to float rounds values from 2^31 − 64
// upwards to 2^31, so a reaches 2 and θ covers [0, 2π].
//
// Without SSE2 the double product runs on the x87 anyway, so the whole draw
// stays there and the angle never passes through an SSE register: fild loads
// rand() exactly, fstps rounds it to float as cvtsi2ss does (both round to
// nearest, and the x87 control word is never changed), and fmuls forms the
// same extended product of π · 2^-30 and that float that the compiler's code
// forms, left in st(0) for the compiler to round to float into sincosf's
// argument.
inline void drawDirection(float& dirX, float& dirY) {
#ifdef __SSE2__
    const float r = toFloat(std::rand());
    const float theta = static_cast<float>(static_cast<double>(r) * ANGLE_SCALE_PI);
#else
    int32_t scratch = std::rand();   // rand(), then (float)rand() in the same four bytes
    float theta;
    __asm__("fildl %1\n\t"
            "fstps %1\n\t"
            "fldl %2\n\t"
            "fmuls %1"
            : "=t"(theta), "+m"(scratch)
            : "m"(ANGLE_SCALE_PI));
#endif
    sincosf(theta, &dirY, &dirX);
}

// Where the draws land: sincosf writes cos θ into the last lane of `low` and
// sin θ into the first lane of `high`, so that the pair (cos θ, sin θ) is one
// 8-byte load (the rejection test multiplies it by the normal in one go) while
// each is spread to four lanes from a 16-byte block of its own (one load each
// on SSE2).  The normal that bounce directions are drawn against, (x, y, 0, 0),
// sits beside them, so that the rejection test reads it from memory after each
// call instead of keeping it in registers across calls.
struct alignas(16) DrawSlots {
    float low[4];      // ·, ·, ·, cos θ
    float high[4];     // sin θ, ·, ·, ·
    float normal[4];   // x, y, 0, 0 (lane 2 is the SSE-only rejection test's zero)
};
inline DrawSlots slots;

inline void draw() { drawDirection(slots.low[3], slots.high[0]); }

// Constants the loop reads from memory, each in one move (see LANE_ONES).
struct alignas(16) Constants {
    __m128 epsilon;        // RAY_EPSILON
    __m128 inverseCount;   // 1 / SAMPLES_PER_PIXEL
    float zero;            // the rejection test's, apart from the query's LANE_ZEROS (see there)
};
extern const Constants CONSTANTS;

// normal · direction > 0 (strictly): normalX·dirX + normalY·dirY, the two
// products formed in lanes 0 and 1 and added in lane 0.
inline bool aboveNormal() {
#ifdef __SSE2__
    const __m128 pair = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&slots.low[3])));
    const __m128 products = _mm_mul_ps(pair, _mm_load_ps(slots.normal));
    return _mm_comigt_ss(_mm_add_ss(products, lanePermute<_MM_SHUFFLE(1, 1, 1, 1)>(products)),
                         _mm_load_ss(&CONSTANTS.zero));
#else
    // The pair in lanes 0 and 1 by a movlps that keeps whatever the register
    // held in lanes 2 and 3 (the compiler would clear the register first):
    // only lanes 0 and 1 of the products reach the sum.  The zero is the
    // normal's lane 2, which the compiler reads from memory after each call
    // rather than keeping a copy of a constant and spilling it around the loop.
    __m128 pair;
    __asm__("movlps %1, %0" : "=x"(pair) : "m"(*reinterpret_cast<const __m64*>(&slots.low[3])));
    const __m128 products = _mm_mul_ps(pair, _mm_load_ps(slots.normal));
    return _mm_cvtss_f32(_mm_add_ss(products, lanePermute<_MM_SHUFFLE(1, 1, 1, 1)>(products))) > slots.normal[2];
#endif
}

// Draws until the direction leaves on the side of the slots' normal.
inline void drawAboveNormal() {
    do {
        draw();
    } while (!aboveNormal());
}

// Lane `LANE` of `block` in all four lanes.
template <int LANE>
inline __m128 spread(const float* block) {
#ifdef __SSE2__
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), LANE * 0x55));
#else
    return _mm_load1_ps(&block[LANE]);
#endif
}
inline __m128 spreadCos() { return spread<3>(slots.low); }
inline __m128 spreadSin() { return spread<0>(slots.high); }

// Puts the normal of `side` of a hit into the slots, both coordinates in one move.
inline void setNormal(const SegmentHitData& hit, uint32_t side) {
    _mm_storel_pi(reinterpret_cast<__m64*>(slots.normal),
                  _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(hit.normal[side])));
}

// Everything the loop reads besides the draws, in one static block.  After
// every call (rand, sincosf) the compiler must read it from memory again, so
// it uses the fields as memory operands where it would otherwise keep copies
// in registers and spill and reload them around every call.
struct alignas(16) Terms {
    SegmentLanes group;   // the scene's one lane group
    __m128 pointX;    // the point, in every lane
    __m128 pointY;
    __m128 pointDx;   // its origin terms: point − segment start, and eX·dy − eY·dx
    __m128 pointDy;
    __m128 pointT;
    __m128 edgeXdy;   // eX·dy, the part of pointT that the whole row shares
    __m128 sum;       // the estimate so far, (r, g, b, ·)
    __m128 weight;    // the path's weight
    __m128 alongX;    // d·t of the hit, for the bounce origin
    __m128 alongY;
    const SegmentHitData* hitData;
};
inline Terms terms;

// Takes the scene (of one lane group) for the estimates that follow.
inline void beginScene(const Scene& scene) {
    terms.group = scene.lanes[0];
    terms.hitData = scene.hitData.get();
}

// Takes the image-plane y of the estimates that follow: pointY, dy = pointY − originY and eX·dy.
inline void beginRow(float y) {
    terms.pointY = _mm_set1_ps(y - 0.5f);
    terms.pointDy = _mm_sub_ps(terms.pointY, terms.group.originY);
    terms.edgeXdy = _mm_mul_ps(terms.group.edgeX, terms.pointDy);
}

// The estimate at image-plane position (x, y), y from beginRow, packed (r, g, b, ·).
__attribute__((always_inline)) inline __m128 estimate(float x) {
    terms.pointX = _mm_set1_ps(x - 0.5f);
    terms.pointDx = _mm_sub_ps(terms.pointX, terms.group.originX);
    // eX·dy − eY·dx, as laneOrigin forms it.
    terms.pointT = _mm_sub_ps(terms.edgeXdy, _mm_mul_ps(terms.group.edgeY, terms.pointDx));
    terms.sum = _mm_setzero_ps();
    // Unrolled: the eight samples run without a loop counter.
#pragma GCC unroll 8
    for (int sample = 0; sample < SAMPLES_PER_PIXEL; ++sample) {
        draw();
        __m128 t, denom;
        __m128 hits = laneHits(terms.group, LaneOrigin{terms.pointDx, terms.pointDy, terms.pointT}, spreadCos(),
                               spreadSin(), t, denom);
        __m128 hitT;
        uint32_t side;
        int32_t lane = nearestHit(hits, t, denom, hitT, side);
        if (lane < 0) continue;
        const SegmentHitData* hit = &terms.hitData[lane];
        terms.weight = hit->color;
        if (isEmissive(*hit)) terms.sum = _mm_add_ps(terms.sum, terms.weight);
        // The hit point's d·t, before the draws overwrite d.  d is read again
        // from the slots rather than kept from the query, which leaves the
        // query free to consume its registers.
        __asm__("" ::: "memory");
        terms.alongX = _mm_mul_ps(spreadCos(), hitT);
        terms.alongY = _mm_mul_ps(spreadSin(), hitT);
        setNormal(*hit, side);
        drawAboveNormal();

        // origin = (RAY_EPSILON·n + d·t) + point, in every lane.
        const __m128 epsilon = CONSTANTS.epsilon;
        const __m128 dirX = spreadCos();
        const __m128 dirY = spreadSin();
        const __m128 originX = _mm_add_ps(_mm_add_ps(_mm_mul_ps(epsilon, dirX), terms.alongX), terms.pointX);
        const __m128 originY = _mm_add_ps(_mm_add_ps(_mm_mul_ps(epsilon, dirY), terms.alongY), terms.pointY);
        hits = laneHits(terms.group, laneOrigin(terms.group, originX, originY), dirX, dirY, t, denom);
        lane = nearestHit(hits, t, denom, hitT, side);
        if (lane < 0) continue;
        hit = &terms.hitData[lane];
        terms.weight = _mm_mul_ps(terms.weight, hit->color);
        if (isEmissive(*hit)) terms.sum = _mm_add_ps(terms.sum, terms.weight);
        // The path ends here, but its next direction is still drawn.
        setNormal(*hit, side);
        drawAboveNormal();
    }
    // count is exactly 8 after eight samples, and 1 / 8 is exact.
    return _mm_mul_ps(terms.sum, CONSTANTS.inverseCount);
}

inline void store(Color& c, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&c.r), v);
    _mm_store_ss(&c.b, _mm_movehl_ps(v, v));
}

}  // namespace one_group

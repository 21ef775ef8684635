// Scene: the build list of segments, its prepared form, and the nearest-hit ray query.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/lanes.h"
#include "scene/hit_record.h"
#include "scene/segment_hierarchy.h"
#include "scene/segment.h"
#include "scene/segment_lanes.h"

struct Scene {
    std::vector<Segment> segments;            // build list, emptied by prepare()
    std::unique_ptr<PreparedSegment[]> prepared;
    uint32_t preparedCount = 0;

    // The prepared array again, as prepare() leaves it, laid out for the packed
    // query: laneGroups groups of four segments, and each segment's hit data.
    std::unique_ptr<SegmentLanes[]> lanes;
    std::unique_ptr<SegmentHitData[]> hitData;
    uint32_t laneGroups = 0;

    // Built by prepare() for scenes of HIERARCHY_MIN_SEGMENTS or more, else empty.
    std::unique_ptr<SegmentHierarchy> hierarchy;

    void addSegment(const Segment& segment);
    // Inserts before every segment already in the build list: lights come first.
    void addLight(const Segment& segment);
    // Rebuilds the prepared array from the build list (reusing it while the
    // count is unchanged), then empties the list, keeping its storage.
    void prepare();

    // The ray query: the nearest prepared segment the ray from (originX,
    // originY) along (dirX, dirY) crosses, as a HitRecord (t = -1 for a miss).
    HitRecord intersect(float originX, float originY, float dirX, float dirY) const;

    // The same query, answered with the segment's index; the estimator uses it.
    NearestHit nearestHit(float originX, float originY, float dirX, float dirY) const;
};

namespace scene_query {

// One group's four lanes of the ray query (see Scene::nearestHit): which
// lanes the ray crosses (u in [0, 1], t ≥ 0), with their t and denom.
inline __m128 crossings(const SegmentLanes& s, __m128 originX, __m128 originY, __m128 dirX, __m128 dirY, __m128& t,
                        __m128& denom) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 dx = _mm_sub_ps(originX, s.originX);
    const __m128 dy = _mm_sub_ps(originY, s.originY);
    denom = _mm_sub_ps(_mm_mul_ps(dirX, s.edgeY), _mm_mul_ps(dirY, s.edgeX));
    const __m128 inv = _mm_div_ps(one, denom);
    t = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(s.edgeX, dy), _mm_mul_ps(s.edgeY, dx)), inv);
    const __m128 u = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(dy, dirX), _mm_mul_ps(dx, dirY)), inv);
    return _mm_and_ps(_mm_cmple_ps(u, one), _mm_cmpnlt_ps(_mm_min_ps(u, t), _mm_setzero_ps()));
}

}  // namespace scene_query

// Ray o + t·d against segment p + u·e, u in [0, 1].
//
// o + t·d = p + u·e  rearranges to  t·d − u·e = p − o.  Taking the 2-D cross
// product cross(a, b) = a.x·b.y − a.y·b.x of both sides with e removes u, and
// with d removes t:
//   t · cross(d, e) = cross(p − o, e)      u · cross(d, e) = cross(p − o, d)
// With denom = cross(d, e) = dX·eY − dY·eX and (dx, dy) = o − p:
//   t = (eX·dy − eY·dx) / denom            u = (dy·dX − dx·dY) / denom
// computed as inv = 1 / denom, then each numerator times inv.  A segment is
// hit when u ≥ 0, u ≤ 1 and t ≥ 0; endpoints and the origin itself count.  A
// ray parallel to the segment has denom = 0; u is then ±inf or NaN and fails.
//
// Four segments are tested at once.  Packed multiply, subtract and divide
// round every lane exactly as the scalar operations do, so each lane's t and
// u carry the bits of a one-segment-at-a-time scan.  The hit test is u ≤ 1
// and !(min(u, t) < 0): for numbers that is u ≥ 0 and t ≥ 0, a NaN u fails
// u ≤ 1, and a NaN t passes it but fails the distance test that follows.
//
// The nearest hit wins, and of equally near ones the latest in the prepared
// array, as in a scan that starts from the largest finite distance and lets
// every candidate t ≤ best replace it (so +inf and NaN never win).  The scan
// runs over any range of groups (scene_query::nearestInGroups), which is how
// the hierarchy tests its leaves.  The
// query finds that in two scans.  The first, run for every ray, keeps each
// lane's least distance and whether any lane was hit, and needs no more
// registers than 32-bit x86 has.  Only a ray that hit something takes the
// second: the nearest distance is the least of the lanes, and the winner is
// the last segment crossed at exactly that distance, found by testing the
// groups again from the last one back (the same operations on the same
// values give the same bits).  Its t is the winner's own, sign of zero
// included.
//
// The side: the ray arrives from the side where cross(e, d) = dY·eX − dX·eY
// > 0 selects entry 1 of the normal tables; either way the normal returned
// faces back towards the ray.  Since x − y = −(y − x) exactly in IEEE
// arithmetic, that test is denom < 0, the sign bit of denom (a hit never has
// a zero denom).
//
// Forced inline: the estimator runs up to sixteen queries per pixel, and
// called out of line the query costs about a tenth of a frame's CPU time
// (sse2 first frame: 1.45 → 1.30 times the library floor).
namespace scene_query {

// The nearest hit among groups [first, last) of `groups`, as Scene::nearestHit
// finds it over the whole prepared array (derivation above): only a distance
// t <= bound counts, and of equally near crossings the lane latest in the
// range wins.  The index is 4g + lane in `groups`; -1 for none.
__attribute__((always_inline)) inline NearestHit nearestInGroups(const SegmentLanes* groups, uint32_t first,
                                                                 uint32_t last, float originX, float originY,
                                                                 float dirX, float dirY, float bound) {
    const __m128 ox = _mm_set1_ps(originX);
    const __m128 oy = _mm_set1_ps(originY);
    const __m128 dX = _mm_set1_ps(dirX);
    const __m128 dY = _mm_set1_ps(dirY);

    __m128 best = _mm_set1_ps(bound);
    __m128 hit = _mm_setzero_ps();
    for (uint32_t g = first; g < last; ++g) {
        __m128 t, denom;
        const __m128 crossed = crossings(groups[g], ox, oy, dX, dY, t, denom);
        const __m128 take = _mm_and_ps(crossed, _mm_cmple_ps(t, best));
        best = laneSelect(take, t, best);
        hit = _mm_or_ps(hit, take);
    }
    if (_mm_movemask_ps(hit) == 0) return NearestHit{-1, 0, -1.0f};

    const __m128 nearest = laneMinimum(best);
    for (uint32_t g = last; g-- > first;) {
        __m128 t, denom;
        const __m128 crossed = crossings(groups[g], ox, oy, dX, dY, t, denom);
        const unsigned atNearest = static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(crossed, _mm_cmpeq_ps(t, nearest))));
        if (atNearest) {
            const unsigned lane = 31u - static_cast<unsigned>(__builtin_clz(atNearest));
            const uint32_t side = (static_cast<uint32_t>(_mm_movemask_ps(denom)) >> lane) & 1u;
            return NearestHit{static_cast<int32_t>(4 * g + lane), side, laneAt(t, lane)};
        }
    }
    return NearestHit{-1, 0, -1.0f};   // not reached: some lane holds the nearest distance
}

}  // namespace scene_query

// A scene of HIERARCHY_MIN_SEGMENTS or more asks its hierarchy (scene/segment_hierarchy.h),
// which answers with the same bits; smaller ones, and rays the hierarchy declines, take the
// packed scan of every group.
__attribute__((always_inline)) inline NearestHit Scene::nearestHit(float originX, float originY, float dirX, float dirY) const {
    if (hierarchy) {
        NearestHit found;
        if (hierarchy->nearestHit(originX, originY, dirX, dirY, found)) return found;
    }
    return scene_query::nearestInGroups(lanes.get(), 0, laneGroups, originX, originY, dirX, dirY, FLT_MAX);
}

// Scene building, segment preparation and the branch-free nearest-hit ray query.
#include "scene/scene.h"

#include <cfloat>
#include <cmath>
#include <limits>

const __m128 LANE_ONES = {1.0f, 1.0f, 1.0f, 1.0f};
const __m128 LANE_INFINITIES = {__builtin_inff(), __builtin_inff(), __builtin_inff(), __builtin_inff()};
const __m128 LANE_ZEROS = {0.0f, 0.0f, 0.0f, 0.0f};

void Scene::addSegment(const Segment& segment) { segments.push_back(segment); }

void Scene::addLight(const Segment& segment) { segments.insert(segments.begin(), segment); }

namespace {

void setLane(__m128& v, uint32_t lane, float value) {
    alignas(16) float values[4];
    _mm_store_ps(values, v);
    values[lane] = value;
    v = _mm_load_ps(values);
}

}  // namespace

void Scene::prepare() {
    const uint32_t n = static_cast<uint32_t>(segments.size());
    if (n != preparedCount) {
        prepared.reset(n ? new PreparedSegment[n]() : nullptr);
        preparedCount = n;
        laneGroups = (n + 3) / 4;
        lanes.reset(laneGroups ? new SegmentLanes[laneGroups] : nullptr);
        hitData.reset(n ? new SegmentHitData[n]() : nullptr);
        // Lanes past the last segment keep a NaN origin and never hit.
        const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
        for (uint32_t g = 0; g < laneGroups; ++g) lanes[g] = SegmentLanes{nan, nan, nan, nan};
    }
    for (uint32_t i = 0; i < n; ++i) {
        const Segment& s = segments[i];
        PreparedSegment& p = prepared[i];
        p.originX = s.x0;
        p.originY = s.y0;
        p.edgeX = s.x1 - s.x0;
        p.edgeY = s.y1 - s.y0;
        const float len = std::sqrt(p.edgeY * p.edgeY + p.edgeX * p.edgeX);
        const float inv = 1.0f / len;
        p.normalY[0] = inv * p.edgeX;
        p.normalX[0] = -(inv * p.edgeY);
        p.normalX[1] = inv * p.edgeY;
        p.normalY[1] = -(inv * p.edgeX);
        p.color = s.color;
        p.emissive = s.emissive;

        SegmentLanes& g = lanes[i / 4];
        setLane(g.originX, i % 4, p.originX);
        setLane(g.originY, i % 4, p.originY);
        setLane(g.edgeX, i % 4, p.edgeX);
        setLane(g.edgeY, i % 4, p.edgeY);
        SegmentHitData& h = hitData[i];
        h.color = _mm_setr_ps(p.color.r, p.color.g, p.color.b, p.emissive ? -0.0f : 0.0f);
        for (int side = 0; side < 2; ++side) {
            h.normal[side][0] = p.normalX[side];
            h.normal[side][1] = p.normalY[side];
        }
    }
    segments.clear();
}

namespace {

HitRecord hitRecord(const SegmentHitData& h, uint32_t side, float t) {
    alignas(16) float color[4];
    _mm_store_ps(color, h.color);
    HitRecord hit;
    hit.color = Color{color[0], color[1], color[2]};
    hit.emissive = isEmissive(h);
    hit.normalX = h.normal[side][0];
    hit.normalY = h.normal[side][1];
    hit.t = t;
    return hit;
}

}  // namespace

// Ray o + t·d against segment p + u·e, u in [0, 1].
//
// o + t·d = p + u·e  rearranges to  t·d − u·e = p − o.  Taking the 2-D cross
// product cross(a, b) = a.x·b.y − a.y·b.x of both sides with e removes u, and
// with d removes t:
//   t · cross(d, e) = cross(p − o, e)      u · cross(d, e) = cross(p − o, d)
// With denom = cross(d, e) = dX·eY − dY·eX and (dx, dy) = o − p:
//   t = (eX·dy − eY·dx) / denom            u = (dy·dX − dx·dY) / denom
// A parallel ray has denom = 0; u is then ±inf or NaN and fails the range test.
//
// The segments are tested four at a time (segment_lanes.h), with no
// data-dependent branch.  Of the hits, the nearest wins, and on equal
// distances the later segment: per lane a later group replaces an earlier one
// on an equal distance, and across lanes the highest index among those at the
// least distance is taken.
//
// The ray arrives from the side where cross(e, d) = dY·eX − dX·eY > 0 picks
// entry 1 of the normal tables; either way the normal returned has a
// non-positive dot product with d, so it faces back towards the ray.  Since
// x − y = −(y − x) exactly in round-to-nearest, that test is denom < 0, the
// sign bit of denom for a hit (a hit never has a zero denom).
HitRecord Scene::intersect(float originX, float originY, float dirX, float dirY) const {
    const __m128 ox = _mm_set1_ps(originX);
    const __m128 oy = _mm_set1_ps(originY);
    const __m128 dx = _mm_set1_ps(dirX);
    const __m128 dy = _mm_set1_ps(dirY);

    if (laneGroups == 1) {
        __m128 t, denom;
        const __m128 hits = laneHits(lanes[0], laneOrigin(lanes[0], ox, oy), dx, dy, t, denom);
        __m128 nearestT;
        uint32_t side;
        const int32_t lane = nearestHit(hits, t, denom, nearestT, side);
        if (lane < 0) return HitRecord{};
        return hitRecord(hitData[lane], side, _mm_cvtss_f32(nearestT));
    }

    // Several groups: per lane, the nearest hit so far and the group it came from.
    const __m128 inf = LANE_INFINITIES;
    __m128 best = inf;
    __m128 bestGroup = _mm_setzero_ps();
    for (uint32_t g = 0; g < laneGroups; ++g) {
        __m128 t, denom;
        const __m128 hits = laneHits(lanes[g], laneOrigin(lanes[g], ox, oy), dx, dy, t, denom);
        // An infinite t is no hit: the scalar scan finds it greater than its initial best.
        const __m128 take = _mm_and_ps(_mm_and_ps(hits, _mm_cmplt_ps(t, inf)), _mm_cmple_ps(t, best));
        best = _mm_or_ps(_mm_and_ps(take, t), _mm_andnot_ps(take, best));
        bestGroup = _mm_or_ps(_mm_and_ps(take, _mm_set1_ps(static_cast<float>(g))), _mm_andnot_ps(take, bestGroup));
    }
    const int nearest = _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(best, inf), _mm_cmpeq_ps(best, laneMinimum(best))));
    if (nearest == 0) return HitRecord{};

    alignas(16) float groups[4];
    _mm_store_ps(groups, bestGroup);
    int32_t index = -1;
    uint32_t lane = 0;
    for (uint32_t l = 0; l < 4; ++l) {
        const int32_t candidate = static_cast<int32_t>(groups[l]) * 4 + static_cast<int32_t>(l);
        const bool wins = ((nearest >> l) & 1) && candidate > index;
        index = wins ? candidate : index;
        lane = wins ? l : lane;
    }
    const PreparedSegment& s = prepared[index];
    const uint32_t side = (dirY * s.edgeX - dirX * s.edgeY) > 0.0f;
    alignas(16) float distances[4];
    _mm_store_ps(distances, best);
    return hitRecord(hitData[index], side, distances[lane]);
}

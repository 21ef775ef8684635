// Scene building, segment preparation, and the ray query's HitRecord.
#include "scene/scene.h"

#include <cfloat>
#include <cmath>
#include <limits>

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
        h.color = _mm_setr_ps(p.color.r, p.color.g, p.color.b, 0.0f);
        h.emissiveMask = _mm_cmpneq_ps(_mm_set1_ps(p.emissive ? 1.0f : 0.0f), _mm_setzero_ps());
        for (int side = 0; side < 2; ++side) {
            h.normal[side][0] = p.normalX[side];
            h.normal[side][1] = p.normalY[side];
        }
    }
    hierarchy = n >= HIERARCHY_MIN_SEGMENTS ? SegmentHierarchy::build(prepared.get(), n) : nullptr;
    segments.clear();
}

HitRecord Scene::intersect(float originX, float originY, float dirX, float dirY) const {
    const NearestHit nearest = nearestHit(originX, originY, dirX, dirY);
    if (nearest.index < 0) return HitRecord{};
    const PreparedSegment& s = prepared[nearest.index];
    HitRecord hit;
    hit.color = s.color;
    hit.emissive = s.emissive;
    hit.normalX = s.normalX[nearest.side];
    hit.normalY = s.normalY[nearest.side];
    hit.t = nearest.t;
    return hit;
}

// Scene building, segment preparation and the branch-free nearest-hit ray query.
#include "scene/scene.h"

#include <cfloat>
#include <cmath>

void Scene::addSegment(const Segment& segment) { segments.push_back(segment); }

void Scene::addLight(const Segment& segment) { segments.insert(segments.begin(), segment); }

void Scene::prepare() {
    const uint32_t n = static_cast<uint32_t>(segments.size());
    if (n != preparedCount) {
        prepared.reset(n ? new PreparedSegment[n]() : nullptr);
        preparedCount = n;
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
    }
    segments.clear();
}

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
// The scan has no data-dependent branch: the candidate comes from a two-entry
// table indexed by the validity test, and the update writes into slot 0 (the
// real best) or slot 1 (scratch, never read) indexed by the reject test.  On
// equal distances the later segment replaces the earlier one.
//
// The ray arrives from the side where cross(e, d) = dY·eX − dX·eY > 0 picks
// entry 1 of the normal tables; either way the normal returned has a
// non-positive dot product with d, so it faces back towards the ray.
HitRecord Scene::intersect(float originX, float originY, float dirX, float dirY) const {
    float best[2] = {FLT_MAX, FLT_MAX};
    int32_t bestIndex[2] = {-1, -1};
    for (uint32_t i = 0; i < preparedCount; ++i) {
        const PreparedSegment& s = prepared[i];
        const float denom = dirX * s.edgeY - dirY * s.edgeX;
        const float inv = 1.0f / denom;
        const float dx = originX - s.originX;
        const float dy = originY - s.originY;
        const float t = (s.edgeX * dy - s.edgeY * dx) * inv;
        const float u = (dy * dirX - dx * dirY) * inv;
        const float candidates[2] = {-1.0f, t};
        const float candidate = candidates[(u >= 0.0f) & (u <= 1.0f) & (t >= 0.0f)];
        const int reject = (candidate < 0.0f) | (candidate > best[0]);
        best[reject] = candidate;
        bestIndex[reject] = static_cast<int32_t>(i);
    }

    if (bestIndex[0] < 0) return HitRecord{};

    const PreparedSegment& s = prepared[bestIndex[0]];
    const int side = (dirY * s.edgeX - dirX * s.edgeY) > 0.0f;
    HitRecord hit;
    hit.color = s.color;
    hit.emissive = s.emissive;
    hit.normalX = s.normalX[side];
    hit.normalY = s.normalY[side];
    hit.t = best[0];
    return hit;
}

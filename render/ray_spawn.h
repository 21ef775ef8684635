// Where rays leaving a surface start: a point of the segment met, on the side they leave to, with that segment left out of their queries.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scene/hit_record.h"
#include "scene/scene.h"

// A ray leaving segment S (origin P, edge E, unit normal n) at a point of
// it must find what lies beyond S on the side it leaves to, and never S
// itself: S is flat, so no ray leaving it can meet it again, and its query
// leaves S out (Scene::intersect's `skip`).  What is left is where the ray
// starts, so that the segments S meets at its ends do not see it on their
// wrong side.  It starts near q* = P + u·E, a point of S:
//
// - u is the hit point's own, h = o + t·d projected on S,
//     u = ((h − P)·E) / (E·E),
//   clamped to [m, 1 − m] with m = τ / |E| (u = 1/2 when m ≥ 1/2).  Where the
//   query found the hit does not matter beyond this: any point of S is a
//   point light can scatter from, and one off by the hit's rounding error is
//   as good as the exact one.
// - The computed q = fl(P + fl(u·E)) lies from q* by at most
//   ε|u·E| + ε|P + u·E| (1 + ε) ≤ 2.01 ε M per coordinate's pair, where
//   ε = 2^-24 and M = |Px| + |Py| + |Ex| + |Ey|.
// - The ray starts at o' = fl(q ± fl(δ·n)), δ = 4εM (computed once per
//   segment, its rounding a few ε of δ, which the margins below absorb), the sign that of the
//   side it leaves to.  |n| is 1 within 3ε, fl(δ·n) is δn within εδ, and the
//   sum rounds by at most ε(M + 2δ)(1 + ε); so o' lies on the side it
//   leaves to, at a distance from S's line between
//     δ(1 − 4ε) − 2.01εM − 1.01ε(M + 2δ) ≥ 0.98εM > 0   and   7.1εM,
//   and |o' − q*| ≤ δ(1 + 4ε) + 2.01εM + 1.01ε(M + 2δ) < 7.1εM.
//
// A neighbour N meeting S at an end B at the angle α (the angle between
// them on the side the ray leaves to, 0 < α < π) lies, at q*, at distance
// |q* − B| sin α ≥ τ sin α from q*.  With τ = 2048εM = 512δ, that exceeds
// 7.1εM for every α from 0.2° to 179.8°: o' is then on the same side of
// N's line as q*, inside the corner, and a ray from it into the side it
// leaves to meets N (or what lies beyond) from inside the corner, as the
// exact ray from q* does.  Wider than π, the corner has N turned away: o'
// is inside it as well.  Every distance here is a multiple of εM, the
// rounding of the coordinates themselves: none is a length in scene units,
// and a scene scaled by a power of two spawns its rays at the scaled points.
struct SurfacePoint {
    float x = 0.0f;           // q, on the segment
    float y = 0.0f;
    float normalX = 0.0f;     // the hit's normal (facing the side the ray arrived from)
    float normalY = 0.0f;
    float offset = 0.0f;      // δ
    int32_t segment = -1;     // prepared index of the segment, which rays from here leave out

    // Where a ray along (dirX, dirY) from this point starts: δ off the
    // segment, on the side the direction points to.
    float startX(float dirX, float dirY) const { return x + sideOffset(dirX, dirY) * normalX; }
    float startY(float dirX, float dirY) const { return y + sideOffset(dirX, dirY) * normalY; }

private:
    float sideOffset(float dirX, float dirY) const {
        return dirX * normalX + dirY * normalY < 0.0f ? -offset : offset;
    }
};

// The point of prepared segment `segment` at parameter u (clamped as above),
// with `normalX`, `normalY` the unit normal of the side considered first.
// δ and m are the segment's own (PreparedSegment's spawn fields, set by
// Scene::prepare).
inline SurfacePoint surfacePointAt(const Scene& scene, int32_t segment, float u, float normalX, float normalY) {
    const PreparedSegment& s = scene.prepared[segment];
    const float m = s.spawnEndFraction;
    const float clamped = m >= 0.5f ? 0.5f : std::clamp(u, m, 1.0f - m);
    SurfacePoint p;
    p.x = s.originX + clamped * s.edgeX;
    p.y = s.originY + clamped * s.edgeY;
    p.normalX = normalX;
    p.normalY = normalY;
    p.offset = s.spawnOffset;
    p.segment = segment;
    return p;
}

// The point where a ray met `hit` (found), at its hit point (hitX, hitY) =
// origin + t·direction.
inline SurfacePoint surfacePoint(const Scene& scene, const HitRecord& hit, float hitX, float hitY) {
    const PreparedSegment& s = scene.prepared[hit.segment];
    const float u = ((hitX - s.originX) * s.edgeX + (hitY - s.originY) * s.edgeY) * s.inverseLengthSquared;
    return surfacePointAt(scene, hit.segment, u, hit.normalX, hit.normalY);
}

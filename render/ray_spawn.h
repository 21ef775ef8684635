// Where rays leaving a surface start: a point of the segment or arc met, on the side they leave to, with that primitive left out of their queries.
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
//
// A ray leaving arc A (centre c, radius r) starts the same way, with ε and
// M = |cx| + |cy| + 2r, and δ = 8εM (ARC_SPAWN_OFFSET_PER_M), twice the
// segment's, because the point is found with more rounding:
//
// - q* is the hit point's projection on the circle, c + r·v/|v| with
//   v = h − c, its angle clamped into the range minus τ/r = 512δ/r at
//   either end (the middle of the range when that leaves nothing); the
//   computed q (the projection, or c + r·(cos φ, sin φ) for a clamped angle
//   φ) lies within 3εM of the circle and of q*.
// - o' = fl(q ± fl(δ·n)), n the unit normal at q (the direction from c,
//   turned to face the side the hit's normal faces), lies on the side it
//   leaves to at a distance from the circle between
//     δ(1 − 4ε) − 3εM − 1.01ε(M + 2δ) ≥ 3.9εM > 0   and   12.1εM,
//   and |o' − q*| < 12.1εM.  (The circle's curvature moves o' from its
//   tangent line by |o' − q*|²/(2r), far below εM.)
// - A itself is never met again at the root near o': its query takes, for
//   the arc a ray leaves, only the far end of the chord from q, for a
//   direction into the disk (b < 0, scene/arc_query.h); a direction out of
//   the disk meets its circle nowhere beyond q.  Which of the two the query
//   sees is decided by the sign of b computed from o', and a direction
//   within a few ε of the tangent may see it differently from the side of
//   its offset: the start then moves to the disk's outside (curvedStart),
//   so that no ray starts inside the disk that its query lets out through
//   A unmet.  So the offset serves only the neighbours.
// - A neighbour N meeting A at an end B at the angle α (between N and A's
//   tangent at B, on the side left to) lies at least |q* − B| sin(α − τ/2r)
//   from q*: the chord from B to q* turns from the tangent by half the arc's
//   angle between them.  With τ = 4096εM that exceeds 12.1εM for α from 0.2°
//   plus τ/2r to 179.8° minus it; since M ≥ 2r, τ/2r is at least 0.014°,
//   and it grows only for an arc small beside its distance from the origin.
// A segment's neighbour that is an arc is met at its tangent line the same
// way, the arc's deviation from that line over τ being τ²/2r.
//
// Moving the point along the arc turns its normal: a direction drawn about
// the hit's normal that grazes the surface may point to the other side of
// the surface at q (into the disk at the hit, out of it at q, say), where it
// would leave through the arc.  Such a direction, on different sides at the
// hit and at q, is within the angle between the two normals (τ/r at most)
// of the tangent at the hit, at some angle β; it starts instead from the
// hit's own point of the circle turned towards q by β/2, where it still
// points to the side it does at the hit, δ off it along the normal there.
// That point lies β·r/2 from an end the hit may lie on, which keeps it in
// the neighbour's corner for every β well above the offset's δ/r (a
// direction within a few ε·M/r of the tangent remains undecided).
struct SurfacePoint {
    float x = 0.0f;           // q, on the segment or arc
    float y = 0.0f;
    float normalX = 0.0f;     // the unit normal at q (facing the side the ray arrived from)
    float normalY = 0.0f;
    float offset = 0.0f;      // δ
    int32_t segment = -1;     // the primitive (Scene::isArc), which rays from here leave out

    // On an arc: the arc, and, when the hit was moved along it to q, the
    // hit's own point of the circle and its normal (see arcSurfacePoint).
    const PreparedArc* arc = nullptr;
    bool moved = false;
    float hitX = 0.0f;
    float hitY = 0.0f;
    float hitNormalX = 0.0f;
    float hitNormalY = 0.0f;

    // Where a ray along (dirX, dirY) from this point starts: δ off the
    // segment, on the side the direction points to.
    float startX(float dirX, float dirY) const {
        if (arc) return curvedStart(dirX, dirY, 0);
        return x + sideOffset(dirX, dirY) * normalX;
    }
    float startY(float dirX, float dirY) const {
        if (arc) return curvedStart(dirX, dirY, 1);
        return y + sideOffset(dirX, dirY) * normalY;
    }

private:
    float sideOffset(float dirX, float dirY) const {
        return dirX * normalX + dirY * normalY < 0.0f ? -offset : offset;
    }

    // An arc's start (coordinate `axis`): from q, or from the hit's point
    // for a direction on different sides of the surface there and at q;
    // on the side the direction points to, unless that is the disk's side
    // and the query, from there, would see the ray head out of the disk
    // (b ≥ 0, scene/arc_query.h), when it starts on the other side.
    float curvedStart(float dirX, float dirY, int axis) const {
        const float centerX = arc->centerX, centerY = arc->centerY;
        const float atHit = dirX * hitNormalX + dirY * hitNormalY;
        const bool fromHit = moved && (dirX * normalX + dirY * normalY < 0.0f) != (atHit < 0.0f);
        float px = x, py = y, nx = normalX, ny = normalY;
        if (fromHit) {
            // The hit's point turned towards q by half the angle β between
            // the direction and the tangent there (|atHit| = sin β): the
            // direction keeps its side there, and the point is β·r/2 from an
            // end the hit may lie on.
            const float turn = 0.5f * std::fabs(atHit);
            const float ux = hitX - centerX, uy = hitY - centerY;
            const float sign = ux * (y - centerY) - uy * (x - centerX) < 0.0f ? -1.0f : 1.0f;
            const float c = std::cos(turn), s = sign * std::sin(turn);
            px = centerX + (ux * c - uy * s);
            py = centerY + (ux * s + uy * c);
            nx = hitNormalX * c - hitNormalY * s;
            ny = hitNormalX * s + hitNormalY * c;
        }
        float side = dirX * nx + dirY * ny < 0.0f ? -offset : offset;
        float ox = px + side * nx, oy = py + side * ny;
        const bool towardsCentre = side * (nx * (centerX - px) + ny * (centerY - py)) > 0.0f;
        if (towardsCentre && !((ox - centerX) * dirX + (oy - centerY) * dirY < 0.0f)) {
            side = -side;
            ox = px + side * nx;
            oy = py + side * ny;
        }
        return axis == 0 ? ox : oy;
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

// The point of the arc, primitive `primitive`, nearest the hit point
// (hitX, hitY), clamped as above, with the unit normal there facing the
// side (normalX, normalY) faces.
inline SurfacePoint arcSurfacePoint(const Scene& scene, int32_t primitive, float hitX, float hitY, float normalX,
                                    float normalY) {
    const PreparedArc& a = scene.arcOf(primitive);
    const float vx = hitX - a.centerX;
    const float vy = hitY - a.centerY;
    const float length = std::sqrt(vx * vx + vy * vy);
    const float hitUx = length > 0.0f ? vx / length : 1.0f;
    const float hitUy = length > 0.0f ? vy / length : 0.0f;
    float ux = hitUx;
    float uy = hitUy;
    if (!a.full) {
        const float m = a.spawnReserveAngle;
        // The angle from the range's start, counter-clockwise, in [0, 2π).
        const float twoPi = 2.0f * static_cast<float>(M_PI);
        float past = std::atan2(a.fromX * uy - a.fromY * ux, a.fromX * ux + a.fromY * uy);
        if (past < 0.0f) past += twoPi;
        const float clamped = m >= 0.5f * a.width ? 0.5f * a.width
                              : past > a.width ? (past - a.width < twoPi - past ? a.width - m : m)
                                               : std::clamp(past, m, a.width - m);
        if (clamped != past) {
            const float phi = a.from + clamped;
            ux = std::cos(phi);
            uy = std::sin(phi);
        }
    }
    const float facing = hitUx * normalX + hitUy * normalY < 0.0f ? -1.0f : 1.0f;
    SurfacePoint p;
    p.x = a.centerX + a.radius * ux;
    p.y = a.centerY + a.radius * uy;
    p.normalX = facing * ux;
    p.normalY = facing * uy;
    p.offset = a.spawnOffset;
    p.arc = &a;
    if (ux != hitUx || uy != hitUy) {
        p.moved = true;
        p.hitX = a.centerX + a.radius * hitUx;
        p.hitY = a.centerY + a.radius * hitUy;
        p.hitNormalX = facing * hitUx;
        p.hitNormalY = facing * hitUy;
    }
    p.segment = primitive;
    return p;
}

// The point where a ray met `hit` (found), at its hit point (hitX, hitY) =
// origin + t·direction.
inline SurfacePoint surfacePoint(const Scene& scene, const HitRecord& hit, float hitX, float hitY) {
    if (scene.isArc(hit.segment)) return arcSurfacePoint(scene, hit.segment, hitX, hitY, hit.normalX, hit.normalY);
    const PreparedSegment& s = scene.prepared[hit.segment];
    const float u = ((hitX - s.originX) * s.edgeX + (hitY - s.originY) * s.edgeY) * s.inverseLengthSquared;
    return surfacePointAt(scene, hit.segment, u, hit.normalX, hit.normalY);
}

// The ray query against one arc: the nearest crossing at t ≥ 0, its side and its exact normal.
#pragma once

#include <cmath>
#include <cstdint>

#include "scene/arc.h"

// Ray o + t·d against the circle |x − c| = r, then the arc's range.
//
// With f = o − c, the crossings solve  a·t² + 2b·t + k = 0,  a = d·d,
// b = f·d, k = f·f − r².  The textbook discriminant b² − a·k cancels
// catastrophically near tangency (both terms large, their difference
// small).  Instead, with l = f − (b/a)·d the vector from the centre to the
// point of the ray's line nearest to it,
//   b² − a·k = a·(r² − l·l) = a·(r − |l|)·(r + |l|),
// where r − |l| is a difference of two numbers each known to a few ulps:
// the tangent case |l| = r is found to the precision of the geometry, not of
// its square.  The roots then come without a second cancellation:
//   q = −(b + sign(b)·√disc),   t0 = k / q,   t1 = q / a,
// the one of them computed as a quotient by q being the one that would have
// subtracted nearly equal numbers.  The smaller root is where the ray
// enters the disk (it arrives from outside), the larger where it leaves it
// (from inside); a tangent ray's double root counts as entering.  A root
// counts when t ≥ 0 and the point f + t·d, from the centre, lies in the
// arc's range; the nearer counting root is the crossing.
//
// A ray leaving the arc (the one its query leaves out) starts on the circle
// up to its spawn offset, so k is zero up to rounding and its roots are 0
// and −2b/a.  Only the second is real: the ray meets its own circle again
// only when it heads into the disk (b < 0), at the far end of the chord,
// arriving from inside; heading out (b ≥ 0) it never meets the circle
// again.  So for the leaving arc the query takes t = −2b/a alone, when
// b < 0: never the root at t ≈ 0 (a chord is short only for a direction
// that is itself within that chord's angle of the tangent, and then the
// ray does meet the surface again that soon).  render/ray_spawn.h starts a
// ray that heads out (b ≥ 0) outside the disk, so none slips out through
// its own arc unmet.
//
// The normal is the direction from the centre to the crossing point,
// normalised by that point's own distance (not by r, so it is a unit vector
// to an ulp whatever the rounding of t), turned to face back along the ray.
// The side, as for segments: 0 when the ray arrives from the left of the
// arc's direction of travel, which is the centre's side of a
// counter-clockwise arc and the far side of a clockwise one.

struct ArcCrossing {
    float t = -1.0f;
    uint32_t side = 0;
    float normalX = 0.0f;   // unit normal facing back towards the ray's origin
    float normalY = 0.0f;
};

namespace arc_detail {

inline bool counts(const PreparedArc& a, float fx, float fy, float dx, float dy, float t, bool fromInside,
                   ArcCrossing& out) {
    if (!(t >= 0.0f)) return false;
    const float px = fx + t * dx;
    const float py = fy + t * dy;
    if (!a.covers(px, py)) return false;
    const float length = std::sqrt(px * px + py * py);
    if (!(length > 0.0f)) return false;
    const float outward = fromInside ? -1.0f : 1.0f;
    out.t = t;
    out.side = fromInside == a.counterClockwise ? 0u : 1u;
    out.normalX = outward * (px / length);
    out.normalY = outward * (py / length);
    return true;
}

}  // namespace arc_detail

// The nearest crossing of arc `a` by the ray from (ox, oy) along (dx, dy);
// `leaving` for the arc the ray leaves (see above).  False when it has none.
inline bool crossArc(const PreparedArc& a, float ox, float oy, float dx, float dy, bool leaving, ArcCrossing& out) {
    const float fx = ox - a.centerX;
    const float fy = oy - a.centerY;
    const float dd = dx * dx + dy * dy;
    if (!(dd > 0.0f) || !std::isfinite(dd)) return false;
    const float b = fx * dx + fy * dy;
    if (leaving) {
        if (!(b < 0.0f)) return false;
        return arc_detail::counts(a, fx, fy, dx, dy, (-2.0f * b) / dd, true, out);
    }
    const float k = b / dd;
    const float lx = fx - k * dx;
    const float ly = fy - k * dy;
    const float l = std::sqrt(lx * lx + ly * ly);
    if (!(l <= a.radius)) return false;
    const float disc = dd * ((a.radius - l) * (a.radius + l));
    const float root = std::sqrt(disc);
    const float q = -(b + std::copysign(root, b));
    const float fl = std::sqrt(fx * fx + fy * fy);
    const float c = (fl - a.radius) * (fl + a.radius);
    float t0 = q == 0.0f ? 0.0f : c / q;
    float t1 = q / dd;
    if (t1 < t0) {
        const float swap = t0;
        t0 = t1;
        t1 = swap;
    }
    if (arc_detail::counts(a, fx, fy, dx, dy, t0, false, out)) return true;
    return t1 != t0 && arc_detail::counts(a, fx, fy, dx, dy, t1, true, out);
}

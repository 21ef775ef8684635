// Tests of the arc query: crossings against a double-precision reference, rays leaving a curve, the tie with segments, the hierarchy against the scan, a mirror's focus.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/bsdf.h"
#include "render/bsdfs/surface_kinds.h"
#include "render/ray_spawn.h"
#include "scene/arc_query.h"
#include "scene/scene.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double EPS = 0x1p-24;

Arc arcOf(float cx, float cy, float r, float start, float sweep, Material material = Material{}) {
    Arc a;
    a.centerX = cx, a.centerY = cy, a.radius = r;
    a.startAngle = start, a.sweepAngle = sweep;
    a.color = Color{0.5f, 0.5f, 0.5f};
    a.material = material;
    return a;
}

Segment segmentOf(float x0, float y0, float x1, float y1) {
    Segment s;
    s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
    s.color = Color{0.5f, 0.5f, 0.5f};
    return s;
}

// ---- the reference ----

// One root of the ray against the exact circle of the float arc, in double:
// its t, whether the ray arrives from inside, the point, and how far it is
// from being ambiguous (the line's clearance from tangency, and the arc
// length from the point to the nearer end of the range).
struct ReferenceRoot {
    double t, px, py;
    bool fromInside;
    double tangency, endDistance;
};

// The angle from the range's start counter-clockwise to direction (px, py), in [0, 2π).
double pastStart(const PreparedArc& a, double px, double py) {
    double past = std::atan2(a.fromX * py - a.fromY * px, a.fromX * px + a.fromY * py);
    if (past < 0) past += 2 * PI;
    return past;
}

// The roots of the ray (the float inputs, exactly) at t ≥ 0 that lie on the
// arc's range (as the double angle of their point tells), nearest first.
std::vector<ReferenceRoot> referenceRoots(const PreparedArc& a, double ox, double oy, double dx, double dy) {
    const double fx = ox - a.centerX, fy = oy - a.centerY;
    const double dd = dx * dx + dy * dy;
    const double along = -(fx * dx + fy * dy) / dd;   // the parameter of the line's point nearest the centre
    const double lx = fx + along * dx, ly = fy + along * dy;
    const double l = std::hypot(lx, ly), r = a.radius;
    std::vector<ReferenceRoot> roots;
    if (l > r) return roots;
    const double half = std::sqrt((r - l) * (r + l) / dd);
    for (const double t : {along - half, along + half}) {
        if (t < 0) continue;
        ReferenceRoot root;
        root.t = t;
        root.px = fx + t * dx, root.py = fy + t * dy;
        root.fromInside = t > along;
        root.tangency = r - l;
        const double past = pastStart(a, root.px, root.py);
        const double width = a.full ? 2 * PI : static_cast<double>(a.width);
        if (!a.full && past > width) continue;
        root.endDistance = a.full ? INFINITY : r * std::min(past, width - past);
        roots.push_back(root);
    }
    return roots;
}

// ---- the arcs and rays of the reference test ----

struct ArcCase {
    const char* name;
    float cx, cy, r, start, sweep;
    float reach;   // rays start within this distance of the centre
};

const ArcCase ARC_CASES[] = {
    {"a full unit circle", 0.0f, 0.0f, 1.0f, 0.0f, 7.0f, 40.0f},
    {"a counter-clockwise half of radius 1e-3 off the origin", 0.3f, -0.2f, 1e-3f, 0.5f, 3.14159265f, 1.0f},
    {"a clockwise arc of 100 degrees", -2.0f, 1.0f, 0.7f, 2.0f, -1.745f, 30.0f},
    {"a counter-clockwise arc of 300 degrees", 1.0f, 1.0f, 2.0f, -1.0f, 5.236f, 60.0f},
    {"an arc of radius 1e4 through the origin's neighbourhood", 0.0f, -1e4f, 1e4f, 1.4f, 0.3416f, 1.02e4f},
    {"a full circle of radius 1e-3", -0.25f, 0.4f, 1e-3f, 0.0f, -7.0f, 0.5f},
};

struct Ray {
    float ox, oy, dx, dy;
};

// Rays of four families: random ones, ones nearly tangent (their line's
// distance from the centre within 10^-2..10^-1 of r on either side), ones
// through points near the range's ends, and ones aimed at the centre.
std::vector<Ray> raysFor(const ArcCase& c, const PreparedArc& a, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Ray> rays;
    auto originNear = [&](double& ox, double& oy) {
        const double angle = 2 * PI * unit(rng);
        const double distance = c.r + (c.reach - c.r) * unit(rng);
        ox = c.cx + distance * std::cos(angle);
        oy = c.cy + distance * std::sin(angle);
    };
    for (int i = 0; i < 400; ++i) {
        double ox, oy;
        originNear(ox, oy);
        const double angle = 2 * PI * unit(rng);
        rays.push_back(Ray{float(ox), float(oy), float(std::cos(angle)), float(std::sin(angle))});
    }
    for (int i = 0; i < 400; ++i) {
        double ox, oy;
        originNear(ox, oy);
        // The line from the origin at distance p from the centre.
        const double fx = ox - c.cx, fy = oy - c.cy, f = std::hypot(fx, fy);
        const double clearance = std::pow(10.0, -2.0 + unit(rng)) * (i % 2 ? 1.0 : -1.0);
        const double p = c.r * (1.0 - clearance);
        if (p >= f) continue;
        const double turn = std::asin(p / f) * (i % 4 < 2 ? 1.0 : -1.0);
        const double base = std::atan2(-fy, -fx);
        rays.push_back(Ray{float(ox), float(oy), float(std::cos(base + turn)), float(std::sin(base + turn))});
    }
    const double ends[2] = {a.from, a.from + a.width};
    for (int i = 0; i < 400; ++i) {
        double ox, oy;
        originNear(ox, oy);
        const double angle = ends[i % 2] + (unit(rng) - 0.5) * std::pow(10.0, -6.0 * unit(rng)) * 0.1;
        const double tx = c.cx + c.r * std::cos(angle) - ox, ty = c.cy + c.r * std::sin(angle) - oy;
        const double len = std::hypot(tx, ty);
        rays.push_back(Ray{float(ox), float(oy), float(tx / len), float(ty / len)});
    }
    for (int i = 0; i < 50; ++i) {
        double ox, oy;
        originNear(ox, oy);
        const double tx = c.cx - ox, ty = c.cy - oy, len = std::hypot(tx, ty);
        rays.push_back(Ray{float(ox), float(oy), float(tx / len), float(ty / len)});
    }
    return rays;
}

// Every crossing the float query reports is the reference's nearest root on
// the arc, at the point and side the reference gives, and every root the
// reference finds clear of ambiguity is reported.  A root is ambiguous when
// its line is within T = 64ε(|o − c| + r) of tangency or its point within T
// of an end (the inputs' own rounding decides those); the point's tolerance
// is 64ε(|o − c| + r)(1 + r / √(r² − l²)), the sensitivity of a root to
// rounding in the line's distance l.  The textbook discriminant b² − ac
// misses the near-tangent hits from afar by orders of magnitude more.
TEST(ArcQuery, AgreesWithTheDoublePrecisionReference) {
    std::mt19937 rng(2025);
    for (const ArcCase& c : ARC_CASES) {
        Scene scene;
        scene.addArc(arcOf(c.cx, c.cy, c.r, c.start, c.sweep));
        scene.prepare();
        const PreparedArc& a = scene.preparedArcs[0];
        int checked = 0, clear = 0;
        for (const Ray& ray : raysFor(c, a, rng)) {
            const double fx = double(ray.ox) - a.centerX, fy = double(ray.oy) - a.centerY;
            const double scale = std::hypot(fx, fy) + a.radius;
            const double T = 64 * EPS * scale;
            const std::vector<ReferenceRoot> roots = referenceRoots(a, ray.ox, ray.oy, ray.dx, ray.dy);
            bool ambiguous = false;
            for (const ReferenceRoot& root : roots) ambiguous |= root.tangency < T || root.endDistance < T;
            // A root just off an end, or a tangent line just off the circle, is ambiguous too.
            const double l = [&] {
                const double along = -(fx * ray.dx + fy * ray.dy) / (double(ray.dx) * ray.dx + double(ray.dy) * ray.dy);
                return std::hypot(fx + along * ray.dx, fy + along * ray.dy);
            }();
            ambiguous |= std::fabs(a.radius - l) < T;
            if (!a.full) {
                for (const double sign : {-1.0, 1.0}) {
                    const double along = -(fx * ray.dx + fy * ray.dy) / (double(ray.dx) * ray.dx + double(ray.dy) * ray.dy);
                    const double dd = double(ray.dx) * ray.dx + double(ray.dy) * ray.dy;
                    if (l > a.radius) break;
                    const double t = along + sign * std::sqrt((a.radius - l) * (a.radius + l) / dd);
                    const double past = pastStart(a, fx + t * ray.dx, fy + t * ray.dy);
                    const double gap = std::min(std::fabs(past - a.width), std::min(past, 2 * PI - past));
                    ambiguous |= t >= -T && a.radius * gap < T;
                }
            }
            ++checked;
            const HitRecord hit = scene.intersect(ray.ox, ray.oy, ray.dx, ray.dy);
            if (ambiguous) continue;
            ++clear;
            const std::string where = std::string(c.name) + ": ray from (" + std::to_string(ray.ox) + ", " +
                                      std::to_string(ray.oy) + ") along (" + std::to_string(ray.dx) + ", " +
                                      std::to_string(ray.dy) + ")";
            if (roots.empty()) {
                EXPECT_FALSE(hit.found()) << where << " meets nothing, yet t = " << hit.t;
                continue;
            }
            ASSERT_TRUE(hit.found()) << where << " misses the root at t = " << roots[0].t;
            const ReferenceRoot& root = roots[0];
            const double tolerance =
                64 * EPS * scale * (1 + a.radius / std::sqrt(root.tangency * (2 * a.radius - root.tangency)));
            const double hx = fx + double(hit.t) * ray.dx, hy = fy + double(hit.t) * ray.dy;
            EXPECT_LE(std::hypot(hx - root.px, hy - root.py), tolerance) << where;
            EXPECT_EQ(hit.side, root.fromInside == a.counterClockwise ? 0u : 1u) << where;
            // The normal: unit, along the radius, facing back along the ray.
            EXPECT_NEAR(std::hypot(hit.normalX, hit.normalY), 1.0, 4 * EPS) << where;
            const double radial = (root.px * hit.normalY - root.py * hit.normalX) / std::hypot(root.px, root.py);
            EXPECT_LE(std::fabs(radial), tolerance / a.radius + 4 * EPS) << where;
            EXPECT_LT(hit.normalX * ray.dx + hit.normalY * ray.dy, 0.0f) << where;
        }
        // Most rays are clear of ambiguity (the ones nearest an end are not, by design).
        EXPECT_GT(clear, checked * 2 / 3) << c.name;
    }
}

// ---- rays leaving a curve ----

// From points of the arc (reached by a ray from either side, near its ends
// and between), rays leave in directions swept over both sides, ever closer
// to the tangent.  The exact ray from the point met, in double, meets the
// circle again only heading into the disk, at the chord's far end; the
// query (leaving the arc out as the estimators do) finds that far end when
// it is on the arc clear of the ends and the direction is more than 2^-15
// rad from the tangent (nearer, rounding may take it for one heading out,
// which leaves the disk at once), and never meets the arc closer than the chord's
// length less the tolerance: no self-hit at t ≈ 0, no missed hit.
TEST(ArcQuery, RaysLeavingACurveMeetItOnlyAtTheFarEndOfTheirChord) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const ArcCase& c : ARC_CASES) {
        Scene scene;
        scene.addArc(arcOf(c.cx, c.cy, c.r, c.start, c.sweep));
        scene.prepare();
        const PreparedArc& a = scene.preparedArcs[0];
        const double width = a.full ? 2 * PI : double(a.width);
        int farHits = 0;
        for (int k = 0; k < 60; ++k) {
            // A point of the arc, a third of them within a hundredth of a radian of an end.
            const double past = k % 3 == 0 ? 1e-2 * unit(rng) : k % 3 == 1 ? width - 1e-2 * unit(rng) : width * unit(rng);
            const double angle = a.from + past;
            const double px = c.cx + c.r * std::cos(angle), py = c.cy + c.r * std::sin(angle);
            // Arrive from outside or inside along the radius.
            const double sign = k % 2 ? 1.0 : -1.0;
            const double ox = c.cx + (c.r + sign * 0.5 * c.r) * std::cos(angle);
            const double oy = c.cy + (c.r + sign * 0.5 * c.r) * std::sin(angle);
            const float dx = float(px - ox), dy = float(py - oy);
            const HitRecord hit = scene.intersect(float(ox), float(oy), dx, dy);
            if (!hit.found()) continue;   // the point rounded off an end
            const float hx = float(ox) + hit.t * dx, hy = float(oy) + hit.t * dy;
            const SurfacePoint at = surfacePoint(scene, hit, hx, hy);
            ASSERT_EQ(at.segment, 0);
            // Directions are drawn about the hit's own normal, as a bounce draws them.
            const double ha = std::atan2(double(hy) - c.cy, double(hx) - c.cx);
            const double hux = std::cos(ha), huy = std::sin(ha);   // unit, from the centre
            for (int j = 0; j < 200; ++j) {
                // Directions at angle φ from the outward radius, ever nearer ±π/2 at the sweep's ends.
                const double tilt = j < 100 ? PI * (j + 0.5) / 100 : PI / 2 - std::pow(10.0, -1.0 - 0.07 * (j - 100));
                const double phi = (j % 2 ? 1.0 : -1.0) * tilt;
                const double ddx = hux * std::cos(phi) - huy * std::sin(phi);
                const double ddy = hux * std::sin(phi) + huy * std::cos(phi);
                const float rdx = float(ddx), rdy = float(ddy);
                const float sx = at.startX(rdx, rdy), sy = at.startY(rdx, rdy);
                const HitRecord again = scene.intersect(sx, sy, rdx, rdy, at.segment);
                // The exact point the ray leaves from: its start projected on the circle.
                const double qa = std::atan2(double(sy) - c.cy, double(sx) - c.cx);
                const double qx = std::cos(qa), qy = std::sin(qa);   // unit, from the centre
                const double inward = -(qx * rdx + qy * rdy);   // cosine from the tangent, into the disk
                const std::string where = std::string(c.name) + ": point " + std::to_string(k) + ", direction " +
                                          std::to_string(j);
                if (inward <= 0.0) {
                    // Out of the disk it meets nothing, unless it is tangent to within rounding:
                    // then its chord, at most 2r·2^-20, is all it may meet.
                    if (again.found()) {
                        EXPECT_GT(inward, -0x1p-20) << where << " heads out of the disk, yet meets it at t = " << again.t;
                        EXPECT_LE(double(again.t), 2 * c.r * 0x1p-20 + 1e4 * EPS * (std::fabs(c.cx) + std::fabs(c.cy) + 2 * c.r)) << where;
                    }
                    continue;
                }
                const double chord = 2 * c.r * inward;
                // Where the exact chord ends, and whether that is clearly on the arc.
                const double ex = qx * c.r + chord * rdx, ey = qy * c.r + chord * rdy;
                const double endPast = pastStart(a, ex, ey);
                const double margin = 1e-3 * c.r + 4096 * 8 * EPS * (std::fabs(c.cx) + std::fabs(c.cy) + 2 * c.r);
                const bool clearlyOn = a.full || (endPast * c.r > margin && (width - endPast) * c.r > margin);
                const bool clearlyOff = !a.full && endPast > width && std::min(endPast - width, 2 * PI - endPast) * c.r > margin;
                if (again.found()) {
                    const double tol = 1e-3 * c.r + 1e4 * EPS * (std::fabs(c.cx) + std::fabs(c.cy) + 2 * c.r);
                    EXPECT_GE(double(again.t), chord - tol) << where << ": met again at t = " << again.t;
                    EXPECT_FALSE(clearlyOff) << where << " meets the arc beyond its end";
                    EXPECT_EQ(again.side, a.counterClockwise ? 0u : 1u) << where;
                }
                if (clearlyOn && inward > 0x1p-15) {
                    EXPECT_TRUE(again.found()) << where << " misses the far end of its chord";
                    farHits += again.found();
                }
            }
        }
        EXPECT_GT(farHits, 0) << c.name;
    }
}

// ---- the tie between a segment and an arc ----

// A segment along the unit circle's tangent x = 1 and the ray from (3, 0)
// along −x meet the circle's first root and the segment at t = 2 exactly:
// the arc wins (arcs come after every segment), scanned alone or through
// the arcs' hierarchy, with the segments scanned or through theirs.
TEST(ArcQuery, AnArcWinsTheTieWithASegmentAtEqualDistance) {
    for (const bool manySegments : {false, true}) {
        for (const int arcCount : {1, int(ARC_HIERARCHY_MIN_ARCS)}) {
            Scene scene;
            const int segments = manySegments ? 300 : 1;
            for (int i = 1; i < segments; ++i) scene.addSegment(segmentOf(50.0f + i, 5.0f, 50.0f + i, 6.0f));
            scene.addSegment(segmentOf(1.0f, -1.0f, 1.0f, 1.0f));
            scene.addArc(arcOf(0.0f, 0.0f, 1.0f, 0.0f, 7.0f));
            for (int i = 1; i < arcCount; ++i) scene.addArc(arcOf(-40.0f - 3 * i, 20.0f, 1.0f, 0.0f, 7.0f));
            scene.prepare();
            const HitRecord hit = scene.intersect(3.0f, 0.0f, -1.0f, 0.0f);
            ASSERT_TRUE(hit.found());
            EXPECT_EQ(hit.t, 2.0f);
            EXPECT_TRUE(scene.isArc(hit.segment)) << segments << " segments, " << arcCount << " arcs";
            EXPECT_EQ(hit.segment, static_cast<int32_t>(scene.preparedCount));
            // Leaving the arc out, the segment is what the ray meets at t = 2.
            const HitRecord past = scene.intersect(3.0f, 0.0f, -1.0f, 0.0f, hit.segment);
            EXPECT_FALSE(scene.isArc(past.segment));
            EXPECT_EQ(past.t, 2.0f);
        }
    }
}

// ---- the hierarchy ----

uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Mixed scenes (arcs of many sizes and sweeps, segments, some of them
// sharing endpoints with arcs, and some arcs repeated so that ties occur):
// the scene's query, through both hierarchies, gives the bits of the plain
// scan, the segments' own query followed by every arc in order, for random
// rays and for rays leaving a primitive.
TEST(ArcQuery, TheHierarchyAnswersAsThePlainScan) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (const int arcCount : {int(ARC_HIERARCHY_MIN_ARCS), 60, 300}) {
        for (const int segmentCount : {0, 20, 250}) {
            std::vector<Arc> arcs;
            std::vector<Segment> segments;
            for (int i = 0; i < arcCount; ++i) {
                const float r = std::pow(10.0f, -2.5f + 2.0f * (u(rng) + 1.0f) / 2.0f);
                Arc a = arcOf(u(rng), u(rng), r, 3.2f * u(rng), i % 5 == 0 ? 7.0f : 4.0f * u(rng) + (u(rng) > 0 ? 0.1f : -0.1f));
                arcs.push_back(a);
                if (i % 7 == 3) arcs.push_back(a);   // a twin: every crossing a tie
                if (i % 4 == 1 && static_cast<int>(segments.size()) < segmentCount) {
                    // A chord closing the arc, from its end back to its start.
                    const float e = a.startAngle + a.sweepAngle;
                    segments.push_back(segmentOf(a.centerX + r * std::cos(e), a.centerY + r * std::sin(e),
                                                 a.centerX + r * std::cos(a.startAngle),
                                                 a.centerY + r * std::sin(a.startAngle)));
                }
            }
            while (static_cast<int>(segments.size()) < segmentCount) {
                const float x = u(rng), y = u(rng);
                segments.push_back(segmentOf(x, y, x + 0.2f * u(rng), y + 0.2f * u(rng)));
            }
            Scene scene, segmentsOnly;
            for (const Segment& s : segments) scene.addSegment(s), segmentsOnly.addSegment(s);
            for (const Arc& a : arcs) scene.addArc(a);
            scene.prepare();
            segmentsOnly.prepare();
            ASSERT_TRUE(scene.arcHierarchy);
            const int32_t firstArc = static_cast<int32_t>(scene.preparedCount);
            int arcHits = 0;
            for (int k = 0; k < 3000; ++k) {
                const float angle = 3.2f * u(rng);
                const float ox = 1.5f * u(rng), oy = 1.5f * u(rng), dx = std::cos(angle), dy = std::sin(angle);
                // Half the rays leave a primitive: from the point some ray met.
                int32_t skip = -1;
                float sx = ox, sy = oy;
                if (k % 2) {
                    const HitRecord first = scene.intersect(ox, oy, dx, dy);
                    if (!first.found()) continue;
                    const SurfacePoint at = surfacePoint(scene, first, ox + first.t * dx, oy + first.t * dy);
                    const float nx = -dy, ny = dx;
                    sx = at.startX(nx, ny), sy = at.startY(nx, ny);
                    skip = at.segment;
                }
                const float rx = k % 2 ? -dy : dx, ry = k % 2 ? dx : dy;
                const HitRecord hit = scene.intersect(sx, sy, rx, ry, skip);
                const HitRecord segmentHit = segmentsOnly.intersect(sx, sy, rx, ry, skip < firstArc ? skip : -1);
                ArcNearest best;
                best.t = segmentHit.found() ? segmentHit.t : FLT_MAX;
                scanArcs(scene.preparedArcs.get(), scene.arcCount, sx, sy, rx, ry, skip >= firstArc ? skip - firstArc : -1, best);
                const std::string where = std::to_string(arcCount) + " arcs, " + std::to_string(segmentCount) +
                                          " segments, ray " + std::to_string(k);
                if (best.arc >= 0) {
                    ++arcHits;
                    ASSERT_EQ(hit.segment, firstArc + best.arc) << where;
                    EXPECT_EQ(bitsOf(hit.t), bitsOf(best.crossing.t)) << where;
                    EXPECT_EQ(hit.side, best.crossing.side) << where;
                    EXPECT_EQ(bitsOf(hit.normalX), bitsOf(best.crossing.normalX)) << where;
                    EXPECT_EQ(bitsOf(hit.normalY), bitsOf(best.crossing.normalY)) << where;
                } else {
                    ASSERT_EQ(hit.segment, segmentHit.segment) << where;
                    EXPECT_EQ(bitsOf(hit.t), bitsOf(segmentHit.t)) << where;
                    EXPECT_EQ(hit.side, segmentHit.side) << where;
                }
            }
            EXPECT_GT(arcHits, 20) << arcCount << " arcs, " << segmentCount << " segments";
        }
    }
}

// ---- a concave mirror ----

// A concave mirror arc of radius R about the origin, facing +x (its points
// at angles π ± 0.3), under a bundle along −x at heights |h| ≤ 0.05 R: each
// ray, reflected by the mirror's sampled direction at the hit's normal,
// crosses the axis where the exact geometry of a sphere puts it,
// R / (2 cos θ) from the centre with sin θ = h / R, to 10^-5 R; within
// 0.0007 R of the paraxial focus, R/2 from the mirror, which spherical
// aberration allows at |h| = 0.05 R (R / (2 cos θ) − R/2 ≤ 0.000626 R).
TEST(ArcMirror, FocusesAParaxialBundleAtHalfItsRadius) {
    for (const float R : {1.0f, 37.5f}) {
        Scene scene;
        scene.addArc(arcOf(0.0f, 0.0f, R, 3.14159265f - 0.3f, 0.6f, mirrorMaterial()));
        scene.prepare();
        for (int i = -20; i <= 20; ++i) {
            if (i == 0) continue;   // along the axis itself the crossing is every point
            const float h = 0.05f * R * i / 20.0f;
            const HitRecord hit = scene.intersect(2.0f * R, h, -1.0f, 0.0f);
            ASSERT_TRUE(hit.found()) << h;
            const BsdfSample s = sampleBsdf(hit, 1.0f, 0.0f, 0.5f, 0.5f, Transport::Radiance);
            const float hx = 2.0f * R - hit.t, hy = h;
            const SurfacePoint at = surfacePoint(scene, hit, hx, hy);
            const float ox = at.startX(s.wix, s.wiy), oy = at.startY(s.wix, s.wiy);
            // The reflected ray meets no more of the mirror, and crosses y = 0 at:
            EXPECT_FALSE(scene.intersect(ox, oy, s.wix, s.wiy, at.segment).found()) << h;
            const double crossing = ox - double(oy) * s.wix / s.wiy;
            const double sinTheta = double(h) / R;
            const double exact = -R / (2.0 * std::sqrt(1.0 - sinTheta * sinTheta));
            EXPECT_NEAR(crossing, exact, 1e-5 * R) << "R " << R << ", h " << h;
            EXPECT_NEAR(crossing, -R / 2.0, 0.0007 * R) << "R " << R << ", h " << h;
        }
    }
}

}  // namespace

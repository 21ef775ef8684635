// Shape geometry: the checks a shape's numbers must pass and the edges and arcs it becomes, one code for the loader and the viewer.
#include "io/scene_file/shape_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double DEGREE = kPi / 180.0;
constexpr double FULL_TURN = 2.0 * kPi;

std::string shortNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// JSON writes no infinity or NaN, and the loader no number beyond ±1e6: a radius is finite.
bool positiveRadius(const SceneShape& s) { return s.radius > 0.0f; }

// A circle is one counter-clockwise arc all the way round: its inside, to the left, is its glass.
ShapeCheck circle(const SceneShape& s, ShapeSink* sink) {
    if (!positiveRadius(s)) return {ShapeFault::RadiusNotPositive};
    if (sink) sink->arc(s.centerX, s.centerY, s.radius, 0.0, FULL_TURN);
    return {};
}

// An arc from "start" counter-clockwise to "end" (degrees, each taken modulo 360): a sweep in (0°, 360°).
ShapeCheck arc(const SceneShape& s, ShapeSink* sink) {
    if (!positiveRadius(s)) return {ShapeFault::RadiusNotPositive};
    double sweep = std::fmod(static_cast<double>(s.end) - s.start, 360.0);
    if (sweep < 0.0) sweep += 360.0;
    if (sweep == 0.0) return {ShapeFault::SameAngles};
    if (sink) sink->arc(s.centerX, s.centerY, s.radius, s.start * DEGREE, sweep * DEGREE);
    return {};
}

// A polygon's edges run from each point to the next and from the last to the first, turned counter-clockwise
// when the points run clockwise (the shoelace sum, twice the signed area, is negative).
ShapeCheck polygon(const SceneShape& s, ShapeSink* sink) {
    const std::vector<float>& p = s.points;
    const size_t n = p.size() / 2;
    if (n < 3) return {ShapeFault::TooFewPoints, n, 0};
    long double area = 0.0L;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        if (p[2 * i] == p[2 * j] && p[2 * i + 1] == p[2 * j + 1]) return {ShapeFault::SamePoint, i + 1, j + 1};
        area += static_cast<long double>(p[2 * i]) * p[2 * j + 1] - static_cast<long double>(p[2 * j]) * p[2 * i + 1];
    }
    if (area == 0.0L) return {ShapeFault::ZeroArea};
    if (!sink) return {};
    for (size_t k = 0; k < n; ++k) {
        const size_t i = area > 0.0L ? k : n - 1 - k;
        const size_t j = area > 0.0L ? (k + 1) % n : (2 * n - 2 - k) % n;
        sink->edge(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
    }
    return {};
}

double sag(double r, double h) { return r == 0.0 ? 0.0 : std::copysign(std::fabs(r) - std::sqrt(r * r - h * h), r); }

// A lens, in its own frame: x along the optical axis u = (cos a, sin a), y along v = (−sin a, cos a), the origin
// at "center".  With t the thickness and h = d/2 half the diameter, face 1 meets the axis at x = −t/2 and face 2
// at x = +t/2.  A face of radius R ≠ 0 is a circle through its vertex whose centre lies R inwards (positive R: a
// face bulging outwards, its centre inside the lens):
//
//     face 1: centre x = −t/2 + R1,    face 2: centre x = t/2 − R2.
//
// Its sag, how far the face at height y stands inwards of its vertex, is s(y) = sign(R)·(|R| − √(R² − y²)):
// face 1 lies at x = −t/2 + s1(y) and face 2 at x = t/2 − s2(y), so the lens is T(y) = t − s1(y) − s2(y) thick
// at height y.  T′(y) = −y·(sign R1/√(R1² − y²) + sign R2/√(R2² − y²)) keeps one sign on 0 < y < h, so T is
// monotonic there and the faces cross or meet inside the diameter exactly when t ≤ 0 or T(h) < 0 (T(h) = 0 is a
// knife edge: the faces meet on the rim).  A face also needs h ≤ |R|.
//
// The boundary, counter-clockwise (the glass to the left):
//
//              y
//      (x1,h)  ^   (x2,h)
//        +<----|-----+        top rim edge, from face 2 to face 1
//       (      |      )
//      ( face 1|  face 2)  ---> x (the axis, angle a)
//       (      |      )
//        +-----|---->+        bottom rim edge, from face 1 to face 2
//     (x1,−h)      (x2,−h)
//
// face 2 from (x2, −h) up to (x2, h), the top rim edge, face 1 from (x1, h) down to (x1, −h), the bottom rim
// edge.  As arcs about their centres, with φ = asin(h/|R|): face 2 convex runs from −φ to +φ (sweep +2φ),
// concave from π + φ to π − φ (sweep −2φ); face 1 convex from π − φ to π + φ (sweep +2φ), concave from φ to −φ
// (sweep −2φ).  A flat face is a segment, and a rim edge of no length (its ends the same floats) is left out.
ShapeCheck lens(const SceneShape& s, ShapeSink* sink) {
    const double t = s.thickness, d = s.diameter, r1 = s.r1, r2 = s.r2;
    const double h = d / 2.0;
    if (!(d > 0.0)) return {ShapeFault::DiameterNotPositive};
    const double radii[2] = {r1, r2};
    for (size_t f = 0; f < 2; ++f) {
        if (radii[f] != 0.0 && d > 2.0 * std::fabs(radii[f])) return {ShapeFault::DiameterExceedsFace, f + 1, 0};
    }
    const double rim = t - sag(r1, h) - sag(r2, h);   // T(h)
    if (!(t > 0.0) || rim < 0.0) return {ShapeFault::FacesCross};
    if (!sink) return {};
    const double a = s.angle * DEGREE;
    const double ux = std::cos(a), uy = std::sin(a);
    const double cx = s.centerX, cy = s.centerY;
    auto worldX = [&](double x, double y) { return cx + x * ux - y * uy; };
    auto worldY = [&](double x, double y) { return cy + x * uy + y * ux; };
    const double x1 = -t / 2.0 + sag(r1, h), x2 = t / 2.0 - sag(r2, h);   // the faces at the rim
    auto face = [&](double r, double vertex, double inward, bool up) {
        // `inward`: +1 for face 1 (its centre at vertex + R), −1 for face 2.
        if (r == 0.0) {
            const double y0 = up ? -h : h;
            sink->edge(worldX(vertex, y0), worldY(vertex, y0), worldX(vertex, -y0), worldY(vertex, -y0));
            return;
        }
        const double phi = std::asin(std::min(1.0, h / std::fabs(r)));
        const double centre = vertex + inward * r;
        // The face lies on the side of its centre facing outwards (−x for face 1) when convex.
        const bool onMinusX = (inward > 0) == (r > 0);
        const double start = onMinusX ? (up ? kPi + phi : kPi - phi) : (up ? -phi : phi);
        const double sweep = (up == onMinusX ? -2.0 : 2.0) * phi;
        sink->arc(worldX(centre, 0.0), worldY(centre, 0.0), std::fabs(r), start + a, sweep);
    };
    auto rimEdge = [&](double xa, double xb, double y) {
        const float x0 = static_cast<float>(worldX(xa, y)), y0 = static_cast<float>(worldY(xa, y));
        const float xe = static_cast<float>(worldX(xb, y)), ye = static_cast<float>(worldY(xb, y));
        if (x0 != xe || y0 != ye) sink->edge(worldX(xa, y), worldY(xa, y), worldX(xb, y), worldY(xb, y));
    };
    face(r2, t / 2.0, -1.0, true);
    rimEdge(x2, x1, h);
    face(r1, -t / 2.0, 1.0, false);
    rimEdge(x1, x2, -h);
    return {};
}

}  // namespace

ShapeCheck shapeGeometry(const SceneShape& shape, ShapeSink* sink) {
    switch (shape.type) {
    case ShapeType::Circle: return circle(shape, sink);
    case ShapeType::Arc: return arc(shape, sink);
    case ShapeType::Polygon: return polygon(shape, sink);
    case ShapeType::Lens: return lens(shape, sink);
    }
    return {};
}

const char* shapeFaultKey(ShapeFault fault) {
    switch (fault) {
    case ShapeFault::RadiusNotPositive: return "radius";
    case ShapeFault::SameAngles: return "end";
    case ShapeFault::TooFewPoints:
    case ShapeFault::SamePoint:
    case ShapeFault::ZeroArea: return "points";
    case ShapeFault::DiameterNotPositive:
    case ShapeFault::DiameterExceedsFace: return "diameter";
    case ShapeFault::FacesCross: return "thickness";
    case ShapeFault::None: break;
    }
    return "";
}

std::string shapeFaultWords(const SceneShape& s, const ShapeCheck& check) {
    switch (check.fault) {
    case ShapeFault::RadiusNotPositive:
        return "\"radius\" must be positive, not " + shortNumber(s.radius);
    case ShapeFault::SameAngles:
        return "\"start\" and \"end\" are the same angle (a full circle is a \"circle\")";
    case ShapeFault::TooFewPoints:
        return "a polygon needs at least 3 points, not " + std::to_string(check.first);
    case ShapeFault::SamePoint:
        return "points " + std::to_string(check.first) + " and " + std::to_string(check.second) + " are the same point";
    case ShapeFault::ZeroArea:
        return "the polygon has zero area (its points lie on one line)";
    case ShapeFault::DiameterNotPositive:
        return "\"diameter\" must be positive, not " + shortNumber(s.diameter);
    case ShapeFault::DiameterExceedsFace: {
        const double r = check.first == 1 ? s.r1 : s.r2;
        return "the diameter " + shortNumber(s.diameter) + " exceeds 2|" + (check.first == 1 ? "r1" : "r2") +
               "| = " + shortNumber(2.0 * std::fabs(r)) + " (a face is no wider than its circle)";
    }
    case ShapeFault::FacesCross:
        return "the faces cross or meet inside the diameter (the thickness " + shortNumber(s.thickness) +
               " is too small for r1 " + shortNumber(s.r1) + " and r2 " + shortNumber(s.r2) + ")";
    case ShapeFault::None:
        break;
    }
    return "";
}

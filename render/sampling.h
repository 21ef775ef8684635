// The constants and direction warps the physically based estimators, surfaces and lights share.
#pragma once

#include <algorithm>
#include <cmath>

namespace sampling {

constexpr float TWO_PI = 6.28318530717958647692f;
constexpr double TWO_PI_DOUBLE = 6.283185307179586;   // for the sums formed in double

// In the plane a direction is an angle: a density over directions is per
// radian, and the uniform one over the whole circle is 1/2π.
constexpr float UNIFORM_DIRECTION_PDF = 1.0f / TWO_PI;

struct Direction {
    float x;
    float y;
};

// The unit direction at `angle` radians from the x axis, counter-clockwise.
inline Direction directionAt(float angle) { return Direction{std::cos(angle), std::sin(angle)}; }

// A direction uniform over the circle, by one uniform number u in [0, 1):
// the angle 2πu, density 1/2π.
inline Direction uniformDirection(float u) { return directionAt(TWO_PI * u); }

// A direction on the side the unit normal (normalX, normalY) faces, drawn by
// the cosine of its angle θ to the normal.  In the plane ∫ cos θ dθ over the
// half circle is 2, so the density is cos θ / 2; its distribution function
// is (1 + sin θ) / 2, and inverting it at u gives sin θ = 2u − 1.  The
// direction is (cos θ, sin θ) in the frame of the normal n and its tangent
// (−n.y, n.x); `cos` is cos θ, from which the caller forms its density.
struct CosineDirection {
    float x;
    float y;
    float cos;
};

inline CosineDirection cosineDirection(float u, float normalX, float normalY) {
    const float s = 2.0f * u - 1.0f;
    const float c = std::sqrt(std::max(0.0f, 1.0f - s * s));
    return CosineDirection{c * normalX - s * normalY, c * normalY + s * normalX, c};
}

}  // namespace sampling

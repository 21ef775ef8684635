// The known answer of an absorbing slab of index 1 between a light segment and the picture: exp(−a·d/|cos θ|) over the light's angle.
#pragma once

#include <algorithm>
#include <cmath>

#include "render/bsdfs/surface_kinds.h"
#include "scene/scene.h"
#include "scene_fixtures.h"

namespace absorbing_slab {

// A slab y ∈ [bottom, top] of glass of index 1 (no reflection, no bending)
// whose inside absorbs a per unit length, and a horizontal light at
// height ly > top from x0 to x1 of radiance le.  A point p sees each point
// q of the light along a straight line, which runs inside the slab for the
// length ℓ(q) = (the part of [p.y, ly] within [bottom, top]) · |q − p| / |q.y − p.y|,
// that is d / |cos θ| for a slab of thickness d crossed at θ from its
// normal; the light arrives multiplied by exp(−a ℓ).  The picture's value
// at p is the mean over directions,
//   (1/2π) ∫ le exp(−a ℓ(q)) dθ,   dθ = |(q − p) × e| / |q − p|² du,
// over the light q = (x0, ly) + u e, e = (x1 − x0, 0), u ∈ [0, 1], here by
// the midpoint rule on `steps` points.
struct Slab {
    double bottom, top, a;
    double lightY, lightX0, lightX1, le;

    double valueAt(double px, double py, int steps = 400) const {
        const double ex = lightX1 - lightX0;
        const double low = std::min(py, lightY), high = std::max(py, lightY);
        const double inside = std::max(0.0, std::min(high, top) - std::max(low, bottom));
        double sum = 0.0;
        for (int i = 0; i < steps; ++i) {
            const double qx = lightX0 + (i + 0.5) / steps * ex;
            const double dx = qx - px, dy = lightY - py;
            const double r2 = dx * dx + dy * dy;
            const double length = inside * std::sqrt(r2) / std::fabs(dy);
            sum += std::exp(-a * length) * std::fabs(dy * ex) / r2;
        }
        return le * sum / steps / (2.0 * 3.141592653589793);
    }
};

// The case the estimators' tests render: a light at y = 0.4 from x = −0.1 to
// 0.1 of radiance 2 over a slab y ∈ [−0.15, 0.15] absorbing `absorption`,
// counter-clockwise and wide enough (x ∈ [−3, 3]) that no ray from a point
// of the pictures to the light meets its ends; added to `scene` unprepared.
inline void addLightOverSlab(Scene& scene, Color absorption) {
    using fixtures::segment;
    scene.addSegment(segment(-0.1f, 0.4f, 0.1f, 0.4f, Color{2.0f, 2.0f, 2.0f}, true));
    const Color clear{1.0f, 1.0f, 1.0f};
    const Material slab = glassMaterial(1.0f, 0.0f, absorption);
    scene.addSegment(segment(-3.0f, -0.15f, 3.0f, -0.15f, clear, false, slab));
    scene.addSegment(segment(3.0f, -0.15f, 3.0f, 0.15f, clear, false, slab));
    scene.addSegment(segment(3.0f, 0.15f, -3.0f, 0.15f, clear, false, slab));
    scene.addSegment(segment(-3.0f, 0.15f, -3.0f, -0.15f, clear, false, slab));
}

// That case's answer for an absorption of a per unit length.
inline Slab lightOverSlab(double a) { return Slab{-0.15, 0.15, a, 0.4, -0.1, 0.1, 2.0}; }

}  // namespace absorbing_slab

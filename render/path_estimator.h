// estimatePath: physically based path tracing of the light reaching one point of the plane, through diffuse, mirror and glass segments.
#pragma once

#include <algorithm>
#include <cmath>

#include "common/color.h"
#include "render/estimator.h"   // RAY_EPSILON
#include "scene/scene.h"

// The picture's quantity at a point is the mean radiance arriving over all
// directions, (1/2π) ∫ L(x, ω) dω.  One path estimates it with one direction
// ω drawn uniformly (pdf 1/2π): the estimate is L(x, ω), followed back
// through the scene.
//
// At each hit the path gathers what the surface emits and scatters on:
//   L += beta * Le,   beta *= f · cos / pdf
// - Diffuse: in the plane the Lambertian BRDF is albedo/2 (∫ cos over the half
//   circle is 2).  The new direction is drawn by the cosine, pdf cos/2, so
//   f · cos / pdf = albedo.  An emissive segment gives off its colour (the
//   window's rule) and, also as the window has it, scatters with it.
// - Mirror: the reflection d − 2 (d · n) n, beta *= reflectance.
// - Glass: Fresnel's reflectance F of unpolarised light decides between
//   reflection (probability F) and refraction by Snell's law (probability
//   1 − F), which multiplies beta by the tint and by n_from / n_to: in the
//   plane it is L / n that is conserved along a ray through an interface, so
//   radiance carried into a denser medium is divided by its index.  Total
//   internal reflection is F = 1.  A glass loop's inside is to the left of
//   its segments, so a ray arriving on side 1 (see Scene::intersect) enters.
// The fraction passed on (albedo, reflectance, tint) is the colour, at most 1
// per channel: more would create light.  Roughness is not modelled here: rough
// mirrors and glass are traced as smooth ones.
//
// A path scatters at most maxBounces times.  After the third bounce Russian
// roulette ends it with probability 1 − p, p = min(1, max channel of beta),
// and divides beta by p when it goes on, which leaves the mean unchanged.
// Point lights occupy no extent a path can hit: they add nothing here.
struct PathSettings {
    int maxBounces = 16;
};

namespace path_detail {

inline Color operator*(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Color operator*(Color a, float s) { return Color{a.r * s, a.g * s, a.b * s}; }
inline Color& operator+=(Color& a, Color b) {
    a.r += b.r;
    a.g += b.g;
    a.b += b.b;
    return a;
}
inline Color passedOn(Color c) { return Color{std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f)}; }
inline float maxChannel(Color c) { return std::max(c.r, std::max(c.g, c.b)); }

constexpr float TWO_PI = 6.28318530717958647692f;

// Fresnel's reflectance of unpolarised light from index n1 into n2 at the
// cosine cosI (> 0) of the angle of incidence; cosT gets the cosine of the
// refracted ray's angle.  Total internal reflection gives 1.
inline float fresnel(float n1, float n2, float cosI, float& cosT) {
    const float sinT = n1 / n2 * std::sqrt(std::max(0.0f, 1.0f - cosI * cosI));
    if (sinT >= 1.0f) {
        cosT = 0.0f;
        return 1.0f;
    }
    cosT = std::sqrt(1.0f - sinT * sinT);
    const float rs = (n1 * cosI - n2 * cosT) / (n1 * cosI + n2 * cosT);
    const float rp = (n2 * cosI - n1 * cosT) / (n2 * cosI + n1 * cosT);
    return 0.5f * (rs * rs + rp * rp);
}

}  // namespace path_detail

// The estimate at image-plane position (x, y) in [0, 1]², the scene point
// (x − 0.5, y − 0.5), as the window places it.  `random.uniform()` gives
// floats in [0, 1).
template <class Random>
Color estimatePath(const Scene& scene, float x, float y, Random& random, const PathSettings& settings) {
    using namespace path_detail;
    float px = x - 0.5f;
    float py = y - 0.5f;
    const float angle = TWO_PI * random.uniform();
    float dx = std::cos(angle);
    float dy = std::sin(angle);

    Color L;
    Color beta{1.0f, 1.0f, 1.0f};
    for (int bounces = 0;; ++bounces) {
        const HitRecord hit = scene.intersect(px, py, dx, dy);
        if (!hit.found()) break;
        if (hit.emissive) L += beta * hit.color;
        if (bounces == settings.maxBounces) break;

        // The normal facing back along the ray, and the hit point.
        const float nx = hit.normalX;
        const float ny = hit.normalY;
        const float hx = px + hit.t * dx;
        const float hy = py + hit.t * dy;
        const float cosI = -(dx * nx + dy * ny);
        switch (hit.material) {
        case Material::Diffuse: {
            // Cosine sampling: the angle θ from the normal with sin θ = 2u − 1
            // has density cos θ / 2 on (−π/2, π/2).
            const float s = 2.0f * random.uniform() - 1.0f;
            const float c = std::sqrt(std::max(0.0f, 1.0f - s * s));
            // (c, s) in the frame of the normal n and its tangent (−n.y, n.x).
            dx = c * nx - s * ny;
            dy = c * ny + s * nx;
            beta = beta * passedOn(hit.color);
            break;
        }
        case Material::Mirror:
            dx += 2.0f * cosI * nx;
            dy += 2.0f * cosI * ny;
            beta = beta * passedOn(hit.color);
            break;
        case Material::Glass: {
            const bool entering = hit.side == 1;
            const float n1 = entering ? 1.0f : hit.ior;
            const float n2 = entering ? hit.ior : 1.0f;
            float cosT = 0.0f;
            const float F = fresnel(n1, n2, cosI, cosT);
            if (random.uniform() < F) {
                dx += 2.0f * cosI * nx;
                dy += 2.0f * cosI * ny;
            } else {
                // Snell: d_t = (n1/n2) d + ((n1/n2) cosI − cosT) n, with n facing the ray.
                const float eta = n1 / n2;
                dx = eta * dx + (eta * cosI - cosT) * nx;
                dy = eta * dy + (eta * cosI - cosT) * ny;
                beta = beta * passedOn(hit.color) * eta;
            }
            break;
        }
        }
        // Russian roulette after the third bounce.
        if (bounces >= 3) {
            const float p = std::min(1.0f, maxChannel(beta));
            if (!(random.uniform() < p)) break;
            beta = beta * (1.0f / p);
        }
        // The next ray starts RAY_EPSILON along its direction, off the surface it leaves.
        const float length = std::sqrt(dx * dx + dy * dy);
        dx /= length;
        dy /= length;
        px = hx + RAY_EPSILON * dx;
        py = hy + RAY_EPSILON * dy;
    }
    return L;
}

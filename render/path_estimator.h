// estimatePath: physically based path tracing of the light reaching one point of the plane, through diffuse, mirror and glass segments.
#pragma once

#include <algorithm>
#include <cmath>

#include "common/color.h"
#include "render/bsdf.h"
#include "render/russian_roulette.h"
#include "render/ray_spawn.h"
#include "render/sampling.h"
#include "scene/scene.h"

// The picture's quantity at a point is the mean radiance arriving over all
// directions, (1/2π) ∫ L(x, ω) dω.  One path estimates it with one direction
// ω drawn uniformly (pdf 1/2π): the estimate is L(x, ω), followed back
// through the scene.
//
// At each hit the path first passes through the medium it crossed to reach
// it (render/medium.h: beta times its transmittance over the ray's length),
// then gathers what the surface emits and scatters on,
//   L += beta * Le,   beta *= f |cos| / pdf,
// the surface's scattering sampled by render/bsdf.h (Transport::Radiance).
// An emissive segment gives off its colour (the window's rule) and, also as
// the window has it, scatters with it.
//
// A path scatters at most maxBounces times.  After the third bounce Russian
// roulette ends it with probability 1 − p, p = min(1, max channel of beta),
// and divides beta by p when it goes on, which leaves the mean unchanged.
// Point lights occupy no extent a path can hit: they add nothing here.
// Each ray after the first leaves the segment the last one met, from a point
// of it, with that segment left out of its query (render/ray_spawn.h).
struct PathSettings {
    int maxBounces = 16;
    // Whether any material of the scene holds a medium (holdsMedia): a scene
    // without one skips the look-up at every hit, which costs measurably.
    bool media = true;
};

// The estimate at image-plane position (x, y) in [0, 1]², the scene point
// (x − 0.5, y − 0.5), as the window places it.  `random.uniform()` gives
// floats in [0, 1).
template <class Random>
Color estimatePath(const Scene& scene, float x, float y, Random& random, const PathSettings& settings) {
    float px = x - 0.5f;
    float py = y - 0.5f;
    const sampling::Direction first = sampling::uniformDirection(random.uniform());
    float dx = first.x;
    float dy = first.y;

    Color L;
    Color beta{1.0f, 1.0f, 1.0f};
    int32_t leaving = -1;   // the segment the ray leaves, which its query leaves out
    for (int bounces = 0;; ++bounces) {
        const HitRecord hit = scene.intersect(px, py, dx, dy, leaving);
        if (!hit.found()) break;
        if (settings.media) attenuate(beta, mediumBefore(hit), hit.t);
        if (hit.emissive) L += beta * hit.color;
        if (bounces == settings.maxBounces) break;

        const float hx = px + hit.t * dx;
        const float hy = py + hit.t * dy;
        const BsdfSample bs = sampleBsdf(hit, -dx, -dy, random, Transport::Radiance);
        if (!bs.found) break;
        beta = beta * bs.weight;
        dx = bs.wix;
        dy = bs.wiy;
        if (bounces >= ROULETTE_AFTER_BOUNCES && !survivesRoulette(beta, random)) break;
        const SurfacePoint vertex = surfacePoint(scene, hit, hx, hy);
        px = vertex.startX(dx, dy);
        py = vertex.startY(dx, dy);
        leaving = vertex.segment;
    }
    return L;
}

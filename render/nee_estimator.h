// estimateNee: path tracing with next-event estimation, light and BSDF samples weighed by multiple importance sampling.
#pragma once

#include <algorithm>

#include "common/color.h"
#include "render/bsdf.h"
#include "render/estimator.h"   // RAY_EPSILON
#include "render/light_sampler.h"
#include "render/path_estimator.h"   // PathSettings
#include "scene/scene.h"

// The quantity is path's (render/path_estimator.h): the mean radiance
// arriving at x over all directions, one path from one direction drawn
// uniformly.  The light reaching a vertex is gathered in two ways:
//
// - Next-event estimation: at every hit whose BSDF is not a pure delta, a
//   point y on a light is drawn by the light sampler (render/light_sampler.h)
//   with density p_L per radian of the direction ω towards it, and a shadow
//   ray tells whether it is visible.  It adds
//       beta · f(ωo, ω) |cos θ| · Le / p_L · w_L.
//   A point light is a delta: it adds beta · f |cos θ| · (I / r) / p with the
//   probability p it was chosen with, and weight 1 (no BSDF sample finds it).
// - BSDF sampling: the path's next direction is drawn by the BSDF with
//   density p_B; emission its ray meets adds beta · Le · w_B.
//
// Each strategy's weight is the power heuristic against the other's density
// for the same direction,
//       w_L = p_L² / (p_L² + p_B²),   w_B = p_B² / (p_B² + p_L²),
// so that w_L + w_B = 1 wherever both could have found the light, and the
// sum stays unbiased.  Emission met after a delta lobe (a smooth mirror or
// glass, which no light sample goes through) has weight 1.
//
// At x itself the picture weighs every direction by 1/2π.  Emission the
// uniform first direction meets counts with weight 1; a point light, which
// no direction meets, comes from a light sample drawn at x, kept only when
// it is a point light:
//       (1/2π) · (I / r) / p,
// visible or not as above.  Both are unbiased on their own, as each finds
// what the other never does.
//
// Shadow rays are the ray query itself: the ray leaves the vertex
// RAY_EPSILON along ω, and y is visible when nothing is nearer than y less
// SHADOW_EPSILON.  Anything met, glass and mirrors included, blocks: a light
// seen only through a smooth mirror or glass is found by BSDF sampling alone,
// and a point light seen that way (a caustic) not at all.
//
// Bounces and Russian roulette are path's: at most maxBounces scatterings,
// and after the third the path goes on with probability min(1, max beta).
// No light sample is drawn at the last vertex, whose emission ends the path.
constexpr float SHADOW_EPSILON = 0.0001f;   // scene units: a blocker nearer to the light than this does not count

namespace nee_detail {

constexpr float TWO_PI = 6.28318530717958647692f;

// w = p² / (p² + q²); 0 where the strategy could not have drawn the
// direction (p = 0), whatever q is.
inline float powerHeuristic(float pdf, float otherPdf) {
    const float a = pdf * pdf;
    const float b = otherPdf * otherPdf;
    return a > 0.0f ? a / (a + b) : 0.0f;
}

// Whether the light point of `sample` is visible from (x, y).
inline bool visible(const Scene& scene, float x, float y, const LightSampler::Sample& sample) {
    const HitRecord blocker =
        scene.intersect(x + RAY_EPSILON * sample.dirX, y + RAY_EPSILON * sample.dirY, sample.dirX, sample.dirY);
    return !blocker.found() || blocker.t >= sample.distance - RAY_EPSILON - SHADOW_EPSILON;
}

}  // namespace nee_detail

// The estimate at image-plane position (x, y) in [0, 1]², the scene point
// (x − 0.5, y − 0.5).  `lights` is built for `scene`; `random.uniform()`
// gives floats in [0, 1).
template <class Random>
Color estimateNee(const Scene& scene, const LightSampler& lights, float x, float y, Random& random,
                  const PathSettings& settings) {
    using namespace nee_detail;
    float px = x - 0.5f;
    float py = y - 0.5f;
    const float angle = TWO_PI * random.uniform();
    float dx = std::cos(angle);
    float dy = std::sin(angle);

    Color L;
    if (!lights.empty()) {
        const float u0 = random.uniform();
        const float u1 = random.uniform();
        const auto light = lights.sample(px, py, u0, u1);
        if (light && light->delta && visible(scene, px, py, *light)) {
            L += light->radiance * (1.0f / (TWO_PI * light->pdf));
        }
    }
    Color beta{1.0f, 1.0f, 1.0f};
    float bsdfPdf = 0.0f;         // p_B of the direction the path last took
    bool weightOne = true;        // the emission met next counts in full: at the first hit, or after a delta lobe
    for (int bounces = 0;; ++bounces) {
        const HitRecord hit = scene.intersect(px, py, dx, dy);
        if (!hit.found()) break;
        if (hit.emissive) {
            // The ray left the last vertex RAY_EPSILON along its direction:
            // the light sampler measures from the vertex itself.
            const float wB =
                weightOne ? 1.0f : powerHeuristic(bsdfPdf, lights.pdfOfHit(hit, dx, dy, hit.t + RAY_EPSILON));
            L += beta * hit.color * wB;
        }
        if (bounces == settings.maxBounces) break;

        const float hx = px + hit.t * dx;
        const float hy = py + hit.t * dy;
        const float wox = -dx;
        const float woy = -dy;
        if (!isDeltaBsdf(hit)) {
            const float u0 = random.uniform();
            const float u1 = random.uniform();
            if (const auto light = lights.sample(hx, hy, u0, u1)) {
                const Color f = evalBsdf(hit, wox, woy, light->dirX, light->dirY, Transport::Radiance);
                if (maxChannel(f) > 0.0f && visible(scene, hx, hy, *light)) {
                    const float wL = light->delta ? 1.0f
                                                  : powerHeuristic(light->pdf, pdfBsdf(hit, wox, woy, light->dirX,
                                                                                       light->dirY));
                    L += beta * f * light->radiance * (wL / light->pdf);
                }
            }
        }

        const BsdfSample next = sampleBsdf(hit, wox, woy, random, Transport::Radiance);
        if (!next.found) break;
        beta = beta * next.weight;
        bsdfPdf = next.pdf;
        weightOne = next.delta;
        // Russian roulette after the third bounce.
        if (bounces >= 3) {
            const float p = std::min(1.0f, maxChannel(beta));
            if (!(random.uniform() < p)) break;
            beta = beta * (1.0f / p);
        }
        dx = next.wix;
        dy = next.wiy;
        px = hx + RAY_EPSILON * dx;
        py = hy + RAY_EPSILON * dy;
    }
    return L;
}

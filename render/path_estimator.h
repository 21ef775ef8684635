// Path tracing of the light reaching one point of the plane, with or without next-event estimation: the path and nee estimators.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "common/color.h"
#include "render/bsdf.h"
#include "render/light_sampler.h"
#include "render/russian_roulette.h"
#include "render/ray_spawn.h"
#include "render/sampling.h"
#include "render/spectral/colour_matching.h"
#include "render/spectral/spectral_transport.h"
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
// Next-event estimation (the nee estimator) adds a second way of finding
// the light at every vertex, and weighs the two against each other:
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
// The pixel's point x is the path's first vertex, and the same two
// strategies meet there.  The picture is
//       I(x) = (1/2π) ∫ L(x, ω) dω   over the whole circle,
// which is the light x gathers through a "BSDF" f = 1/2π: the same for
// every direction, with no cosine and no side.  Its sampling is the uniform
// first direction, p_B = 1/2π, so f / p_B = 1 and beta starts at 1.  The
// light x sees directly, (1/2π) ∫ Le(ω) V(ω) dω, is then found
//   - by the first direction, when its ray meets a light:
//         Le · w_B,   w_B = p_B² / (p_B² + p_L²),
//     p_L the light sampler's density for that direction from x (pdfOfHit);
//   - by one light sample drawn at x, of density p_L per radian:
//         (1/2π) · Le / p_L · w_L,   w_L = p_L² / (p_L² + p_B²),
//     when its shadow ray is clear.
// For each direction towards a light the two weights sum to 1, so the pair
// adds up to the direct light once; a direction the light sampler cannot
// draw (an emissive segment of no power) has p_L = 0 and w_B = 1.  A point
// light, which no direction meets, adds (1/2π) · (I / r) / p with weight 1.
// The ray of the first direction starts at x itself: x lies on no surface
// it must leave, so the shadow rays drawn at x start there too, and both
// strategies see the same scene from the same point.  Every later vertex is
// a point of the segment met, and its rays, the shadow ray included, start
// as render/ray_spawn.h has it, with that segment left out of their query.
//
// Shadow rays are the ray query itself.  The light point y of a segment is
// visible when the nearest segment the ray meets is the light's own (which
// it reaches at y, having met nothing nearer) or nothing; y of a point light
// when nothing is met before the distance to it.  No length is taken off
// the distance: the light's own segment is recognised by its index, not by
// where the ray meets it.  Anything met, glass and mirrors included,
// blocks: a light seen only through a smooth mirror or glass is found by
// BSDF sampling alone, and a point light seen that way (a caustic) not at
// all.
//
// Both are one bounce loop, tracePath<LightSampling>: with sampling off it
// draws, adds and multiplies exactly what plain path tracing does, in the
// same order, so the switch costs path nothing.  No light sample is drawn at
// the last vertex, whose emission ends the path.
struct PathSettings {
    int maxBounces = 16;
    // Whether any material of the scene holds a medium (holdsMedia): a scene
    // without one skips the look-up at every hit, which costs measurably.
    bool media = true;
};

// Whether a path samples the lights at its vertices (nee) or only follows its BSDF samples (path).
enum class LightSampling { Off, On };

namespace path_detail {

// w = p² / (p² + q²); 0 where the strategy could not have drawn the
// direction (p = 0), whatever q is.  Where p² or p² + q² overflows, the same
// weight as 1 / (1 + (q/p)²).
inline float powerHeuristic(float pdf, float otherPdf) {
    const float a = pdf * pdf;
    const float b = otherPdf * otherPdf;
    if (!(a > 0.0f)) return 0.0f;
    const float sum = a + b;
    if (sum <= FLT_MAX) return a / sum;
    const float ratio = otherPdf / pdf;
    return 1.0f / (1.0f + ratio * ratio);
}

// Whether the light point of `sample` is visible by the ray from (x, y)
// along the sample's direction, whose query leaves out segment `leaving`
// (-1: none).  A curved light can hide its own point: the ray must meet it
// at the point's distance (to 2^-10 of it), not nearer.
inline bool visible(const Scene& scene, float x, float y, const LightSampler::Sample& sample, int32_t leaving) {
    const HitRecord blocker = scene.intersect(x, y, sample.dirX, sample.dirY, leaving);
    if (!blocker.found()) return true;
    if (sample.segment >= 0 && scene.isArc(sample.segment)) {
        return blocker.segment == sample.segment && blocker.t >= sample.distance * (1.0f - 0x1p-10f);
    }
    if (sample.segment >= 0) return blocker.segment == sample.segment;
    return blocker.t >= sample.distance;
}

// The estimate at image-plane position (x, y) in [0, 1]², the scene point
// (x − 0.5, y − 0.5), as the window places it.  `random.uniform()` gives
// floats in [0, 1).  `lights` is built for `scene`; with sampling off it is
// not read (and may be null).
// The light sample's radiance as `transport` carries it.
inline Color lightValue(const RgbTransport&, const LightSampler::Sample& light) { return light.radiance; }
inline SampledSpectrum lightValue(const SpectralTransport& transport, const LightSampler::Sample& light) {
    return transport.lightRadiance(light.radiance, light.segment, light.x, light.y);
}

// What the path carries is `transport`'s Value (render/spectral/spectral_transport.h):
// RGB, or the path's four wavelengths.
template <LightSampling Sampling, class Transport_, class Random>
typename Transport_::Value tracePath(const Scene& scene, const LightSampler* lights, float x, float y, Random& random,
                                     const PathSettings& settings, Transport_& transport) {
    using Value = typename Transport_::Value;
    constexpr bool sampleLights = Sampling == LightSampling::On;
    constexpr float UNIFORM_PDF = sampling::UNIFORM_DIRECTION_PDF;   // the pixel's point's f, and p_B of its direction
    float px = x - 0.5f;
    float py = y - 0.5f;
    const sampling::Direction first = sampling::uniformDirection(random.uniform());
    float dx = first.x;
    float dy = first.y;

    Value L;
    if constexpr (sampleLights) {
        // The light sample at the pixel's point, weighed against its uniform first direction.
        if (!lights->empty()) {
            const float u0 = random.uniform();
            const float u1 = random.uniform();
            const auto light = lights->sample(px, py, u0, u1);
            if (light && visible(scene, px, py, *light, -1)) {
                const float wL = light->delta ? 1.0f : powerHeuristic(light->pdf, UNIFORM_PDF);
                L += lightValue(transport, *light) * (UNIFORM_PDF * wL / light->pdf);
            }
        }
    }
    Value beta = Transport_::one();
    float bsdfPdf = UNIFORM_PDF;  // p_B of the direction the path last took
    bool weightOne = false;       // the emission met next counts in full: after a delta lobe
    int32_t leaving = -1;         // the segment the ray leaves, which its query leaves out
    for (int bounces = 0;; ++bounces) {
        const HitRecord hit = scene.intersect(px, py, dx, dy, leaving);
        if (!hit.found()) break;
        if (settings.media) transport.attenuate(beta, hit);
        if (hit.emissive) {
            if constexpr (sampleLights) {
                const float wB = weightOne ? 1.0f : powerHeuristic(bsdfPdf, lights->pdfOfHit(hit, dx, dy));
                L += beta * transport.emitted(hit) * wB;
            } else {
                L += beta * transport.emitted(hit);
            }
        }
        if (bounces == settings.maxBounces) break;

        const float hx = px + hit.t * dx;
        const float hy = py + hit.t * dy;
        const float wox = -dx;
        const float woy = -dy;
        const SurfacePoint vertex = surfacePoint(scene, hit, hx, hy);
        if constexpr (sampleLights) {
            if (!isDeltaBsdf(hit)) {
                const float u0 = random.uniform();
                const float u1 = random.uniform();
                if (const auto light = lights->sample(vertex.x, vertex.y, u0, u1)) {
                    const Value f = transport.eval(hit, wox, woy, light->dirX, light->dirY, Transport::Radiance);
                    if (maxChannel(f) > 0.0f && visible(scene, vertex.startX(light->dirX, light->dirY),
                                                        vertex.startY(light->dirX, light->dirY), *light,
                                                        vertex.segment)) {
                        const float wL =
                            light->delta ? 1.0f
                                         : powerHeuristic(light->pdf, pdfBsdf(hit, wox, woy, light->dirX, light->dirY));
                        L += beta * f * lightValue(transport, *light) * (wL / light->pdf);
                    }
                }
            }
        }

        const auto next = transport.scatter(hit, wox, woy, random, Transport::Radiance);
        if (!next.found) break;
        beta = beta * next.weight;
        bsdfPdf = next.pdf;
        weightOne = next.delta;
        if (bounces >= ROULETTE_AFTER_BOUNCES && !survivesRoulette(beta, random)) break;
        dx = next.wix;
        dy = next.wiy;
        px = vertex.startX(dx, dy);
        py = vertex.startY(dx, dy);
        leaving = vertex.segment;
    }
    return L;
}

}  // namespace path_detail

// The path estimator: BSDF samples alone.
template <class Random>
Color estimatePath(const Scene& scene, float x, float y, Random& random, const PathSettings& settings) {
    RgbTransport transport;
    return path_detail::tracePath<LightSampling::Off>(scene, nullptr, x, y, random, settings, transport);
}

// The nee estimator: light samples and BSDF samples weighed by multiple importance sampling.
template <class Random>
Color estimateNee(const Scene& scene, const LightSampler& lights, float x, float y, Random& random,
                  const PathSettings& settings) {
    RgbTransport transport;
    return path_detail::tracePath<LightSampling::On>(scene, &lights, x, y, random, settings, transport);
}

// The spectral estimates at (x, y), as linear sRGB: the path's wavelengths
// drawn first (one number), its four-lane estimate turned to XYZ and then
// RGB (render/spectral/colour_matching.h).  `spectra` is built for `scene`.
template <class Random>
Color estimatePathSpectral(const Scene& scene, const SpectralScene& spectra, float x, float y, Random& random,
                           const PathSettings& settings) {
    SpectralTransport transport(scene, spectra, SampledWavelengths::sample(random.uniform(), spectra.atoms()));
    const SampledSpectrum L =
        path_detail::tracePath<LightSampling::Off>(scene, nullptr, x, y, random, settings, transport);
    return spectrumToRgb(L, transport.wavelengths());
}
template <class Random>
Color estimateNeeSpectral(const Scene& scene, const LightSampler& lights, const SpectralScene& spectra, float x,
                          float y, Random& random, const PathSettings& settings) {
    SpectralTransport transport(scene, spectra, SampledWavelengths::sample(random.uniform(), spectra.atoms()));
    const SampledSpectrum L = path_detail::tracePath<LightSampling::On>(scene, &lights, x, y, random, settings, transport);
    return spectrumToRgb(L, transport.wavelengths());
}

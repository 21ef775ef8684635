// estimatePath: physically based path tracing of the light reaching one point of the plane, through diffuse, mirror and glass segments.
#pragma once

#include <algorithm>
#include <cmath>

#include "common/color.h"
#include "render/bsdf.h"
#include "render/russian_roulette.h"
#include "render/ray_spawn.h"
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
struct PathSettings {
    int maxBounces = 16;
    // Whether any material of the scene holds a medium (holdsMedia): a scene
    // without one skips the look-up at every hit, which costs measurably.
    bool media = true;
};

namespace path_detail {

constexpr float TWO_PI = 6.28318530717958647692f;

}  // namespace path_detail

// The path from image-plane position (x, y) in [0, 1]², the scene point
// (x − 0.5, y − 0.5), as the window places it, carrying what `transport`'s
// Value is (spectral_transport.h): RGB, or the path's four wavelengths.
// `random.uniform()` gives floats in [0, 1).
template <class Transport_, class Random>
typename Transport_::Value tracePath(const Scene& scene, float x, float y, Random& random,
                                     const PathSettings& settings, Transport_& transport) {
    using namespace path_detail;
    using Value = typename Transport_::Value;
    float px = x - 0.5f;
    float py = y - 0.5f;
    const float angle = TWO_PI * random.uniform();
    float dx = std::cos(angle);
    float dy = std::sin(angle);

    Value L;
    Value beta = Transport_::one();
    int32_t leaving = -1;   // the segment the ray leaves, which its query leaves out
    for (int bounces = 0;; ++bounces) {
        const HitRecord hit = scene.intersect(px, py, dx, dy, leaving);
        if (!hit.found()) break;
        if (settings.media) transport.attenuate(beta, hit);
        if (hit.emissive) L += beta * transport.emitted(hit);
        if (bounces == settings.maxBounces) break;

        const float hx = px + hit.t * dx;
        const float hy = py + hit.t * dy;
        const auto bs = transport.scatter(hit, -dx, -dy, random, Transport::Radiance);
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

// The RGB estimate at (x, y).
template <class Random>
Color estimatePath(const Scene& scene, float x, float y, Random& random, const PathSettings& settings) {
    RgbTransport transport;
    return tracePath(scene, x, y, random, settings, transport);
}

// The spectral estimate at (x, y), as linear sRGB: the path's wavelengths
// drawn first (one number), its four-lane estimate turned to XYZ and then
// RGB (render/spectral/colour_matching.h).  `spectra` is built for `scene`.
template <class Random>
Color estimatePathSpectral(const Scene& scene, const SpectralScene& spectra, float x, float y, Random& random,
                           const PathSettings& settings) {
    SpectralTransport transport(scene, spectra, SampledWavelengths::sample(random.uniform(), spectra.atoms()));
    const SampledSpectrum L = tracePath(scene, x, y, random, settings, transport);
    return spectrumToRgb(L, transport.wavelengths());
}

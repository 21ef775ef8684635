// Light tracing: paths leave the lights and scatter through the scene, and each piece of a path adds its power times its length to the pixels it crosses.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/color.h"
#include "render/bsdf.h"
#include "render/film.h"
#include "render/russian_roulette.h"
#include "render/light_sampler.h"
#include "render/pixel_crossings.h"
#include "render/ray_spawn.h"
#include "render/spectral/colour_matching.h"
#include "render/spectral/spectral_transport.h"
#include "image/view.h"
#include "scene/scene.h"

// The picture's quantity at a point x is the mean radiance arriving over all
// directions, (1/2π) ∫ L(x, ω) dω = φ(x) / 2π, φ the fluence.  With the box
// filter a pixel A is its mean over the pixel's square,
//   I_A = (1 / 2π |A|) ∫_A φ(x) dx.
// The track-length estimator gives ∫_A φ directly from light paths.  A thin
// beam of power dΦ crossing A along ω for a length ℓ contributes to
// ∫_A ∫ L dω dx the integral over its cross-section and directions of its
// radiance times the length it runs in A: by the definition of radiance,
// L dω dx⊥ = dΦ, so the beam adds dΦ · ℓ.  Summing over all the light in the
// scene, ∫_A φ dx = ∫ (power of each beam) × (its length inside A).  A light
// path is a random beam: it starts with weight beta = Φ / p (the light's
// power over the probability of choosing it, and of its point and direction:
// LightSampler::Emission::weight), which makes beta the power per path in
// expectation, and each scattering multiplies beta by f |cos| / pdf
// (sampleBsdf), so the expected beta of the k-th piece of the path is the
// power that has scattered k times, spread over the pieces' directions as
// the light's is.  Hence, with N paths,
//   I_A ≈ (1 / (2π |A| N)) Σ_paths Σ_pieces beta · (length of the piece inside A),
// the same quantity the per-pixel estimators give under the box filter.
//
// No n_from / n_to factor applies at refraction (Transport::Importance):
// what is carried is power, and power crossing an interface is conserved but
// for Fresnel's reflection.  The radiance inside glass is n times that
// outside for the same power (L / n is conserved in the plane), and the
// track-length estimator shows it without being told: the refracted beam
// keeps its power but is squeezed into a narrower fan of directions, and the
// fluence, which is power × length per area, counts the same power over the
// same lengths.
//
// A path scatters at most maxBounces times, as the path estimator's does, so
// its pieces 0 .. maxBounces are the light after 0 .. maxBounces bounces:
// the terms the path estimator sums with the same limit.  Russian roulette
// after the third bounce ends it with probability 1 − p, p = min(1, max
// channel of the throughput: beta over its starting weight, what the
// scatterings have passed on), and divides the throughput by p when it goes
// on.  A piece ends where its ray meets a segment; a ray that meets none
// runs out of the view.  Emissive segments scatter with their colour, as
// everywhere.

// Scene coordinates to the picture's pixel coordinates, and the scale of the
// pixel grid: the square of pixel (c, r) is the box filter's (see
// PixelPositions::x(c, fx), y(r, fy)).
class PixelGrid {
public:
    PixelGrid(const View& view, uint32_t width, uint32_t height);

    double column(double x) const { return (x - x0_) * perX_; }
    double row(double y) const { return (y1_ - y) * perY_; }
    // A distance from (x, y) past which a ray in any direction has left the
    // view (and the view grown by a pixel each way).
    double reach(double x, double y) const;
    // Scene units per pixel along x and along y.
    double pixelWidth() const { return 1.0 / perX_; }
    double pixelHeight() const { return 1.0 / perY_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

private:
    double x0_, y0_, x1_, y1_;
    double perX_, perY_;
    uint32_t width_, height_;
};

struct LightPathSettings {
    int maxBounces = 16;
    uint32_t pathsPerPass = 1;   // N above
    bool media = true;           // as PathSettings::media
};

// Traces one light path drawing from `random` (uniform() in [0, 1)): four
// numbers for the emission (LightSampler::sampleEmission's u0 .. u3), then
// at each scattering the BSDF's numbers (sampleBsdf) and, after the third,
// one for roulette.  Records its pieces that cross the view in `splats`
// (LightTrack: beta · (its length in scene units) / (2π · pixel area · N)
// per fraction of its length in a pixel), in order along the path; the
// list must have room for maxBounces + 1.
template <class Random>
void traceLightPath(const Scene& scene, const LightSampler& lights, const PixelGrid& grid, Random& random,
                    const LightPathSettings& settings, SplatList& splats);

// The same carrying four wavelengths, drawn first (one number), `spectra`
// built for the scene.  Each piece is recorded as RGB (its spectrum through
// the film's conversion, render/spectral/colour_matching.h); a piece inside
// an absorbing medium, where each wavelength decays at its own rate, as one
// track per live lane, each of one colour decaying at its lane's rate: the
// list must have room for SPECTRUM_LANES · (maxBounces + 1).
template <class Random>
void traceLightPathSpectral(const Scene& scene, const LightSampler& lights, const SpectralScene& spectra,
                            const PixelGrid& grid, Random& random, const LightPathSettings& settings,
                            SplatList& splats);

// ---- the path ----

namespace light_detail {

// Appends the piece from (ax, ay) to (bx, by) in scene units, clipped to
// the view, carrying `beta`.
// `medium` is what the piece runs through: its power decays along it from
// `beta` at (ax, ay).
void recordPiece(const PixelGrid& grid, const LightPathSettings& settings, float ax, float ay, float bx, float by,
                 Color beta, const Medium& medium, SplatList& splats);

// The piece as `transport` carries it: RGB as it is; spectral through the film's conversion.
inline void recordPieceOf(const RgbTransport&, const PixelGrid& grid, const LightPathSettings& settings, float ax,
                          float ay, float bx, float by, const Color& beta, const HitRecord& hit, bool inMedium,
                          SplatList& splats) {
    recordPiece(grid, settings, ax, ay, bx, by, beta, inMedium ? mediumBefore(hit) : Medium{}, splats);
}
inline void recordPieceOf(const SpectralTransport& transport, const PixelGrid& grid, const LightPathSettings& settings,
                          float ax, float ay, float bx, float by, const SampledSpectrum& beta, const HitRecord& hit,
                          bool inMedium, SplatList& splats) {
    const SampledWavelengths& w = transport.wavelengths();
    if (!inMedium || mediumBefore(hit).clear()) {
        recordPiece(grid, settings, ax, ay, bx, by, spectrumToRgb(beta, w), Medium{}, splats);
        return;
    }
    const SampledSpectrum sigma = transport.absorptionBefore(hit);
    for (int i = 0; i < SPECTRUM_LANES; ++i) {
        if (!(w.pdf[i] > 0.0f) || beta[i] == 0.0f) continue;
        SampledSpectrum lane;
        lane[i] = beta[i];
        recordPiece(grid, settings, ax, ay, bx, by, spectrumToRgb(lane, w), Medium{Color{sigma[i], sigma[i], sigma[i]}},
                    splats);
    }
}

// The path's starting weight as `transport` carries it.
inline Color emissionValue(const RgbTransport&, const LightSampler::Emission& e) { return e.weight; }
inline SampledSpectrum emissionValue(const SpectralTransport& transport, const LightSampler::Emission& e) {
    return transport.lightRadiance(e.weight, e.fromPoint ? -1 : e.segment, e.x, e.y);
}

}  // namespace light_detail

template <class Transport_, class Random>
void traceLight(const Scene& scene, const LightSampler& lights, const PixelGrid& grid, Random& random,
                const LightPathSettings& settings, SplatList& splats, Transport_& transport) {
    using Value = typename Transport_::Value;
    const float u0 = random.uniform();
    const float u1 = random.uniform();
    const float u2 = random.uniform();
    const float u3 = random.uniform();
    const std::optional<LightSampler::Emission> emission = lights.sampleEmission(u0, u1, u2, u3);
    if (!emission) return;
    // beta = weight · throughput: the starting weight, times the product of the scatterings' weights.
    const Value weight = light_detail::emissionValue(transport, *emission);
    Value throughput = Transport_::one();
    float dx = emission->dirX;
    float dy = emission->dirY;
    // Each piece runs from where the light left (the light, or the last hit)
    // to the next hit.  Its ray leaves the segment it starts on as
    // render/ray_spawn.h has it (a point light's from the light itself).
    float px = emission->x;
    float py = emission->y;
    int32_t leaving = -1;
    if (!emission->fromPoint) {
        const SurfacePoint start =
            scene.isArc(emission->segment)
                ? arcSurfacePoint(scene, emission->segment, emission->x, emission->y, emission->normalX,
                                  emission->normalY)
                : surfacePointAt(scene, emission->segment, emission->u, emission->normalX, emission->normalY);
        px = start.startX(dx, dy);
        py = start.startY(dx, dy);
        leaving = start.segment;
    }
    for (int bounces = 0;; ++bounces) {
        const HitRecord hit = scene.intersect(px, py, dx, dy, leaving);
        const float t = hit.found() ? hit.t : static_cast<float>(grid.reach(px, py));
        const float hx = px + t * dx;
        const float hy = py + t * dy;
        const bool inMedium = settings.media && hit.found();
        light_detail::recordPieceOf(transport, grid, settings, px, py, hx, hy, weight * throughput, hit, inMedium,
                                    splats);
        if (!hit.found() || bounces == settings.maxBounces) break;
        if (inMedium) transport.attenuate(throughput, hit);
        const auto s = transport.scatter(hit, -dx, -dy, random, Transport::Importance);
        if (!s.found) break;
        throughput = throughput * s.weight;
        if (bounces >= ROULETTE_AFTER_BOUNCES && !survivesRoulette(throughput, random)) break;
        dx = s.wix;
        dy = s.wiy;
        const SurfacePoint vertex = surfacePoint(scene, hit, hx, hy);
        px = vertex.startX(dx, dy);
        py = vertex.startY(dx, dy);
        leaving = vertex.segment;
    }
}

template <class Random>
void traceLightPath(const Scene& scene, const LightSampler& lights, const PixelGrid& grid, Random& random,
                    const LightPathSettings& settings, SplatList& splats) {
    RgbTransport transport;
    traceLight(scene, lights, grid, random, settings, splats, transport);
}

template <class Random>
void traceLightPathSpectral(const Scene& scene, const LightSampler& lights, const SpectralScene& spectra,
                            const PixelGrid& grid, Random& random, const LightPathSettings& settings,
                            SplatList& splats) {
    SpectralTransport transport(scene, spectra, SampledWavelengths::sample(random.uniform(), spectra.atoms()));
    traceLight(scene, lights, grid, random, settings, splats, transport);
}

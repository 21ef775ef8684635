// Light tracing: paths leave the lights and scatter through the scene, and each piece of a path adds its power times its length to the pixels it crosses.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/color.h"
#include "render/bsdf.h"
#include "render/russian_roulette.h"
#include "render/light_sampler.h"
#include "render/pixel_crossings.h"
#include "render/ray_spawn.h"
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

// A piece of a light path inside the view, in pixel units (x = c the left
// edge of column c, y = r the top edge of row r, as forEachPixelCrossed
// takes them), and what it adds to a pixel per fraction of its length in
// the pixel: beta · (its length in scene units) / (2π · pixel area · N).
//
// Inside an absorbing medium the power decays along the piece (see
// render/medium.h): at the fraction f of the track it is
// perFraction · e^(−decay · f) per channel, decay = σ times the track's
// length in scene units; outside any medium decay is 0 and the power is
// the same all along.
struct LightTrack {
    float x0, y0, x1, y1;
    Color perFraction;   // at the track's start
    Color decay = Color{};
};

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
// one for roulette.  Appends its pieces that cross the view to `tracks`, in
// order along the path.
template <class Random>
void traceLightPath(const Scene& scene, const LightSampler& lights, const PixelGrid& grid, Random& random,
                    const LightPathSettings& settings, std::vector<LightTrack>& tracks);

namespace light_detail {

// ∫ e^(−k f) df over the track's fractions [f0, f1] inside a pixel: a
// pixel's share of a track whose power decays.  The track adds its power
// times its length in the pixel (see above), and of a length ds at s the
// power is P e^(−k s), so the pixel gets
//   ∫_{f0}^{f1} P e^(−k f) df = P (e^(−k f0) − e^(−k f1)) / k
//                             = P e^(−k f0) (1 − e^(−k (f1 − f0))) / k,
// written with expm1 so that it stays exact as k (f1 − f0) → 0, where it
// tends to P (f1 − f0), the undecayed share; k = 0 is that share itself.
inline double decayedShare(double k, double f0, double f1) {
    if (k == 0.0) return f1 - f0;
    return std::exp(-k * f0) * -std::expm1(-k * (f1 - f0)) / k;
}

}  // namespace light_detail

// Adds every pixel of `tile` the track crosses its share of the track:
// sum(c, r) += fraction · perFraction, by `add(c, r, color)`; for a track
// that decays, the integral of its decaying power over the pixel's fractions.
template <class Add>
void splatTrack(const LightTrack& track, const PixelRect& tile, Add&& add) {
    const float left = std::min(track.x0, track.x1), right = std::max(track.x0, track.x1);
    const float top = std::min(track.y0, track.y1), bottom = std::max(track.y0, track.y1);
    if (right < static_cast<float>(tile.c0) || left >= static_cast<float>(tile.c1) ||
        bottom < static_cast<float>(tile.r0) || top >= static_cast<float>(tile.r1)) {
        return;
    }
    const Color k = track.decay;
    if (k.r == 0.0f && k.g == 0.0f && k.b == 0.0f) {
        forEachPixelCrossed(track.x0, track.y0, track.x1, track.y1, tile, [&](uint32_t c, uint32_t r, double fraction) {
            const float share = static_cast<float>(fraction);
            add(c, r, Color{share * track.perFraction.r, share * track.perFraction.g, share * track.perFraction.b});
        });
        return;
    }
    forEachPixelSpan(track.x0, track.y0, track.x1, track.y1, tile, [&](uint32_t c, uint32_t r, double f0, double f1) {
        using light_detail::decayedShare;
        add(c, r,
            Color{static_cast<float>(track.perFraction.r * decayedShare(k.r, f0, f1)),
                  static_cast<float>(track.perFraction.g * decayedShare(k.g, f0, f1)),
                  static_cast<float>(track.perFraction.b * decayedShare(k.b, f0, f1))});
    });
}

// Calls `visit(tile)` for every tile of side `side` (tile = row · across +
// column, of across × down tiles) that the track may cross, in order of
// column then row: for each column of tiles its span of the track, widened
// by `margin` pixels each way, gives the rows.  Every tile whose pixels
// splatTrack adds to is among them (a few more at the margins add nothing).
template <class Visit>
void forEachTileTouched(const LightTrack& track, uint32_t side, uint32_t across, uint32_t down, Visit&& visit) {
    constexpr double margin = 1.0 / 64;
    const double x0 = track.x0, y0 = track.y0, x1 = track.x1, y1 = track.y1;
    const double left = std::min(x0, x1), right = std::max(x0, x1);
    auto tileOf = [&](double v, uint32_t count) {
        const double t = std::floor(v / side);
        return static_cast<uint32_t>(std::clamp(t, 0.0, static_cast<double>(count - 1)));
    };
    const uint32_t firstColumn = tileOf(left - margin, across), lastColumn = tileOf(right + margin, across);
    for (uint32_t column = firstColumn; column <= lastColumn; ++column) {
        // The track's y over the columns' x range (all of it when vertical).
        const double spanLeft = std::max(left, static_cast<double>(column) * side - margin);
        const double spanRight = std::min(right, static_cast<double>(column + 1) * side + margin);
        double ya = y0, yb = y1;
        if (x1 != x0) {
            ya = y0 + (spanLeft - x0) / (x1 - x0) * (y1 - y0);
            yb = y0 + (spanRight - x0) / (x1 - x0) * (y1 - y0);
        }
        const uint32_t firstRow = tileOf(std::min(ya, yb) - margin, down);
        const uint32_t lastRow = tileOf(std::max(ya, yb) + margin, down);
        for (uint32_t row = firstRow; row <= lastRow; ++row) visit(row * across + column);
    }
}

// The most tiles forEachTileTouched visits for one track: each column of
// tiles adds at most its share of the rows and the two at its margins.
inline size_t mostTilesTouched(uint32_t across, uint32_t down) {
    return static_cast<size_t>(down) + 3 * static_cast<size_t>(across);
}

// ---- the path ----

namespace light_detail {

// Appends the piece from (ax, ay) to (bx, by) in scene units, clipped to
// the view, carrying `beta`.
// `medium` is what the piece runs through: its power decays along it from
// `beta` at (ax, ay).
void recordPiece(const PixelGrid& grid, const LightPathSettings& settings, float ax, float ay, float bx, float by,
                 Color beta, const Medium& medium, std::vector<LightTrack>& tracks);

}  // namespace light_detail

template <class Random>
void traceLightPath(const Scene& scene, const LightSampler& lights, const PixelGrid& grid, Random& random,
                    const LightPathSettings& settings, std::vector<LightTrack>& tracks) {
    const float u0 = random.uniform();
    const float u1 = random.uniform();
    const float u2 = random.uniform();
    const float u3 = random.uniform();
    const std::optional<LightSampler::Emission> emission = lights.sampleEmission(u0, u1, u2, u3);
    if (!emission) return;
    // beta = weight · throughput: the starting weight, times the product of the scatterings' weights.
    const Color weight = emission->weight;
    Color throughput{1.0f, 1.0f, 1.0f};
    float dx = emission->dirX;
    float dy = emission->dirY;
    // Each piece runs from where the light left (the light, or the last hit)
    // to the next hit.  Its ray leaves the segment it starts on as
    // render/ray_spawn.h has it (a point light's from the light itself).
    float px = emission->x;
    float py = emission->y;
    int32_t leaving = -1;
    if (!emission->fromPoint) {
        const SurfacePoint start = surfacePointAt(scene, emission->segment, emission->u, emission->normalX,
                                                  emission->normalY);
        px = start.startX(dx, dy);
        py = start.startY(dx, dy);
        leaving = start.segment;
    }
    for (int bounces = 0;; ++bounces) {
        const HitRecord hit = scene.intersect(px, py, dx, dy, leaving);
        const float t = hit.found() ? hit.t : static_cast<float>(grid.reach(px, py));
        const float hx = px + t * dx;
        const float hy = py + t * dy;
        const Medium medium = settings.media && hit.found() ? mediumBefore(hit) : Medium{};
        light_detail::recordPiece(grid, settings, px, py, hx, hy, weight * throughput, medium, tracks);
        if (!hit.found() || bounces == settings.maxBounces) break;
        attenuate(throughput, medium, hit.t);
        const BsdfSample s = sampleBsdf(hit, -dx, -dy, random, Transport::Importance);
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

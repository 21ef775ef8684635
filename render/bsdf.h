// The BSDF: how each material scatters light in the plane (sample, evaluate, pdf), the one implementation every estimator uses.
#pragma once

#include <algorithm>
#include <cmath>

#include "common/color.h"
#include "scene/hit_record.h"

// Directions are unit vectors of the plane, both pointing away from the
// surface: wo back along the path to where it came from (the negated ray
// direction), wi the direction the path goes on in.  The hit's normal n
// (HitRecord::normalX/Y) faces wo.  cos θ is measured from n, so
// cos θo = wo · n > 0 always and cos θi = wi · n < 0 when wi went through.
//
// In the plane solid angle is angle: a pdf over directions is per radian, and
// ∫ f(wo, wi) |cos θi| dθi over the whole circle is the fraction of the light
// from wi that leaves towards wo.  The estimators carry the throughput
//   beta *= f |cos θi| / pdf(wi),
// which sampleBsdf returns as `weight`.
//
// What the path carries decides one factor at refraction.  Across an
// interface from index n_a (where wi points) into n_b (where wo points), in
// the plane it is L / n that is conserved along a ray (étendue in 2-D is
// n dθ dx, one power of n where 3-D has n²), so radiance crossing from wi's
// side to wo's is multiplied by n_b / n_a (times 1 − F).  Power is conserved
// as it is: no such factor.
// - Transport::Radiance: the path starts at the eye and follows light
//   backwards, so wo is on the eye's side (index n_from) and wi beyond the
//   interface (n_to): the weight of a refraction carries n_from / n_to.
// - Transport::Importance: the path starts at a light and carries power
//   forwards: the weight of a refraction has no index factor.
enum class Transport { Radiance, Importance };

// Operations on colours the estimators' sums are written with.
inline Color operator*(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Color operator*(Color a, float s) { return Color{a.r * s, a.g * s, a.b * s}; }
inline Color& operator+=(Color& a, Color b) {
    a.r += b.r;
    a.g += b.g;
    a.b += b.b;
    return a;
}
inline float maxChannel(Color c) { return std::max(c.r, std::max(c.g, c.b)); }

// One sampled continuation of a path.
struct BsdfSample {
    float wix = 0.0f;      // the new direction, unit
    float wiy = 0.0f;
    Color weight;          // f |cos θi| / pdf; zero when `found` is false
    float pdf = 0.0f;      // per radian; for a delta lobe, the probability of choosing that lobe
    bool delta = false;    // a smooth (mirror or refraction) lobe: evalBsdf and pdfBsdf give 0 for it
    bool transmitted = false;   // wi is on the other side of the surface from wo
    bool found = false;    // false when the sample gives no continuation (the path ends)
};

namespace bsdf_detail {

// The fraction a surface passes on: its colour, at most 1 per channel (more
// would create light).
inline Color passedOn(Color c) { return Color{std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f)}; }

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

// The indices on wo's side (n1) and beyond the surface (n2).  A glass loop's
// inside is to the left of its segments, so wo on side 1 (see
// Scene::intersect) is outside and the path enters.
inline void indices(const HitRecord& hit, float& n1, float& n2) {
    const bool entering = hit.side == 1;
    n1 = entering ? 1.0f : hit.ior;
    n2 = entering ? hit.ior : 1.0f;
}

// The sample with its direction made unit.
inline BsdfSample sampled(float x, float y, Color weight, float pdf, bool delta, bool transmitted) {
    const float length = std::sqrt(x * x + y * y);
    BsdfSample s;
    s.wix = x / length;
    s.wiy = y / length;
    s.weight = weight;
    s.pdf = pdf;
    s.delta = delta;
    s.transmitted = transmitted;
    s.found = true;
    return s;
}

}  // namespace bsdf_detail

// How many uniform numbers sampleBsdf uses at this hit, in the order the
// drawing overload below takes them: the direction's, then the lobe's.
struct BsdfDraws {
    bool direction;
    bool lobe;
};
inline BsdfDraws bsdfDraws(const HitRecord& hit) {
    switch (hit.material) {
    case Material::Diffuse: return {true, false};
    case Material::Mirror: return {false, false};
    case Material::Glass: return {false, true};
    }
    return {false, false};
}

// A continuation of the path arriving from wo, from uniform numbers in
// [0, 1): uDirection chooses the direction within a lobe, uLobe the lobe.
// - Diffuse: in the plane the Lambertian BRDF is f = albedo / 2, since
//   ∫ cos θ dθ over the half circle is 2.  Drawing θ with sin θ = 2u − 1
//   gives the density dθ/du = 2 / cos θ inverted, pdf = cos θ / 2, so
//   f |cos θ| / pdf = albedo.  An emissive segment scatters with its colour
//   too, as the window has it.
// - Mirror: wi = −wo + 2 (wo · n) n, a delta lobe of weight the reflectance.
// - Glass: Fresnel's F chooses between reflection (probability F) and
//   refraction by Snell's law (1 − F); both lobes are deltas whose f |cos| is
//   F and (1 − F) times the delta, so the weights are 1 and, refracted, the
//   tint times n1 / n2 for Radiance (see Transport).  Total internal
//   reflection is F = 1.
// Roughness is not modelled yet: rough mirrors and glass scatter as smooth ones.
inline BsdfSample sampleBsdf(const HitRecord& hit, float wox, float woy, float uDirection, float uLobe,
                             Transport mode) {
    using namespace bsdf_detail;
    const float nx = hit.normalX;
    const float ny = hit.normalY;
    const float cosO = wox * nx + woy * ny;
    switch (hit.material) {
    case Material::Diffuse: {
        const float s = 2.0f * uDirection - 1.0f;
        const float c = std::sqrt(std::max(0.0f, 1.0f - s * s));
        // (c, s) in the frame of the normal n and its tangent (−n.y, n.x).
        return sampled(c * nx - s * ny, c * ny + s * nx, passedOn(hit.color), c / 2.0f, false, false);
    }
    case Material::Mirror:
        return sampled(-wox + 2.0f * cosO * nx, -woy + 2.0f * cosO * ny, passedOn(hit.color), 1.0f, true, false);
    case Material::Glass: {
        float n1, n2;
        indices(hit, n1, n2);
        float cosT = 0.0f;
        const float F = fresnel(n1, n2, cosO, cosT);
        if (uLobe < F) {
            return sampled(-wox + 2.0f * cosO * nx, -woy + 2.0f * cosO * ny, Color{1.0f, 1.0f, 1.0f}, F, true,
                           false);
        }
        // Snell: with d = −wo the ray's direction and n facing it back,
        // wi = (n1/n2) d + ((n1/n2) cos θo − cos θt) n.
        const float eta = n1 / n2;
        const Color tint = passedOn(hit.color);
        const Color weight = mode == Transport::Radiance ? tint * eta : tint;
        return sampled(-eta * wox + (eta * cosO - cosT) * nx, -eta * woy + (eta * cosO - cosT) * ny, weight,
                       1.0f - F, true, true);
    }
    }
    return BsdfSample{};
}

// The same, drawing from `random` (random.uniform() in [0, 1)) only the
// numbers this hit's material uses, direction's first: a path's draws are
// then as many as its scattering needs.
template <class Random>
BsdfSample sampleBsdf(const HitRecord& hit, float wox, float woy, Random& random, Transport mode) {
    const BsdfDraws draws = bsdfDraws(hit);
    const float uDirection = draws.direction ? random.uniform() : 0.0f;
    const float uLobe = draws.lobe ? random.uniform() : 0.0f;
    return sampleBsdf(hit, wox, woy, uDirection, uLobe, mode);
}

// f(wo, wi) |cos θi|: zero for delta lobes (which no other direction than
// the sampled one reaches), and for a diffuse surface seen from behind.
inline Color evalBsdf(const HitRecord& hit, float wox, float woy, float wix, float wiy, Transport mode) {
    using namespace bsdf_detail;
    (void)mode;
    const float cosO = wox * hit.normalX + woy * hit.normalY;
    const float cosI = wix * hit.normalX + wiy * hit.normalY;
    if (hit.material == Material::Diffuse && cosO > 0.0f && cosI > 0.0f) return passedOn(hit.color) * (cosI / 2.0f);
    return Color{};
}

// The density per radian with which sampleBsdf draws wi from wo: zero for
// delta lobes.
inline float pdfBsdf(const HitRecord& hit, float wox, float woy, float wix, float wiy) {
    const float cosO = wox * hit.normalX + woy * hit.normalY;
    const float cosI = wix * hit.normalX + wiy * hit.normalY;
    if (hit.material == Material::Diffuse && cosO > 0.0f && cosI > 0.0f) return cosI / 2.0f;
    return 0.0f;
}

// Whether every lobe of the hit's material is a delta (a shadow ray towards
// a light can add nothing there).
inline bool isDeltaBsdf(const HitRecord& hit) { return hit.material != Material::Diffuse; }

// What every surface kind shares: the sample it returns, its flags, Fresnel's law and the microfacet model of rough mirrors and glass.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/color.h"
#include "render/medium.h"
#include "scene/material.h"

// Directions are unit vectors of the plane, both pointing away from the
// surface: wo back along the path to where it came from (the negated ray
// direction), wi the direction the path goes on in.  The hit's normal n
// (hit.normalX/Y) faces wo.  cos θ is measured from n, so
// cos θo = wo · n > 0 always and cos θi = wi · n < 0 when wi went through.
//
// In the plane solid angle is angle: a pdf over directions is per radian, and
// ∫ f(wo, wi) |cos θi| dθi over the whole circle is the directional albedo,
// the share of a uniform radiance from all round that leaves towards wo.  The
// estimators carry the throughput
//   beta *= f |cos θi| / pdf(wi),
// which a kind's sample returns as `weight`.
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
//
// Every kind (render/bsdfs/<kind>.h) is a type with the same static members:
// its name and keys, flags(material), draws(material), and sample, eval and
// pdf of a hit (any type with HitRecord's normalX, normalY, side, color and
// material).  render/bsdfs/surface_kinds.h lists them.
enum class Transport { Radiance, Importance };

// One sampled continuation of a path.
struct BsdfSample {
    float wix = 0.0f;      // the new direction, unit
    float wiy = 0.0f;
    Color weight;          // f |cos θi| / pdf; zero when `found` is false
    float pdf = 0.0f;      // per radian; for a delta lobe, the probability of choosing that lobe
    bool delta = false;    // a smooth (mirror or refraction) lobe: eval and pdf give 0 for it
    bool transmitted = false;   // wi is on the other side of the surface from wo
    bool found = false;    // false when the sample gives no continuation (the path ends)
};

// What a material's lobes are, which is what estimators and the programs'
// capability rules ask (never the kind).
struct BsdfFlags {
    bool reflects = false;     // some light leaves on wo's side
    bool transmits = false;    // some light passes to the other side
    bool delta = false;        // every lobe is a delta: no light sample can add anything there
    bool lambertian = false;   // the window's diffuse bounce, all the demo estimator renders
};

// Which uniform numbers a kind's sample uses, in the order the drawing
// overload of sampleBsdf takes them: the direction's, then the lobe's.
struct BsdfDraws {
    bool direction;
    bool lobe;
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

// Components of w along the hit's normal (cos θ) and tangent (sin θ).
template <class Hit>
float cosOf(const Hit& hit, float x, float y) {
    return x * hit.normalX + y * hit.normalY;
}
template <class Hit>
float sinOf(const Hit& hit, float x, float y) {
    return -x * hit.normalY + y * hit.normalX;
}

// The world direction of local (cos θ, sin θ): cos θ n + sin θ t.
template <class Hit>
void worldOf(const Hit& hit, float c, float s, float& x, float& y) {
    x = c * hit.normalX - s * hit.normalY;
    y = c * hit.normalY + s * hit.normalX;
}

// The smooth mirror's direction, wi = −wo + 2 (wo · n) n.
template <class Hit>
BsdfSample mirrored(const Hit& hit, float wox, float woy, Color weight, float pdf) {
    const float cosO = wox * hit.normalX + woy * hit.normalY;
    return sampled(-wox + 2.0f * cosO * hit.normalX, -woy + 2.0f * cosO * hit.normalY, weight, pdf, true, false);
}

// ---- Rough mirrors and glass: a microfacet model in the plane ----
//
// A rough surface is a profile of tiny flat facets about the segment.  In the
// frame of the segment's normal n and tangent t = (−n.y, n.x) a direction at
// angle θ from n is cos θ n + sin θ t; a facet whose normal m is at angle θm
// has slope σ = tan θm.
//
// Facet normals.  The slopes have the density (the one-dimensional marginal
// of the Trowbridge–Reitz, or GGX, distribution, of width α)
//   P(σ) = (1 / 2α) (1 + σ²/α²)^(−3/2),   ∫ P dσ = [ (σ/α) / √(1 + σ²/α²) ] / 2 = 1.
// Per unit length of the segment, the facets of slope σ have length
// √(1 + σ²) dx, and dσ = dθm / cos² θm, so the facet length per unit segment
// length per radian of facet normal is
//   D(θm) = P(tan θm) / cos³ θm = α² / (2 (α² cos² θm + sin² θm)^(3/2)),
// normalised in the plane as the facets' projection covers the segment once:
//   ∫ D(θm) cos θm dθm = ∫ P(σ) dσ = 1.
// α = roughness²; at roughness 1 (α = 1) D = 1/2, every facet angle equally
// likely (a profile of half circles).
//
// Masking (Smith).  Seen from a direction at θ, the facets the profile hides
// from it are those below the ray's slope μ = cot |θ| at their height; for
// slopes independent of heights this hides the fraction Λ / (1 + Λ) of the
// facet length facing the direction, with
//   Λ(θ) = (1/μ) ∫_μ^∞ (σ − μ) P(σ) dσ.
// With a = μ / α and ∫_a^∞ t (1 + t²)^(−3/2) dt = 1/√(1 + a²),
// ∫_a^∞ (1 + t²)^(−3/2) dt = 1 − a/√(1 + a²):
//   Λ(θ) = (√(1 + 1/a²) − 1) / 2 = (√(cos² θ + α² sin² θ) / |cos θ| − 1) / 2,
// and G1(θ) = 1 / (1 + Λ(θ)), the unmasked fraction.  The visible projected
// facet length is then the segment's: ∫ G1(θo) ⟨wo·m⟩ D(θm) dθm = cos θo.
// Masking towards both directions, heights correlated:
//   G2(θo, θi) = 1 / (1 + Λ(θo) + Λ(θi)).
//
// Sampling the visible facets.  The facets seen from wo have the density in θm
//   Dvis(θm) = G1(θo) ⟨wo·m⟩ D(θm) / cos θo,
// in slopes (σ = α t, b = α tan θo, θo ≥ 0; mirrored for θo < 0)
// proportional to (1 + b t)(1 + t²)^(−3/2) on t > −1/b.  Its antiderivative
// is (t − b)/√(1 + t²); with t = tan ψ and β = atan b that is
// √(1 + b²) sin(ψ − β), which runs from −√(1 + b²) at ψ − β = −π/2 to 1 at
// ψ = π/2.  Inverting u times the total 1 + √(1 + b²), with
// cos β = 1 / √(1 + b²):
//   sin(ψ − β) = u (1 + cos β) − 1,   σ = tan θm = α tan ψ,
// the facet normal along (cos ψ, α sin ψ) in the frame (n, t).  β is the
// angle of the stretched direction (α sin θo, cos θo).
//
// Reflection.  wi = −wo + 2 (wo·m) m is at θi = 2 θm − θo: dθi / dθm = 2 in
// the plane (in space the Jacobian is 4 (wo·m)), so
//   pdf(θi) = Dvis(θm) / 2,   m = h = (wo + wi) / |wo + wi|.
// A facet reflects as a smooth mirror does, f_m |cos| = F δ(θi − 2θm + θo),
// and a surface point's reflection sums the facets seen from both sides:
//   f(wo, wi) cos θi cos θo = ∫ ⟨wo·m⟩ F δ(θi − 2θm + θo) G2 D(θm) dθm
//                           = F G2 D(h) (wo·h) / 2,
//   f cos θi = F G2 D(h) (wo·h) / (2 cos θo),  f cos θi / pdf = F G2 / G1(θo).
// Symmetric in wo and wi (wo·h = wi·h): reciprocal.
//
// Refraction.  Through a facet from n1 (wo's side) into n2, the angles from
// m and −m satisfy n1 sin αo = n2 sin αt, with θo = θm + αo and θi = θm + π + αt.
// At fixed θo, dαo/dθm = −1 and n2 cos αt dαt = n1 cos αo dαo, so
//   dθi/dθm = 1 − n1 cos αo / (n2 cos αt) = (n1 (wo·m) + n2 (wi·m)) / (n2 (wi·m))
// (wi·m = −cos αt < 0), one power of the indices fewer than in space:
//   pdf(θi) = (1 − F) Dvis(θm) n2 |wi·m| / |n1 (wo·m) + n2 (wi·m)|,
// the facet normal being the generalised half direction m ∝ n1 wo + n2 wi
// (turned to n's side).  A facet passes (1 − F) of the power, and radiance
// times n1/n2 (see Transport); with the same sum over facets,
//   f cos θi = (1 − F) G2 D(m) k (wo·m) |wi·m| / (cos θo |n1 (wo·m) + n2 (wi·m)|),
// k = n1 for Radiance and n2 for Importance (which is the Radiance f with wo
// and wi exchanged: the adjoint), so f cos θi / pdf = (k/n2) G2 / G1(θo).
//
// Energy.  Carrying power (Importance) every weight is G2 / G1 ≤ 1 times the
// colour, so no light is made; what the facets would pass on after bouncing
// off each other is not modelled and is lost: the directional albedo
// ∫ f cos θi dθi falls below 1 as roughness grows.  Seen along its normal, a
// mirror of roughness 0.5 keeps 0.956 of the light; at roughness 1 (every
// facet angle alike, Λ(θ) = (1/|cos θ| − 1)/2, Dvis = cos θm / 2) only the
// facets within π/4 of n reflect above the surface, each with weight
// G1(θi) = 2 cos 2θm / (1 + cos 2θm), so the albedo is
//   ∫_{−π/4}^{π/4} (cos θm / 2) · 2 cos 2θm / (1 + cos 2θm) dθm
//     = ∫ (cos θm − 1 / (2 cos θm)) dθm = √2 − ln(1 + √2) ≈ 0.533.
// Roughness 0 is exactly the smooth lobes, as is glass of index 1 (every
// facet passes the light straight on).
struct Facets {
    float alpha;

    // D(θm) from the facet normal's cosine and sine.
    float density(float cosM, float sinM) const {
        if (cosM <= 0.0f) return 0.0f;
        const float a2 = alpha * alpha;
        const float q = a2 * cosM * cosM + sinM * sinM;
        return a2 / (2.0f * q * std::sqrt(q));
    }
    float lambda(float cosT, float sinT) const {
        const float c = std::fabs(cosT);
        if (c <= 0.0f) return INFINITY;
        return 0.5f * (std::sqrt(cosT * cosT + alpha * alpha * sinT * sinT) / c - 1.0f);
    }
    float g1(float cosT, float sinT) const { return 1.0f / (1.0f + lambda(cosT, sinT)); }
    float g2(float cosO, float sinO, float cosI, float sinI) const {
        return 1.0f / (1.0f + lambda(cosO, sinO) + lambda(cosI, sinI));
    }
    // Dvis(θm) for wo at (cosO > 0, sinO).
    float visible(float cosO, float sinO, float cosM, float sinM) const {
        const float woDotM = cosO * cosM + sinO * sinM;
        if (woDotM <= 0.0f) return 0.0f;
        return g1(cosO, sinO) * woDotM * density(cosM, sinM) / cosO;
    }
    // A facet normal (cosM, sinM) seen from wo, drawn from Dvis by u.
    void sampleVisible(float cosO, float sinO, float u, float& cosM, float& sinM) const {
        const float beta = std::atan2(alpha * std::fabs(sinO), cosO);
        const float cosBeta = std::cos(beta);
        const float psi = std::asin(std::clamp(u * (1.0f + cosBeta) - 1.0f, -1.0f, 1.0f)) + beta;
        const float side = sinO < 0.0f ? -1.0f : 1.0f;
        const float x = std::cos(psi);
        const float y = side * alpha * std::sin(psi);
        const float length = std::sqrt(x * x + y * y);
        cosM = x / length;
        sinM = y / length;
    }
};

// What a rough surface's facets are: a mirror's (`refracts` false: every
// facet reflects, tinted by `reflectTint`), or glass's from n1 (wo's side)
// into n2, whose facets reflect (untinted) with Fresnel's F and refract the
// rest tinted by `passTint`.
struct FacetInterface {
    bool refracts;
    float n1, n2;
    Color reflectTint;
    Color passTint;
};

// A rough mirror's or rough glass's sample (see Facets): a visible facet
// normal from uDirection, then for glass the lobe from uLobe by Fresnel's F
// at the facet.  No sample when wo grazes the surface or the facet sends the
// path to the wrong side (reflected below it, refracted back above it).
template <class Hit>
BsdfSample sampleFacets(const Hit& hit, const Facets& facets, const FacetInterface& interface, float wox, float woy,
                        float uDirection, float uLobe, Transport mode) {
    const float cosO = cosOf(hit, wox, woy);
    const float sinO = sinOf(hit, wox, woy);
    if (cosO <= 0.0f) return BsdfSample{};
    float cosM, sinM;
    facets.sampleVisible(cosO, sinO, uDirection, cosM, sinM);
    const float woDotM = cosO * cosM + sinO * sinM;
    const float visible = facets.visible(cosO, sinO, cosM, sinM);
    if (!(woDotM > 0.0f) || !(visible > 0.0f)) return BsdfSample{};
    float mx, my;
    worldOf(hit, cosM, sinM, mx, my);
    const float n1 = interface.n1, n2 = interface.n2;
    float F = 1.0f, cosT = 0.0f;
    if (interface.refracts) F = fresnel(n1, n2, woDotM, cosT);
    const bool reflect = !interface.refracts || uLobe < F;
    BsdfSample s;
    if (reflect) {
        s = sampled(-wox + 2.0f * woDotM * mx, -woy + 2.0f * woDotM * my, Color{}, F * visible / 2.0f, false, false);
        if (!(cosOf(hit, s.wix, s.wiy) > 0.0f)) return BsdfSample{};
    } else {
        const float eta = n1 / n2;
        s = sampled(-eta * wox + (eta * woDotM - cosT) * mx, -eta * woy + (eta * woDotM - cosT) * my, Color{}, 0.0f,
                    false, true);
        if (!(cosOf(hit, s.wix, s.wiy) < 0.0f)) return BsdfSample{};
        const float wiDotM = s.wix * mx + s.wiy * my;
        s.pdf = (1.0f - F) * visible * n2 * std::fabs(wiDotM) / std::fabs(n1 * woDotM + n2 * wiDotM);
    }
    const float ratio = facets.g2(cosO, sinO, cosOf(hit, s.wix, s.wiy), sinOf(hit, s.wix, s.wiy)) /
                        facets.g1(cosO, sinO);
    if (reflect) {
        s.weight = interface.reflectTint * ratio;
    } else {
        s.weight = interface.passTint * (mode == Transport::Radiance ? ratio * (n1 / n2) : ratio);
    }
    if (!(s.pdf > 0.0f)) return BsdfSample{};
    return s;
}

// f |cos θi| and the pdf of a rough mirror or rough glass (see Facets), the
// facet normal found from wo and wi: the half direction for reflection, the
// generalised one ∝ n1 wo + n2 wi for refraction.
struct FacetValue {
    Color f;
    float pdf = 0.0f;
};
template <class Hit>
FacetValue facetValue(const Hit& hit, const Facets& facets, const FacetInterface& interface, float wox, float woy,
                      float wix, float wiy, Transport mode) {
    const float cosO = cosOf(hit, wox, woy);
    const float sinO = sinOf(hit, wox, woy);
    const float cosI = cosOf(hit, wix, wiy);
    const float sinI = sinOf(hit, wix, wiy);
    FacetValue v;
    if (!(cosO > 0.0f) || cosI == 0.0f) return v;
    const float g2 = facets.g2(cosO, sinO, cosI, sinI);
    const float n1 = interface.n1, n2 = interface.n2;
    if (cosI > 0.0f) {
        float hc = cosO + cosI, hs = sinO + sinI;
        const float length = std::sqrt(hc * hc + hs * hs);
        hc /= length;
        hs /= length;
        const float woDotH = cosO * hc + sinO * hs;
        float F = 1.0f;
        if (interface.refracts) {
            float cosT;
            F = fresnel(n1, n2, woDotH, cosT);
        }
        v.f = interface.reflectTint * (F * g2 * facets.density(hc, hs) * woDotH / (2.0f * cosO));
        v.pdf = F * facets.visible(cosO, sinO, hc, hs) / 2.0f;
        return v;
    }
    if (!interface.refracts) return v;
    float hc = n1 * cosO + n2 * cosI, hs = n1 * sinO + n2 * sinI;
    const float length = std::sqrt(hc * hc + hs * hs);
    const float turn = hc < 0.0f ? -1.0f : 1.0f;
    hc *= turn / length;
    hs *= turn / length;
    const float woDotH = cosO * hc + sinO * hs;
    const float wiDotH = cosI * hc + sinI * hs;
    if (!(woDotH > 0.0f) || !(wiDotH < 0.0f)) return v;
    float cosT;
    const float F = fresnel(n1, n2, woDotH, cosT);
    const float denominator = std::fabs(n1 * woDotH + n2 * wiDotH);
    const float k = mode == Transport::Radiance ? n1 : n2;
    v.f = interface.passTint *
          ((1.0f - F) * g2 * facets.density(hc, hs) * k * woDotH * -wiDotH / (cosO * denominator));
    v.pdf = (1.0f - F) * facets.visible(cosO, sinO, hc, hs) * n2 * -wiDotH / denominator;
    return v;
}

// The lobes of a kind that is smooth, or rough when Kind::rough(m): then
// microfacets of α = roughness² (Kind::roughness) at the kind's
// Kind::interface(hit).  Its sample when rough, and its eval and pdf, which
// are 0 when it is smooth (every smooth lobe is a delta).
template <class Kind>
struct SmoothOrFacets {
    static Facets facets(const Material& m) { return {Kind::roughness(m) * Kind::roughness(m)}; }

    template <class Hit>
    static BsdfSample sampleRough(const Hit& hit, float wox, float woy, float uDirection, float uLobe,
                                  Transport mode) {
        return sampleFacets(hit, facets(*hit.material), Kind::interface(hit), wox, woy, uDirection, uLobe, mode);
    }
    template <class Hit>
    static Color eval(const Hit& hit, float wox, float woy, float wix, float wiy, Transport mode) {
        const Material& m = *hit.material;
        if (!Kind::rough(m)) return Color{};
        return facetValue(hit, facets(m), Kind::interface(hit), wox, woy, wix, wiy, mode).f;
    }
    template <class Hit>
    static float pdf(const Hit& hit, float wox, float woy, float wix, float wiy) {
        const Material& m = *hit.material;
        if (!Kind::rough(m)) return 0.0f;
        return facetValue(hit, facets(m), Kind::interface(hit), wox, woy, wix, wiy, Transport::Radiance).pdf;
    }
};

}  // namespace bsdf_detail

// How the programs speak of a kind: its name (a scene file's "material"),
// a segment of it in a sentence ("segment 3 is a mirror"), the kind in the
// plural ("\"roughness\" is for mirrors and glass only") and what it does
// with the light meeting it (the scene format's page).
struct KindWords {
    const char* name;
    const char* described;
    const char* plural;
    const char* meaning;
};

// What a kind may leave at its default: not a loop boundary, gives off no
// light, holds no medium.
struct SurfaceKindDefaults {
    static constexpr bool closesLoops = false;   // the boundary of closed loops listed counter-clockwise
    static constexpr bool emits = false;         // may be "emissive"
    // What fills a loop of this kind (inside, to the left of its segments).
    static Medium inside(const Material&) { return Medium{}; }
};

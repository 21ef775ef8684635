// LightSampler: how every estimator chooses a light by its power, a point on it, and a direction leaving it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/color.h"
#include "scene/hit_record.h"
#include "scene/scene.h"

// The scene's lights are its emissive segments and its point lights.
//
// - An emissive segment of length ℓ gives off radiance Le (its colour) from
//   both sides, the same towards every direction: a ray meeting it from either
//   side sees Le.  Its power in the plane is Le times the length, times 2
//   sides, times ∫ cos θ dθ over each side's half circle, which is 2:
//   Φ = 4 ℓ Le.
// - A point light of power P gives off the intensity I = P / 2π per radian
//   in every direction.  Φ = P.
//
// A light is chosen with probability proportional to its power, p = Φ / Φ_total,
// where a light's power is the sum of its three channels.  Lights of no power
// are never chosen, nor those whose chance p, or density p / ℓ per unit
// length, is below the least normal float: a density that rounds or flushes
// to zero cannot be divided by.  Such a light's share of the power is below
// 2^-126 of the total; `light` leaves it out, and `nee` still finds it by
// BSDF sampling (pdfOfHit is 0 for it, so that weight is 1).  The table behind the choice is the running sum of the
// powers (a CDF), searched by bisection; build() fills it once per prepared
// scene, in storage kept from one scene to the next.
//
// A point on a chosen segment is uniform along it, density 1/ℓ per unit
// length, so a point is drawn with density p / ℓ = 4 ΣLe / Φ_total per unit
// length of any emissive segment (ΣLe the sum of its channels).  Seen from a
// point x at distance r, where the ray from x meets the segment at angle θ to
// its normal, a length dℓ subtends dω = |cos θ| dℓ / r, so the density per
// radian of the direction towards the drawn point is
//   pdf_ω = pdf_ℓ · r / |cos θ|.
// The same density, for a ray that met an emissive segment by other means,
// is pdfOfHit(): what multiple importance sampling weighs a found light by.
//
// Light leaving a light (for tracing from the lights): from a segment, a
// side chosen with probability 1/2 and the angle θ from that side's normal
// drawn by the cosine (sin θ = 2u − 1 has density cos θ / 2), so the density
// per radian over the whole circle is |cos θ| / 4; from a point light, a
// uniform direction, density 1/2π.  The path's starting weight is
//   Le |cos θ| / (p · pdf_ℓ · pdf_ω) = Φ / p
// for a segment, and I / (p · 1/2π) = P / p for a point light.
class LightSampler {
public:
    // A point on a light, as seen from a point x.
    struct Sample {
        float x = 0.0f;              // the point on the light
        float y = 0.0f;
        float dirX = 0.0f;           // unit direction from x towards it
        float dirY = 0.0f;
        float distance = 0.0f;       // from x to it
        // A segment: the radiance Le arriving at x along (dirX, dirY), and
        // the density per radian of that direction (p · pdf_ω).
        // A point light (delta): I / r, what a delta of radiance arriving at x
        // integrates to over directions, and p alone.
        Color radiance;
        float pdf = 0.0f;
        bool delta = false;
        int32_t segment = -1;        // its prepared segment; -1 for a point light
    };

    // Light leaving a light: where, in which direction, with what densities.
    struct Emission {
        float x = 0.0f;
        float y = 0.0f;
        float dirX = 0.0f;           // unit
        float dirY = 0.0f;
        float normalX = 0.0f;        // a segment: the unit normal of the side it leaves; a point light: 0
        float normalY = 0.0f;
        Color weight;                // Φ / p per channel: the path's starting weight
        float pdfChoice = 0.0f;      // p
        float pdfPosition = 1.0f;    // per unit length on a segment (1/ℓ); 1 for a point light
        float pdfDirection = 0.0f;   // per radian over the whole circle
        bool fromPoint = false;
        int32_t segment = -1;        // its prepared segment; -1 for a point light
        float u = 0.0f;              // a segment: where (x, y) lies along it, from its origin (0) to its end (1)
        uint32_t side = 0;           // a segment: which of its two normals (as in the prepared segment) it leaves along
    };

    // Rebuilds the table from `scene`'s prepared segments and its point
    // lights, reusing the storage; remembers scene.preparation.
    void build(const Scene& scene);

    // Whether build() last ran on this preparation of a scene.
    bool isBuiltFor(const Scene& scene) const { return built_ && preparation_ == scene.preparation; }

    // No light has power: nothing can be sampled.
    bool empty() const { return lights_.empty(); }

    // Φ_total, the sum over lights and channels.
    float totalPower() const { return totalPower_; }

    // The probability that a light of power `power` (summed over channels) is chosen.
    float choiceProbability(float power) const { return power / totalPower_; }

    // A light chosen by power with u0 and a point on it with u1 (both in
    // [0, 1)), seen from (x, y).  Nothing when there is no light, or when x
    // lies on the chosen segment's line or at the point light (a direction of
    // no density there).
    std::optional<Sample> sample(float x, float y, float u0, float u1) const;

    // The density per radian with which sample() from the ray's origin would
    // have drawn the point where the ray along unit (dirX, dirY) met `hit`:
    // 0 unless hit is an emissive segment with power.
    float pdfOfHit(const HitRecord& hit, float dirX, float dirY) const { return pdfOfHit(hit, dirX, dirY, hit.t); }
    // The same from a point `distance` back from the hit along the ray (a
    // ray that started a little way from the point it stands for).
    float pdfOfHit(const HitRecord& hit, float dirX, float dirY, float distance) const;

    // Light leaving a light: the light chosen with u0, the point with u1,
    // the side with u2 and the direction with u3 (all in [0, 1)).  Nothing
    // when there is no light.
    std::optional<Emission> sampleEmission(float u0, float u1, float u2, float u3) const;

private:
    struct Light {
        float x0, y0, edgeX, edgeY;  // a point light: its place, and no edge
        float length;                // 0 for a point light
        float normalX, normalY;      // unit normal of side 0
        Color radiance;              // Le of a segment; I = P / 2π of a point light
        Color power;                 // Φ per channel
        float choice;                // p
        int32_t segment;             // -1 for a point light
    };

    // The light whose share of the running sum holds u0 · Φ_total.
    const Light& choose(float u0) const;

    std::vector<Light> lights_;
    std::vector<double> cumulative_;  // cumulative_[i]: the powers of lights 0..i
    std::vector<float> perLength_;    // by prepared segment: p / ℓ of a light in the table, else 0
    float totalPower_ = 0.0f;
    uint64_t preparation_ = 0;
    bool built_ = false;
};

// An emissive segment as a light: its power, a point on it seen from a point, its density, and light leaving it.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

#include "render/lights/light_samples.h"
#include "render/sampling.h"

// An emissive segment of length ℓ gives off radiance Le (its colour) from
// both sides, the same towards every direction: a ray meeting it from either
// side sees Le.  Its power in the plane is Le times the length, times 2
// sides, times ∫ cos θ dθ over each side's half circle, which is 2:
//   Φ = 4 ℓ Le.
//
// Chosen with probability p = Φ / Φ_total (ΣΦ over channels), a point on it
// uniform along it has density p / ℓ = 4 ΣLe / Φ_total per unit length.
// Seen from a point x at distance r, where the ray from x meets the segment
// at angle θ to its normal, a length dℓ subtends dω = |cos θ| dℓ / r, so
// the density per radian of the direction towards the drawn point is
//   pdf_ω = pdf_ℓ · r / |cos θ|.
//
// Light leaving it: a side chosen with probability 1/2 and the angle θ from
// that side's normal drawn by the cosine (sin θ = 2u − 1 has density
// cos θ / 2), so the density per radian over the whole circle is
// |cos θ| / 4; the path's starting weight is
//   Le |cos θ| / (p · pdf_ℓ · pdf_ω) = Φ / p.
struct SegmentLight {
    float x0, y0, edgeX, edgeY;
    float length;
    float normalX, normalY;      // unit normal of side 0
    Color radiance;              // Le
    int32_t segment;             // its prepared segment

    Color power() const { return light_detail::scaled(radiance, 4.0f * length); }

    // p / ℓ = 4 ΣLe / Φ_total: the density per unit length of its points.
    float perLength(float totalPower) const { return 4.0f * light_detail::channelSum(radiance) / totalPower; }
    // Whether that density is a normal float, one a path can divide by.
    bool drawable(float totalPower) const { return perLength(totalPower) >= FLT_MIN; }

    // The density per radian, from a point `distance` away, of a point met
    // at |cos θ| = cosLight on a segment of density `perLength` per unit
    // length: perLength · r / |cos θ|.  0 for a light of no density.
    static float density(float perLength, float distance, float cosLight) {
        if (!(perLength > 0.0f) || !(cosLight > 0.0f)) return 0.0f;
        return perLength * distance / cosLight;
    }

    // A point on it by u, seen from (x, y); nothing when x lies on its line.
    std::optional<LightSample> sampleToward(float x, float y, float u, const LightChoice& choice) const {
        LightSample s;
        if (!light_detail::seenFrom(x, y, x0 + u * edgeX, y0 + u * edgeY, s)) return std::nullopt;
        s.segment = segment;
        if (!light_detail::seenOnExtendedLight(s, normalX, normalY, radiance, perLength(choice.totalPower))) {
            return std::nullopt;
        }
        return s;
    }

    // Light leaving it: the point by uPosition, the side by uSide, the direction by uDirection.
    LightEmission sampleEmission(float uPosition, float uSide, float uDirection, const LightChoice& choice) const {
        LightEmission e;
        e.pdfChoice = choice.probability;
        e.weight = light_detail::scaled(power(), 1.0f / choice.probability);
        e.segment = segment;
        e.x = x0 + uPosition * edgeX;
        e.y = y0 + uPosition * edgeY;
        e.u = uPosition;
        e.pdfPosition = 1.0f / length;
        e.side = uSide < 0.5f ? 0u : 1u;
        const float sign = e.side == 0 ? 1.0f : -1.0f;
        e.normalX = sign * normalX;
        e.normalY = sign * normalY;
        // The angle θ from the side's normal by the cosine: density cos θ / 2 on
        // the side's half circle, cos θ / 4 over the whole circle.
        const sampling::CosineDirection d = sampling::cosineDirection(uDirection, e.normalX, e.normalY);
        e.dirX = d.x;
        e.dirY = d.y;
        e.pdfDirection = 0.25f * d.cos;
        return e;
    }
};

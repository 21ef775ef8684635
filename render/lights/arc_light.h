// An emissive arc or circle as a light: its power, a point on it seen from a point, its density, and light leaving it.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

#include "render/lights/light_samples.h"

// An emissive arc of radius r and angular width w (its length ℓ = r·w)
// gives off radiance Le from both sides, the same towards every direction,
// as an emissive segment does (render/lights/segment_light.h); its power is
// the same integral over its length,
//   Φ = 4 ℓ Le,
// and, chosen with probability p = Φ / Φ_total, a point uniform along it
// (uniform in angle) has density p / ℓ = 4 ΣLe / Φ_total per unit length.
// Seen from x at distance d, meeting the arc at the angle θ to its normal
// there (the radius), a length dℓ subtends |cos θ| dℓ / d:
//   pdf_ω = pdf_ℓ · d / |cos θ|.
// A drawn point on the far side of a circle, or of an arc that curls back,
// is hidden by the arc itself; the visibility test finds that (the query
// meets the arc nearer than the point), and the density of a point found
// by a ray is that of the point it met, pdf_ℓ · d / |cos θ| again.
//
// Light leaving it: a point uniform in angle, a side chosen with probability
// 1/2 and the angle from that side's normal drawn by the cosine, as for a
// segment; the starting weight is Φ / p.
struct ArcLight {
    float centerX, centerY, radius;
    float from, width;           // the range, counter-clockwise (PreparedArc's)
    bool counterClockwise;       // normal 0 faces the centre
    float length;                // r·w
    Color radiance;              // Le
    int32_t primitive;           // its primitive in the scene's query

    Color power() const { return light_detail::scaled(radiance, 4.0f * length); }

    float perLength(float totalPower) const { return 4.0f * light_detail::channelSum(radiance) / totalPower; }
    bool drawable(float totalPower) const { return perLength(totalPower) >= FLT_MIN; }

    // A point on it by u, seen from (x, y); nothing when the direction
    // towards it runs along the arc there.
    std::optional<LightSample> sampleToward(float x, float y, float u, const LightChoice& choice) const {
        const float phi = from + u * width;
        const float nx = std::cos(phi);
        const float ny = std::sin(phi);
        LightSample s;
        if (!light_detail::seenFrom(x, y, centerX + radius * nx, centerY + radius * ny, s)) return std::nullopt;
        s.segment = primitive;
        if (!light_detail::seenOnExtendedLight(s, nx, ny, radiance, perLength(choice.totalPower))) return std::nullopt;
        return s;
    }

    // Light leaving it: the point by uPosition, the side by uSide, the direction by uDirection.
    LightEmission sampleEmission(float uPosition, float uSide, float uDirection, const LightChoice& choice) const {
        LightEmission e;
        e.pdfChoice = choice.probability;
        e.weight = light_detail::scaled(power(), 1.0f / choice.probability);
        e.segment = primitive;
        const float phi = from + uPosition * width;
        const float ux = std::cos(phi);
        const float uy = std::sin(phi);
        e.x = centerX + radius * ux;
        e.y = centerY + radius * uy;
        e.u = uPosition;
        e.pdfPosition = 1.0f / length;
        e.side = uSide < 0.5f ? 0u : 1u;
        // Side 0's normal faces the centre on a counter-clockwise arc, away from it on a clockwise one.
        const float sign = (e.side == 0) == counterClockwise ? -1.0f : 1.0f;
        e.normalX = sign * ux;
        e.normalY = sign * uy;
        const float s = 2.0f * uDirection - 1.0f;
        const float c = std::sqrt(std::max(0.0f, 1.0f - s * s));
        e.dirX = c * e.normalX - s * e.normalY;
        e.dirY = c * e.normalY + s * e.normalX;
        e.pdfDirection = 0.25f * c;
        return e;
    }
};

// What every kind of light answers: a point on it seen from a point of the plane, and light leaving it.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

#include "common/color.h"
#include "scene/point_light.h"

// A point on a light, as seen from a point x.
struct LightSample {
    float x = 0.0f;              // the point on the light
    float y = 0.0f;
    float dirX = 0.0f;           // unit direction from x towards it
    float dirY = 0.0f;
    float distance = 0.0f;       // from x to it
    // An extended light: the radiance Le arriving at x along (dirX, dirY),
    // and the density per radian of that direction, the light's choice
    // included.  A delta light (a point): what a delta of radiance arriving
    // at x integrates to over directions, and the probability of its choice alone.
    Color radiance;
    float pdf = 0.0f;
    bool delta = false;
    int32_t segment = -1;        // its prepared segment; -1 for a point or spot light
};

// Light leaving a light: where, in which direction, with what densities.
struct LightEmission {
    float x = 0.0f;
    float y = 0.0f;
    float dirX = 0.0f;           // unit
    float dirY = 0.0f;
    float normalX = 0.0f;        // a segment: the unit normal of the side it leaves; a beam: its normal; else 0
    float normalY = 0.0f;
    Color weight;                // Φ / p per channel: the path's starting weight
    float pdfChoice = 0.0f;      // p
    float pdfPosition = 1.0f;    // per unit length on a segment or a beam's aperture (1/ℓ); 1 for a point
    float pdfDirection = 0.0f;   // per radian over the whole circle; 0 for a beam (a delta in direction)
    bool fromPoint = false;      // no surface of the scene: the path starts at (x, y) itself
    int32_t segment = -1;        // its prepared segment; -1 for the lights of the scene's "lights"
    float u = 0.0f;              // a segment or an aperture: where (x, y) lies along it, from 0 to 1
    uint32_t side = 0;           // a segment: which of its two normals (as in the prepared segment) it leaves along
};

// What sampling a light needs to know of the choice among all lights: the
// probability p of this one, and Φ_total, the sum of all powers over
// lights and channels.
struct LightChoice {
    float probability;
    float totalPower;
};

// How the programs speak of a kind of the scene's "lights": its name (a
// scene file's "type"), a light of it in a sentence ("light 2 is a spot
// light") and the kind in the plural ("the scene's beams add nothing").
struct LightKindWords {
    const char* name;
    const char* described;
    const char* plural;
};

// What an estimator may miss of a kind: a delta in position (a light at one
// point, which no direction drawn from a density meets) or a delta in
// direction (light leaving along one direction, which no shadow ray finds).
struct LightFlags {
    bool deltaPosition;
    bool deltaDirection;
};

// What a kind may leave at its default: every light of it its keys allow is a light.
struct LightKindDefaults {
    // Why `light` is no light of this kind (nullptr when it is), for the loader to refuse it with.
    static const char* problem(const PointLight&) { return nullptr; }
};

// The keys kinds share, each declared once.
namespace light_keys {
constexpr double MOST = 1000000.0;   // as written: any coordinate or power of a scene file
constexpr const char* BEYOND = "is beyond ±1000000";
constexpr LightKey AT{"at", LightKey::Point, &PointLight::x, &PointLight::y, -MOST, MOST, false, BEYOND};
constexpr LightKey POWER{"power", LightKey::Power, nullptr, nullptr, 0.0, MOST, false, "is negative"};
}  // namespace light_keys

namespace light_detail {

inline float channelSum(Color c) { return c.r + c.g + c.b; }
inline Color scaled(Color c, float s) { return Color{c.r * s, c.g * s, c.b * s}; }

// The light's point (lightX, lightY) seen from (x, y): the sample's point,
// its distance and the unit direction towards it.  False, when the two
// points are one, for a direction of no density.
inline bool seenFrom(float x, float y, float lightX, float lightY, LightSample& s) {
    s.x = lightX;
    s.y = lightY;
    const float dx = s.x - x;
    const float dy = s.y - y;
    s.distance = std::sqrt(dx * dx + dy * dy);
    if (!(s.distance > 0.0f)) return false;
    s.dirX = dx / s.distance;
    s.dirY = dy / s.distance;
    return true;
}

// The point of s, seen from x, on an extended light whose unit normal there
// is (normalX, normalY), of radiance Le and density perLength per unit
// length: a length dℓ at the angle θ to the normal subtends |cos θ| dℓ / r,
// so the direction towards the point has density per radian
//   pdf_ω = perLength · r / |cos θ|.
// False when the direction runs along the light there, and when the density
// underflows or overflows (its weight falls with the density squared): none
// is drawn.
inline bool seenOnExtendedLight(LightSample& s, float normalX, float normalY, Color radiance, float perLength) {
    const float cosLight = std::fabs(normalX * s.dirX + normalY * s.dirY);
    if (!(cosLight > 0.0f)) return false;
    s.radiance = radiance;
    s.pdf = perLength * s.distance / cosLight;
    return s.pdf > 0.0f && s.pdf <= FLT_MAX;
}

// A light at the one point (lightX, lightY) of intensity I per radian
// towards x = (x, y), chosen as `choice`: a delta in direction, which gives
// x what integrates over directions to I / r, r the distance, found with
// the probability of its choice.  Nothing when x is the light's point, or
// so close to it that I / r overflows (no finite estimate).
inline std::optional<LightSample> seenFromPoint(float x, float y, float lightX, float lightY, Color intensity,
                                                const LightChoice& choice) {
    LightSample s;
    if (!seenFrom(x, y, lightX, lightY, s)) return std::nullopt;
    s.segment = -1;
    s.delta = true;
    s.radiance = scaled(intensity, 1.0f / s.distance);
    s.pdf = choice.probability;
    if (!(channelSum(s.radiance) <= FLT_MAX)) return std::nullopt;
    return s;
}

// Light of power P leaving the point (x, y) along the unit (dirX, dirY),
// drawn with density pdfDirection per radian, the light chosen as `choice`:
// the path's starting weight is P / p.
inline LightEmission emittedFromPoint(float x, float y, Color power, float dirX, float dirY, float pdfDirection,
                                      const LightChoice& choice) {
    LightEmission e;
    e.pdfChoice = choice.probability;
    e.weight = scaled(power, 1.0f / choice.probability);
    e.segment = -1;
    e.fromPoint = true;
    e.x = x;
    e.y = y;
    e.dirX = dirX;
    e.dirY = dirY;
    e.pdfDirection = pdfDirection;
    return e;
}

}  // namespace light_detail

// A spot light as a light: its power, its delta seen from a point within its cone, and light leaving it.
#pragma once

#include <cfloat>
#include <cmath>
#include <iterator>
#include <optional>

#include "render/lights/light_samples.h"
#include "render/sampling.h"
#include "scene/point_light.h"

// A spot light of power P gives off its power uniformly over the directions
// within its full angle s about its axis a: the intensity I = P / s per
// radian there, and nothing outside, so that ∫ I dθ over the cone is P.
// Seen from x at distance r in the direction θ from the light, it is a delta
// in direction, as a point light is: what it gives x integrates over
// directions to I / r when θ lies in the cone (|θ − a| ≤ s/2), 0 when not;
// found with the probability p of its choice.  Light leaves it in a
// direction uniform over the cone, θ = a − s/2 + s u, of density 1/s per
// radian, so the path's starting weight is I / (p · 1/s) = P / p.
//
// Whether x lies in the cone is the cosine test cos(θ − a) ≥ cos(s/2), the
// unit direction from the light to x against the axis; a cone of the whole
// circle holds every direction without the test.
struct SpotSource : LightKindDefaults {
    static constexpr LightKindWords words{"spot", "a spot light", "spot lights"};
    static constexpr LightKey keys[] = {
        light_keys::AT,
        {"angle", LightKey::Number, &PointLight::angleDegrees, nullptr, -light_keys::MOST, light_keys::MOST, false,
         light_keys::BEYOND},
        {"spread", LightKey::Number, &PointLight::spreadDegrees, nullptr, 0.0, 360.0, true,
         "is not above 0 and at most 360 (degrees)"},
        light_keys::POWER,
    };
    static constexpr int keyCount = static_cast<int>(std::size(keys));
    static constexpr LightFlags flags{true, false};

    float x, y;
    float axisX, axisY;    // unit, along a
    float cosHalf;         // cos(s/2)
    bool full;             // s = 2π
    float start;           // a − s/2, radians
    float spread;          // s, radians
    Color intensity;       // I = P / s
    Color power_;          // P

    static SpotSource of(const PointLight& light) {
        constexpr double DEGREE = 3.14159265358979323846 / 180.0;
        const double axis = light.angleDegrees * DEGREE;
        const double spread = light.spreadDegrees * DEGREE;
        SpotSource s;
        s.x = light.x;
        s.y = light.y;
        s.axisX = static_cast<float>(std::cos(axis));
        s.axisY = static_cast<float>(std::sin(axis));
        s.cosHalf = static_cast<float>(std::cos(0.5 * spread));
        s.full = light.spreadDegrees >= 360.0f;
        s.start = static_cast<float>(axis - 0.5 * spread);
        s.spread = static_cast<float>(spread);
        s.intensity = light_detail::scaled(light.power, static_cast<float>(1.0 / spread));
        s.power_ = light.power;
        return s;
    }

    Color power() const { return power_; }
    // A delta: no density but its choice; a cone so narrow that P / s overflows has no finite intensity.
    bool drawable(float) const { return std::isfinite(light_detail::channelSum(intensity)); }

    // Whether the unit direction (dx, dy) leaving the light lies in its cone.
    bool inCone(float dx, float dy) const { return full || axisX * dx + axisY * dy >= cosHalf; }

    // Nothing when (px, py) is the light itself or lies outside the cone.
    std::optional<LightSample> sampleToward(float px, float py, float, const LightChoice& choice) const {
        std::optional<LightSample> s = light_detail::seenFromPoint(px, py, x, y, intensity, choice);
        if (s && !inCone(-s->dirX, -s->dirY)) return std::nullopt;
        return s;
    }

    LightEmission sampleEmission(float, float, float uDirection, const LightChoice& choice) const {
        const sampling::Direction d = sampling::directionAt(start + spread * uDirection);
        return light_detail::emittedFromPoint(x, y, power_, d.x, d.y, 1.0f / spread, choice);
    }
};

// A point light as a light: its power, its delta seen from a point, and light leaving it.
#pragma once

#include <cfloat>
#include <cmath>
#include <iterator>
#include <optional>

#include "render/lights/light_samples.h"
#include "render/sampling.h"
#include "scene/point_light.h"

// A point light of power P gives off the intensity I = P / 2π per radian in
// every direction.  Φ = P.  Seen from x at distance r it is a delta in
// direction: what it gives x integrates over directions to I / r, found with
// the probability p of its choice.  Light leaves it in a uniform direction,
// density 1/2π, so the path's starting weight is I / (p · 1/2π) = P / p.
struct PointSource : LightKindDefaults {
    static constexpr LightKindWords words{"point", "a point light", "point lights"};
    static constexpr LightKey keys[] = {light_keys::AT, light_keys::POWER};
    static constexpr int keyCount = static_cast<int>(std::size(keys));
    static constexpr LightFlags flags{true, false};

    float x, y;
    Color intensity;   // I = P / 2π
    Color power_;      // P

    static PointSource of(const PointLight& light) {
        return PointSource{{}, light.x, light.y,
                           light_detail::scaled(light.power, sampling::UNIFORM_DIRECTION_PDF), light.power};
    }

    Color power() const { return power_; }
    bool drawable(float) const { return true; }   // a delta: no density but its choice

    // Nothing when (px, py) is the light itself.
    std::optional<LightSample> sampleToward(float px, float py, float, const LightChoice& choice) const {
        return light_detail::seenFromPoint(px, py, x, y, intensity, choice);
    }

    LightEmission sampleEmission(float, float, float uDirection, const LightChoice& choice) const {
        const sampling::Direction d = sampling::uniformDirection(uDirection);
        return light_detail::emittedFromPoint(x, y, power_, d.x, d.y, sampling::UNIFORM_DIRECTION_PDF, choice);
    }
};

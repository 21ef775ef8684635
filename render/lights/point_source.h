// A point light as a light: its power, its delta seen from a point, and light leaving it.
#pragma once

#include <cfloat>
#include <cmath>
#include <optional>

#include "render/lights/light_samples.h"
#include "scene/point_light.h"

// A point light of power P gives off the intensity I = P / 2π per radian in
// every direction.  Φ = P.  Seen from x at distance r it is a delta in
// direction: what it gives x integrates over directions to I / r, found with
// the probability p of its choice.  Light leaves it in a uniform direction,
// density 1/2π, so the path's starting weight is I / (p · 1/2π) = P / p.
struct PointSource {
    static constexpr float TWO_PI = 6.28318530717958647692f;
    static constexpr LightKind KIND = LightKind::Point;

    float x, y;
    Color intensity;   // I = P / 2π
    Color power_;      // P

    static PointSource of(const PointLight& light) {
        return PointSource{light.x, light.y, light_detail::scaled(light.power, 1.0f / TWO_PI), light.power};
    }

    Color power() const { return power_; }
    bool drawable(float) const { return true; }   // a delta: no density but its choice

    // Nothing when (px, py) is the light itself.
    std::optional<LightSample> sampleToward(float px, float py, float, const LightChoice& choice) const {
        LightSample s;
        s.x = x;
        s.y = y;
        const float dx = s.x - px;
        const float dy = s.y - py;
        s.distance = std::sqrt(dx * dx + dy * dy);
        if (!(s.distance > 0.0f)) return std::nullopt;
        s.dirX = dx / s.distance;
        s.dirY = dy / s.distance;
        s.segment = -1;
        s.delta = true;
        s.radiance = light_detail::scaled(intensity, 1.0f / s.distance);
        s.pdf = choice.probability;
        // So close to the light that I / r overflows: no finite estimate.
        if (!(light_detail::channelSum(s.radiance) <= FLT_MAX)) return std::nullopt;
        return s;
    }

    LightEmission sampleEmission(float, float, float uDirection, const LightChoice& choice) const {
        LightEmission e;
        e.pdfChoice = choice.probability;
        e.weight = light_detail::scaled(power_, 1.0f / choice.probability);
        e.segment = -1;
        e.fromPoint = true;
        e.x = x;
        e.y = y;
        const float angle = TWO_PI * uDirection;
        e.dirX = std::cos(angle);
        e.dirY = std::sin(angle);
        e.pdfDirection = 1.0f / TWO_PI;
        return e;
    }
};

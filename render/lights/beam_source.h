// A beam as a light: its power, and light leaving its aperture along its normal; no point of the plane samples it.
#pragma once

#include <cmath>
#include <iterator>
#include <optional>

#include "render/lights/light_samples.h"
#include "scene/point_light.h"

// A beam of power P leaves the aperture from a to b, of width w = |b − a|,
// along the aperture's left normal n = (−e.y, e.x) / w, e = b − a: a
// collimated beam whose radiance is the delta L(x, ω) = (P / w) δ(ω − n) at
// each point x of its swath (the points a + u e + t n, u in [0, 1], t ≥ 0,
// until it first meets a surface).  The power per unit width is P / w, the
// fluence ∫ L dω in the swath is P / w, and the power crossing any line that
// cuts the whole beam is P.
//
// It is a delta in direction: from a point x, only the one direction −n can
// see it, which no direction drawn from a density meets, and a shadow ray
// towards it finds no point to aim at, so sampleToward has nothing for any x.
// Light leaves it at a point uniform along the aperture, density 1/w per
// unit length, in the direction n alone (a delta: pdfDirection is 0), so the
// path's starting weight is (P / w) / (p · 1/w) = P / p.
struct BeamSource : LightKindDefaults {
    static constexpr LightKindWords words{"beam", "a beam", "beams"};
    static constexpr LightKey keys[] = {
        {"from", LightKey::Point, &PointLight::x, &PointLight::y, -light_keys::MOST, light_keys::MOST, false,
         light_keys::BEYOND},
        {"to", LightKey::Point, &PointLight::toX, &PointLight::toY, -light_keys::MOST, light_keys::MOST, false,
         light_keys::BEYOND},
        light_keys::POWER,
    };
    static constexpr int keyCount = static_cast<int>(std::size(keys));
    static constexpr LightFlags flags{false, true};

    // Its normal needs a direction along the aperture, as a segment's does.
    static const char* problem(const PointLight& light) {
        const double edgeX = static_cast<double>(light.toX) - light.x;
        const double edgeY = static_cast<double>(light.toY) - light.y;
        const double shortest = 0x1p-63;
        if (std::fabs(edgeX) >= shortest || std::fabs(edgeY) >= shortest) return nullptr;
        return "the beam has zero width (\"from\" and \"to\" are the same point)";
    }

    float x0, y0, edgeX, edgeY;
    float width;            // w
    float normalX, normalY; // n
    Color power_;           // P

    static BeamSource of(const PointLight& light) {
        BeamSource b;
        b.x0 = light.x;
        b.y0 = light.y;
        b.edgeX = light.toX - light.x;
        b.edgeY = light.toY - light.y;
        const double ex = static_cast<double>(light.toX) - light.x;
        const double ey = static_cast<double>(light.toY) - light.y;
        const double width = std::sqrt(ex * ex + ey * ey);
        b.width = static_cast<float>(width);
        b.normalX = static_cast<float>(-ey / width);
        b.normalY = static_cast<float>(ex / width);
        b.power_ = light.power;
        return b;
    }

    Color power() const { return power_; }
    bool drawable(float) const { return width > 0.0f; }

    std::optional<LightSample> sampleToward(float, float, float, const LightChoice&) const { return std::nullopt; }

    LightEmission sampleEmission(float uPosition, float, float, const LightChoice& choice) const {
        LightEmission e;
        e.pdfChoice = choice.probability;
        e.weight = light_detail::scaled(power_, 1.0f / choice.probability);
        e.segment = -1;
        e.fromPoint = true;
        e.x = x0 + uPosition * edgeX;
        e.y = y0 + uPosition * edgeY;
        e.u = uPosition;
        e.normalX = normalX;
        e.normalY = normalY;
        e.dirX = normalX;
        e.dirY = normalY;
        e.pdfPosition = 1.0f / width;
        e.pdfDirection = 0.0f;
        return e;
    }
};

// LightSampler: the table of lights by power, and the points and directions drawn from it.
#include "render/light_sampler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr float TWO_PI = 6.28318530717958647692f;

float channelSum(Color c) { return c.r + c.g + c.b; }
Color scaled(Color c, float s) { return Color{c.r * s, c.g * s, c.b * s}; }

}  // namespace

void LightSampler::build(const Scene& scene) {
    lights_.clear();
    cumulative_.clear();
    for (uint32_t i = 0; i < scene.preparedCount; ++i) {
        const PreparedSegment& s = scene.prepared[i];
        if (!s.emissive) continue;
        const float length = std::sqrt(s.edgeX * s.edgeX + s.edgeY * s.edgeY);
        const Color power = scaled(s.color, 4.0f * length);
        if (!(channelSum(power) > 0.0f)) continue;
        lights_.push_back(Light{s.originX, s.originY, s.edgeX, s.edgeY, length, s.normalX[0], s.normalY[0], s.color,
                                power, 0.0f, static_cast<int32_t>(i)});
    }
    for (const PointLight& p : scene.pointLights) {
        if (!(channelSum(p.power) > 0.0f)) continue;
        lights_.push_back(Light{p.x, p.y, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, scaled(p.power, 1.0f / TWO_PI), p.power, 0.0f,
                                -1});
    }
    // A light whose chance, or density per unit length, is no normal float
    // (it rounds to zero, or flushes to zero where denormals do) can never be
    // drawn with a density a path could divide by: it leaves the table, and
    // the others share the power without it.  Leaving lights out only makes
    // the total smaller and every other chance larger, so one more look
    // finds none left to leave out.
    for (int look = 0; look < 2; ++look) {
        double total = 0.0;
        for (const Light& light : lights_) total += channelSum(light.power);
        totalPower_ = static_cast<float>(total);
        const auto drawable = [&](const Light& light) {
            const float choice = choiceProbability(channelSum(light.power));
            const Color weight = scaled(light.power, 1.0f / choice);
            const bool densityOk = light.segment < 0 || choiceProbability(4.0f * channelSum(light.radiance)) >= FLT_MIN;
            return choice >= FLT_MIN && densityOk && std::isfinite(weight.r) && std::isfinite(weight.g) &&
                   std::isfinite(weight.b);
        };
        lights_.erase(std::remove_if(lights_.begin(), lights_.end(), [&](const Light& l) { return !drawable(l); }),
                      lights_.end());
    }
    double total = 0.0;
    for (const Light& light : lights_) {
        total += channelSum(light.power);
        cumulative_.push_back(total);
    }
    totalPower_ = static_cast<float>(total);
    for (Light& light : lights_) light.choice = choiceProbability(channelSum(light.power));
    perLength_.assign(scene.preparedCount, 0.0f);
    for (const Light& light : lights_) {
        if (light.segment >= 0) perLength_[light.segment] = choiceProbability(4.0f * channelSum(light.radiance));
    }
    preparation_ = scene.preparation;
    built_ = true;
}

const LightSampler::Light& LightSampler::choose(float u0) const {
    const double target = static_cast<double>(u0) * cumulative_.back();
    const auto found = std::upper_bound(cumulative_.begin(), cumulative_.end(), target);
    const size_t index = std::min(static_cast<size_t>(found - cumulative_.begin()), lights_.size() - 1);
    return lights_[index];
}

std::optional<LightSampler::Sample> LightSampler::sample(float x, float y, float u0, float u1) const {
    if (empty()) return std::nullopt;
    const Light& light = choose(u0);
    Sample s;
    s.x = light.x0 + u1 * light.edgeX;
    s.y = light.y0 + u1 * light.edgeY;
    const float dx = s.x - x;
    const float dy = s.y - y;
    s.distance = std::sqrt(dx * dx + dy * dy);
    if (!(s.distance > 0.0f)) return std::nullopt;
    s.dirX = dx / s.distance;
    s.dirY = dy / s.distance;
    s.segment = light.segment;
    if (light.segment < 0) {
        s.delta = true;
        s.radiance = scaled(light.radiance, 1.0f / s.distance);
        s.pdf = light.choice;
        // So close to the point light that I / r overflows: no finite estimate.
        if (!(channelSum(s.radiance) <= FLT_MAX)) return std::nullopt;
        return s;
    }
    const float cosLight = std::fabs(light.normalX * s.dirX + light.normalY * s.dirY);
    if (!(cosLight > 0.0f)) return std::nullopt;
    s.radiance = light.radiance;
    // p / ℓ = 4 ΣLe / Φ_total per unit length, as pdfOfHit has it.
    s.pdf = choiceProbability(4.0f * channelSum(light.radiance)) * s.distance / cosLight;
    // A density that underflows or overflows weighs the sample by nothing
    // (its weight falls with the density squared): none is drawn.
    if (!(s.pdf > 0.0f && s.pdf <= FLT_MAX)) return std::nullopt;
    return s;
}

float LightSampler::pdfOfHit(const HitRecord& hit, float dirX, float dirY, float distance) const {
    if (!hit.found() || !hit.emissive || empty()) return 0.0f;
    if (static_cast<size_t>(hit.segment) >= perLength_.size()) return 0.0f;
    // 0 for a light build() left out, which sample() never draws.
    const float perLength = perLength_[hit.segment];
    if (!(perLength > 0.0f)) return 0.0f;
    // A ray along the segment's line meets it in a set of no measure: 0, as sample() has it.
    const float cosLight = std::fabs(hit.normalX * dirX + hit.normalY * dirY);
    if (!(cosLight > 0.0f)) return 0.0f;
    return perLength * distance / cosLight;
}

std::optional<LightSampler::Emission> LightSampler::sampleEmission(float u0, float u1, float u2, float u3) const {
    if (empty()) return std::nullopt;
    const Light& light = choose(u0);
    Emission e;
    e.pdfChoice = light.choice;
    e.weight = scaled(light.power, 1.0f / light.choice);
    e.segment = light.segment;
    if (light.segment < 0) {
        e.fromPoint = true;
        e.x = light.x0;
        e.y = light.y0;
        const float angle = TWO_PI * u3;
        e.dirX = std::cos(angle);
        e.dirY = std::sin(angle);
        e.pdfDirection = 1.0f / TWO_PI;
        return e;
    }
    e.x = light.x0 + u1 * light.edgeX;
    e.y = light.y0 + u1 * light.edgeY;
    e.u = u1;
    e.pdfPosition = 1.0f / light.length;
    e.side = u2 < 0.5f ? 0u : 1u;
    const float sign = e.side == 0 ? 1.0f : -1.0f;
    e.normalX = sign * light.normalX;
    e.normalY = sign * light.normalY;
    // The angle θ from the normal with sin θ = 2u − 1: density cos θ / 2 on
    // the side's half circle, (c, s) in the frame of the normal n and its
    // tangent (−n.y, n.x).
    const float s = 2.0f * u3 - 1.0f;
    const float c = std::sqrt(std::max(0.0f, 1.0f - s * s));
    e.dirX = c * e.normalX - s * e.normalY;
    e.dirY = c * e.normalY + s * e.normalX;
    e.pdfDirection = 0.25f * c;
    return e;
}

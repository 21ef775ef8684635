// LightSampler: the table of lights by power, and the lights it chooses asked for their points and directions.
#include "render/light_sampler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using light_detail::channelSum;
using light_detail::scaled;

void LightSampler::build(const Scene& scene) {
    segments_.clear();
    arcs_.clear();
    points_.clear();
    choice_.clear();
    cumulative_.clear();
    for (uint32_t i = 0; i < scene.preparedCount; ++i) {
        const PreparedSegment& s = scene.prepared[i];
        if (!s.emissive) continue;
        const float length = std::sqrt(s.edgeX * s.edgeX + s.edgeY * s.edgeY);
        const SegmentLight light{s.originX, s.originY, s.edgeX, s.edgeY, length, s.normalX[0], s.normalY[0], s.color,
                                 static_cast<int32_t>(i)};
        if (!(channelSum(light.power()) > 0.0f)) continue;
        segments_.push_back(light);
    }
    for (uint32_t j = 0; j < scene.arcCount; ++j) {
        const PreparedArc& a = scene.preparedArcs[j];
        if (!a.emissive) continue;
        const ArcLight light{a.centerX, a.centerY, a.radius, a.from, a.width, a.counterClockwise,
                             a.radius * a.width, a.color, static_cast<int32_t>(scene.preparedCount + j)};
        if (!(channelSum(light.power()) > 0.0f)) continue;
        arcs_.push_back(light);
    }
    for (const PointLight& p : scene.pointLights) {
        if (!(channelSum(p.power) > 0.0f)) continue;
        points_.push_back(PointSource{p.x, p.y, scaled(p.power, 1.0f / PointSource::TWO_PI), p.power});
    }
    // A light whose chance, or density per unit length, is no normal float
    // (it rounds to zero, or flushes to zero where denormals do) can never be
    // drawn with a density a path could divide by: it leaves the table, and
    // the others share the power without it.  Leaving lights out only makes
    // the total smaller and every other chance larger, so one more look
    // finds none left to leave out.
    for (int look = 0; look < 2; ++look) {
        double sum = 0.0;
        for (const SegmentLight& light : segments_) sum += channelSum(light.power());
        for (const ArcLight& light : arcs_) sum += channelSum(light.power());
        for (const PointSource& light : points_) sum += channelSum(light.power());
        totalPower_ = static_cast<float>(sum);
        const auto undrawable = [&](const auto& light) {
            const float choice = choiceProbability(channelSum(light.power()));
            const Color weight = scaled(light.power(), 1.0f / choice);
            return !(choice >= FLT_MIN && light.drawable(totalPower_) && std::isfinite(weight.r) &&
                     std::isfinite(weight.g) && std::isfinite(weight.b));
        };
        segments_.erase(std::remove_if(segments_.begin(), segments_.end(), undrawable), segments_.end());
        arcs_.erase(std::remove_if(arcs_.begin(), arcs_.end(), undrawable), arcs_.end());
        points_.erase(std::remove_if(points_.begin(), points_.end(), undrawable), points_.end());
    }
    double total = 0.0;
    auto add = [&](const auto& light) {
        total += channelSum(light.power());
        cumulative_.push_back(total);
    };
    for (const SegmentLight& light : segments_) add(light);
    for (const ArcLight& light : arcs_) add(light);
    for (const PointSource& light : points_) add(light);
    totalPower_ = static_cast<float>(total);
    for (const SegmentLight& light : segments_) choice_.push_back(choiceProbability(channelSum(light.power())));
    for (const ArcLight& light : arcs_) choice_.push_back(choiceProbability(channelSum(light.power())));
    for (const PointSource& light : points_) choice_.push_back(choiceProbability(channelSum(light.power())));
    perLength_.assign(scene.preparedCount + scene.arcCount, 0.0f);
    for (const SegmentLight& light : segments_) perLength_[light.segment] = light.perLength(totalPower_);
    for (const ArcLight& light : arcs_) perLength_[light.primitive] = light.perLength(totalPower_);
    preparation_ = scene.preparation;
    built_ = true;
}

size_t LightSampler::choose(float u0) const {
    const double target = static_cast<double>(u0) * cumulative_.back();
    const auto found = std::upper_bound(cumulative_.begin(), cumulative_.end(), target);
    return std::min(static_cast<size_t>(found - cumulative_.begin()), choice_.size() - 1);
}

std::optional<LightSampler::Sample> LightSampler::sample(float x, float y, float u0, float u1) const {
    if (empty()) return std::nullopt;
    return withLight(choose(u0), [&](const auto& light, const LightChoice& choice) {
        return light.sampleToward(x, y, u1, choice);
    });
}

float LightSampler::pdfOfHit(const HitRecord& hit, float dirX, float dirY, float distance) const {
    if (!hit.found() || !hit.emissive || empty()) return 0.0f;
    if (static_cast<size_t>(hit.segment) >= perLength_.size()) return 0.0f;
    // 0 for a light build() left out, which sample() never draws.  A ray
    // along the segment's line meets it in a set of no measure: 0, as sample() has it.
    const float cosLight = std::fabs(hit.normalX * dirX + hit.normalY * dirY);
    return SegmentLight::density(perLength_[hit.segment], distance, cosLight);
}

std::optional<LightSampler::Emission> LightSampler::sampleEmission(float u0, float u1, float u2, float u3) const {
    if (empty()) return std::nullopt;
    return withLight(choose(u0), [&](const auto& light, const LightChoice& choice) {
        return std::optional<Emission>(light.sampleEmission(u1, u2, u3, choice));
    });
}

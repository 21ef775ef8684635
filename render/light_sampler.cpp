// LightSampler: the table of lights by power, and the lights it chooses asked for their points and directions.
#include "render/light_sampler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using light_detail::channelSum;
using light_detail::scaled;

void LightSampler::build(const Scene& scene) {
    lights_.clear();
    choice_.clear();
    cumulative_.clear();
    const auto powerOf = [](const AnyLight& light) {
        return channelSum(std::visit([](const auto& l) { return l.power(); }, light));
    };
    for (uint32_t i = 0; i < scene.preparedCount; ++i) {
        const PreparedSegment& s = scene.prepared[i];
        if (!s.emissive) continue;
        const float length = std::sqrt(s.edgeX * s.edgeX + s.edgeY * s.edgeY);
        const SegmentLight light{s.originX, s.originY, s.edgeX, s.edgeY, length, s.normalX[0], s.normalY[0], s.color,
                                 static_cast<int32_t>(i)};
        if (!(channelSum(light.power()) > 0.0f)) continue;
        lights_.emplace_back(light);
    }
    for (uint32_t j = 0; j < scene.arcCount; ++j) {
        const PreparedArc& a = scene.preparedArcs[j];
        if (!a.emissive) continue;
        const ArcLight light{a.centerX, a.centerY, a.radius, a.from, a.width, a.counterClockwise,
                             a.radius * a.width, a.color, static_cast<int32_t>(scene.preparedCount + j)};
        if (!(channelSum(light.power()) > 0.0f)) continue;
        lights_.emplace_back(light);
    }
    for (const PointLight& p : scene.pointLights) {
        if (!(channelSum(p.power) > 0.0f)) continue;
        if (std::optional<AnyLight> light = LightKinds::of<AnyLight>(p)) lights_.push_back(*light);
    }
    // A light whose chance, or density per unit length, is no normal float
    // (it rounds to zero, or flushes to zero where denormals do) can never be
    // drawn with a density a path could divide by: it leaves the table, and
    // the others share the power without it.  Leaving lights out only makes
    // the total smaller and every other chance larger, so one more look
    // finds none left to leave out.
    for (int look = 0; look < 2; ++look) {
        double sum = 0.0;
        for (const AnyLight& light : lights_) sum += powerOf(light);
        totalPower_ = static_cast<float>(sum);
        const auto undrawable = [&](const AnyLight& any) {
            return std::visit(
                [&](const auto& light) {
                    const float choice = choiceProbability(channelSum(light.power()));
                    const Color weight = scaled(light.power(), 1.0f / choice);
                    return !(choice >= FLT_MIN && light.drawable(totalPower_) && std::isfinite(weight.r) &&
                             std::isfinite(weight.g) && std::isfinite(weight.b));
                },
                any);
        };
        lights_.erase(std::remove_if(lights_.begin(), lights_.end(), undrawable), lights_.end());
    }
    double total = 0.0;
    for (const AnyLight& light : lights_) {
        total += powerOf(light);
        cumulative_.push_back(total);
    }
    totalPower_ = static_cast<float>(total);
    for (const AnyLight& light : lights_) choice_.push_back(choiceProbability(powerOf(light)));
    perLength_.assign(scene.preparedCount + scene.arcCount, 0.0f);
    for (const AnyLight& light : lights_) {
        if (const SegmentLight* segment = std::get_if<SegmentLight>(&light)) {
            perLength_[segment->segment] = segment->perLength(totalPower_);
        } else if (const ArcLight* arc = std::get_if<ArcLight>(&light)) {
            perLength_[arc->primitive] = arc->perLength(totalPower_);
        }
    }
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

// LightSampler: how every estimator chooses a light by its power, then asks that light for a point on it or a direction leaving it.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "common/color.h"
#include "render/lights/arc_light.h"
#include "render/lights/light_kinds.h"
#include "render/lights/light_samples.h"
#include "render/lights/segment_light.h"
#include "scene/hit_record.h"
#include "scene/scene.h"

// Every light the sampler holds: the emissive segments' and arcs' kinds, then
// the kinds of the scene's "lights" (render/lights/light_kinds.h), each a
// light made by its kind's of(const PointLight&).
using AnyLight = LightKinds::Variant<SegmentLight, ArcLight>;

// The scene's lights are its emissive segments and arcs
// (render/lights/segment_light.h, arc_light.h) and the lights of its "lights": point lights, spot lights and beams
// (render/lights/point_source.h, spot_source.h, beam_source.h).  Every kind
// of light answers the same questions: its power, a point on it seen from a
// point of the plane with the density of that direction (sampleToward), and
// light leaving it (sampleEmission), each derived in its own header.  A
// light that is a delta in direction (a beam) has no point to offer any
// point of the plane: only light leaving it reaches the scene.
//
// The choice among them is this class's alone: a light is chosen with
// probability proportional to its power, p = Φ / Φ_total, where a light's
// power is the sum of its three channels.  Lights of no power are never
// chosen.  The table behind the choice is the running sum of the powers (a
// CDF), searched by bisection; build() fills it once per prepared scene, in
// storage kept from one scene to the next.  Nor are lights chosen whose
// chance p, or density p / ℓ per unit length, is below the least normal
// float: a density that rounds or flushes to zero cannot be divided by.
// Such a light's share of the power is below 2^-126 of the total; `light`
// leaves it out, and `nee` still finds it by BSDF sampling (pdfOfHit is 0
// for it, so that weight is 1).  The density of a point found by other means
// (a ray that met an emissive segment) is pdfOfHit(): what multiple
// importance sampling weighs a found light by.
class LightSampler {
public:
    using Sample = LightSample;
    using Emission = LightEmission;

    // Rebuilds the table from `scene`'s prepared segments and its lights,
    // reusing the storage; remembers scene.preparation.
    void build(const Scene& scene);

    // Whether build() last ran on this preparation of a scene.
    bool isBuiltFor(const Scene& scene) const { return built_ && preparation_ == scene.preparation; }

    // No light has power: nothing can be sampled.
    bool empty() const { return choice_.empty(); }

    // Φ_total, the sum over lights and channels.
    float totalPower() const { return totalPower_; }

    // The probability that a light of power `power` (summed over channels) is chosen.
    float choiceProbability(float power) const { return power / totalPower_; }

    // A light chosen by power with u0 and a point on it with u1 (both in
    // [0, 1)), seen from (x, y).  Nothing when there is no light, when x
    // lies on the chosen segment's line or at the point or spot light (a
    // direction of no density there), outside the chosen spot light's cone,
    // or when the chosen light is a beam.
    std::optional<Sample> sample(float x, float y, float u0, float u1) const;

    // The density per radian with which sample() from the ray's origin would
    // have drawn the point where the ray along unit (dirX, dirY) met `hit`:
    // 0 unless hit is an emissive segment with power.
    float pdfOfHit(const HitRecord& hit, float dirX, float dirY) const { return pdfOfHit(hit, dirX, dirY, hit.t); }
    // The same from a point `distance` back from the hit along the ray (a
    // ray that started a little way from the point it stands for).
    float pdfOfHit(const HitRecord& hit, float dirX, float dirY, float distance) const;

    // Light leaving a light: the light chosen with u0, the point with u1,
    // the side with u2 and the direction with u3 (all in [0, 1)).  Nothing
    // when there is no light.
    std::optional<Emission> sampleEmission(float u0, float u1, float u2, float u3) const;

private:
    // The light whose share of the running sum holds u0 · Φ_total: an index
    // into lights_, the segments first, then the arcs, then the scene's lights in order.
    size_t choose(float u0) const;

    // f(light, its choice) for the light at `index`.
    template <class F>
    auto withLight(size_t index, F&& f) const {
        const LightChoice choice{choice_[index], totalPower_};
        return std::visit([&](const auto& light) { return f(light, choice); }, lights_[index]);
    }

    std::vector<AnyLight> lights_;
    std::vector<float> choice_;       // p of each light, segments first, then arcs
    std::vector<double> cumulative_;  // cumulative_[i]: the powers of lights 0..i
    std::vector<float> perLength_;    // by primitive (segments, then arcs): p / ℓ of a light in the table, else 0
    float totalPower_ = 0.0f;
    uint64_t preparation_ = 0;
    bool built_ = false;
};

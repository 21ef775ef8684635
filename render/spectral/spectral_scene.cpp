// SpectralScene: each distinct colour of a prepared scene fitted once.
#include "render/spectral/spectral_scene.h"

#include <cstring>
#include <map>
#include <tuple>

#include "render/bsdf.h"

namespace {

Color clamped(Color c) {
    auto one = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
    return Color{one(c.r), one(c.g), one(c.b)};
}

}  // namespace

const RgbSpectrum& SpectralScene::FitCache::get(Color c, RgbSpectrum (*fit)(Color)) {
    auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const Key key{reinterpret_cast<void*>(fit), bits(c.r), bits(c.g), bits(c.b)};
    auto found = fits_.find(key);
    if (found == fits_.end()) found = fits_.emplace(key, fit(c)).first;
    return found->second;
}

void SpectralScene::build(const Scene& scene) {
    FitCache& cache = cache_;
    reflectance_.resize(scene.preparedCount);
    emission_.resize(scene.preparedCount);
    for (uint32_t i = 0; i < scene.preparedCount; ++i) {
        const PreparedSegment& s = scene.prepared[i];
        reflectance_[i] = cache.get(clamped(s.color), reflectanceSpectrum);
        emission_[i] = s.emissive ? cache.get(s.color, illuminantSpectrum) : RgbSpectrum{};
    }
    absorption_.resize(scene.materials.size());
    dispersion_.resize(scene.materials.size());
    for (size_t m = 0; m < scene.materials.size(); ++m) {
        const Material& material = scene.materials[m];
        absorption_[m] = cache.get(mediumInside(material).absorption, unboundedSpectrum);
        dispersion_[m] = dispersionOf(material.dispersion);
    }
    pointPower_.resize(scene.pointLights.size());
    pointAt_.resize(2 * scene.pointLights.size());
    for (size_t p = 0; p < scene.pointLights.size(); ++p) {
        pointPower_[p] = cache.get(scene.pointLights[p].power, illuminantSpectrum);
        pointAt_[2 * p] = scene.pointLights[p].x;
        pointAt_[2 * p + 1] = scene.pointLights[p].y;
    }
    preparation_ = scene.preparation;
    built_ = true;
}

const RgbSpectrum* SpectralScene::pointPower(float x, float y) const {
    for (size_t p = 0; p < pointPower_.size(); ++p) {
        if (pointAt_[2 * p] == x && pointAt_[2 * p + 1] == y) return &pointPower_[p];
    }
    return nullptr;
}

bool needsSpectral(const Scene& scene) {
    for (const Material& m : scene.materials) {
        if (isDispersive(m)) return true;
    }
    return false;
}

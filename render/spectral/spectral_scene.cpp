// SpectralScene: each distinct colour of a prepared scene fitted once.
#include "render/spectral/spectral_scene.h"

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "render/bsdf.h"
#include "render/spectral/colour_matching.h"

namespace {

// Prepares the spectra a scene's primitives, materials and lights need, and answers lookups on
// them. build() runs first, and again whenever the scene's preparation number changes; it fits
// colours through a cache that outlives each build, then gathers the emitters' spectral lines into
// one normalised table of wavelengths. lightAt() works on the copy of the lights taken there, so
// its index matches the stored light powers. needsSpectral() stands apart and inspects only the
// scene.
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
    // The fit function is part of the key because one colour gives different spectra as
    // reflectance, emitter or absorption. Comparing bits instead of floats keeps the map's
    // ordering valid even for NaN; 0 and −0 merely get an entry each.
    const Key key{reinterpret_cast<void*>(fit), bits(c.r), bits(c.g), bits(c.b)};
    auto found = fits_.find(key);
    if (found == fits_.end()) found = fits_.emplace(key, fit(c)).first;
    return found->second;
}

void SpectralScene::build(const Scene& scene) {
    FitCache& cache = cache_;
    const uint32_t primitives = scene.preparedCount + scene.arcCount;
    reflectance_.resize(primitives);
    emission_.resize(primitives);
    for (uint32_t i = 0; i < primitives; ++i) {
        const Primitive p = primitiveOf(scene, static_cast<int32_t>(i));
        // Clamping before the lookup lets colours that differ only outside [0, 1] share one entry.
        reflectance_[i] = cache.get(clamped(p.color), reflectanceSpectrum);
        const EmitterSpectrum& named = scene.materials[p.material].emission;   // an emitter's: never glass
        if (!p.emissive) {
            // resize() keeps elements from an earlier build, so a primitive that no longer emits
            // has to be reset explicitly.
            emission_[i] = EmissionSpectrum{};
        } else if (named.given()) {
            emission_[i] = emissionSpectrum(p.color, named);
        } else {
            // Only kind and rgb are written; other fields may be left from an earlier build, which
            // is harmless as at() reads neither scale nor lines for this kind.
            emission_[i].kind = EmissionSpectrum::Rgb;
            emission_[i].rgb = cache.get(p.color, illuminantSpectrum);
        }
    }
    absorption_.resize(scene.materials.size());
    dispersion_.resize(scene.materials.size());
    for (size_t m = 0; m < scene.materials.size(); ++m) {
        const Material& material = scene.materials[m];
        absorption_[m] = cache.get(mediumInside(material).absorption, unboundedSpectrum);
        dispersion_[m] = dispersionOf(material.dispersion);
    }
    pointPower_.resize(scene.pointLights.size());
    lights_.assign(scene.pointLights.begin(), scene.pointLights.end());
    for (size_t p = 0; p < scene.pointLights.size(); ++p) {
        const PointLight& light = scene.pointLights[p];
        if (light.spectrum.given()) {
            pointPower_[p] = emissionSpectrum(light.power, light.spectrum);
        } else {
            pointPower_[p].kind = EmissionSpectrum::Rgb;
            pointPower_[p].rgb = cache.get(light.power, illuminantSpectrum);
        }
    }
    // The lines of every emitter, each wavelength once, by the light it gives.
    atoms_.nm.clear();
    atoms_.mass.clear();
    atoms_.cumulative.clear();
    auto addLines = [&](const EmissionSpectrum& e, double share) {
        if (e.kind != EmissionSpectrum::Lines) return;
        for (int j = 0; j < e.count; ++j) {
            const Xyz c = colourMatching(e.nm[j]);
            // Weighting by X + Y + Z, not by Y alone, gives lines in the deep blue or red, which
            // have little luminance but still colour the film, a fair share.
            const float mass = static_cast<float>(share * e.scale * e.weight[j] * (c.x + c.y + c.z));
            size_t at = 0;
            while (at < atoms_.nm.size() && atoms_.nm[at] != e.nm[j]) ++at;
            // A wavelength shared by several emitters keeps one entry whose mass grows, so the
            // table has no duplicates.
            if (at == atoms_.nm.size()) {
                atoms_.nm.push_back(e.nm[j]);
                atoms_.mass.push_back(0.0f);
            }
            atoms_.mass[at] += mass;
        }
    };
    for (uint32_t i = 0; i < primitives; ++i) {
        if (primitiveOf(scene, static_cast<int32_t>(i)).emissive) addLines(emission_[i], 1.0);
    }
    for (const EmissionSpectrum& e : pointPower_) addLines(e, 1.0);
    double total = 0.0;
    for (float m : atoms_.mass) total += m;
    double running = 0.0;
    for (float& m : atoms_.mass) {
        // Masses of 3 and 1 become 0.75 and 0.25, with cumulative values 0.75 and 1. If all the
        // lines weigh nothing they share equally, which avoids dividing by zero.
        m = total > 0.0 ? static_cast<float>(m / total) : 1.0f / atoms_.mass.size();
        running += m;
        atoms_.cumulative.push_back(static_cast<float>(running));
    }
    // Rounding can leave the running sum slightly off 1, so the end is pinned.
    if (!atoms_.cumulative.empty()) atoms_.cumulative.back() = 1.0f;
    preparation_ = scene.preparation;
    built_ = true;
}

int SpectralScene::lightAt(float x, float y) const {
    for (size_t p = 0; p < lights_.size(); ++p) {
        // Exact equality requires the caller to pass the light's stored coordinates unchanged.
        if (lights_[p].kind != LightKind::Beam && lights_[p].x == x && lights_[p].y == y) return static_cast<int>(p);
    }
    // A beam's point x0 + u e of its aperture: u from the projection, and
    // the point within rounding of the aperture's line.
    for (size_t p = 0; p < lights_.size(); ++p) {
        const PointLight& b = lights_[p];
        if (b.kind != LightKind::Beam) continue;
        const double ex = static_cast<double>(b.toX) - b.x, ey = static_cast<double>(b.toY) - b.y;
        const double dx = static_cast<double>(x) - b.x, dy = static_cast<double>(y) - b.y;
        const double length2 = ex * ex + ey * ey;
        // u is 0 at the aperture's start and 1 at its end: from (0, 0) to (2, 0), the point (1, 0)
        // gives 2 / 4 = 0.5. A zero-length aperture gives NaN and matches nothing.
        const double u = (dx * ex + dy * ey) / length2;
        const double off = std::fabs(dx * ey - dy * ex) / std::sqrt(length2);
        // The tolerance grows with the coordinates because float rounding does.
        const double slack = 1e-5 * (std::sqrt(length2) + std::fabs(b.x) + std::fabs(b.y) + 1.0);
        if (u >= -1e-5 && u <= 1.0 + 1e-5 && off <= slack) return static_cast<int>(p);
    }
    return -1;
}

bool needsSpectral(const Scene& scene) {
    // A dispersive glass counts even if no primitive uses it, while a material's emission spectrum
    // below counts only through an emissive primitive.
    for (const Material& m : scene.materials) {
        if (isDispersive(m)) return true;
    }
    for (uint32_t i = 0; i < scene.preparedCount + scene.arcCount; ++i) {
        const Primitive p = primitiveOf(scene, static_cast<int32_t>(i));
        if (p.emissive && scene.materials[p.material].emission.given()) return true;
    }
    for (const PointLight& p : scene.pointLights) {
        if (p.spectrum.given()) return true;
    }
    return false;
}

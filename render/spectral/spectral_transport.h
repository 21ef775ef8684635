// The two radiance types the physically based estimators are written for: RGB (three channels) and spectral (four wavelengths).
#pragma once

#include <cmath>

#include "common/color.h"
#include "render/bsdf.h"
#include "render/spectral/sampled_spectrum.h"
#include "render/spectral/spectral_scene.h"
#include "render/spectral/wavelengths.h"
#include "scene/hit_record.h"
#include "scene/scene.h"

// An estimator takes one of these and asks it for what depends on what
// light is: the throughput's start, what a hit emits, what the medium
// before it passes, and the scattering's weight.  RgbTransport gives
// exactly the operations the RGB estimators have always made, so its
// instantiation keeps their bytes.
//
// SpectralTransport carries the path's four wavelengths.  A hit's colour is
// its reflectance spectrum at them, its emission the emitter spectrum, an
// absorption σ(λ) its unbounded spectrum (T = exp(−σ(λ) d) per lane).  The
// surface kinds (render/bsdfs/) are written for colours: every colour they
// read is the hit's (clamped, render/bsdfs/bsdf_common.h passedOn) and every
// weight is either that colour or no colour times a factor that does not
// depend on it, and the direction they draw depends on the uniform numbers
// alone.  So a kind called on a copy of the hit whose colour holds lanes
// 0–2, then on one whose colour holds lane 3, with the same numbers, gives
// the same direction and each lane's weight.  At a dispersive glass the
// index is n(λ) of the hero: the secondary lanes end there (their weight
// 0, SampledWavelengths::terminateSecondary), and the kind is called on a
// copy of the material whose "ior" is n(λ₀).
struct RgbTransport {
    using Value = Color;
    static Color one() { return Color{1.0f, 1.0f, 1.0f}; }
    Color emitted(const HitRecord& hit) const { return hit.color; }
    void attenuate(Color& beta, const HitRecord& hit) const { ::attenuate(beta, mediumBefore(hit), hit.t); }
    template <class Random>
    BsdfSample scatter(const HitRecord& hit, float wox, float woy, Random& random, Transport mode) const {
        return sampleBsdf(hit, wox, woy, random, mode);
    }
    Color eval(const HitRecord& hit, float wox, float woy, float wix, float wiy, Transport mode) const {
        return evalBsdf(hit, wox, woy, wix, wiy, mode);
    }
};

// A sample of the BSDF with a weight per wavelength.
struct SpectralBsdfSample {
    float wix = 0.0f, wiy = 0.0f;
    SampledSpectrum weight;
    float pdf = 0.0f;
    bool delta = false;
    bool found = false;
};

class SpectralTransport {
public:
    using Value = SampledSpectrum;

    SpectralTransport(const Scene& scene, const SpectralScene& spectra, const SampledWavelengths& wavelengths)
        : scene_(scene), spectra_(spectra), w_(wavelengths) {}

    const SampledWavelengths& wavelengths() const { return w_; }

    static SampledSpectrum one() { return SampledSpectrum(1.0f); }
    SampledSpectrum emitted(const HitRecord& hit) const { return live(spectra_.emission(hit.segment).at(w_)); }
    void attenuate(SampledSpectrum& beta, const HitRecord& hit) const {
        if (mediumBefore(hit).clear()) return;
        const SampledSpectrum sigma = absorptionBefore(hit);
        for (int i = 0; i < SPECTRUM_LANES; ++i) beta[i] *= static_cast<float>(exactExp(-static_cast<double>(sigma[i]) * hit.t));
    }
    // σ(λ) of the medium the ray crossed to reach `hit`.
    SampledSpectrum absorptionBefore(const HitRecord& hit) const {
        if (mediumBefore(hit).clear()) return SampledSpectrum{};
        return spectra_.absorption(materialIndex(hit)).at(w_);
    }

    template <class Random>
    SpectralBsdfSample scatter(const HitRecord& hit, float wox, float woy, Random& random, Transport mode) {
        const BsdfDraws draws = bsdfDraws(hit);
        const float uDirection = draws.direction ? random.uniform() : 0.0f;
        const float uLobe = draws.lobe ? random.uniform() : 0.0f;
        Material local;
        HitRecord h = at(hit, local);
        SpectralBsdfSample out;
        const SampledSpectrum tint = spectra_.reflectance(hit.segment).at(w_);
        h.color = Color{tint[0], tint[1], tint[2]};
        const BsdfSample a = sampleBsdf(h, wox, woy, uDirection, uLobe, mode);
        if (!a.found) return out;
        out.weight[0] = a.weight.r;
        if (!w_.secondaryTerminated()) {
            h.color = Color{tint[3], tint[3], tint[3]};
            const BsdfSample b = sampleBsdf(h, wox, woy, uDirection, uLobe, mode);
            out.weight[1] = a.weight.g;
            out.weight[2] = a.weight.b;
            out.weight[3] = b.weight.r;
        }
        out.wix = a.wix;
        out.wiy = a.wiy;
        out.pdf = a.pdf;
        out.delta = a.delta;
        out.found = true;
        return out;
    }
    SampledSpectrum eval(const HitRecord& hit, float wox, float woy, float wix, float wiy, Transport mode) {
        Material local;
        HitRecord h = at(hit, local);
        const SampledSpectrum tint = spectra_.reflectance(hit.segment).at(w_);
        h.color = Color{tint[0], tint[1], tint[2]};
        const Color a = evalBsdf(h, wox, woy, wix, wiy, mode);
        h.color = Color{tint[3], tint[3], tint[3]};
        const Color b = evalBsdf(h, wox, woy, wix, wiy, mode);
        return live(SampledSpectrum(a.r, a.g, a.b, b.r));
    }

    // An emitter's light sample or emission, radiance Color of primitive
    // `segment` (a segment or an arc) or of the scene's light at (x, y) (SpectralScene::lightAt),
    // as a spectrum: the emitter's spectrum times the sample's share of its
    // colour (the sample's radiance over the emitter's, the same in every
    // channel; a spot's cone and a beam's aperture scale all channels alike).
    SampledSpectrum lightRadiance(const Color& radiance, int32_t segment, float x, float y) const {
        const EmissionSpectrum* spectrum = nullptr;
        Color base;
        if (segment >= 0) {
            spectrum = &spectra_.emission(segment);
            base = primitiveOf(scene_, segment).color;
        } else {
            const int light = spectra_.lightAt(x, y);
            if (light >= 0) {
                spectrum = &spectra_.lightPower(light);
                base = scene_.pointLights[static_cast<size_t>(light)].power;
            }
        }
        if (!spectrum) return SampledSpectrum{};
        const float largest = std::fmax(base.r, std::fmax(base.g, base.b));
        if (!(largest > 0.0f)) return SampledSpectrum{};
        const float share = (base.r >= base.g && base.r >= base.b) ? radiance.r / base.r
                            : base.g >= base.b                      ? radiance.g / base.g
                                                                    : radiance.b / base.b;
        return live(spectrum->at(w_) * share);
    }

private:
    uint32_t materialIndex(const HitRecord& hit) const {
        return static_cast<uint32_t>(hit.material - scene_.materials.data());
    }
    // The hit as the kinds see it at the path's wavelengths: for a
    // dispersive glass, the hero's index (ending the other lanes).
    HitRecord at(const HitRecord& hit, Material& local) {
        HitRecord h = hit;
        if (isDispersive(*hit.material)) {
            w_.terminateSecondary();
            local = *hit.material;
            local.numbers[0] = static_cast<float>(spectra_.dispersion(materialIndex(hit)).index(w_.lambda[0]));
            h.material = &local;
        }
        return h;
    }
    // Lanes whose density is 0 (ended) carry nothing.
    SampledSpectrum live(SampledSpectrum s) const {
        for (int i = 1; i < SPECTRUM_LANES; ++i) {
            if (w_.pdf[i] == 0.0f) s[i] = 0.0f;
        }
        return s;
    }

    const Scene& scene_;
    const SpectralScene& spectra_;
    SampledWavelengths w_;
};

// SpectralScene: the spectra of a prepared scene's colours, found once per preparation, and whether the scene needs spectral transport.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "render/bsdfs/surface_kinds.h"
#include "render/spectral/dispersion.h"
#include "render/spectral/emission_spectrum.h"
#include "render/spectral/rgb_spectrum.h"
#include "scene/scene.h"

// What the spectra of a prepared segment or arc (a primitive, Scene::isArc) are made from.
struct Primitive {
    Color color;
    bool emissive = false;
    uint32_t material = 0;
};
inline Primitive primitiveOf(const Scene& scene, int32_t primitive) {
    if (scene.isArc(primitive)) {
        const PreparedArc& a = scene.arcOf(primitive);
        return Primitive{a.color, a.emissive, a.material};
    }
    const PreparedSegment& s = scene.prepared[primitive];
    return Primitive{s.color, s.emissive, s.material};
}

// Every prepared segment's and arc's colour as a reflectance (what it passes on, its
// colour clamped to [0, 1]) and, when emissive, as an emitter; every
// material's absorption as an unbounded spectrum, and its dispersion; every
// point light's power as an emitter.  Each distinct colour is fitted once
// (rgb_spectrum.h) and kept: a scene prepared again with the colours it had
// (a segment moved in the viewer) fits nothing and allocates nothing.
class SpectralScene {
public:
    void build(const Scene& scene);
    bool isBuiltFor(const Scene& scene) const { return built_ && preparation_ == scene.preparation; }

    // By primitive: the prepared segments, then the arcs.
    const RgbSpectrum& reflectance(int32_t segment) const { return reflectance_[static_cast<size_t>(segment)]; }
    const EmissionSpectrum& emission(int32_t segment) const { return emission_[static_cast<size_t>(segment)]; }
    const RgbSpectrum& absorption(uint32_t material) const { return absorption_[material]; }
    const Dispersion& dispersion(uint32_t material) const { return dispersion_[material]; }
    // Of the scene's lights, the one a light sample or emission at (x, y)
    // came from: a point or spot light standing there, else a beam whose
    // aperture holds it (the first, if several do), or -1.
    int lightAt(float x, float y) const;
    const EmissionSpectrum& lightPower(int light) const { return pointPower_[static_cast<size_t>(light)]; }
    // The scene's lines to draw wavelengths at, or null when it has none.
    const WavelengthAtoms* atoms() const { return atoms_.nm.empty() ? nullptr : &atoms_; }

private:
    // Fits by colour and kind of fit.
    class FitCache {
    public:
        const RgbSpectrum& get(Color c, RgbSpectrum (*fit)(Color));

    private:
        using Key = std::tuple<void*, uint32_t, uint32_t, uint32_t>;
        std::map<Key, RgbSpectrum> fits_;
    };
    FitCache cache_;
    std::vector<RgbSpectrum> reflectance_, absorption_;
    std::vector<EmissionSpectrum> emission_, pointPower_;
    WavelengthAtoms atoms_;
    std::vector<Dispersion> dispersion_;
    std::vector<PointLight> lights_;
    uint64_t preparation_ = 0;
    bool built_ = false;
};

// Whether a material's index depends on the wavelength.
inline bool isDispersive(const Material& m) {
    static const int glass = surfaceKindNamed("glass");
    return m.kind == glass && m.dispersion[0] != 0.0f;
}

// Whether `scene` must be rendered spectrally to be rendered as it is: it
// has a dispersive glass or an emitter with a spectrum.
bool needsSpectral(const Scene& scene);

// Material: one entry of a scene's material table, a surface kind and the values of the keys that kind declares.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/color.h"
#include "scene/emitter_spectrum.h"

// A material is a surface kind (an index into the registry of kinds,
// render/bsdfs/surface_kinds.h; 0 is diffuse, the window's kind) and the
// values of that kind's keys.  A kind declares its keys once (MaterialKey):
// a number key is stored in numbers[slot], a colour key (three numbers) in
// colors[slot], so that the loader, the scene writer and the surface's own
// code all read the same place.  Unused slots stay 0, which makes two
// materials equal exactly when their bytes are.
constexpr int MATERIAL_NUMBERS = 4;
constexpr int MATERIAL_COLORS = 2;

// A glass whose index depends on the wavelength also holds its law
// (render/spectral/dispersion.h): dispersion[0] the law (0: none, the
// number key "ior" alone), dispersion[1] its catalogue entry + 1 (0: its
// coefficients were given), then four coefficients B and four C.  An
// emissive segment (never glass) holds its spectrum in the same place.
constexpr int MATERIAL_DISPERSION = 11;
static_assert(sizeof(EmitterSpectrum) == MATERIAL_DISPERSION * sizeof(float), "the two share their storage");

struct Material {
    uint8_t kind = 0;
    float numbers[MATERIAL_NUMBERS] = {};
    Color colors[MATERIAL_COLORS] = {};
    union {
        float dispersion[MATERIAL_DISPERSION] = {};   // glass
        EmitterSpectrum emission;                      // an emissive segment's spectrum, when its scene names one
    };

    bool operator==(const Material& other) const {
        return kind == other.kind && std::memcmp(numbers, other.numbers, sizeof numbers) == 0 &&
               std::memcmp(colors, other.colors, sizeof colors) == 0 &&
               std::memcmp(dispersion, other.dispersion, sizeof dispersion) == 0;
    }
    bool operator!=(const Material& other) const { return !(*this == other); }
};

// What a prepared segment or arc does to light that meets it: its colour
// (the light it gives off when emissive, and the share of the light it
// passes on), whether it gives off light, and its material's entry in the
// scene's material table (Scene::materials).
struct PreparedSurface {
    Color color;
    bool emissive = false;
    uint32_t material = 0;
};

// One key a surface kind takes in a scene file: a single number or three
// (a colour), each between `least` and `most` as written, `fallback` when the
// file leaves it out.  `alwaysWritten`: the scene writer gives it even at
// its default.  The same key name in two kinds has the same declaration.
struct MaterialKey {
    enum Type : uint8_t { Number, Triple };
    const char* name;
    Type type;
    uint8_t slot;
    double least;
    double most;
    float fallback;
    bool alwaysWritten;
    const char* meaning;   // one line for the schema's description
};

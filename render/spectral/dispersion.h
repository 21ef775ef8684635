// Dispersion: a glass's index of refraction as a function of wavelength, by Cauchy's or Sellmeier's law or a catalogue glass.
#pragma once

#include <cmath>
#include <cstring>
#include <string>

#include "render/spectral/wavelengths.h"

// With λ in micrometres,
//   Cauchy:     n(λ) = A + B / λ²
//   Sellmeier:  n²(λ) = 1 + Σᵢ Bᵢ λ² / (λ² − Cᵢ)   (Cᵢ in µm², a pole at λ = √Cᵢ)
// A constant index (no dispersion) is the plain number "ior" of a glass.
struct Dispersion {
    enum Law : int { None = 0, Cauchy = 1, Sellmeier = 2 };
    int law = None;
    double b[4] = {};   // Cauchy: A, B; Sellmeier: B₁..B₄ (a scene's has three)
    double c[4] = {};   // Sellmeier: C₁..C₄

    double index(double nanometres) const {
        const double l = nanometres * 1e-3;
        const double l2 = l * l;
        if (law == Cauchy) return b[0] + b[1] / l2;
        double n2 = 1.0;
        for (int i = 0; i < 4; ++i) n2 += b[i] * l2 / (l2 - c[i]);
        return std::sqrt(n2);
    }

    // Why the law cannot be a glass's over the visible range, or null: a
    // Sellmeier pole within [360, 830] nm, or n below 1 (or no number) at
    // some wavelength of it, each 1 nm checked.
    const char* refusal() const {
        if (law == Sellmeier) {
            for (double ci : c) {
                const double pole = std::sqrt(std::fabs(ci)) * 1e3;
                if (ci > 0.0 && pole >= LAMBDA_MIN && pole <= LAMBDA_MAX) return "has a pole inside 360-830 nm";
            }
        }
        for (int l = static_cast<int>(LAMBDA_MIN); l <= static_cast<int>(LAMBDA_MAX); ++l) {
            if (law == Sellmeier) {
                double n2 = 1.0;
                const double x = l * 1e-3;
                for (int i = 0; i < 4; ++i) n2 += b[i] * x * x / (x * x - c[i]);
                if (!(n2 >= 1.0) || !std::isfinite(n2)) return "gives an index below 1 inside 360-830 nm";
            } else if (!(index(l) >= 1.0) || !std::isfinite(index(l))) {
                return "gives an index below 1 inside 360-830 nm";
            }
        }
        return nullptr;
    }
};

// The catalogue: published Sellmeier coefficients, and each glass's
// published n_d (at the helium d line, 587.56 nm).
struct CatalogueGlass {
    const char* name;
    Dispersion law;
    double nd;
};
inline const CatalogueGlass* catalogueGlasses(int& count) {
    static const CatalogueGlass glasses[] = {
        // Schott N-BK7 (datasheet).
        {"BK7", {Dispersion::Sellmeier, {1.03961212, 0.231792344, 1.01046945}, {0.00600069867, 0.0200179144, 103.560653}},
         1.51680},
        // Schott SF11 (datasheet).
        {"SF11", {Dispersion::Sellmeier, {1.73759695, 0.313747346, 1.89878101}, {0.013188707, 0.0623068142, 155.23629}},
         1.78472},
        // Fused silica, Malitson (1965).
        {"fused silica",
         {Dispersion::Sellmeier, {0.6961663, 0.4079426, 0.8974794}, {0.0684043 * 0.0684043, 0.1162414 * 0.1162414,
                                                                     9.896161 * 9.896161}},
         1.45846},
        // Water at 20 °C, Daimon & Masumura (2007), their four terms.
        {"water",
         {Dispersion::Sellmeier, {5.684027565e-1, 1.726177391e-1, 2.086189578e-2, 1.130748688e-1},
          {5.101829712e-3, 1.821153936e-2, 2.620722293e-2, 1.069792721e1}},
         1.33300},
        // Diamond, Peter (1923).
        {"diamond", {Dispersion::Sellmeier, {0.3306, 4.3356, 0.0}, {0.1750 * 0.1750, 0.1060 * 0.1060, 0.0}}, 2.41750},
    };
    count = static_cast<int>(sizeof glasses / sizeof glasses[0]);
    return glasses;
}
inline const CatalogueGlass* catalogueGlass(const std::string& name) {
    int count = 0;
    const CatalogueGlass* glasses = catalogueGlasses(count);
    for (int i = 0; i < count; ++i) {
        if (name == glasses[i].name) return &glasses[i];
    }
    return nullptr;
}

// A material's law as Material::dispersion holds it, and back.
inline Dispersion dispersionOf(const float* stored) {
    Dispersion d;
    d.law = static_cast<int>(stored[0]);
    for (int i = 0; i < 4; ++i) {
        d.b[i] = stored[2 + i];
        d.c[i] = stored[6 + i];
    }
    return d;
}
inline void storeDispersion(const Dispersion& d, int catalogueEntry, float* stored) {
    stored[0] = static_cast<float>(d.law);
    stored[1] = static_cast<float>(catalogueEntry);
    for (int i = 0; i < 4; ++i) {
        stored[2 + i] = static_cast<float>(d.b[i]);
        stored[6 + i] = static_cast<float>(d.c[i]);
    }
}

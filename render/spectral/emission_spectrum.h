// EmissionSpectrum: what an emitter gives off at a path's wavelengths: its RGB colour as a spectrum, a blackbody or lines.
#pragma once

#include <vector>

#include "common/color.h"
#include "render/spectral/rgb_spectrum.h"
#include "render/spectral/sampled_spectrum.h"
#include "render/spectral/wavelengths.h"
#include "scene/emitter_spectrum.h"

// A scene's emitter of grey brightness k with a spectrum S(λ) gives off
// k S(λ) / Y(S), Y(S) = ∫ S ȳ dλ / ∫ ȳ dλ, so that its luminance is k:
//   blackbody:  S = B(λ, T) (Planck, blackbody.h), Y by the 1 nm integral;
//   lines:      S = Σ wⱼ δ(λ − λⱼ),  Y = Σ wⱼ ȳ(λⱼ) / ∫ ȳ.
// Lines are met only by the lanes drawn at them (SampledWavelengths' atoms):
// a line gives wⱼ (scaled) to a lane whose atom is λⱼ and nothing to the
// others; a smooth spectrum gives nothing to an atom lane (see wavelengths.h).
struct EmissionSpectrum {
    enum Kind { Rgb = 0, Blackbody = 1, Lines = 2 };
    int kind = Rgb;
    RgbSpectrum rgb;
    double scale = 0.0;
    double kelvin = 0.0;
    int count = 0;
    float nm[EMITTER_LINES] = {};
    float weight[EMITTER_LINES] = {};

    SampledSpectrum at(const SampledWavelengths& w) const;
};

// The emitter of colour (or power) `colour` with `spectrum`.
EmissionSpectrum emissionSpectrum(Color colour, const EmitterSpectrum& spectrum);

// RGB to spectrum: a smooth spectrum per scene colour whose colour is that RGB again, reflectances within [0, 1] (Jakob & Hanika 2019).
#pragma once

#include <cmath>

#include "common/color.h"
#include "render/spectral/sampled_spectrum.h"
#include "render/spectral/wavelengths.h"

// A reflectance is the sigmoid of a quadratic in the normalised wavelength
// x = (λ − 360) / 470 ∈ [0, 1],
//   s(λ) = S(c₀ x² + c₁ x + c₂),   S(z) = ½ + z / (2 √(1 + z²)),
// which lies in (0, 1) for every coefficient and is smooth.  Its colour under
// D65 (colour_matching.h: the D65 normalised to Y = 1 of the film's
// conversion) is
//   rgb(c) = M ∫ s(λ) D65(λ) (x̄, ȳ, z̄)(λ) dλ / ∫ ȳ dλ,
// a sum over 1 nm steps; the coefficients solve rgb(c) = target by
// Gauss–Newton, with the Jacobian from dS/dz = ½ (1 + z²)^(−3/2) and
// dz/dc = (x², x, 1).  Starting from the grey c = 0 (s = ½), the target is
// approached in steps from ½ (as rgb2spec_opt moves out from the cube's
// centre), each step's solution the next one's start, and each Gauss–Newton
// step halved until the residual falls.  A grey target k is the constant k
// (c₂ = +∞, S = 1, times k) exactly; a component at 0 or 1, which no
// sigmoid reaches, is approached as near as the steps get (within 1e-3).
//
// An emitter's RGB (any brightness) is pbrt-v4's RGBIlluminantSpectrum:
//   L(λ) = m · s(λ) · D65(λ),   m = 2 max(rgb),   s fitted to rgb / m,
// so its colour is m · rgb / m = rgb, and RGB (1, 1, 1) is D65 itself.  An
// unbounded quantity (an absorption coefficient) is m · s(λ) the same way,
// without the illuminant.
struct RgbSpectrum {
    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f;
    float scale = 0.0f;
    bool illuminant = false;

    double at(double lambda) const;
    SampledSpectrum at(const SampledWavelengths& w) const;
};

// The reflectance of `rgb` clamped to [0, 1].
RgbSpectrum reflectanceSpectrum(Color rgb);
// The emitter spectrum of `rgb` (each ≥ 0).
RgbSpectrum illuminantSpectrum(Color rgb);
// The unbounded spectrum of `rgb` (each ≥ 0).
RgbSpectrum unboundedSpectrum(Color rgb);

// The colour of reflectance spectrum `s` under D65, as the fit measures it.
Color reflectanceColour(const RgbSpectrum& s);

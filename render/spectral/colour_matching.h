// The CIE 1931 2° observer, the D65 illuminant and the linear sRGB primaries: what turns a spectrum into the film's RGB.
#pragma once

#include "common/color.h"
#include "render/spectral/sampled_spectrum.h"
#include "render/spectral/wavelengths.h"

// Colour-matching functions x̄, ȳ, z̄ by the multi-lobe fit of Wyman, Sloan
// and Shirley (2013, "Simple analytic approximations to the CIE XYZ colour
// matching functions"), a sum of piecewise Gaussians
//   g(λ; μ, σ₁, σ₂) = exp(−½ ((λ − μ)/σ)²),   σ = σ₁ below μ, σ₂ above,
//   x̄ = 1.056 g(599.8, 37.9, 31.0) + 0.362 g(442.0, 16.0, 26.7) − 0.065 g(501.1, 20.4, 26.2)
//   ȳ = 0.821 g(568.8, 46.9, 40.5) + 0.286 g(530.9, 16.3, 31.1)
//   z̄ = 1.217 g(437.0, 11.8, 36.0) + 0.681 g(459.0, 26.0, 13.8).
// Its chromaticities differ from the published 1 nm tables' by less than
// 1e-3 in xy for the smooth spectra a scene has (tests/core/spectral_test.cpp
// checks D65 and illuminant A against their published values).
struct Xyz {
    double x = 0.0, y = 0.0, z = 0.0;
};
Xyz colourMatching(double lambda);

// The CIE standard illuminant D65, the published table at 5 nm (relative,
// 100 at 560 nm), linearly interpolated; 0 outside [360, 830].
double d65(double lambda);

// Constants of the conversion, found once by integrating the fit over
// [360, 830] at 1 nm (trapezoids).
struct ColourSystem {
    double yIntegral;       // ∫ ȳ dλ
    double d65Scale;        // ∫ ȳ / ∫ D65 ȳ: D65 times this has luminance Y = 1 (see below)
    double toRgb[3][3];     // XYZ → linear sRGB
    double toXyz[3][3];     // its inverse
};
const ColourSystem& colourSystem();

// The film's colours.  A radiance spectrum L(λ) has
//   X = ∫ L x̄ dλ / ∫ ȳ dλ   (Y and Z alike),
// so a constant spectrum 1 has Y = 1.  Linear sRGB is M · XYZ with M made,
// as a colour space's matrix is, from the sRGB primaries' chromaticities
// (0.64, 0.33), (0.30, 0.60), (0.15, 0.06) and the white XYZ_W of D65 as the
// fit integrates it, normalised to Y = 1: the columns of M⁻¹ are the
// primaries' XYZ (x/y, 1, z/y) each scaled by s solving
// [primaries] s = XYZ_W.  So D65 scaled by d65Scale is RGB (1, 1, 1) exactly.
//
// One path's estimate of XYZ from its lanes is the mean over lanes of
// L(λᵢ) x̄(λᵢ) / p(λᵢ) / ∫ ȳ (a lane of density 0 left out), unbiased for
// each of X, Y, Z, so for each RGB channel.
Color spectrumToRgb(const SampledSpectrum& L, const SampledWavelengths& w);

Xyz rgbToXyz(const Color& rgb);
Color xyzToRgb(const Xyz& xyz);

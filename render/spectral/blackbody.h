// Blackbody: Planck's law, the spectrum of a thermal emitter at temperature T.
#pragma once

#include <cmath>

#include "render/spectral/exact_math.h"

// The spectral radiance of a black body, per metre of wavelength,
//   B(λ, T) = 2 h c² / λ⁵ / (exp(h c / (λ k T)) − 1),
// h Planck's constant, c the speed of light, k Boltzmann's constant (SI,
// CODATA 2018 exact values), with exact_math.h's exp so that every build
// gives the same bits.  Its scale is set where it is used: an emitter
// scales it so that its luminance Y is the one its scene gives.
// Below 30 K a black body's light inside 360-830 nm is beyond a double
// (exp(h c / (λ k T)) overflows at 830 nm below about 24.7 K), so there is
// nothing to scale to a luminance: the loader refuses such a temperature.
constexpr double BLACKBODY_MIN_KELVIN = 30.0;

inline double planck(double nanometres, double kelvin) {
    constexpr double h = 6.62607015e-34;
    constexpr double c = 299792458.0;
    constexpr double k = 1.380649e-23;
    const double l = nanometres * 1e-9;
    return 2.0 * h * c * c / (l * l * l * l * l * (exactExp(h * c / (l * k * kelvin)) - 1.0));
}

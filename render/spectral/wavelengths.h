// SampledWavelengths: the four wavelengths one path carries, drawn by a density that follows the eye's sensitivity.
#pragma once

#include <cmath>

#include "render/spectral/exact_math.h"
#include "render/spectral/sampled_spectrum.h"

// The visible range every spectrum is defined over, in nanometres.
constexpr float LAMBDA_MIN = 360.0f;
constexpr float LAMBDA_MAX = 830.0f;

// Hero wavelengths (Wilkie et al. 2014).  One uniform number u gives the
// four lanes' numbers u_i = (u + i/4) mod 1, each mapped to a wavelength by
// the same inverse distribution: every lane alone has the density p(λ), and
// together they are stratified over it, so a path's four wavelengths cover
// the spectrum evenly.  An estimate f(λ) / p(λ) of each lane is unbiased;
// the mean of the lanes is too.
//
// The density (the one pbrt-v4 uses, a fit to the luminous efficiency)
//   p(λ) = A / cosh²(k (λ − 538)),   k = 0.0072 nm⁻¹,
// normalised over [360, 830]: ∫ sech² (k(λ − μ)) dλ = tanh(k(λ − μ)) / k, so
//   A = k / (tanh(k (830 − 538)) − tanh(k (360 − 538))) = 0.0039398042,
// and its cumulative is P(λ) = (tanh(k(λ − 538)) − tanh(k(360 − 538))) · A / k;
// solving P(λ) = u,
//   λ = 538 − atanh(0.85691062 − 1.82750197 u) / k
// (0.85691062 = −tanh(k(360 − 538)), 1.82750197 = k / A).
//
// Where a dispersive interface sends each wavelength its own way, only the
// hero (lane 0) goes on: the other lanes' densities become 0 (their
// estimates are left out), and the hero's is divided by 4, since the mean
// over the lanes now holds its estimate alone (pbrt-v4's TerminateSecondary).
struct SampledWavelengths {
    float lambda[SPECTRUM_LANES] = {};
    float pdf[SPECTRUM_LANES] = {};

    // In double by exact_math.h, rounded once to float.
    static float visiblePdf(float l) {
        if (!(l >= LAMBDA_MIN && l <= LAMBDA_MAX)) return 0.0f;
        const double c = exactCosh(0.0072 * (l - 538.0));
        return static_cast<float>(0.0039398042 / (c * c));
    }
    static float sampleVisible(float u) {
        return static_cast<float>(538.0 - 138.888889 * exactAtanh(0.85691062 - 1.82750197 * u));
    }

    static SampledWavelengths sample(float u) {
        SampledWavelengths w;
        for (int i = 0; i < SPECTRUM_LANES; ++i) {
            float ui = u + static_cast<float>(i) / SPECTRUM_LANES;
            if (ui >= 1.0f) ui -= 1.0f;
            w.lambda[i] = std::fmin(std::fmax(sampleVisible(ui), LAMBDA_MIN), LAMBDA_MAX);
            w.pdf[i] = visiblePdf(w.lambda[i]);
        }
        return w;
    }
    // One wavelength alone, as a path whose secondary lanes have ended: the
    // hero at l, its density 1/4 so that the lanes' mean is its value.
    static SampledWavelengths single(float l) {
        SampledWavelengths w;
        for (int i = 0; i < SPECTRUM_LANES; ++i) w.lambda[i] = l;
        w.pdf[0] = 1.0f / SPECTRUM_LANES;
        return w;
    }

    bool secondaryTerminated() const {
        for (int i = 1; i < SPECTRUM_LANES; ++i) {
            if (pdf[i] != 0.0f) return false;
        }
        return true;
    }
    void terminateSecondary() {
        if (secondaryTerminated()) return;
        for (int i = 1; i < SPECTRUM_LANES; ++i) pdf[i] = 0.0f;
        pdf[0] /= SPECTRUM_LANES;
    }
};

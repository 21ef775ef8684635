// SampledWavelengths: the four wavelengths one path carries, drawn by a density that follows the eye's sensitivity.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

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
// The inverse cumulative is tabulated once, at VISIBLE_STEPS + 1 points
// u = k / VISIBLE_STEPS, and followed linearly between them: a lane's
// wavelength is λ_k + f (λ_{k+1} − λ_k) for u = (k + f) / VISIBLE_STEPS, whose
// density is exactly 1 / (VISIBLE_STEPS (λ_{k+1} − λ_k)) there, the
// piecewise-constant density nearest to p(λ).  (The table costs a few
// thousand exact_math.h calls once; evaluating atanh per lane cost more than
// the rest of the path.)
constexpr int VISIBLE_STEPS = 4096;

// A scene with line emitters (emission_spectrum.h) also draws wavelengths at
// its lines, "atoms" of probability: a lane's number below q = ½ picks line
// j with probability q · massⱼ (the masses sum to 1), else the rest of it,
// rescaled to [0, 1), draws from the visible density times 1 − q.  The XYZ
// integral of a spectrum with a smooth part and lines is then estimated by
// the smooth part on the smooth lanes (density (1 − q) p) and the lines on
// the atom lanes (probability q massⱼ), each unbiased.
struct WavelengthAtoms {
    std::vector<float> nm;
    std::vector<float> mass;
    std::vector<float> cumulative;   // massᵢ summed to j, the last 1
};

// Where a dispersive interface sends each wavelength its own way, only the
// hero (lane 0) goes on: the other lanes' densities become 0 (their
// estimates are left out), and the hero's is divided by 4, since the mean
// over the lanes now holds its estimate alone (pbrt-v4's TerminateSecondary).
struct SampledWavelengths {
    float lambda[SPECTRUM_LANES] = {};
    float pdf[SPECTRUM_LANES] = {};
    bool atom[SPECTRUM_LANES] = {};   // drawn at a line (a probability, not a density)

    // In double by exact_math.h, rounded once to float.
    static float visiblePdf(float l) {
        if (!(l >= LAMBDA_MIN && l <= LAMBDA_MAX)) return 0.0f;
        const double c = exactCosh(0.0072 * (l - 538.0));
        return static_cast<float>(0.0039398042 / (c * c));
    }
    static float sampleVisible(float u) {
        return static_cast<float>(538.0 - 138.888889 * exactAtanh(0.85691062 - 1.82750197 * u));
    }

    // λ(k / VISIBLE_STEPS), k = 0 .. VISIBLE_STEPS.
    static const float* visibleTable() {
        static const struct Table {
            float at[VISIBLE_STEPS + 1];
            Table() {
                for (int k = 0; k <= VISIBLE_STEPS; ++k) {
                    const float l = sampleVisible(static_cast<float>(k) / VISIBLE_STEPS);
                    at[k] = std::fmin(std::fmax(l, LAMBDA_MIN), LAMBDA_MAX);
                }
                at[0] = LAMBDA_MIN;
                at[VISIBLE_STEPS] = LAMBDA_MAX;
            }
        } table;
        return table.at;
    }

    static SampledWavelengths sample(float u, const WavelengthAtoms* atoms = nullptr) {
        SampledWavelengths w;
        const float* table = visibleTable();
        const bool lines = atoms && !atoms->nm.empty();
        constexpr float Q = 0.5f;
        for (int i = 0; i < SPECTRUM_LANES; ++i) {
            float ui = u + static_cast<float>(i) / SPECTRUM_LANES;
            if (ui >= 1.0f) ui -= 1.0f;
            float smooth = 1.0f;
            if (lines) {
                if (ui < Q) {
                    const float v = ui / Q;
                    size_t j = 0;
                    while (j + 1 < atoms->nm.size() && !(v < atoms->cumulative[j])) ++j;
                    w.lambda[i] = atoms->nm[j];
                    w.pdf[i] = Q * atoms->mass[j];
                    w.atom[i] = true;
                    continue;
                }
                ui = std::min((ui - Q) / (1.0f - Q), 0.99999994f);
                smooth = 1.0f - Q;
            }
            const float t = ui * VISIBLE_STEPS;
            const int k = std::min(static_cast<int>(t), VISIBLE_STEPS - 1);
            const float f = t - static_cast<float>(k);
            const float width = table[k + 1] - table[k];
            w.lambda[i] = table[k] + f * width;
            w.pdf[i] = smooth / (VISIBLE_STEPS * width);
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

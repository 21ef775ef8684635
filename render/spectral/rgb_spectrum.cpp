// The Gauss–Newton fit of a sigmoid-polynomial spectrum to an RGB colour.
#include "render/spectral/rgb_spectrum.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/spectral/colour_matching.h"

namespace {

// Finds sigmoid coefficients whose spectrum integrates back to a given RGB, and evaluates the
// result at wavelengths. The weight table turns the integral into a plain sum over the 1 nm steps;
// residual() uses it to measure a candidate and its slopes, solve() turns those into a step, and
// fit() repeats this until the colour matches. Unbounded and emitter colours are first scaled into
// the range fit() can reach, and the factor is kept in scale.
constexpr int STEPS = 471;   // 360 .. 830 nm

double sigmoid(double z) {
    // Infinity is handled apart because the formula would give infinity over infinity, NaN; fit()
    // stores an infinite c2 for greys and relies on getting exactly 1 here.
    if (std::isinf(z)) return z > 0.0 ? 1.0 : 0.0;
    return 0.5 + z / (2.0 * std::sqrt(1.0 + z * z));
}

// M · D65 · (x̄, ȳ, z̄) · (trapezoid weight) / ∫ ȳ at each 1 nm step.
struct Weights {
    std::array<std::array<double, 3>, STEPS> rgb;
};
const Weights& weights() {
    // Built on the first call and shared by every later fit, since the table depends on no colour.
    static const Weights table = [] {
        Weights t{};
        const ColourSystem& system = colourSystem();
        for (int k = 0; k < STEPS; ++k) {
            const double l = 360.0 + k;
            const Xyz c = colourMatching(l);
            const double e = d65(l) * system.d65Scale * ((k == 0 || k == STEPS - 1) ? 0.5 : 1.0) / system.yIntegral;
            for (int i = 0; i < 3; ++i) {
                t.rgb[k][i] = e * (system.toRgb[i][0] * c.x + system.toRgb[i][1] * c.y + system.toRgb[i][2] * c.z);
            }
        }
        return t;
    }();
    return table;
}

// rgb(c) − target, and the Jacobian when `jacobian` is given.
void residual(const double c[3], const double target[3], double r[3], double (*jacobian)[3]) {
    const Weights& w = weights();
    for (int i = 0; i < 3; ++i) {
        // Starting from minus the target lets the loop below add the candidate's colour straight
        // onto it, leaving the difference.
        r[i] = -target[i];
        if (jacobian) jacobian[i][0] = jacobian[i][1] = jacobian[i][2] = 0.0;
    }
    for (int k = 0; k < STEPS; ++k) {
        const double x = k / (STEPS - 1.0);
        const double z = (c[0] * x + c[1]) * x + c[2];
        const double s = sigmoid(z);
        const double q = 1.0 + z * z;
        const double ds = 0.5 / (q * std::sqrt(q));
        for (int i = 0; i < 3; ++i) {
            r[i] += w.rgb[k][i] * s;
            if (jacobian) {
                jacobian[i][0] += w.rgb[k][i] * ds * x * x;
                jacobian[i][1] += w.rgb[k][i] * ds * x;
                jacobian[i][2] += w.rgb[k][i] * ds;
            }
        }
    }
}

double norm(const double r[3]) { return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]); }

// Solves J d = −r by Cramer's rule; false when J is singular.
bool solve(const double j[3][3], const double r[3], double d[3]) {
    auto det3 = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double det = det3(j);
    // Written as a negated comparison so that a NaN determinant is refused as well as a vanishing
    // one.
    if (!(std::fabs(det) > 1e-300)) return false;
    for (int col = 0; col < 3; ++col) {
        double m[3][3];
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) m[a][b] = b == col ? -r[a] : j[a][b];
        }
        d[col] = det3(m) / det;
    }
    return true;
}

RgbSpectrum fit(Color rgb) {
    RgbSpectrum s;
    const double target[3] = {std::clamp<double>(rgb.r, 0.0, 1.0), std::clamp<double>(rgb.g, 0.0, 1.0),
                              std::clamp<double>(rgb.b, 0.0, 1.0)};
    // The test comes after clamping, so (3, 1.5, 1) counts as grey too: it becomes (1, 1, 1) and
    // is stored as the constant 1.
    if (target[0] == target[1] && target[1] == target[2]) {
        s.c2 = INFINITY;
        s.scale = static_cast<float>(target[0]);
        return s;
    }
    double c[3] = {0.0, 0.0, 0.0};
    constexpr int APPROACH = 12;
    for (int step = 1; step <= APPROACH; ++step) {
        const double f = static_cast<double>(step) / APPROACH;
        double goal[3];
        // For a target channel of 0.9 the goals run 0.533, 0.567 and so on, reaching 0.9 itself at
        // step 12.
        for (int i = 0; i < 3; ++i) goal[i] = 0.5 + (target[i] - 0.5) * f;
        for (int iteration = 0; iteration < 40; ++iteration) {
            double r[3], j[3][3], d[3];
            residual(c, goal, r, j);
            const double before = norm(r);
            if (before < 1e-7) break;
            // Leaving here ends only this goal's iterations; the next goal still starts from the
            // coefficients reached so far.
            if (!solve(j, r, d)) break;
            double t = 1.0;
            bool improved = false;
            for (int halving = 0; halving < 30; ++halving, t *= 0.5) {
                const double trial[3] = {c[0] + t * d[0], c[1] + t * d[1], c[2] + t * d[2]};
                double rt[3];
                residual(trial, goal, rt, nullptr);
                // Only a strict fall is accepted, so c never gets worse for the current goal, and
                // a NaN residual is rejected because the comparison fails.
                if (norm(rt) < before) {
                    c[0] = trial[0], c[1] = trial[1], c[2] = trial[2];
                    improved = true;
                    break;
                }
            }
            if (!improved) break;
        }
    }
    s.c0 = static_cast<float>(c[0]);
    s.c1 = static_cast<float>(c[1]);
    s.c2 = static_cast<float>(c[2]);
    s.scale = 1.0f;
    return s;
}

}  // namespace

double RgbSpectrum::at(double lambda) const {
    const double x = (lambda - 360.0) / 470.0;
    double v = scale * sigmoid((static_cast<double>(c0) * x + c1) * x + c2);
    // The illuminant is multiplied in at lookup, not fitted, so the coefficients describe only the
    // smooth factor.
    if (illuminant) v *= d65(lambda) * colourSystem().d65Scale;
    return v;
}

SampledSpectrum RgbSpectrum::at(const SampledWavelengths& w) const {
    SampledSpectrum s;
    for (int i = 0; i < SPECTRUM_LANES; ++i) s[i] = static_cast<float>(at(w.lambda[i]));
    return s;
}

RgbSpectrum reflectanceSpectrum(Color rgb) { return fit(rgb); }

RgbSpectrum illuminantSpectrum(Color rgb) {
    RgbSpectrum s = unboundedSpectrum(rgb);
    s.illuminant = true;
    return s;
}

RgbSpectrum unboundedSpectrum(Color rgb) {
    // Doubling the maximum puts the largest channel at ½, well away from the 1 that a sigmoid
    // cannot reach. For (4, 2, 1), m is 8, the fit sees (0.5, 0.25, 0.125) and scale ends as 8.
    const float m = 2.0f * std::max(rgb.r, std::max(rgb.g, rgb.b));
    // Black returns the default spectrum, whose scale of 0 makes it zero everywhere, and avoids
    // dividing by m = 0.
    if (!(m > 0.0f)) return RgbSpectrum{};
    RgbSpectrum s = fit(Color{rgb.r / m, rgb.g / m, rgb.b / m});
    s.scale *= m;
    return s;
}

Color reflectanceColour(const RgbSpectrum& s) {
    // These weights already contain D65, so s must not have its illuminant flag set, or D65 would
    // be counted twice.
    const Weights& w = weights();
    double sum[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < STEPS; ++k) {
        const double v = s.at(360.0 + k);
        for (int i = 0; i < 3; ++i) sum[i] += w.rgb[k][i] * v;
    }
    return Color{static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2])};
}

// The colour-matching fit, the D65 table and the sRGB matrix, integrated once.
#include "render/spectral/colour_matching.h"

#include <algorithm>
#include <cmath>

#include "render/spectral/exact_math.h"

namespace {

// A two-sided Gaussian with peak 1 at mu: the width is `below` on the short-wavelength side and
// `above` on the long side, and the halves join smoothly because t is 0 at mu. With mu 437, above
// 36 and lambda 473, t is 1 and the value exp(−0.5) ≈ 0.607.
double lobe(double lambda, double mu, double below, double above) {
    const double t = (lambda - mu) / (lambda < mu ? below : above);
    return exactExp(-0.5 * t * t);
}

// D65 at 360, 365, ..., 830 nm.
constexpr double D65_5NM[] = {
    46.638302,  49.363701,  52.089100,  51.032299,  49.975498,  52.311798,  54.648201,  68.701500,  82.754898,
    87.120399,  91.486000,  92.458900,  93.431801,  90.056999,  86.682297,  95.773598,  104.864998, 110.935997,
    117.008003, 117.410004, 117.811996, 116.335999, 114.861000, 115.391998, 115.922997, 112.366997, 108.810997,
    109.082001, 109.353996, 108.578003, 107.802002, 106.295998, 104.790001, 106.238998, 107.689003, 106.046997,
    104.404999, 104.224998, 104.045998, 102.023003, 100.000000, 98.167099,  96.334198,  96.061096,  95.788002,
    92.236801,  88.685600,  89.345901,  90.006203,  89.802597,  89.599098,  88.648903,  87.698700,  85.493599,
    83.288597,  83.493896,  83.699203,  81.862999,  80.026802,  80.120697,  80.214600,  81.246201,  82.277802,
    80.280998,  78.284203,  74.002701,  69.721298,  70.665199,  71.609100,  72.978996,  74.348999,  67.976501,
    61.604000,  65.744797,  69.885597,  72.486298,  75.086998,  69.339798,  63.592701,  55.005402,  46.418201,
    56.611801,  66.805397,  65.094101,  63.382801,  63.843399,  64.304001,  61.877899,  59.451900,  55.705399,
    51.959000,  54.699799,  57.440601,  58.876499,  60.312500,
};
constexpr int D65_COUNT = sizeof D65_5NM / sizeof D65_5NM[0];

// The inverse of a 3 × 3 matrix by cofactors.
void invert(const double m[3][3], double out[3][3]) {
    // Expansion along the first row. The matrix must be regular, since every entry of the inverse
    // is divided by det, and `out` must not be `m`, which is still read while `out` fills.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Rows follow j and columns follow i, which transposes the cofactors. Taking the
            // indices cyclically gives each minor its sign: i = 0, j = 1 yields m21·m02 − m22·m01,
            // already negated.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            out[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    }
}

// Runs inside colourSystem()'s static initialisation, so nothing called from here may call
// colourSystem().
ColourSystem build() {
    ColourSystem s{};
    double y = 0.0, d65y = 0.0;
    Xyz white;
    for (int l = 360; l <= 830; ++l) {
        // Trapezoid rule at 1 nm steps: the two end samples count half.
        const double weight = (l == 360 || l == 830) ? 0.5 : 1.0;
        const Xyz c = colourMatching(l);
        const double e = d65(l);
        y += weight * c.y;
        d65y += weight * e * c.y;
        white.x += weight * e * c.x;
        white.y += weight * e * c.y;
        white.z += weight * e * c.z;
    }
    s.yIntegral = y;
    // With this factor D65's luminance integral equals yIntegral, so the scaled illuminant has Y =
    // 1 once divided by yIntegral.
    s.d65Scale = y / d65y;
    const double wx = white.x / white.y, wz = white.z / white.y;
    const double primaries[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    double p[3][3];   // columns: the primaries' XYZ at Y = 1
    for (int j = 0; j < 3; ++j) {
        const double px = primaries[j][0], py = primaries[j][1];
        // Chromaticity (x, y) at Y = 1 is (x/y, 1, (1 − x − y)/y); red gives about (1.939, 1,
        // 0.091).
        p[0][j] = px / py;
        p[1][j] = 1.0;
        p[2][j] = (1.0 - px - py) / py;
    }
    double inverse[3][3];
    invert(p, inverse);
    const double w[3] = {wx, 1.0, wz};
    for (int j = 0; j < 3; ++j) {
        // Solves p · scale = white, so that RGB (1, 1, 1) maps to D65 white at Y = 1. As p's
        // middle row is all ones, the scales become toXyz's luminance row and sum to 1.
        const double scale = inverse[j][0] * w[0] + inverse[j][1] * w[1] + inverse[j][2] * w[2];
        for (int i = 0; i < 3; ++i) s.toXyz[i][j] = p[i][j] * scale;
    }
    invert(s.toXyz, s.toRgb);
    return s;
}

}  // namespace

Xyz colourMatching(double l) {
    Xyz c;
    c.x = 1.056 * lobe(l, 599.8, 37.9, 31.0) + 0.362 * lobe(l, 442.0, 16.0, 26.7) - 0.065 * lobe(l, 501.1, 20.4, 26.2);
    c.y = 0.821 * lobe(l, 568.8, 46.9, 40.5) + 0.286 * lobe(l, 530.9, 16.3, 31.1);
    c.z = 1.217 * lobe(l, 437.0, 11.8, 36.0) + 0.681 * lobe(l, 459.0, 26.0, 13.8);
    return c;
}

double d65(double lambda) {
    // Written as a negation so that a NaN wavelength also gives 0.
    if (!(lambda >= 360.0 && lambda <= 830.0)) return 0.0;
    const double at = (lambda - 360.0) / 5.0;
    const int i = static_cast<int>(at);
    // At 830 nm the index is 94, the last entry, and interpolating would read one past it.
    if (i >= D65_COUNT - 1) return D65_5NM[D65_COUNT - 1];
    const double f = at - i;
    return D65_5NM[i] * (1.0 - f) + D65_5NM[i + 1] * f;
}

const ColourSystem& colourSystem() {
    // Built on the first call; later calls return the same object.
    static const ColourSystem system = build();
    return system;
}

Xyz rgbToXyz(const Color& rgb) {
    const auto& m = colourSystem().toXyz;
    const double c[3] = {rgb.r, rgb.g, rgb.b};
    return Xyz{m[0][0] * c[0] + m[0][1] * c[1] + m[0][2] * c[2], m[1][0] * c[0] + m[1][1] * c[1] + m[1][2] * c[2],
               m[2][0] * c[0] + m[2][1] * c[1] + m[2][2] * c[2]};
}

// Nothing is clamped: a colour outside the sRGB gamut comes out with negative channels.
Color xyzToRgb(const Xyz& xyz) {
    const auto& m = colourSystem().toRgb;
    return Color{static_cast<float>(m[0][0] * xyz.x + m[0][1] * xyz.y + m[0][2] * xyz.z),
                 static_cast<float>(m[1][0] * xyz.x + m[1][1] * xyz.y + m[1][2] * xyz.z),
                 static_cast<float>(m[2][0] * xyz.x + m[2][1] * xyz.y + m[2][2] * xyz.z)};
}

namespace {

// The fit at every quarter nanometre of [360, 830], followed linearly
// between: within 1e-4 of the fit (its lobes' σ ≥ 11.8 nm, so the error
// h² f'' / 8 is below f / 8 · (0.25 / 11.8)²).
constexpr int MATCHING_STEPS = 4 * 470;
const Xyz* matchingTable() {
    static const struct Table {
        Xyz at[MATCHING_STEPS + 1];
        Table() {
            for (int k = 0; k <= MATCHING_STEPS; ++k) at[k] = colourMatching(360.0 + 0.25 * k);
        }
    } table;
    return table.at;
}

Xyz tabulatedMatching(float lambda) {
    const Xyz* table = matchingTable();
    const double t = (static_cast<double>(lambda) - 360.0) * 4.0;
    if (!(t >= 0.0)) return table[0];
    // Keeps k + 1 inside the table: at 830 nm t is 1880, k becomes 1879 and f is 1, which gives
    // the last entry.
    const int k = std::min(static_cast<int>(t), MATCHING_STEPS - 1);
    const double f = t - k;
    const Xyz& a = table[k];
    const Xyz& b = table[k + 1];
    return Xyz{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

}  // namespace

Color spectrumToRgb(const SampledSpectrum& L, const SampledWavelengths& w) {
    Xyz sum;
    for (int i = 0; i < SPECTRUM_LANES; ++i) {
        // A lane without density can't be divided by; skipped lanes still count in the divisor
        // below, as zero contributions.
        if (!(w.pdf[i] > 0.0f) || L[i] == 0.0f) continue;
        const Xyz c = tabulatedMatching(w.lambda[i]);
        const double k = L[i] / static_cast<double>(w.pdf[i]);
        sum.x += k * c.x;
        sum.y += k * c.y;
        sum.z += k * c.z;
    }
    // Averages the lanes' L/pdf estimates and normalises by ȳ's integral, so a constant spectrum
    // of 1 has Y near 1 on average.
    const double scale = 1.0 / (SPECTRUM_LANES * colourSystem().yIntegral);
    sum.x *= scale;
    sum.y *= scale;
    sum.z *= scale;
    return xyzToRgb(sum);
}

// Spectral transport against known answers: glass indices, colours as spectra and back, Planck's chromaticities, a prism's deviation, a lens's foci, and path and nee with four wavelengths.
//
// The statistical checks share the file's budget (tests/support/statistics.h):
// each allows z standard errors for a tail of 1e-6 / CHECKS.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "io/scene_file/scene_file.h"
#include "render/bsdfs/surface_kinds.h"
#include "render/light_sampler.h"
#include "render/path_estimator.h"
#include "render/pixel_sampler.h"
#include "render/spectral/blackbody.h"
#include "render/spectral/colour_matching.h"
#include "render/spectral/dispersion.h"
#include "render/spectral/emission_spectrum.h"
#include "render/spectral/rgb_spectrum.h"
#include "render/spectral/spectral_scene.h"
#include "render/spectral/spectral_transport.h"
#include "scene/scene.h"
#include "statistics.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int CHECKS = 4 * 3 + 2 * 3 + 2 * 3 + 3 * 3 + 3 * 4 * 3;   // round trips, furnaces, glass two ways, coloured walls, spectra
const double Z = stats::twoSidedNormalQuantile(stats::FILE_FAILURE_BUDGET / CHECKS);

double xOf(const Xyz& c) { return c.x / (c.x + c.y + c.z); }
double yOf(const Xyz& c) { return c.y / (c.x + c.y + c.z); }

// The 1 nm integral of spectrum f against the colour-matching functions.
template <class F>
Xyz integrated(F f) {
    Xyz sum;
    for (int l = 360; l <= 830; ++l) {
        const double w = (l == 360 || l == 830) ? 0.5 : 1.0;
        const Xyz c = colourMatching(l);
        sum.x += w * f(l) * c.x;
        sum.y += w * f(l) * c.y;
        sum.z += w * f(l) * c.z;
    }
    return sum;
}

TEST(Dispersion, CatalogueGlassesHaveTheirPublishedIndexAtTheDLine) {
    int count = 0;
    const CatalogueGlass* glasses = catalogueGlasses(count);
    ASSERT_EQ(count, 5);
    for (int i = 0; i < count; ++i) {
        // Water's coefficients (Daimon & Masumura, 20 °C) give 1.33340 against
        // the n_d of 1.3330 usually listed: its bound is the wider one.
        const double bound = std::string(glasses[i].name) == "water" ? 5e-4 : 1e-4;
        EXPECT_NEAR(glasses[i].law.index(587.56), glasses[i].nd, bound) << glasses[i].name;
        EXPECT_EQ(glasses[i].law.refusal(), nullptr) << glasses[i].name;
        // Normal dispersion: blue bends more than red.
        EXPECT_GT(glasses[i].law.index(450.0), glasses[i].law.index(650.0)) << glasses[i].name;
    }
}

TEST(Dispersion, LawsWithAPoleOrAnIndexBelowOneAreRefused) {
    Dispersion pole{Dispersion::Sellmeier, {1.0, 0.0, 0.0}, {0.25, 0.0, 0.0}};   // a pole at 500 nm
    Dispersion low{Dispersion::Cauchy, {0.9, 0.001}, {}};
    Dispersion fine{Dispersion::Cauchy, {1.5, 0.004}, {}};
    EXPECT_NE(pole.refusal(), nullptr);
    EXPECT_NE(low.refusal(), nullptr);
    EXPECT_EQ(fine.refusal(), nullptr);
    EXPECT_NEAR(fine.index(500.0), 1.5 + 0.004 / 0.25, 1e-12);
}

TEST(ColourSystem, D65IsWhiteAndIlluminantAHasItsPublishedChromaticity) {
    const Xyz white = integrated([](double l) { return d65(l); });
    EXPECT_NEAR(xOf(white), 0.31271, 2e-4);
    EXPECT_NEAR(yOf(white), 0.32902, 2e-4);
    const ColourSystem& system = colourSystem();
    const Color rgb = xyzToRgb(Xyz{white.x / white.y, 1.0, white.z / white.y});
    EXPECT_NEAR(rgb.r, 1.0f, 1e-5f);
    EXPECT_NEAR(rgb.g, 1.0f, 1e-5f);
    EXPECT_NEAR(rgb.b, 1.0f, 1e-5f);
    EXPECT_GT(system.yIntegral, 100.0);
    // Illuminant A: a Planckian radiator at 2856 K (c₂ = 1.4388e-2 m K),
    // published at (0.44757, 0.40745) from the 1 nm tables; the fit's error
    // is about 1e-3 there.
    const Xyz a = integrated([](double l) { return planck(l, 2856.0); });
    EXPECT_NEAR(xOf(a), 0.44757, 1.5e-3);
    EXPECT_NEAR(yOf(a), 0.40745, 1.5e-3);
}

TEST(RgbSpectrum, ReflectancesGiveTheirColourBackAndStayWithinZeroAndOne) {
    const Color colours[] = {{1, 1, 1},          {0.5f, 0.5f, 0.5f}, {1, 0.25f, 0.25f}, {0.25f, 1, 0.25f},
                             {0.25f, 0.25f, 1},  {0.8f, 0.1f, 0.05f}, {0.2f, 0.7f, 0.3f}, {0.9f, 0.9f, 0.2f},
                             {1, 0, 0},          {0, 0, 1}};
    for (const Color& c : colours) {
        const RgbSpectrum s = reflectanceSpectrum(c);
        const Color back = reflectanceColour(s);
        EXPECT_NEAR(back.r, c.r, 2e-3f) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(back.g, c.g, 2e-3f) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(back.b, c.b, 2e-3f) << c.r << " " << c.g << " " << c.b;
        for (int l = 360; l <= 830; ++l) {
            ASSERT_GE(s.at(l), 0.0);
            ASSERT_LE(s.at(l), 1.0);
        }
    }
    // An emitter of any brightness: its spectrum's colour is its RGB.
    const Color bright{7.2f, 6.3f, 5.1f};
    const RgbSpectrum e = illuminantSpectrum(bright);
    const Xyz xyz = integrated([&](double l) { return e.at(l); });
    const double y = colourSystem().yIntegral;
    const Color rgb = xyzToRgb(Xyz{xyz.x / y, xyz.y / y, xyz.z / y});
    EXPECT_NEAR(rgb.r, bright.r, 0.01f);
    EXPECT_NEAR(rgb.g, bright.g, 0.01f);
    EXPECT_NEAR(rgb.b, bright.b, 0.01f);
}

TEST(Wavelengths, HeroSamplesOfABlackbodyGiveItsChromaticity) {
    // Stratified hero samples through the film's conversion against the 1 nm
    // integral of Planck's law: xy within 1e-3.
    for (double kelvin : {1800.0, 3000.0, 5000.0, 6500.0, 10000.0}) {
        const Xyz reference = integrated([&](double l) { return planck(l, kelvin); });
        const double peak = planck(2.8977719e6 / kelvin < 360 ? 360 : 2.8977719e6 / kelvin, kelvin);
        double r = 0, g = 0, b = 0;
        constexpr int N = 4096;
        for (int k = 0; k < N; ++k) {
            const SampledWavelengths w = SampledWavelengths::sample((k + 0.5f) / N);
            SampledSpectrum L;
            for (int i = 0; i < SPECTRUM_LANES; ++i) L[i] = static_cast<float>(planck(w.lambda[i], kelvin) / peak);
            const Color c = spectrumToRgb(L, w);
            r += c.r, g += c.g, b += c.b;
        }
        const Xyz estimate = rgbToXyz(Color{static_cast<float>(r / N), static_cast<float>(g / N), static_cast<float>(b / N)});
        EXPECT_NEAR(xOf(estimate), xOf(reference), 1e-3) << kelvin;
        EXPECT_NEAR(yOf(estimate), yOf(reference), 1e-3) << kelvin;
    }
}

// A glass material of law `law`.
Material dispersiveGlass(const Dispersion& law) {
    Material m = glassMaterial(static_cast<float>(law.index(587.56)));
    storeDispersion(law, 0, m.dispersion);
    return m;
}

// Always the same number: a smooth glass refracts with it unless F is above it.
struct Fixed {
    float value;
    float uniform() { return value; }
};

// Adds the closed loop of segments through `corners` in order (counter-clockwise: glass inside), all of `material`.
template <size_t N>
void addLoop(Scene& scene, const float (&corners)[N][2], const Material& material) {
    for (size_t i = 0; i < N; ++i) {
        Segment s;
        s.x0 = corners[i][0], s.y0 = corners[i][1], s.x1 = corners[(i + 1) % N][0], s.y1 = corners[(i + 1) % N][1];
        s.color = Color{1, 1, 1};
        s.material = material;
        scene.addSegment(s);
    }
}

// The lone light the round trips look at: a segment of length 0.2 at x = 0.3, broadside to the image plane's centre.
Segment broadsideLight(Color color, const EmitterSpectrum& spectrum = EmitterSpectrum{}) {
    Segment light;
    light.x0 = 0.3f, light.y0 = -0.1f, light.x1 = 0.3f, light.y1 = 0.1f;
    light.color = color;
    light.emissive = true;
    light.material.emission = spectrum;
    return light;
}

TEST(Dispersion, AnEquilateralPrismDeviatesEachWavelengthByItsMinimumDeviation) {
    // An equilateral prism, counter-clockwise, its base horizontal: a ray
    // crossing it parallel to the base passes at minimum deviation
    //   δ = 2 asin(n sin 30°) − 60°,
    // entering the left face at incidence i = asin(n sin 30°).
    const Dispersion sf11 = catalogueGlass("SF11")->law;
    Scene scene;
    const float h = 0.3f;
    const float ax = -h / std::sqrt(3.0f), bx = h / std::sqrt(3.0f);
    const float ys[3] = {-0.5f * h, -0.5f * h, 0.5f * h};
    const float xs[3] = {ax, bx, 0.0f};
    const float corners[3][2] = {{xs[0], ys[0]}, {xs[1], ys[1]}, {xs[2], ys[2]}};
    addLoop(scene, corners, dispersiveGlass(sf11));
    scene.prepare();
    ASSERT_TRUE(needsSpectral(scene));
    SpectralScene spectra;
    spectra.build(scene);
    double previous = 0.0;
    for (double lambda : {450.0, 550.0, 650.0}) {
        const double n = sf11.index(lambda);
        const double i = std::asin(n * 0.5);
        const double expected = 2.0 * i - PI / 3.0;
        // The left face's outward normal points at 150°; the ray arrives at i from it.
        const double direction = -PI / 6.0 + i;   // the ray's direction: from the normal's opposite, turned by i
        float dx = static_cast<float>(std::cos(direction)), dy = static_cast<float>(std::sin(direction));
        // Aim at the left face's middle from outside.
        const float mx = 0.5f * (xs[2] + xs[0]), my = 0.5f * (ys[2] + ys[0]);
        float px = mx - dx, py = my - dy;
        SpectralTransport transport(scene, spectra, SampledWavelengths::single(static_cast<float>(lambda)));
        Fixed random{0.999f};
        int32_t leaving = -1;
        for (int crossing = 0; crossing < 2; ++crossing) {
            const HitRecord hit = scene.intersect(px, py, dx, dy, leaving);
            ASSERT_TRUE(hit.found());
            const SpectralBsdfSample s = transport.scatter(hit, -dx, -dy, random, Transport::Radiance);
            ASSERT_TRUE(s.found);
            const SurfacePoint vertex = surfacePoint(scene, hit, px + hit.t * dx, py + hit.t * dy);
            dx = s.wix, dy = s.wiy;
            px = vertex.startX(dx, dy), py = vertex.startY(dx, dy);
            leaving = vertex.segment;
        }
        const double deviation = std::atan2(dy, dx) - direction;
        EXPECT_NEAR(std::fabs(deviation), expected, 1e-4) << lambda;
        EXPECT_TRUE(transport.wavelengths().secondaryTerminated());
        if (previous != 0.0) {
            EXPECT_LT(std::fabs(deviation), previous) << "red bends less than blue";
        }
        previous = std::fabs(deviation);
    }
}

// Where a ray parallel to the axis at height y above it, coming from the left, crosses the axis after the lens
// of `scene` (its axis along +x through the origin), at wavelength `lambda`; NAN if it does not leave the lens.
double axisCrossing(const Scene& scene, const SpectralScene& spectra, double lambda, float y) {
    SpectralTransport transport(scene, spectra, SampledWavelengths::single(static_cast<float>(lambda)));
    Fixed random{0.999f};
    float px = -1.0f, py = y, dx = 1.0f, dy = 0.0f;
    int32_t leaving = -1;
    for (int crossing = 0; crossing < 2; ++crossing) {
        const HitRecord hit = scene.intersect(px, py, dx, dy, leaving);
        if (!hit.found()) return NAN;
        const SpectralBsdfSample s = transport.scatter(hit, -dx, -dy, random, Transport::Radiance);
        if (!s.found || !(s.wix > 0.0f)) return NAN;   // refracted onwards, not reflected back
        const SurfacePoint vertex = surfacePoint(scene, hit, px + hit.t * dx, py + hit.t * dy);
        dx = s.wix, dy = s.wiy;
        px = vertex.startX(dx, dy), py = vertex.startY(dx, dy);
        leaving = vertex.segment;
    }
    if (scene.intersect(px, py, dx, dy, leaving).found()) return NAN;   // still inside
    return static_cast<double>(px) - static_cast<double>(py) * dx / dy;
}

TEST(Dispersion, ALensOfDispersiveGlassFocusesEachWavelengthWhereTheThickLensFormulaSays) {
    // A biconvex lens shape (faces of radius r1 and r2, bulging outwards,
    // thickness t on the axis) of index n(λ) has, paraxially,
    //   1/f = (n − 1) (1/r1 + 1/r2 − (n − 1) t / (n r1 r2)),
    // and its back focus lies f (1 − (n − 1) t / (n r1)) beyond face 2's
    // vertex at x = t/2.  A ray at height y crosses the axis at
    // x(y) = x_F + a y² + O(y⁴) (spherical aberration), so the crossings at
    // y and y/2 extrapolate to x_F as (4 x(y/2) − x(y)) / 3, the y² term
    // gone.  Single precision along the way moves a crossing by about
    // 1e-7 · f / (y / f) ≈ 1e-6 here (the crossings come within 1.1e-6 of
    // x_F); the bound, 2e-5, is twenty times that and 1/500 of the 0.01
    // between the blue and the red foci.
    const struct {
        const char* ior;
        double r1, r2, t;
    } lenses[] = {
        {"\"SF11\"", 0.3, 0.3, 0.04},
        {"{\"cauchy\": [1.6, 0.02]}", 0.2, 0.5, 0.05},
    };
    for (const auto& l : lenses) {
        char text[400];
        std::snprintf(text, sizeof text,
                      R"({"segments": [], "shapes": [{"type": "lens", "center": [0, 0], "angle": 0, "diameter": 0.2, "thickness": %g, "r1": %g, "r2": %g, "color": [1, 1, 1], "material": "glass", "ior": %s}]})",
                      l.t, l.r1, l.r2, l.ior);
        std::vector<Segment> segments;
        SceneShapes shapes;
        std::string error;
        ASSERT_TRUE(parseSceneText("lens.json", text, segments, error, nullptr, nullptr, &shapes)) << error;
        ASSERT_EQ(shapes.arcs.size(), 2u);
        Scene scene;
        for (const Segment& s : segments) scene.addSegment(s);
        for (const Arc& a : shapes.arcs) scene.addArc(a);
        scene.prepare();
        ASSERT_TRUE(needsSpectral(scene)) << l.ior;
        SpectralScene spectra;
        spectra.build(scene);
        const Dispersion law = dispersionOf(shapes.arcs[0].material.dispersion);
        double foci[2] = {0.0, 0.0};
        const double lambdas[2] = {450.0, 650.0};
        for (int k = 0; k < 2; ++k) {
            const double n = law.index(lambdas[k]);
            const double power = (n - 1.0) * (1.0 / l.r1 + 1.0 / l.r2 - (n - 1.0) * l.t / (n * l.r1 * l.r2));
            const double f = 1.0 / power;
            const double expected = l.t / 2.0 + f * (1.0 - (n - 1.0) * l.t / (n * l.r1));
            const float y = 0.01f;
            double extrapolated = 0.0;
            for (const float side : {1.0f, -1.0f}) {   // above and below the axis
                const double far = axisCrossing(scene, spectra, lambdas[k], side * y);
                const double near = axisCrossing(scene, spectra, lambdas[k], side * y / 2.0f);
                ASSERT_TRUE(std::isfinite(far) && std::isfinite(near)) << l.ior << " at " << lambdas[k];
                EXPECT_LT(far, near) << "spherical aberration: the outer ray crosses sooner";
                extrapolated += (4.0 * near - far) / 3.0 / 2.0;
            }
            EXPECT_NEAR(extrapolated, expected, 2e-5) << l.ior << " at " << lambdas[k] << " nm, f = " << f;
            foci[k] = extrapolated;
        }
        EXPECT_LT(foci[0], foci[1] - 0.005) << l.ior << ": the blue focus is nearer the lens than the red";
    }
}

// The mean of `paths` estimates at (x, y) of the image plane, RGB or spectral.
struct ChannelMeans {
    stats::MeanAndError r, g, b;
};
template <class Estimate>
ChannelMeans meansOf(int paths, Estimate estimate) {
    ChannelMeans m;
    for (int k = 0; k < paths; ++k) {
        PixelUniforms random(7, static_cast<uint32_t>(k), 1);
        const Color c = estimate(random);
        m.r.add(c.r), m.g.add(c.g), m.b.add(c.b);
    }
    return m;
}

TEST(SpectralPath, ALoneLightGivesItsColourBack) {
    // A light of length 0.2 seen broadside from 0.3 away: the mean radiance
    // over directions is Le · θ / 2π, θ = 2 atan(0.1 / 0.3).  Spectrally, Le
    // is its emitter spectrum; its colour comes back within 1 % and the noise.
    const double theta = 2.0 * std::atan(0.1 / 0.3);
    for (Color le : {Color{1, 1, 1}, Color{1, 0.25f, 0.25f}, Color{0.25f, 1, 0.25f}, Color{0.25f, 0.25f, 1}}) {
        Scene scene;
        scene.addLight(broadsideLight(le));
        scene.prepare();
        SpectralScene spectra;
        spectra.build(scene);
        PathSettings settings;
        settings.maxBounces = 0;
        const ChannelMeans m = meansOf(200000, [&](PixelUniforms& random) {
            return estimatePathSpectral(scene, spectra, 0.5f, 0.5f, random, settings);
        });
        const double expected[3] = {le.r * theta / (2 * PI), le.g * theta / (2 * PI), le.b * theta / (2 * PI)};
        const stats::MeanAndError* got[3] = {&m.r, &m.g, &m.b};
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(got[ch]->mean(), expected[ch], 0.01 * expected[ch] + Z * got[ch]->standardError())
                << "channel " << ch << " of " << le.r << " " << le.g << " " << le.b;
        }
    }
}

TEST(SpectralPath, TheFurnaceStaysAtItsValueUnderPathAndNee) {
    // A closed square of grey segments that each emit 0.5 and pass on 0.5:
    // L = 0.5 / (1 − 0.5) = 1 everywhere inside, spectrally D65 itself: RGB (1, 1, 1).
    Scene scene;
    const float c[4][2] = {{-0.4f, -0.4f}, {0.4f, -0.4f}, {0.4f, 0.4f}, {-0.4f, 0.4f}};
    for (int i = 0; i < 4; ++i) {
        Segment s;
        s.x0 = c[i][0], s.y0 = c[i][1], s.x1 = c[(i + 1) % 4][0], s.y1 = c[(i + 1) % 4][1];
        s.color = Color{0.5f, 0.5f, 0.5f};
        s.emissive = true;
        scene.addLight(s);
    }
    scene.prepare();
    SpectralScene spectra;
    spectra.build(scene);
    LightSampler lights;
    lights.build(scene);
    PathSettings settings;
    settings.maxBounces = 64;
    for (bool nee : {false, true}) {
        const ChannelMeans m = meansOf(40000, [&](PixelUniforms& random) {
            return nee ? estimateNeeSpectral(scene, lights, spectra, 0.6f, 0.45f, random, settings)
                       : estimatePathSpectral(scene, spectra, 0.6f, 0.45f, random, settings);
        });
        // 64 bounces leave 0.5^65 of the sum out: nothing at this precision.
        for (const stats::MeanAndError* ch : {&m.r, &m.g, &m.b}) {
            EXPECT_NEAR(ch->mean(), 1.0, 1e-3 + Z * ch->standardError()) << (nee ? "nee" : "path");
        }
    }
}

TEST(SpectralPath, NonDispersiveGlassRendersAsItDoesInRgb) {
    // A white light seen through a glass block of index 1.5: the spectral
    // and RGB estimates have the same mean.
    Scene scene;
    Segment light;
    light.x0 = 0.4f, light.y0 = -0.1f, light.x1 = 0.4f, light.y1 = 0.1f;
    light.color = Color{1, 1, 1};
    light.emissive = true;
    scene.addLight(light);
    const float c[4][2] = {{0.1f, -0.15f}, {0.25f, -0.15f}, {0.25f, 0.15f}, {0.1f, 0.15f}};
    addLoop(scene, c, glassMaterial(1.5f));
    scene.prepare();
    ASSERT_FALSE(needsSpectral(scene));
    SpectralScene spectra;
    spectra.build(scene);
    PathSettings settings;
    const ChannelMeans rgb = meansOf(100000, [&](PixelUniforms& random) {
        return estimatePath(scene, 0.5f, 0.5f, random, settings);
    });
    const ChannelMeans spectral = meansOf(100000, [&](PixelUniforms& random) {
        return estimatePathSpectral(scene, spectra, 0.5f, 0.5f, random, settings);
    });
    // The same block of a glass that hardly disperses (Cauchy, B = 1e-7 µm²:
    // n varies by 1e-6 over the range), so its paths end their secondary
    // wavelengths at every crossing: the hero alone must give the same mean.
    Scene barely;
    barely.addLight(light);
    addLoop(barely, c, dispersiveGlass(Dispersion{Dispersion::Cauchy, {1.5, 1e-7}, {}}));
    barely.prepare();
    ASSERT_TRUE(needsSpectral(barely));
    SpectralScene barelySpectra;
    barelySpectra.build(barely);
    const ChannelMeans hero = meansOf(100000, [&](PixelUniforms& random) {
        return estimatePathSpectral(barely, barelySpectra, 0.5f, 0.5f, random, settings);
    });
    const stats::MeanAndError* a[3] = {&rgb.r, &rgb.g, &rgb.b};
    const stats::MeanAndError* b[3] = {&spectral.r, &spectral.g, &spectral.b};
    const stats::MeanAndError* h[3] = {&hero.r, &hero.g, &hero.b};
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_GT(a[ch]->mean(), 0.01);
        EXPECT_NEAR(b[ch]->mean(), a[ch]->mean(), Z * std::hypot(a[ch]->standardError(), b[ch]->standardError()))
            << "channel " << ch;
        EXPECT_NEAR(h[ch]->mean(), a[ch]->mean(), Z * std::hypot(a[ch]->standardError(), h[ch]->standardError()))
            << "hero only, channel " << ch;
    }
}

TEST(SpectralPath, AColouredWallLitByWhiteLightHasItsRgbColour) {
    // One bounce off a wall of colour c lit by a white light: RGB gives c
    // times the light it receives; spectrally the wall's reflectance times
    // D65, whose colour is c again (rgb_spectrum.h), within 1 % and the noise.
    for (Color wall : {Color{0.8f, 0.2f, 0.1f}, Color{0.1f, 0.7f, 0.3f}, Color{0.2f, 0.3f, 0.9f}}) {
        Scene scene;
        Segment light;
        light.x0 = -0.3f, light.y0 = 0.3f, light.x1 = 0.3f, light.y1 = 0.3f;
        light.color = Color{2, 2, 2};
        light.emissive = true;
        scene.addLight(light);
        Segment s;
        s.x0 = 0.3f, s.y0 = -0.3f, s.x1 = -0.3f, s.y1 = -0.3f;
        s.color = wall;
        scene.addSegment(s);
        // A black shade over the point: it sees the light by the wall alone.
        Segment shade;
        shade.x0 = -0.1f, shade.y0 = -0.05f, shade.x1 = 0.1f, shade.y1 = -0.05f;
        scene.addSegment(shade);
        scene.prepare();
        SpectralScene spectra;
        spectra.build(scene);
        LightSampler lights;
        lights.build(scene);
        PathSettings settings;
        settings.maxBounces = 1;
        const ChannelMeans rgb = meansOf(60000, [&](PixelUniforms& random) {
            return estimateNee(scene, lights, 0.5f, 0.4f, random, settings);
        });
        const ChannelMeans spectral = meansOf(60000, [&](PixelUniforms& random) {
            return estimateNeeSpectral(scene, lights, spectra, 0.5f, 0.4f, random, settings);
        });
        const stats::MeanAndError* a[3] = {&rgb.r, &rgb.g, &rgb.b};
        const stats::MeanAndError* b[3] = {&spectral.r, &spectral.g, &spectral.b};
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(b[ch]->mean(), a[ch]->mean(),
                        0.01 * a[ch]->mean() + Z * std::hypot(a[ch]->standardError(), b[ch]->standardError()))
                << "channel " << ch << " of " << wall.r << " " << wall.g << " " << wall.b;
        }
    }
}

TEST(SpectralPath, EmittersWithSpectraHaveTheirLuminanceAndChromaticity) {
    // A lone light of grey brightness k with a spectrum S, seen broadside as
    // in the round trip above: XYZ = k θ/2π · XYZ(S) / Y(S), the blackbody's
    // by the 1 nm integral of Planck's law, a line's by the matching
    // functions at it; as linear sRGB, each channel within 1 % of the largest
    // and the noise.  The light is a segment, or an arc about the point
    // spanning the same θ (met by the path, and by nee's light samples).
    const double theta = 2.0 * std::atan(0.1 / 0.3);
    const struct {
        const char* what;
        bool arc;
        bool nee;
    } emitters[] = {{"a segment, path", false, false}, {"an arc, path", true, false}, {"an arc, nee", true, true}};
    EmitterSpectrum blackbody{};
    blackbody.kind = 1.0f;
    blackbody.kelvin = 2700.0f;
    EmitterSpectrum sodium{};
    sodium.kind = 2.0f;
    sodium.count = 2.0f;
    sodium.lines[0][0] = 589.0f, sodium.lines[0][1] = 2.0f;
    sodium.lines[1][0] = 589.6f, sodium.lines[1][1] = 1.0f;
    EmitterSpectrum laser{};
    laser.kind = 2.0f;
    laser.count = 1.0f;
    laser.lines[0][0] = 532.0f, laser.lines[0][1] = 1.0f;
    EmitterSpectrum hot{};
    hot.kind = 1.0f;
    hot.kelvin = 9000.0f;
    for (const auto& emitter : emitters) {
        for (const EmitterSpectrum& spectrum : {blackbody, sodium, laser, hot}) {
            Xyz expected;
            if (spectrum.kind == 1.0f) {
                expected = integrated([&](double l) { return planck(l, spectrum.kelvin); });
            } else {
                for (int j = 0; j < static_cast<int>(spectrum.count); ++j) {
                    const Xyz c = colourMatching(spectrum.lines[j][0]);
                    expected.x += spectrum.lines[j][1] * c.x;
                    expected.y += spectrum.lines[j][1] * c.y;
                    expected.z += spectrum.lines[j][1] * c.z;
                }
            }
            const double k = 1.5, share = k * theta / (2 * PI) / expected.y;
            const Color want = xyzToRgb(Xyz{expected.x * share, expected.y * share, expected.z * share});
            Scene scene;
            if (emitter.arc) {
                Arc light;
                light.radius = 0.3f;
                light.startAngle = static_cast<float>(-theta / 2.0);
                light.sweepAngle = static_cast<float>(theta);
                light.color = Color{1.5f, 1.5f, 1.5f};
                light.emissive = true;
                light.material.emission = spectrum;
                scene.addArc(light);
            } else {
                scene.addLight(broadsideLight(Color{1.5f, 1.5f, 1.5f}, spectrum));
            }
            scene.prepare();
            ASSERT_TRUE(needsSpectral(scene)) << emitter.what;
            SpectralScene spectra;
            spectra.build(scene);
            LightSampler lights;
            lights.build(scene);
            PathSettings settings;
            settings.maxBounces = 0;
            const ChannelMeans m = meansOf(200000, [&](PixelUniforms& random) {
                return emitter.nee ? estimateNeeSpectral(scene, lights, spectra, 0.5f, 0.5f, random, settings)
                                   : estimatePathSpectral(scene, spectra, 0.5f, 0.5f, random, settings);
            });
            const double largest = std::max({std::fabs(want.r), std::fabs(want.g), std::fabs(want.b)});
            const double wanted[3] = {want.r, want.g, want.b};
            const stats::MeanAndError* got[3] = {&m.r, &m.g, &m.b};
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_NEAR(got[ch]->mean(), wanted[ch], 0.01 * largest + Z * got[ch]->standardError())
                    << emitter.what << ": channel " << ch << " of spectrum kind " << spectrum.kind << " at "
                    << spectrum.kelvin << " K";
            }
        }
    }
}

}  // namespace

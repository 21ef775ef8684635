// Tests of the path and nee estimators against known answers: lights, the furnace, lossless mirrors and glass, a slab.
//
// Every case runs over both estimators (the table of estimators at the end);
// point lights, which path cannot see, are nee's alone.  Each check is the
// mean of PATHS paths at one point, per channel, against the exact answer:
// it passes when the difference is within K standard errors (the errors
// estimated from the same paths) plus any stated bias bound.  The estimates
// are bounded, so with 200 000 paths the mean is normal to well within the
// tail used; the file's fewer than 400 checks share its failure budget
// (tests/support/statistics.h), K standard errors each, the errors
// estimated from at least PATHS paths.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "render/bsdf.h"
#include "render/engine.h"   // Estimator
#include "render/light_sampler.h"
#include "render/path_estimator.h"
#include "render/pixel_sampler.h"
#include "scene/scene.h"
#include "absorbing_slab.h"
#include "scene_fixtures.h"
#include "statistics.h"

// How a failing case names its estimator.
void PrintTo(Estimator estimator, std::ostream* out) { *out << (estimator == Estimator::Nee ? "nee" : "path"); }

namespace {

using namespace fixtures;

constexpr int PATHS = 200000;
const stats::Budget BUDGET(400);
const double K = BUDGET.z(PATHS);

struct Mean {
    double value[3];
    double standardError[3];
};

// One estimate by `estimator` (Path or Nee) at image-plane position (x, y).
Color estimateWith(Estimator estimator, const Scene& scene, const LightSampler& lights, float x, float y,
                   PixelUniforms& random, const PathSettings& settings) {
    return estimator == Estimator::Nee ? estimateNee(scene, lights, x, y, random, settings)
                                       : estimatePath(scene, x, y, random, settings);
}

// PATHS paths at scene point (sx, sy), from a stream of their own.
Mean meanOfPaths(Estimator estimator, const Scene& scene, float sx, float sy, int maxBounces, uint32_t stream,
                 int paths = PATHS) {
    PixelUniforms random(0x5EED, stream, 0);
    PathSettings settings;
    settings.maxBounces = maxBounces;
    LightSampler lights;
    lights.build(scene);
    double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (int i = 0; i < paths; ++i) {
        const Color c = estimateWith(estimator, scene, lights, sx + 0.5f, sy + 0.5f, random, settings);
        const double v[3] = {c.r, c.g, c.b};
        for (int ch = 0; ch < 3; ++ch) {
            sum[ch] += v[ch];
            squares[ch] += v[ch] * v[ch];
        }
    }
    Mean m{};
    for (int ch = 0; ch < 3; ++ch) {
        m.value[ch] = sum[ch] / paths;
        const double variance = std::max(0.0, squares[ch] / paths - m.value[ch] * m.value[ch]);
        m.standardError[ch] = std::sqrt(variance / (paths - 1));
    }
    return m;
}

// The check: within K standard errors, plus `bias` (a bound on what a finite
// number of bounces leaves out) and the float rounding of the sums.
void expectMean(const Mean& m, const double expected[3], double bias, const std::string& what) {
    for (int ch = 0; ch < 3; ++ch) {
        const double allowed = K * m.standardError[ch] + bias + 1e-6 * std::fabs(expected[ch]);
        EXPECT_NEAR(m.value[ch], expected[ch], allowed) << what << ", channel " << ch;
    }
}

const double TWO_PI = 6.283185307179586;

// The cases, each run by every estimator of the table at the end.
class KnownAnswers : public testing::TestWithParam<Estimator> {};

TEST_P(KnownAnswers, ALoneLightSegmentGivesItsRadianceTimesTheSubtendedAngleOverTwoPi) {
    const Segment light = segment(-0.1f, 0.2f, 0.1f, 0.2f, Color{4.0f, 2.0f, 1.0f}, true);
    Scene scene;
    scene.addSegment(light);
    scene.prepare();
    const float points[][2] = {{0.0f, 0.0f}, {0.3f, -0.2f}, {-0.25f, 0.35f}, {0.0f, 0.21f}};
    uint32_t stream = 0;
    for (const auto& p : points) {
        const double share = subtended(light, p[0], p[1]) / TWO_PI;
        const double expected[3] = {4.0 * share, 2.0 * share, 1.0 * share};
        expectMean(meanOfPaths(GetParam(), scene, p[0], p[1], 16, stream++), expected, 0.0,
                   "point (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")");
    }
}

// The light seen directly, no bounce, from two lights of unequal power: a
// dim one the room's width long just below some points, and a short bright
// one far above: Σ Le · angle / 2π.  nee finds it both by the uniform first
// direction and by the light sample at the point, so this holds only if the
// two weights sum to 1 in every direction: seen from 0.05 above the long
// light, its density per radian runs from a sixth of the first direction's
// 1/2π below the point to many times it towards the ends, so each weight
// takes every value between 0 and 1.  Weights of 1 on both double the light;
// either weight taken against half or twice the other's density moves the
// answer 0.05 above the long light by a tenth.
TEST_P(KnownAnswers, LightsOfUnequalPowerSeenDirectlyCountOnce) {
    const Segment dim = segment(-0.45f, -0.4f, 0.45f, -0.4f, Color{0.5f, 0.5f, 0.5f}, true);
    const Segment bright = segment(-0.05f, 0.4f, 0.05f, 0.4f, Color{8.0f, 4.0f, 2.0f}, true);
    Scene scene;
    scene.addSegment(dim);
    scene.addSegment(bright);
    scene.prepare();
    const float points[][2] = {{0.0f, -0.35f}, {0.4f, -0.38f}, {0.3f, 0.0f}, {-0.4f, 0.38f}};
    uint32_t stream = 50;
    for (const auto& p : points) {
        const double a = subtended(dim, p[0], p[1]) / TWO_PI, b = subtended(bright, p[0], p[1]) / TWO_PI;
        const double expected[3] = {0.5 * a + 8.0 * b, 0.5 * a + 4.0 * b, 0.5 * a + 2.0 * b};
        expectMean(meanOfPaths(GetParam(), scene, p[0], p[1], 0, stream++), expected, 0.0,
                   "point (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")");
    }
}

// Le Σ_{k=0}^{n} ρ^k per channel (n < 0: the whole series).
void furnaceValue(int n, double out[3]) {
    const float c[3] = {FURNACE.r, FURNACE.g, FURNACE.b};
    for (int ch = 0; ch < 3; ++ch) {
        const double rho = c[ch];
        out[ch] = n < 0 ? rho / (1.0 - rho) : rho * (1.0 - std::pow(rho, n + 1)) / (1.0 - rho);
    }
}

// What the series leaves out after n terms, in the channel of largest ρ.
double furnaceTail(int n) {
    const double rho = FURNACE.b;
    return std::pow(rho, n + 1) * rho / (1.0 - rho);
}

TEST_P(KnownAnswers, TheFurnaceGivesTheSeriesTruncatedAtTheBounceLimit) {
    Scene scene;
    addFurnace(scene);
    scene.prepare();
    // Without roulette (at most three bounces) and with it.
    const int bounceLimits[] = {0, 1, 2, 3, 16};
    uint32_t stream = 100;
    for (const int n : bounceLimits) {
        double expected[3];
        furnaceValue(n, expected);
        for (const auto& p : {std::pair<float, float>{0.0f, 0.0f}, {0.3f, -0.35f}}) {
            expectMean(meanOfPaths(GetParam(), scene, p.first, p.second, n, stream++), expected, 0.0,
                       std::to_string(n) + " bounces");
        }
    }
}

// ∫ L_r(q(x)) h / r² dx over the floor y = floorY from floorX0 to floorX1, seen
// from P = (px, py): the light the floor reflects to P once, times 2π, with
// L_r(q) = reflected(x) at q = (x, floorY), h P's height above the floor and r
// its distance from q.  By the midpoint rule on 20 000 steps.
template <class Reflected>
double floorIntegral(float floorX0, float floorX1, float floorY, double px, double py, const Reflected& reflected) {
    const double h = py - floorY;
    const int steps = 20000;
    const double dx = (static_cast<double>(floorX1) - floorX0) / steps;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double x = floorX0 + (i + 0.5) * dx;
        const double r2 = (x - px) * (x - px) + h * h;
        sum += reflected(x) * h / r2 * dx;
    }
    return sum;
}

// One bounce off a Lambertian floor, against the form factor in the plane: a
// floor point q lit by a light of radiance Le reflects
//   L_r(q) = (ρ/2) ∫ Le cos θ dθ = (ρ/2) Le (sin θ_b − sin θ_a)
// toward every direction, θ_a and θ_b the light's ends seen from q, measured
// from the floor's normal.  The point P sees the light directly and the
// floor over the angle dθ = h / r² dx per floor length dx (h P's height
// above it, r its distance from q), so with one bounce it gets
//   Le · angle / 2π + (1/2π) ∫ L_r(q(x)) h / r² dx,
// integrated here by the midpoint rule on 20 000 steps (error below 10⁻⁸).
// A wrong direction density (uniform instead of the cosine, or the normal
// alone) moves the floor's share by a third.
TEST_P(KnownAnswers, OneBounceOffADiffuseFloorGivesTheFormFactorIntegral) {
    const float albedo = 0.8f;
    const float floorY = -0.3f, floorX0 = -0.45f, floorX1 = 0.45f;
    const Segment light = segment(-0.05f, 0.3f, 0.05f, 0.3f, Color{1.0f, 1.0f, 1.0f}, true);
    Scene scene;
    scene.addSegment(segment(floorX0, floorY, floorX1, floorY, Color{albedo, albedo, albedo}));
    scene.addSegment(light);
    scene.prepare();
    uint32_t stream = 700;
    for (const auto& p : {std::pair<float, float>{0.2f, -0.1f}, {-0.3f, 0.1f}}) {
        const double floorTerm = floorIntegral(floorX0, floorX1, floorY, p.first, p.second, [&](double x) {
            const double ax = light.x0 - x, ay = light.y0 - floorY, bx = light.x1 - x, by = light.y1 - floorY;
            return albedo / 2.0 * (bx / std::hypot(bx, by) - ax / std::hypot(ax, ay));
        });
        const double value = subtended(light, p.first, p.second) / TWO_PI + floorTerm / TWO_PI;
        const double expected[3] = {value, value, value};
        expectMean(meanOfPaths(GetParam(), scene, p.first, p.second, 1, stream++), expected, 1e-8,
                   "one bounce off the floor");
    }
}

// Lossless objects inside the furnace change nothing outside them: a mirror
// of reflectance 1 only redirects the light, and a glass loop passes all of
// it on between reflection and refraction.
TEST_P(KnownAnswers, ALosslessMirrorVanishesInTheFurnace) {
    Scene scene;
    addFurnace(scene);
    scene.addSegment(segment(-0.2f, 0.0f, 0.2f, 0.1f, Color{1.0f, 1.0f, 1.0f}, false, mirrorMaterial()));
    scene.prepare();
    double expected[3];
    furnaceValue(-1, expected);
    // A flat mirror is never met twice in a row, so of 64 bounces at least 32
    // are diffuse: the series is cut after no fewer than 32 terms.
    uint32_t stream = 200;
    for (const auto& p : {std::pair<float, float>{0.0f, 0.25f}, {-0.3f, -0.3f}, {0.1f, -0.05f}}) {
        expectMean(meanOfPaths(GetParam(), scene, p.first, p.second, 64, stream++), expected, furnaceTail(32),
                   "mirror");
    }
}

TEST_P(KnownAnswers, ALosslessGlassLoopVanishesInTheFurnaceAtAnyIndex) {
    double expected[3];
    furnaceValue(-1, expected);
    uint32_t stream = 300;
    for (const float ior : {1.0f, 1.5f, 2.4f}) {
        Scene scene;
        addFurnace(scene);
        const Color clear{1.0f, 1.0f, 1.0f};
        scene.addSegment(segment(-0.2f, -0.1f, 0.2f, -0.1f, clear, false, glassMaterial(ior)));
        scene.addSegment(segment(0.2f, -0.1f, 0.0f, 0.2f, clear, false, glassMaterial(ior)));
        scene.addSegment(segment(0.0f, 0.2f, -0.2f, -0.1f, clear, false, glassMaterial(ior)));
        scene.prepare();
        // Up to 1000 bounces: a path that enters the glass leaves it again
        // (it is the reverse of one that arrived), and the series of diffuse
        // terms it could lose past 1000 is below furnaceTail(100) here.
        for (const auto& p : {std::pair<float, float>{0.0f, 0.3f}, {-0.3f, -0.2f}, {0.25f, 0.0f}}) {
            expectMean(meanOfPaths(GetParam(), scene, p.first, p.second, 1000, stream++), expected, furnaceTail(100),
                       "glass of index " + std::to_string(ior));
        }
    }
}

// A splitter of colour 1 only redirects light, whatever its reflectance: in
// the furnace it changes nothing.  A flat sheet is never met twice in a
// row, reflected or passed, so of 64 bounces at least 32 are diffuse.  A
// splitter that lost or made light in either lobe (a weight other than its
// colour) shows here, at reflectance 0.5 as at 0.2.
TEST_P(KnownAnswers, ALosslessSplitterVanishesInTheFurnace) {
    double expected[3];
    furnaceValue(-1, expected);
    uint32_t stream = 250;
    for (const float reflectance : {0.2f, 0.5f}) {
        Scene scene;
        addFurnace(scene);
        scene.addSegment(segment(-0.2f, 0.0f, 0.2f, 0.1f, Color{1.0f, 1.0f, 1.0f}, false,
                                 materialOf("splitter", {{"reflectance", reflectance}})));
        scene.prepare();
        for (const auto& p : {std::pair<float, float>{0.0f, 0.25f}, {-0.3f, -0.3f}, {0.1f, -0.05f}}) {
            expectMean(meanOfPaths(GetParam(), scene, p.first, p.second, 64, stream++), expected, furnaceTail(32),
                       "splitter of reflectance " + std::to_string(reflectance));
        }
    }
}

// A lone light seen through a splitter of reflectance r and colour c, wider
// than the light's cone: what passes is (1 − r) c of the light, and what the
// splitter reflects runs off into the empty scene, so the point shows
// (1 − r) c Le · angle / 2π.  From both sides of the sheet; r = 0 and r = 1
// are its ends (all passes, nothing does).
TEST_P(KnownAnswers, ALightSeenThroughASplitterShowsOneMinusItsReflectance) {
    const Color tint{0.9f, 0.6f, 1.0f};
    uint32_t stream = 260;
    for (const float reflectance : {0.0f, 0.3f, 1.0f}) {
        for (const bool flipped : {false, true}) {
            const Segment light = segment(-0.1f, 0.4f, 0.1f, 0.4f, Color{2.0f, 1.0f, 4.0f}, true);
            Scene scene;
            scene.addSegment(light);
            const Material splitter = materialOf("splitter", {{"reflectance", reflectance}});
            scene.addSegment(flipped ? segment(0.45f, 0.0f, -0.45f, 0.0f, tint, false, splitter)
                                     : segment(-0.45f, 0.0f, 0.45f, 0.0f, tint, false, splitter));
            scene.prepare();
            const double share = (1.0 - reflectance) * subtended(light, 0.05, -0.3) / TWO_PI;
            const double expected[3] = {2.0 * tint.r * share, 1.0 * tint.g * share, 4.0 * tint.b * share};
            expectMean(meanOfPaths(GetParam(), scene, 0.05f, -0.3f, 16, stream++), expected, 0.0,
                       "reflectance " + std::to_string(reflectance) + (flipped ? ", the other side" : ""));
        }
    }
}

// Glass of index 1 that absorbs (a_r, a_g, a_b) per unit, a slab of
// thickness 0.3 between a light and the points, passes exp(−a d / |cos θ|)
// along each direction θ (tests/core/absorbing_slab.h integrates it over
// the light's angle): points below the slab, and inside it, where only the
// length to its top counts.  The red channel absorbs nothing, so it shows
// the light as if no slab were there.  Absorption charged over the whole
// path, or by the ray's length in the wrong medium, moves the green and
// blue by a third or more.
TEST_P(KnownAnswers, AnAbsorbingSlabPassesTheExponentialOfItsPathLength) {
    const Color absorption{0.0f, 2.0f, 5.0f};
    const absorbing_slab::Slab channels[3] = {absorbing_slab::lightOverSlab(absorption.r),
                                              absorbing_slab::lightOverSlab(absorption.g),
                                              absorbing_slab::lightOverSlab(absorption.b)};
    Scene scene;
    absorbing_slab::addLightOverSlab(scene, absorption);
    scene.prepare();
    uint32_t stream = 280;
    for (const auto& p : {std::pair<float, float>{0.05f, -0.3f}, {0.0f, 0.0f}, {-0.1f, 0.12f}}) {
        double expected[3];
        for (int ch = 0; ch < 3; ++ch) expected[ch] = channels[ch].valueAt(p.first, p.second);
        expectMean(meanOfPaths(GetParam(), scene, p.first, p.second, 16, stream++), expected, 1e-6,
                   "point (" + std::to_string(p.first) + ", " + std::to_string(p.second) + ")");
    }
}

// Glass of index 1 is no boundary at all: Fresnel's reflectance is 0 and the
// light passes straight on, so a light seen only through a lens of index 1
// arrives as it would without it.
TEST_P(KnownAnswers, GlassOfIndexOneIsInvisible) {
    const Segment light = segment(-0.1f, 0.4f, 0.1f, 0.4f, Color{1.0f, 1.0f, 1.0f}, true);
    Scene scene;
    scene.addSegment(light);
    const Color clear{1.0f, 1.0f, 1.0f};
    // A square lens between the point and the light, wider than the light's cone.
    scene.addSegment(segment(-0.3f, -0.1f, 0.3f, -0.1f, clear, false, glassMaterial(1.0f)));
    scene.addSegment(segment(0.3f, -0.1f, 0.3f, 0.1f, clear, false, glassMaterial(1.0f)));
    scene.addSegment(segment(0.3f, 0.1f, -0.3f, 0.1f, clear, false, glassMaterial(1.0f)));
    scene.addSegment(segment(-0.3f, 0.1f, -0.3f, -0.1f, clear, false, glassMaterial(1.0f)));
    scene.prepare();
    const double share = subtended(light, 0.0, -0.3) / TWO_PI;
    const double expected[3] = {share, share, share};
    expectMean(meanOfPaths(GetParam(), scene, 0.0f, -0.3f, 1000, 400), expected, 0.0, "index 1");
}

// A regular 48-gon of glass of radius 0.2 about the origin: from points near
// its centre every ray meets a side within a few degrees of the normal.
constexpr int GON_SIDES = 48;
constexpr double GON_RADIUS = 0.2;

void addGlassGon(Scene& scene, float ior) {
    // Vertex j at angle 2π (j − ½) / 48: side 0 is upright, at x = R cos(π/48),
    // and the vertices run counter-clockwise.
    auto vertex = [](int j, float& x, float& y) {
        const double a = TWO_PI * (j - 0.5) / GON_SIDES;
        x = static_cast<float>(GON_RADIUS * std::cos(a));
        y = static_cast<float>(GON_RADIUS * std::sin(a));
    };
    for (int j = 0; j < GON_SIDES; ++j) {
        float x0, y0, x1, y1;
        vertex(j, x0, y0);
        vertex(j + 1, x1, y1);
        scene.addSegment(segment(x0, y0, x1, y1, Color{1.0f, 1.0f, 1.0f}, false, glassMaterial(ior)));
    }
}

// Inside glass of index n in the furnace the radiance is n times the
// furnace's (in the plane L / n is conserved), where no direction is trapped
// by total internal reflection.  Near the 48-gon's centre a ray meets a side
// at under 15°, and reaching the critical angle (41.8°) takes at least four
// reflections of Fresnel reflectance under 0.1 each: the trapped share is
// below 10⁻⁴.
TEST_P(KnownAnswers, InsideGlassTheFurnaceShowsTheIndexTimesItsValue) {
    const float ior = 1.5f;
    Scene scene;
    addFurnace(scene);
    addGlassGon(scene, ior);
    scene.prepare();
    double expected[3];
    furnaceValue(-1, expected);
    for (double& e : expected) e *= ior;
    uint32_t stream = 500;
    for (const auto& p : {std::pair<float, float>{0.0f, 0.0f}, {0.03f, -0.02f}}) {
        expectMean(meanOfPaths(GetParam(), scene, p.first, p.second, 1000, stream++), expected,
                   ior * (furnaceTail(100) + 1e-4 * expected[2]), "inside glass");
    }
}

// The same inside a glass circle of radius 0.2 (an arc of full sweep): a
// ray from a point 0.036 from its centre meets the circle at under 10.4°
// from its normal, and a chord of a circle meets it at the same angle at
// both ends, so no direction is ever trapped (the critical angle is 41.8°):
// n times the furnace's value, exactly.  A circle whose sides were taken
// the wrong way round (its inside the outside) shows 1/n instead.
TEST_P(KnownAnswers, InsideAGlassCircleTheFurnaceShowsTheIndexTimesItsValue) {
    const float ior = 1.5f;
    Scene scene;
    addFurnace(scene);
    Arc circle;
    circle.radius = 0.2f;
    circle.sweepAngle = 7.0f;
    circle.color = Color{1.0f, 1.0f, 1.0f};
    circle.material = glassMaterial(ior);
    scene.addArc(circle);
    scene.prepare();
    double expected[3];
    furnaceValue(-1, expected);
    for (double& e : expected) e *= ior;
    uint32_t stream = 520;
    for (const auto& p : {std::pair<float, float>{0.0f, 0.0f}, {0.03f, -0.02f}}) {
        expectMean(meanOfPaths(GetParam(), scene, p.first, p.second, 1000, stream++), expected,
                   ior * furnaceTail(100), "inside a glass circle");
    }
}

// Fresnel's reflectance at normal incidence, R = ((n − 1)/(n + 1))², seen
// from the centre of a glass 48-gon of index 4 (R = 0.36, large enough that
// an error of a fifth in it moves the answer by 11 %): a light of width
// w = 0.02 just outside side 0 is seen through it, within 3° of the normal,
// with radiance n (1 − R) Le, in a single pass (one bounce: the exit; what
// the glass reflects back meets no light within it).  What the angle
// changes: R within 3° is within 0.3 % of R in 1 − R, and the exit rays,
// refracted by at most 12°, cross the 1.5·10⁻⁴ to the light sideways by at
// most 3.2·10⁻⁵, 0.32 % of w; the bias allowed is 0.7 % of the value.
// 4 000 000 paths: the standard error is 0.4 % of the value.
TEST_P(KnownAnswers, GlassPassesOneMinusFresnelsNormalReflectanceTimesTheIndex) {
    const float ior = 4.0f;
    const double side = GON_RADIUS * std::cos(TWO_PI / (2 * GON_SIDES));
    const float lightX = static_cast<float>(side + 1.5e-4);
    Scene scene;
    addGlassGon(scene, ior);
    scene.addSegment(segment(lightX, -0.01f, lightX, 0.01f, Color{1.0f, 1.0f, 1.0f}, true));
    scene.prepare();
    const double R = std::pow((ior - 1.0) / (ior + 1.0), 2);
    const Segment exits = segment(static_cast<float>(side), -0.01f, static_cast<float>(side), 0.01f, Color{});
    const double value = ior * (1.0 - R) * subtended(exits, 0.0, 0.0) / TWO_PI;

    const Mean m = meanOfPaths(GetParam(), scene, 0.0f, 0.0f, 1, 600, 4000000);
    EXPECT_NEAR(m.value[1], value, K * m.standardError[1] + 0.007 * value);
}

// Fresnel's reflectance of unpolarised light from index 1 into n at the
// angle of incidence θ (double precision, for the slab's bounds).
double fresnelFromAir(double n, double theta) {
    const double cosI = std::cos(theta);
    const double cosT = std::sqrt(1.0 - std::pow(std::sin(theta) / n, 2));
    const double rs = (cosI - n * cosT) / (cosI + n * cosT);
    const double rp = (n * cosI - cosT) / (n * cosI + cosT);
    return 0.5 * (rs * rs + rp * rp);
}

// A glass slab's transmittance at normal incidence, summed over the light's
// round trips inside it: (1 − R)² (1 + R² + R⁴ + …) = (1 − R)/(1 + R), with
// R = ((n − 1)/(n + 1))².
//
// The set-up: a slab of index n, 0.9 wide and d = 0.1 thick (−0.05 < y <
// 0.05, glass above and below, black ends), between the point P = (0, −0.3) and a light of radiance Le and
// width w = 0.1 at y = 0.3 (D = 0.6 above P), seen within 5.4° of the
// normal.  The radiance factors of entering and leaving cancel (1/n, then
// n), so P sees the light at Le (1 − R)² R^(2k) along the directions that
// reach it after k round trips.  The slab shifts rays sideways, so those
// directions are computed exactly: a ray at θ from the normal, refracted to
// θt (sin θ = n sin θt), meets the light's line at
//   x = (D − d) tan θ + (2k + 1) d tan θt,
// so it reaches the light for |θ| < θk, x(θk) = w/2, found by bisection.
// The value is
//   Le/(2π) Σ_k (1 − R)² R^(2k) · 2 θk,
// which is (1 − R)/(1 + R) times Le · 2θ/(2π) if every θk were one θ.
// Its error terms:
// - R is taken at normal incidence: within the cone Fresnel's R(θ) moves the
//   transmittance (1 − R)/(1 + R) by at most its change at θ0, computed here
//   from Fresnel's formula and allowed as a bias;
// - the light scatters with its colour (the window's rule): Le = 0.01, so a
//   path that leaves it again carries at most 0.01 of its weight, and to
//   reach it again must be reflected back by the slab (R at most): at most
//   0.01 R of the value;
// - the slab's ends (x = ±0.45) are black: light that reaches them inside
//   the slab would otherwise come back by total internal reflection, the
//   end and the top making a corner reflector, and reach the light from
//   60° off the normal; no ray within the cone meets them;
// - with roulette the series is not cut.
// At n = 4 (R = 0.36) the round trips are 13 % of the answer, so a slab that
// passed (1 − R)² would fail.  3 000 000 paths per index: the standard error
// is 0.3 % of the value; K standard errors.
TEST_P(KnownAnswers, AGlassSlabTransmitsOneMinusROverOnePlusRAtNormalIncidence) {
    const double D = 0.6, d = 0.1, w = 0.1;
    const float Le = 0.01f;
    uint32_t stream = 800;
    for (const float ior : {1.5f, 4.0f}) {
        Scene scene;
        const Color clear{1.0f, 1.0f, 1.0f};
        scene.addSegment(segment(-0.45f, -0.05f, 0.45f, -0.05f, clear, false, glassMaterial(ior)));
        scene.addSegment(segment(0.45f, -0.05f, 0.45f, 0.05f, Color{}));
        scene.addSegment(segment(0.45f, 0.05f, -0.45f, 0.05f, clear, false, glassMaterial(ior)));
        scene.addSegment(segment(-0.45f, 0.05f, -0.45f, -0.05f, Color{}));
        scene.addSegment(segment(static_cast<float>(-w / 2), 0.3f, static_cast<float>(w / 2), 0.3f,
                                 Color{Le, Le, Le}, true));
        scene.prepare();

        const double n = ior;
        const double R = std::pow((n - 1.0) / (n + 1.0), 2);
        auto reach = [&](int k, double theta) {
            const double thetaT = std::asin(std::sin(theta) / n);
            return (D - d) * std::tan(theta) + (2 * k + 1) * d * std::tan(thetaT);
        };
        double value = 0.0, theta0 = 0.0;
        for (int k = 0; k < 40; ++k) {
            double lo = 0.0, hi = 0.5;
            for (int i = 0; i < 60; ++i) {
                const double mid = 0.5 * (lo + hi);
                (reach(k, mid) < w / 2 ? lo : hi) = mid;
            }
            if (k == 0) theta0 = lo;
            value += Le / TWO_PI * (1.0 - R) * (1.0 - R) * std::pow(R, 2 * k) * 2.0 * lo;
        }
        const double R0 = fresnelFromAir(n, theta0);
        const double angleBias = std::fabs((1.0 - R0) / (1.0 + R0) - (1.0 - R) / (1.0 + R)) / ((1.0 - R) / (1.0 + R));
        const double bias = (angleBias + 0.01 * R) * value;

        const Mean m = meanOfPaths(GetParam(), scene, 0.0f, -0.3f, PathSettings{}.maxBounces, stream++, 3000000);
        EXPECT_NEAR(m.value[1], value, K * m.standardError[1] + bias) << "index " << ior << ", bias " << bias / value;
    }
}

// A light seen only in a rough mirror, one bounce: a black segment hides
// the light from the point, and the mirror is off to the side, where a smooth
// one would show nothing of it (the point's rays to the light's image meet
// y = −0.3 left of x = 0), so all the point sees is the rough lobe's tail:
//   (1/2π) ∫ dφ ∫ f(wo, wi) |cos θi| Le dψ,
// φ over the directions from the point that meet the mirror (wo = −ω(φ) at
// the point q(φ) they meet), ψ over the directions from q to the light,
// f |cos| from evalBsdf (whose agreement with sampling core.bsdf tests).
// The midpoint rule on 1500 × 1500 steps is within 10⁻⁵ of the value; the
// paths from the mirror to the light pass right of the black segment.
TEST_P(KnownAnswers, ALightSeenOnlyInARoughMirrorGivesTheIntegralOfItsLobe) {
    const Segment light = segment(-0.1f, 0.3f, 0.1f, 0.3f, Color{1.0f, 1.0f, 1.0f}, true);
    const float mirrorY = -0.3f, mirrorX0 = 0.15f, mirrorX1 = 0.45f;
    const Color reflectance{1.0f, 0.8f, 0.6f};
    uint32_t stream = 900;
    for (const float roughness : {0.4f, 0.8f}) {
        Scene scene;
        scene.addSegment(light);
        scene.addSegment(segment(-0.22f, 0.1f, -0.1f, 0.1f, Color{}));
        scene.addSegment(segment(mirrorX0, mirrorY, mirrorX1, mirrorY, reflectance, false, mirrorMaterial(roughness)));
        scene.prepare();
        HitRecord surface;   // the mirror as a hit from above
        const Material rough = mirrorMaterial(roughness);
        surface.material = &rough;
        surface.color = Color{1.0f, 1.0f, 1.0f};
        surface.normalX = 0.0f;
        surface.normalY = 1.0f;
        surface.segment = 2;
        const double px = -0.25, py = 0.0;
        const double h = py - mirrorY;
        const double phiA = std::atan2(-h, mirrorX0 - px), phiB = std::atan2(-h, mirrorX1 - px);
        const int steps = 1500;
        double reflected = 0.0;
        for (int i = 0; i < steps; ++i) {
            const double phi = phiA + (phiB - phiA) * (i + 0.5) / steps;
            const double qx = px + h / -std::sin(phi) * std::cos(phi);
            const float wox = static_cast<float>(-std::cos(phi)), woy = static_cast<float>(-std::sin(phi));
            const double psiA = std::atan2(light.y1 - mirrorY, light.x1 - qx);
            const double psiB = std::atan2(light.y0 - mirrorY, light.x0 - qx);
            double inner = 0.0;
            for (int j = 0; j < steps; ++j) {
                const double psi = psiA + (psiB - psiA) * (j + 0.5) / steps;
                const float wix = static_cast<float>(std::cos(psi)), wiy = static_cast<float>(std::sin(psi));
                inner += evalBsdf(surface, wox, woy, wix, wiy, Transport::Radiance).g * (psiB - psiA) / steps;
            }
            reflected += inner * (phiB - phiA) / steps;
        }
        // The reflected part in each channel is the reflectance's share of white's.
        const double expected[3] = {reflectance.r * reflected / TWO_PI, reflectance.g * reflected / TWO_PI,
                                    reflectance.b * reflected / TWO_PI};
        expectMean(meanOfPaths(GetParam(), scene, static_cast<float>(px), static_cast<float>(py), 1, stream++), expected, 1e-5,
                   "roughness " + std::to_string(roughness));
    }
}

// A point light of power P alone: its intensity is I = P / 2π per radian.
// At distance d the power crossing the circle of radius d about it is P,
// spread evenly over the circle's 2π d of length, so the fluence (the
// radiance arriving at the point integrated over directions, here the delta
// I / d from the light's direction) is P / (2π d), and the picture, the mean
// radiance over directions, is that over 2π: P / (4π² d).  A segment of
// albedo 0 between them leaves nothing; one beside the line between them
// changes nothing.  Only nee sees point lights.
TEST(NeeEstimator, APointLightAloneGivesItsPowerOverFourPiSquaredTimesTheDistance) {
    const Color power{3.0f, 1.5f, 0.5f};
    const PointLight light{0.1f, 0.05f, power};
    struct Case {
        float x, y;
        bool blocked;
        const char* what;
    } cases[] = {
        {0.1f, -0.35f, false, "below, d = 0.4"},
        {-0.3f, 0.35f, false, "above left, d = 0.5"},
        {0.12f, 0.06f, false, "close by, d = 0.022"},
        {0.1f, 0.35f, true, "above, behind the black segment"},
    };
    Scene scene;
    scene.pointLights = {light};
    // Black, lying across the line from the light up to (0.1, 0.35), and
    // clear of the lines to the other points.
    scene.addSegment(segment(0.05f, 0.2f, 0.15f, 0.2f, Color{}));
    scene.prepare();
    uint32_t stream = 800;
    for (const Case& c : cases) {
        const double d = std::hypot(c.x - light.x, c.y - light.y);
        const double share = c.blocked ? 0.0 : 1.0 / (TWO_PI * TWO_PI * d);
        const double expected[3] = {power.r * share, power.g * share, power.b * share};
        expectMean(meanOfPaths(Estimator::Nee, scene, c.x, c.y, 16, stream++), expected, 0.0, c.what);
    }
}

// A point light above a diffuse floor, one bounce, against the integral: a
// floor point q at distance r_q from the light, which it sees at angle θ_q
// from the floor's normal, is lit by the intensity I = P / 2π as
// E(q) = I cos θ_q / r_q and reflects L_r(q) = (ρ/2) E(q) towards every
// direction.  The point P sees the light directly (P / (4π² d), as above) and
// the floor over the angle dθ = h / r² dx per floor length, h its height
// above the floor and r its distance from q:
//   P / (4π² d) + (1/2π) ∫ L_r(q(x)) h / r² dx,
// by the midpoint rule on 20 000 steps (error below 10⁻⁸).
TEST(NeeEstimator, APointLightOverADiffuseFloorGivesTheDirectAndOnceReflectedLight) {
    const float albedo = 0.6f;
    const float floorY = -0.3f, floorX0 = -0.45f, floorX1 = 0.45f;
    const PointLight light{0.05f, 0.25f, Color{2.0f, 2.0f, 2.0f}};
    const double intensity = 2.0 / TWO_PI;
    Scene scene;
    scene.addSegment(segment(floorX0, floorY, floorX1, floorY, Color{albedo, albedo, albedo}));
    scene.pointLights = {light};
    scene.prepare();
    uint32_t stream = 900;
    for (const auto& p : {std::pair<float, float>{0.2f, -0.1f}, {-0.3f, 0.1f}}) {
        const double floorTerm = floorIntegral(floorX0, floorX1, floorY, p.first, p.second, [&](double x) {
            const double rq = std::hypot(light.x - x, light.y - floorY);
            return albedo / 2.0 * intensity * ((light.y - floorY) / rq) / rq;
        });
        const double direct = intensity / std::hypot(light.x - p.first, light.y - p.second) / TWO_PI;
        const double value = direct + floorTerm / TWO_PI;
        const double expected[3] = {value, value, value};
        expectMean(meanOfPaths(Estimator::Nee, scene, p.first, p.second, 1, stream++), expected, 1e-8,
                   "a point light over the floor");
    }
}

// nee against path where no answer is known: a room of diffuse walls with a
// light, a mirror and a glass prism, many bounces.  The two means at a point
// differ by less than K times the standard error of their difference.
TEST(NeeEstimator, AgreesWithPathInARoomWithAMirrorAndGlass) {
    Scene scene;
    scene.addSegment(segment(-0.1f, 0.45f, 0.1f, 0.45f, Color{6.0f, 5.0f, 4.0f}, true));
    scene.addSegment(segment(-0.5f, -0.4f, 0.5f, -0.4f, Color{0.7f, 0.6f, 0.5f}));
    scene.addSegment(segment(-0.5f, 0.5f, -0.5f, -0.4f, Color{0.3f, 0.7f, 0.3f}));
    scene.addSegment(segment(0.3f, -0.3f, 0.45f, 0.1f, Color{0.95f, 0.95f, 0.95f}, false, mirrorMaterial()));
    const Color clear{1.0f, 1.0f, 1.0f};
    scene.addSegment(segment(-0.2f, -0.1f, 0.2f, -0.1f, clear, false, glassMaterial(1.6f)));
    scene.addSegment(segment(0.2f, -0.1f, 0.0f, 0.2f, clear, false, glassMaterial(1.6f)));
    scene.addSegment(segment(0.0f, 0.2f, -0.2f, -0.1f, clear, false, glassMaterial(1.6f)));
    scene.prepare();
    uint32_t stream = 1000;
    for (const auto& p : {std::pair<float, float>{0.0f, -0.3f}, {-0.35f, 0.1f}, {0.2f, 0.3f}, {0.0f, 0.0f}}) {
        const Mean path = meanOfPaths(Estimator::Path, scene, p.first, p.second, 16, stream++);
        const Mean nee = meanOfPaths(Estimator::Nee, scene, p.first, p.second, 16, stream++);
        for (int ch = 0; ch < 3; ++ch) {
            const double error = std::hypot(path.standardError[ch], nee.standardError[ch]);
            EXPECT_NEAR(nee.value[ch], path.value[ch], K * error + 1e-6 * path.value[ch])
                << "point (" << p.first << ", " << p.second << "), channel " << ch;
        }
    }
}

// Numbers in a given order, then 0.5.
struct ScriptedUniforms {
    std::vector<float> numbers;
    size_t next = 0;
    float uniform() { return next < numbers.size() ? numbers[next++] : 0.5f; }
};

// A diffuse bounce drawn at the end of its range leaves along the surface
// (density 0).  Here it then meets an emissive segment of no power, which the
// light sampler never chooses (density 0 too): the weight of what it meets
// must be 0, not 0/0.
TEST(NeeEstimator, ABounceAlongTheSurfaceMeetingALightOfNoPowerGivesAFiniteEstimate) {
    Scene scene;
    scene.addSegment(segment(-0.5f, -0.3f, 0.5f, -0.3f, Color{0.5f, 0.5f, 0.5f}));
    scene.addSegment(segment(0.45f, -0.35f, 0.45f, -0.25f, Color{}, true));
    scene.addSegment(segment(-0.1f, 0.4f, 0.1f, 0.4f, Color{1.0f, 1.0f, 1.0f}, true));
    scene.prepare();
    LightSampler lights;
    lights.build(scene);
    // The first direction down to the floor, the light sample at the pixel's
    // point and at the floor, then the bounce with u = 0: along the floor,
    // to the segment of no power.
    ScriptedUniforms random{{0.7f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}};
    PathSettings settings;
    const Color L = estimateNee(scene, lights, 0.3f, 0.3f, random, settings);
    EXPECT_TRUE(std::isfinite(L.r) && std::isfinite(L.g) && std::isfinite(L.b)) << L.r << ", " << L.g << ", " << L.b;
}

INSTANTIATE_TEST_SUITE_P(Estimators, KnownAnswers, testing::Values(Estimator::Path, Estimator::Nee),
                         [](const testing::TestParamInfo<Estimator>& info) {
                             return info.param == Estimator::Nee ? "nee" : "path";
                         });

}  // namespace

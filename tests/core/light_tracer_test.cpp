// Tests of the light estimator on the engine against known answers: a lone light over each pixel, the furnace, lossless objects in it.
//
// Each check is one channel of one pixel: the mean of PASSES passes against
// the exact box-filtered answer, within K standard errors (estimated from
// the passes) plus any stated bias bound.  Every piece adds a bounded amount
// (weights are bounded: one power per path, roulette keeps the throughput at
// most 1), and each pixel's mean gathers thousands of pieces, so it is
// normal to well within the tail used.  The standard errors are estimated
// from 400 passes or more, so the bound is Student's quantile for 399
// degrees of freedom at the tail the file's 1 664 checks each get of its
// failure budget (tests/support/statistics.h).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/bsdf.h"
#include "render/engine.h"
#include "scene/scene.h"
#include "absorbing_slab.h"
#include "pass_means.h"
#include "scene_fixtures.h"
#include "statistics.h"

namespace {

using namespace fixtures;

const stats::Budget BUDGET(1664);
const double K = BUDGET.z(400);
constexpr double PI = 3.14159265358979323846;

struct PixelMeans {
    uint32_t width;
    PassMeans means;
};

// `passes` passes of the light estimator, each pixel's mean and its standard error.
PixelMeans lightMeans(const Scene& scene, const View& view, uint32_t side, uint32_t passes, uint32_t bounces,
                      uint64_t seed) {
    EngineSettings settings;
    settings.width = settings.height = side;
    settings.view = view;
    settings.estimator = Estimator::Light;
    settings.bounces = bounces;
    settings.seed = seed;
    settings.threads = 2;
    Engine engine(settings);
    return PixelMeans{side, passMeans(engine, scene, passes)};
}

// The check of one pixel's channel: within K standard errors plus `bias` and the float rounding of the sums.
void expectPixel(const PixelMeans& m, uint32_t c, uint32_t r, int channel, double expected, double bias,
                 const std::string& what) {
    const size_t i = 3 * (static_cast<size_t>(r) * m.width + c) + channel;
    EXPECT_NEAR(m.means.mean[i], expected, K * m.means.standardError[i] + bias + 1e-5 * std::fabs(expected))
        << what << ": pixel " << c << ", " << r << " channel " << channel;
}

TEST(LightEstimator, ALoneLightSegmentGivesEachPixelTheMeanOfItsSubtendedAngleOverTwoPi) {
    // The light crosses the picture's pixels 2 to 5 of row 2 (pixels of 1/8), so pieces start inside pixels.
    const Color le{4.0f, 2.0f, 1.0f};
    const Segment light = segment(-0.2f, 0.2f, 0.15f, 0.2f, le, true);
    Scene scene;
    scene.addSegment(light);
    scene.prepare();
    const uint32_t side = 8;
    const PixelMeans m = lightMeans(scene, UNIT_VIEW, side, 400, 16, 1);
    auto angleShare = [&](double x, double y) { return subtended(light, x, y) / (2 * PI); };
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c) {
            double error = 0.0;
            const double share = squareMean(angleShare, -0.5 + c / 8.0, 0.5 - r / 8.0, 1.0 / 8, 256, error);
            expectPixel(m, c, r, 0, le.r * share, le.r * error, "lone light");
            expectPixel(m, c, r, 2, le.b * share, le.b * error, "lone light");
        }
    }
}

// The view inside the furnace (scene_fixtures.h), every pixel showing its value.
constexpr View INSIDE_FURNACE{-0.3f, -0.3f, 0.3f, 0.3f};

// Le Σ_{k=0}^{n} ρ^k in channel ch (n < 0: the whole series).
double furnaceValue(int n, int ch) {
    const double rho = ch == 0 ? FURNACE.r : ch == 1 ? FURNACE.g : FURNACE.b;
    return n < 0 ? rho / (1.0 - rho) : rho * (1.0 - std::pow(rho, n + 1)) / (1.0 - rho);
}

TEST(LightEstimator, TheFurnaceGivesTheSeriesTruncatedAtTheBounceLimitAndItsSumWithRoulette) {
    Scene scene;
    addFurnace(scene);
    scene.prepare();
    const uint32_t side = 8;
    // Without roulette (at most three bounces), and with it to the whole series (what 1000 bounces leave
    // out, ρ^1001 / (1 − ρ) of Le, is below 10⁻¹²⁰).
    for (const int bounces : {0, 1, 3, 1000}) {
        const PixelMeans m = lightMeans(scene, INSIDE_FURNACE, side, 400, bounces, 10 + bounces);
        for (uint32_t r = 0; r < side; ++r) {
            for (uint32_t c = 0; c < side; ++c) {
                for (int ch = 0; ch < 3; ++ch) {
                    expectPixel(m, c, r, ch, furnaceValue(bounces == 1000 ? -1 : bounces, ch), 0.0,
                                std::to_string(bounces) + " bounces");
                }
            }
        }
    }
}

// Lossless objects inside the furnace change nothing outside them: a mirror
// of reflectance 1 only redirects the light, and glass passes all of it on
// between reflection and refraction.  The glass is a square whose sides lie
// on pixel edges, so each pixel is wholly outside it or wholly inside.
// Inside, the radiance is n times the furnace's along every direction light
// can reach (L / n is conserved in the plane), and zero along the directions
// total internal reflection traps: those at more than the critical angle θc
// to the normals of both pairs of sides, which reflections in a square keep
// trapped.  Measured from one pair's normal they are θc < |θ| < 90° − θc in
// each quadrant, a share (90° − 2 θc) / 90° of the circle; so the pixels
// inside show n (1 − (90° − 2 θc) / 90°) times the furnace, 1.394 times at
// n = 1.5.  An estimator that carried the index ratio with the power (as
// radiance does) would show 0.93 times.
TEST(LightEstimator, LosslessMirrorsGlassAndSplittersVanishInTheFurnace) {
    const uint32_t side = 8;
    const float p = 0.075f;   // a pixel of INSIDE_FURNACE at 8 x 8
    const Color clear{1.0f, 1.0f, 1.0f};
    Scene mirror;
    addFurnace(mirror);
    mirror.addSegment(segment(-0.2f, 0.0f, 0.2f, 0.1f, clear, false, mirrorMaterial()));
    mirror.prepare();
    Scene glass;
    addFurnace(glass);
    glass.addSegment(segment(-p, -p, p, -p, clear, false, glassMaterial(1.5f)));
    glass.addSegment(segment(p, -p, p, p, clear, false, glassMaterial(1.5f)));
    glass.addSegment(segment(p, p, -p, p, clear, false, glassMaterial(1.5f)));
    glass.addSegment(segment(-p, p, -p, -p, clear, false, glassMaterial(1.5f)));
    glass.prepare();
    // A splitter of colour 1 passes on all it meets, reflected or straight through.
    Scene splitter;
    addFurnace(splitter);
    splitter.addSegment(segment(-0.2f, 0.1f, 0.25f, -0.05f, clear, false, materialOf("splitter", {{"reflectance", 0.3f}})));
    splitter.prepare();
    for (const Scene* scene : {&mirror, &glass, &splitter}) {
        const bool isGlass = scene == &glass;
        const uint64_t seed = isGlass ? 21 : scene == &splitter ? 22 : 20;
        const PixelMeans m = lightMeans(*scene, INSIDE_FURNACE, side, 400, 1000, seed);
        for (uint32_t r = 0; r < side; ++r) {
            for (uint32_t c = 0; c < side; ++c) {
                const bool inside = isGlass && c >= 3 && c < 5 && r >= 3 && r < 5;
                const double critical = std::asin(1.0 / 1.5);
                const double factor = inside ? 1.5 * (1.0 - (PI / 2 - 2 * critical) / (PI / 2)) : 1.0;
                for (int ch = 0; ch < 3; ++ch) {
                    expectPixel(m, c, r, ch, factor * furnaceValue(-1, ch), 0.0,
                                inside ? "inside glass" : isGlass ? "glass" : scene == &splitter ? "splitter" : "mirror");
                }
            }
        }
    }
}

// The absorbing slab of index 1 (tests/core/absorbing_slab.h) between a
// light above the view and the view: each pixel the mean of
// (1/2π) ∫ Le exp(−a ℓ) dθ over its square, by the midpoint rule on 16 × 16
// points (its difference from 8 × 8 bounds its error).  The view's top
// lies inside the slab, 0.075 below its top: rows 0 to 2 are inside, where
// the pieces decay across each pixel and enter the view after decaying on
// the way to it; rows 3 to 7, below, see what the slab passes.  A piece
// splatted with its power at its start instead of the integral over each
// pixel's share, or entering the view undecayed, is off by several
// standard errors.  The red channel absorbs nothing.
TEST(LightEstimator, AnAbsorbingSlabPassesTheExponentialOfItsPathLengthInsideAndBelowIt) {
    const Color absorption{0.0f, 2.0f, 5.0f};
    Scene scene;
    absorbing_slab::addLightOverSlab(scene, absorption);
    scene.prepare();
    const uint32_t side = 8;
    const double pixel = 0.075;   // of the view below at 8 × 8
    const PixelMeans m = lightMeans(scene, View{-0.3f, -0.525f, 0.3f, 0.075f}, side, 400, 16, 23);
    const float a[3] = {absorption.r, absorption.g, absorption.b};
    for (int ch = 0; ch < 3; ++ch) {
        const absorbing_slab::Slab answer = absorbing_slab::lightOverSlab(a[ch]);
        for (uint32_t r = 0; r < side; ++r) {
            for (uint32_t c = 0; c < side; ++c) {
                auto mean = [&](int n) {
                    double sum = 0.0;
                    for (int i = 0; i < n; ++i) {
                        for (int j = 0; j < n; ++j) {
                            sum += answer.valueAt(-0.3 + (c + (i + 0.5) / n) * pixel,
                                                  0.075 - (r + (j + 0.5) / n) * pixel, 100);
                        }
                    }
                    return sum / (n * n);
                };
                const double fine = mean(16);
                expectPixel(m, c, r, ch, fine, std::fabs(fine - mean(8)) + 1e-6, "absorbing slab");
            }
        }
    }
}

}  // namespace

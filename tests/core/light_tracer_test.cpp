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
#include "statistics.h"

namespace {

const stats::Budget BUDGET(1664);
const double K = BUDGET.z(400);
constexpr double PI = 3.14159265358979323846;

struct PixelMeans {
    uint32_t width, height;
    std::vector<double> mean;            // 3 per pixel
    std::vector<double> standardError;   // 3 per pixel
};

// `passes` passes of the light estimator, one at a time to gather each pixel's sum of squares.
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
    const size_t n = 3 * static_cast<size_t>(side) * side;
    std::vector<double> squares(n, 0.0), previous(n, 0.0);
    for (uint32_t pass = 0; pass < passes; ++pass) {
        EXPECT_TRUE(engine.addPasses(scene, 1));
        for (size_t i = 0; i < n; ++i) {
            const double now = engine.sum(i);
            squares[i] += (now - previous[i]) * (now - previous[i]);
            previous[i] = now;
        }
    }
    PixelMeans m{side, side, std::vector<double>(n), std::vector<double>(n)};
    for (size_t i = 0; i < n; ++i) {
        m.mean[i] = previous[i] / passes;
        const double variance = std::max(0.0, squares[i] / passes - m.mean[i] * m.mean[i]);
        m.standardError[i] = std::sqrt(variance / (passes - 1));
    }
    return m;
}

// The check of one pixel's channel: within K standard errors plus `bias` and the float rounding of the sums.
void expectPixel(const PixelMeans& m, uint32_t c, uint32_t r, int channel, double expected, double bias,
                 const std::string& what) {
    const size_t i = 3 * (static_cast<size_t>(r) * m.width + c) + channel;
    EXPECT_NEAR(m.mean[i], expected, K * m.standardError[i] + bias + 1e-5 * std::fabs(expected))
        << what << ": pixel " << c << ", " << r << " channel " << channel;
}

Segment segment(float x0, float y0, float x1, float y1, Color color, bool emissive = false,
                Material material = Material{}) {
    Segment s;
    s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
    s.color = color;
    s.emissive = emissive;
    s.material = material;
    return s;
}

// The angle the segment subtends at (px, py).
double subtended(const Segment& s, double px, double py) {
    const double ax = s.x0 - px, ay = s.y0 - py, bx = s.x1 - px, by = s.y1 - py;
    return std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by);
}

// The mean of Le · angle / 2π over the square [x0, x0 + side] × [y0 − side, y0], by the midpoint rule on
// n × n points; `error` gets its difference from the rule on n/2 × n/2, a bound on its error (the rule's
// error shrinks at least by half as the step halves, on this function, smooth but at the light itself).
double litSquareMean(const Segment& light, double le, double x0, double y0, double side, int n, double& error) {
    auto mean = [&](int steps) {
        double sum = 0.0;
        const double h = side / steps;
        for (int i = 0; i < steps; ++i) {
            for (int j = 0; j < steps; ++j) sum += subtended(light, x0 + (i + 0.5) * h, y0 - (j + 0.5) * h);
        }
        return le * sum / (2 * PI * steps * steps);
    };
    const double fine = mean(n);
    error = std::fabs(fine - mean(n / 2));
    return fine;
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
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c) {
            double error = 0.0;
            const double share = litSquareMean(light, 1.0, -0.5 + c / 8.0, 0.5 - r / 8.0, 1.0 / 8, 256, error);
            expectPixel(m, c, r, 0, le.r * share, le.r * error, "lone light");
            expectPixel(m, c, r, 2, le.b * share, le.b * error, "lone light");
        }
    }
}

// A closed square whose walls all emit c and scatter with albedo c: inside,
// Le (1 + ρ + … + ρ^N) after N bounces, and Le / (1 − ρ) in the limit.  The
// view lies inside it, so every pixel shows that value.
const Color FURNACE{0.5f, 0.25f, 0.75f};
constexpr View INSIDE_FURNACE{-0.3f, -0.3f, 0.3f, 0.3f};

void addFurnace(Scene& scene) {
    const float e = 0.4f;
    scene.addSegment(segment(-e, -e, e, -e, FURNACE, true));
    scene.addSegment(segment(e, -e, e, e, FURNACE, true));
    scene.addSegment(segment(e, e, -e, e, FURNACE, true));
    scene.addSegment(segment(-e, e, -e, -e, FURNACE, true));
}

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
    const Color le{2.0f, 2.0f, 2.0f};
    Scene scene;
    scene.addSegment(segment(-0.1f, 0.4f, 0.1f, 0.4f, le, true));
    const Color clear{1.0f, 1.0f, 1.0f};
    const Material slab = glassMaterial(1.0f, 0.0f, absorption);
    scene.addSegment(segment(-3.0f, -0.15f, 3.0f, -0.15f, clear, false, slab));
    scene.addSegment(segment(3.0f, -0.15f, 3.0f, 0.15f, clear, false, slab));
    scene.addSegment(segment(3.0f, 0.15f, -3.0f, 0.15f, clear, false, slab));
    scene.addSegment(segment(-3.0f, 0.15f, -3.0f, -0.15f, clear, false, slab));
    scene.prepare();
    const uint32_t side = 8;
    const double pixel = 0.075;   // of the view below at 8 × 8
    const PixelMeans m = lightMeans(scene, View{-0.3f, -0.525f, 0.3f, 0.075f}, side, 400, 16, 23);
    const float a[3] = {absorption.r, absorption.g, absorption.b};
    for (int ch = 0; ch < 3; ++ch) {
        const absorbing_slab::Slab answer{-0.15, 0.15, a[ch], 0.4, -0.1, 0.1, 2.0};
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

// Tests of the box pixel filter: its mean is the pixel square's mean of the picture, across a shadow's edge, for both estimators.
//
// The scene: a short light above the view and, between it and the view, a
// black bar whose end casts the light's shadow edge down across the picture.
// A point below both sees the light over the angle |A \ B|, A the light's
// interval of directions and B the bar's (the bar is nearer, so it hides
// what it covers): the exact picture at a point is Le |A \ B| / 2π.  Box's
// expected pixel is that averaged over the pixel's square, integrated by the
// midpoint rule; point's is its value at the square's top left corner.  Near
// the edge the two differ by many standard errors, so a box filter that
// sampled the corner, the pixel's centre or another square fails.
//
// The bound: per pixel, |mean − expected| < K standard errors (estimated
// from the passes) plus the integration's error, bounded by its difference
// from the grid of half the steps (the midpoint rule's error shrinks at
// least by half with each halving of the step on this piecewise smooth
// function).  The estimates are a few thousand hits of the light per pixel,
// so the mean is normal to within the tail used: K is Student's quantile
// for the 128 checks' shares of the file's failure budget
// (tests/support/statistics.h), the errors estimated from PASSES passes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/engine.h"
#include "scene/scene.h"
#include "statistics.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr uint32_t PASSES = 20000;
const stats::Budget BUDGET(128);
const double K = BUDGET.z(PASSES);
constexpr float LE = 20.0f;
constexpr float LIGHT_Y = 0.75f, LIGHT_X0 = -0.01f, LIGHT_X1 = 0.01f;
constexpr float BAR_Y = 0.6f, BAR_X0 = -3.0f, BAR_X1 = 0.0f;

Scene shadowScene() {
    Scene scene;
    // Listed right to left so that each faces down with its side 0; the sides do not matter here.
    scene.addSegment(Segment{LIGHT_X0, LIGHT_Y, LIGHT_X1, LIGHT_Y, Color{LE, LE, LE}, true});
    scene.addSegment(Segment{BAR_X0, BAR_Y, BAR_X1, BAR_Y, Color{0.0f, 0.0f, 0.0f}, false});
    scene.prepare();
    return scene;
}

// The exact picture at scene point (x, y), below the bar.
double exactAt(double x, double y) {
    auto angle = [&](double px, double py) { return std::atan2(py - y, px - x); };
    // Directions upwards, in (0, π): an interval runs from its right end's angle to its left end's.
    const double a0 = angle(LIGHT_X1, LIGHT_Y), a1 = angle(LIGHT_X0, LIGHT_Y);
    const double b0 = angle(BAR_X1, BAR_Y), b1 = angle(BAR_X0, BAR_Y);
    const double hidden = std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
    return LE * ((a1 - a0) - hidden) / (2 * PI);
}

// The mean of exactAt over the square [x0, x0 + side] × [y0 − side, y0] on an n × n midpoint grid.
double squareMean(double x0, double y0, double side, int n) {
    double sum = 0.0;
    const double h = side / n;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) sum += exactAt(x0 + (i + 0.5) * h, y0 - (j + 0.5) * h);
    }
    return sum / (static_cast<double>(n) * n);
}

struct FilterCase {
    Estimator estimator;
    const char* name;
};

TEST(PixelFilter, BoxGivesThePixelSquaresMeanAcrossAShadowEdgeAndPointItsCorner) {
    const uint32_t side = 8, passes = PASSES;
    const double pixel = 1.0 / side;   // UNIT_VIEW: the picture spans one scene unit
    const Scene scene = shadowScene();
    for (const FilterCase& test : {FilterCase{Estimator::Demo, "demo"}, FilterCase{Estimator::Path, "path"}}) {
        SCOPED_TRACE(test.name);
        EngineSettings settings;
        settings.width = settings.height = side;
        settings.view = UNIT_VIEW;
        settings.estimator = test.estimator;
        settings.bounces = 1;
        settings.threads = 1;   // one tile: the pool's other threads would only wait
        settings.pixelFilter = PixelFilter::Box;
        Engine engine(settings);
        // One pass at a time, to gather each pixel's sum of squares (channel g).
        std::vector<double> squares(side * side, 0.0), previous(side * side, 0.0);
        for (uint32_t pass = 0; pass < passes; ++pass) {
            ASSERT_TRUE(engine.addPasses(scene, 1));
            for (uint32_t i = 0; i < side * side; ++i) {
                const double value = engine.sum(3 * i + 1) - previous[i];
                squares[i] += value * value;
                previous[i] = engine.sum(3 * i + 1);
            }
        }
        int edgePixels = 0;
        for (uint32_t r = 0; r < side; ++r) {
            for (uint32_t c = 0; c < side; ++c) {
                const uint32_t i = r * side + c;
                // The square's top left corner in scene units.
                const double x0 = -0.5 + c * pixel, y0 = 0.5 - r * pixel;
                const double box = squareMean(x0, y0, pixel, 128);
                const double integrationError = std::fabs(box - squareMean(x0, y0, pixel, 64));
                const double mean = previous[i] / passes;
                const double variance = std::max(0.0, squares[i] / passes - mean * mean);
                const double standardError = std::sqrt(variance / (passes - 1));
                EXPECT_NEAR(mean, box, K * standardError + integrationError + 1e-6 * box)
                    << "pixel " << c << ", " << r;
                if (std::fabs(exactAt(x0, y0) - box) > 10 * standardError + integrationError) ++edgePixels;
            }
        }
        // The shadow's edge crosses the picture: the point's value is far from the box's in several pixels.
        EXPECT_GE(edgePixels, 4);
    }
}

}  // namespace

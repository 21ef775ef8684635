// The known answers over every estimator of the registry: each case's exact box-filtered picture, rendered by the engine.
//
// Each case is a scene, a view of 8 × 8 pixels and the exact mean of the
// picture over each pixel's square; every estimator of ESTIMATORS renders
// it with the box filter (light's own filter) and each pixel's channel must
// lie within K standard errors (estimated from the passes) of the answer,
// plus the bound on the answer's integration error.  A case showing what an
// estimator leaves out (its registry row's leavesOut) is skipped for it: the
// window's estimator knows diffuse segments and one bounce, path meets no
// point light.  Every estimate is bounded and each pixel's mean gathers
// thousands of them, so it is normal well within the tail used; the file's
// checks (at most 4 estimators × 4 cases × 64 pixels × 3 channels) share
// its failure budget (tests/support/statistics.h), K Student's quantile for
// PASSES − 1 degrees of freedom.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "render/engine.h"
#include "render/bsdfs/surface_kinds.h"
#include "render/estimators.h"
#include "pass_means.h"
#include "scene/scene.h"
#include "scene_fixtures.h"
#include "statistics.h"

// How a failing case names its estimator.
void PrintTo(const EstimatorInfo& info, std::ostream* out) { *out << info.name; }

namespace {

using namespace fixtures;

constexpr double PI = 3.14159265358979323846;
constexpr uint32_t SIDE = 8;
constexpr uint32_t PASSES = 400;
const stats::Budget BUDGET(4 * 4 * SIDE * SIDE * 3);
const double K = BUDGET.z(PASSES);

// Inside the furnace (scene_fixtures.h): Le Σ_{k=0}^{N} ρ^k after N bounces.
constexpr View INSIDE_FURNACE{-0.3f, -0.3f, 0.3f, 0.3f};

double channelOf(const Color& c, int ch) { return ch == 0 ? c.r : ch == 1 ? c.g : c.b; }

double furnaceValue(int bounces, int ch) {
    const double rho = channelOf(FURNACE, ch);
    return rho * (1.0 - std::pow(rho, bounces + 1)) / (1.0 - rho);
}

struct Case {
    const char* name;
    uint32_t shows;   // LeavesOut bits of what the scene holds
    View view;
    std::function<void(Scene&)> build;
    // The exact mean of pixel (c, r)'s channel ch, given the estimator's bounces; `error` its integration bound.
    std::function<double(uint32_t c, uint32_t r, int ch, int bounces, double& error)> answer;
};

const Segment LONE_LIGHT = segment(-0.2f, 0.2f, 0.15f, 0.2f, Color{4.0f, 2.0f, 1.0f}, true);
const PointLight POINT_LIGHT{0.1f, 0.75f, Color{3.0f, 1.5f, 0.5f}};

// The pixel (c, r) square's top left corner in the unit view.
double left(uint32_t c) { return -0.5 + c / static_cast<double>(SIDE); }
double top(uint32_t r) { return 0.5 - r / static_cast<double>(SIDE); }

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"a lone light segment: Le times the subtended angle over 2π", LEAVES_OUT_NOTHING, UNIT_VIEW,
         [](Scene& s) { s.addSegment(LONE_LIGHT); },
         [](uint32_t c, uint32_t r, int ch, int, double& error) {
             const double le = channelOf(LONE_LIGHT.color, ch);
             auto f = [&](double x, double y) { return le * subtended(LONE_LIGHT, x, y) / (2 * PI); };
             return squareMean(f, left(c), top(r), 1.0 / SIDE, 256, error);
         }},
        {"the furnace: the series truncated at the bounce limit", LEAVES_OUT_NOTHING, INSIDE_FURNACE, addFurnace,
         [](uint32_t, uint32_t, int ch, int bounces, double& error) {
             error = 0.0;
             return furnaceValue(bounces, ch);
         }},
        {"a lossless mirror vanishes in the furnace", LEAVES_OUT_NON_DIFFUSE, INSIDE_FURNACE,
         [](Scene& s) {
             addFurnace(s);
             s.addSegment(segment(-0.2f, 0.0f, 0.2f, 0.1f, Color{1.0f, 1.0f, 1.0f}, false, mirrorMaterial()));
         },
         [](uint32_t, uint32_t, int ch, int bounces, double& error) {
             // The mirror of reflectance 1 only redirects the light: the furnace's value everywhere.
             error = 0.0;
             return furnaceValue(bounces, ch);
         }},
        {"a point light alone: its power over 4π² times the distance", LEAVES_OUT_POINT_LIGHTS, UNIT_VIEW,
         [](Scene& s) { s.pointLights = {POINT_LIGHT}; },
         [](uint32_t c, uint32_t r, int ch, int, double& error) {
             const double power = channelOf(POINT_LIGHT.power, ch);
             auto f = [&](double x, double y) {
                 return power / (4 * PI * PI * std::hypot(x - POINT_LIGHT.x, y - POINT_LIGHT.y));
             };
             return squareMean(f, left(c), top(r), 1.0 / SIDE, 64, error);
         }},
    };
    return table;
}

class KnownAnswersOfEveryEstimator : public testing::TestWithParam<EstimatorInfo> {};

TEST_P(KnownAnswersOfEveryEstimator, EachPixelIsTheExactMeanOverItsSquare) {
    const EstimatorInfo& info = GetParam();
    uint64_t seed = 40;
    for (const Case& c : cases()) {
        ++seed;
        if ((c.shows & info.leavesOut) != 0) continue;
        Scene scene;
        c.build(scene);
        scene.prepare();
        EngineSettings settings;
        settings.width = settings.height = SIDE;
        settings.view = c.view;
        settings.estimator = info.estimator;
        settings.pixelFilter = PixelFilter::Box;
        settings.bounces = 1000;   // with roulette, far past what the furnace's series leaves out
        settings.seed = seed;
        settings.threads = 2;
        // The window's estimator bounces once; the others' 1000 bounces leave out ρ^1001 / (1 − ρ) < 10⁻¹²⁰.
        const int bounces = info.takesBounces ? 1000 : 1;
        Engine engine(settings);
        const PassMeans m = passMeans(engine, scene, PASSES);
        for (size_t i = 0; i < m.mean.size(); ++i) {
            const double mean = m.mean[i];
            const double standardError = m.standardError[i];
            double error = 0.0;
            const uint32_t pixel = static_cast<uint32_t>(i / 3);
            const double expected = c.answer(pixel % SIDE, pixel / SIDE, static_cast<int>(i % 3), bounces, error);
            EXPECT_NEAR(mean, expected, K * standardError + error + 1e-5 * std::fabs(expected))
                << info.name << ", " << c.name << ": pixel " << pixel % SIDE << ", " << pixel / SIDE << " channel "
                << i % 3;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Registry, KnownAnswersOfEveryEstimator, testing::ValuesIn(ESTIMATORS),
                         [](const testing::TestParamInfo<EstimatorInfo>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

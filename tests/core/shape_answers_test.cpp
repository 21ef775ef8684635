// Known answers of scenes with shapes as the loader builds them: lossless glass shapes vanish in the furnace, lenses and balls focus where optics says.
//
// The furnace cases are statistical: each pixel's channel lies within K
// standard errors of the furnace's value, K Student's quantile for PASSES − 1
// degrees of freedom from the file's failure budget (tests/support/
// statistics.h) over its 3 estimators × 2 scenes × 64 pixels × 3 channels.
// The focus cases are deterministic: rays traced through the loaded scene's
// own query, refracted by Snell's law at each hit's normal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io/scene_file/scene_file.h"
#include "render/bsdfs/surface_kinds.h"
#include "render/engine.h"
#include "render/estimators.h"
#include "scene/scene.h"
#include "statistics.h"

namespace {

constexpr uint32_t SIDE = 8;
constexpr uint32_t PASSES = 400;
const stats::Budget BUDGET(3 * 2 * SIDE * SIDE * 3);
const double K = BUDGET.z(PASSES);

// A closed square whose walls emit c and scatter with albedo c: Le Σ ρ^k inside.
const double FURNACE[3] = {0.5, 0.25, 0.75};
const std::string FURNACE_WALLS = R"(
  {"from": [-0.4, -0.4], "to": [0.4, -0.4], "color": [0.5, 0.25, 0.75], "emissive": true},
  {"from": [0.4, -0.4], "to": [0.4, 0.4], "color": [0.5, 0.25, 0.75], "emissive": true},
  {"from": [0.4, 0.4], "to": [-0.4, 0.4], "color": [0.5, 0.25, 0.75], "emissive": true},
  {"from": [-0.4, 0.4], "to": [-0.4, -0.4], "color": [0.5, 0.25, 0.75], "emissive": true})";
// Beside the glass, which stands in the upper right quadrant.
constexpr View BESIDE_GLASS{-0.3f, -0.3f, 0.0f, 0.0f};

void load(const std::string& text, Scene& scene) {
    std::vector<Segment> segments;
    SceneShapes shapes;
    std::string error;
    ASSERT_TRUE(parseSceneText("scene.json", text, segments, error, nullptr, nullptr, &shapes)) << error;
    ASSERT_FALSE(shapes.shapes.empty());
    for (const Segment& s : segments) scene.addSegment(s);
    for (const Arc& a : shapes.arcs) scene.addArc(a);
    scene.prepare();
}

struct FurnaceCase {
    const char* name;
    std::string shape;
};

class GlassShapeInTheFurnace : public testing::TestWithParam<EstimatorInfo> {};

// A lossless glass shape only redirects the light: outside it every pixel keeps the furnace's value.
TEST_P(GlassShapeInTheFurnace, VanishesUnderEveryPhysicallyBasedEstimator) {
    const EstimatorInfo& info = GetParam();
    const FurnaceCase cases[] = {
        {"a glass prism", R"({"type": "polygon", "points": [[0.25, 0.05], [0.05, 0.3], [0.3, 0.3]], "color": [1, 1, 1],
                              "material": "glass", "ior": 1.7})"},
        {"a biconvex glass lens", R"({"type": "lens", "center": [0.15, 0.15], "angle": 30, "diameter": 0.2,
                                      "thickness": 0.08, "r1": 0.15, "r2": 0.2, "color": [1, 1, 1],
                                      "material": "glass", "ior": 1.5})"},
    };
    uint64_t seed = 70;
    for (const FurnaceCase& c : cases) {
        Scene scene;
        load("{\"segments\": [" + FURNACE_WALLS + "], \"shapes\": [" + c.shape + "]}", scene);
        EngineSettings settings;
        settings.width = settings.height = SIDE;
        settings.view = BESIDE_GLASS;
        settings.estimator = info.estimator;
        settings.pixelFilter = PixelFilter::Box;
        settings.bounces = 1000;   // with roulette: the series beyond is below 10⁻¹²⁰
        settings.seed = ++seed;
        settings.threads = 2;
        Engine engine(settings);
        const size_t n = 3 * static_cast<size_t>(SIDE) * SIDE;
        std::vector<double> squares(n, 0.0), previous(n, 0.0);
        for (uint32_t pass = 0; pass < PASSES; ++pass) {
            ASSERT_TRUE(engine.addPasses(scene, 1));
            for (size_t i = 0; i < n; ++i) {
                const double now = engine.sum(i);
                squares[i] += (now - previous[i]) * (now - previous[i]);
                previous[i] = now;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            const double mean = previous[i] / PASSES;
            const double standardError = std::sqrt(std::max(0.0, squares[i] / PASSES - mean * mean) / (PASSES - 1));
            const double rho = FURNACE[i % 3];
            const double expected = rho / (1.0 - rho);
            EXPECT_NEAR(mean, expected, K * standardError + 1e-5 * expected)
                << info.name << ", " << c.name << ": pixel " << i / 3 % SIDE << ", " << i / 3 / SIDE << " channel "
                << i % 3;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PathNeeLight, GlassShapeInTheFurnace,
                         testing::Values(estimatorInfo(Estimator::Path), estimatorInfo(Estimator::Nee),
                                         estimatorInfo(Estimator::Light)),
                         [](const testing::TestParamInfo<EstimatorInfo>& info) { return std::string(info.param.name); });

// ---- focus by tracing rays through the query ----

// Traces the ray from (x, y) along +x through the scene's glass (every hit
// refracts, none reflects: these rays meet no surface at total internal
// reflection), and returns where its last direction crosses y = 0, extended
// backwards for a diverging ray.  `n`: the glass's index.
double axisCrossing(const Scene& scene, double n, double x, double y) {
    float ox = static_cast<float>(x), oy = static_cast<float>(y), dx = 1.0f, dy = 0.0f;
    int32_t skip = -1;
    for (int hits = 0; hits < 8; ++hits) {
        const HitRecord hit = scene.intersect(ox, oy, dx, dy, skip);
        if (!hit.found()) break;
        // side 0: the ray meets the normal towards the loop's inside, so it arrives from the glass.
        const double eta = hit.side == 0 ? n : 1.0 / n;
        const double nx = hit.normalX, ny = hit.normalY;   // towards the side the ray comes from
        const double cosi = -(dx * nx + dy * ny);
        const double k = 1.0 - eta * eta * (1.0 - cosi * cosi);
        EXPECT_GT(k, 0.0) << "total internal reflection at height " << y;
        const double tx = eta * dx + (eta * cosi - std::sqrt(k)) * nx;
        const double ty = eta * dy + (eta * cosi - std::sqrt(k)) * ny;
        const double length = std::hypot(tx, ty);
        ox = ox + hit.t * dx;
        oy = oy + hit.t * dy;
        dx = static_cast<float>(tx / length);
        dy = static_cast<float>(ty / length);
        skip = hit.segment;
    }
    return ox - oy * (static_cast<double>(dx) / dy);
}

// The paraxial focus: rays at heights h and 2h (either side of the axis)
// cross it at z(h) = z₀ + c·h² + O(h⁴) (spherical aberration), so
// (4·z(h) − z(2h)) / 3 is z₀ to O(h⁴).
double paraxialFocus(const Scene& scene, double n, double start, double h) {
    const double above = (4.0 * axisCrossing(scene, n, start, h) - axisCrossing(scene, n, start, 2.0 * h)) / 3.0;
    const double below = (4.0 * axisCrossing(scene, n, start, -h) - axisCrossing(scene, n, start, -2.0 * h)) / 3.0;
    EXPECT_NEAR(above, below, 1e-5) << "the two sides of the axis";
    return (above + below) / 2.0;
}

// The lensmaker's equation for a lens of thickness t, its radii R1, R2 by
// this format's signs (positive bulging outwards): 1/f = (n − 1)·(1/R1 +
// 1/R2 − (n − 1)·t / (n·R1·R2)), a flat face's 1/R being 0; its back focus
// lies f·(1 − (n − 1)·t / (n·R1)) past the vertex of face 2, at t/2 from the
// centre.  For t → 0 it is the thin lens's 1/f = (n − 1)(1/R1 + 1/R2).
double backFocusFromCentre(double n, double t, double r1, double r2) {
    const double c1 = r1 == 0.0 ? 0.0 : 1.0 / r1, c2 = r2 == 0.0 ? 0.0 : 1.0 / r2;
    const double power = (n - 1.0) * (c1 + c2 - (n - 1.0) * t * c1 * c2 / n);
    const double f = 1.0 / power;
    return t / 2.0 + f * (1.0 - (n - 1.0) * t * c1 / n);
}

TEST(ShapeFocus, ALensFocusesAtTheLensmakersFocalLength) {
    const struct {
        const char* what;
        double r1, r2, thickness, n;
    } lenses[] = {
        {"a thin biconvex lens", 2.0, 2.0, 0.006, 1.5},
        {"a thick biconvex lens", 0.5, 0.5, 0.03, 1.5},
        {"an unequal biconvex lens of index 1.8", 0.3, 0.8, 0.05, 1.8},
        {"a plano-convex lens, flat side first", 0.0, 0.4, 0.03, 1.5},
        {"a plano-convex lens, curved side first", 0.4, 0.0, 0.03, 1.5},
        {"a biconcave lens (a virtual focus before it)", -0.5, -0.6, 0.01, 1.5},
        {"a positive meniscus", 0.3, -0.6, 0.04, 1.5},
    };
    for (const auto& l : lenses) {
        char text[400];
        std::snprintf(text, sizeof text,
                      R"({"segments": [], "shapes": [{"type": "lens", "center": [0, 0], "angle": 0, "diameter": 0.2, "thickness": %.17g, "r1": %.17g, "r2": %.17g, "color": [1, 1, 1], "material": "glass", "ior": %.17g}]})",
                      l.thickness, l.r1, l.r2, l.n);
        Scene scene;
        load(text, scene);
        const double expected = backFocusFromCentre(l.n, l.thickness, l.r1, l.r2);
        const double focus = paraxialFocus(scene, l.n, -1.0, 0.004);
        // Float rays of slope h/f, each crossing good to about 10⁻⁷·f² / h: these are within 10⁻⁶.
        EXPECT_NEAR(focus, expected, 1e-5 * std::max(1.0, std::fabs(expected))) << l.what;
    }
}

TEST(ShapeFocus, AGlassBallFocusesAtnROver2nMinus1FromItsCentre) {
    for (const double n : {1.5, 1.8}) {
        for (const double r : {0.05, 0.2}) {
            char text[300];
            std::snprintf(text, sizeof text,
                          R"({"segments": [], "shapes": [{"type": "circle", "center": [0.1, 0], "radius": %.17g, "color": [1, 1, 1], "material": "glass", "ior": %.17g}]})",
                          r, n);
            Scene scene;
            load(text, scene);
            const double expected = 0.1 + n * r / (2.0 * (n - 1.0));
            EXPECT_NEAR(paraxialFocus(scene, n, -1.0, 0.01 * r), expected, 1e-5) << "n " << n << ", R " << r;
        }
    }
}

}  // namespace

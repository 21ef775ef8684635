// Tests that the physically based estimators converge to the same picture (box-filtered) on every shipped scene.
//
// Every scene file in scenes/ (whatever files are there when the test runs),
// at 8 × 8 pixels of the window's view: `path` and `nee` with the box filter
// and `light`, each from its own passes, give per pixel and channel a mean
// and its standard error (estimated from the passes).  Each estimator that
// sees the whole scene is compared with each other one: all but `path` where
// there are point lights (no path meets a point), and `nee` where point
// lights shine by way of glass or smooth mirrors (no shadow ray goes
// through them).  Two estimators of the same quantity differ by a normal
// variable of standard deviation sqrt(se_a² + se_b²), and the check is
// |mean_a − mean_b| < Z times it.  Bonferroni over every comparison: at most
// 8 × 8 × 3 per scene and pair, three pairs, at most 16 scenes: under 10⁴
// comparisons.  The standard errors are estimated from 600 passes or more,
// so the ratio's tail is at most Student's with 599 degrees of freedom, and
// Z is its quantile at each comparison's share of the file's failure budget
// (tests/support/statistics.h).
// The means are normal to well within that tail where they gather enough
// non-zero passes: a pixel is compared where each estimator's passes hold at
// least MIN_LIT non-zero values in the channel (a rarely lit pixel's mean
// is skewed, and its comparison would claim more than it knows); a pixel
// that every pass of both leaves at zero must be zero in both; the rest are
// counted, and at least half the pixels of every scene must be compared
// or dark in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "render/bsdf.h"
#include "render/engine.h"
#include "scene/scene.h"
#include "io/scene_file/scene_file.h"
#include "pass_means.h"
#include "statistics.h"

namespace {

const stats::Budget BUDGET(10000);
const double Z = BUDGET.z(600);
constexpr uint32_t SIDE = 8;
constexpr uint32_t MIN_LIT = 200;

PassMeans means(const Scene& scene, Estimator estimator, uint32_t passes) {
    EngineSettings settings;
    settings.width = settings.height = SIDE;
    settings.view = UNIT_VIEW;
    settings.estimator = estimator;
    settings.pixelFilter = PixelFilter::Box;
    settings.threads = 1;   // one tile
    settings.seed = 1000 + static_cast<uint64_t>(estimator);
    Engine engine(settings);
    return passMeans(engine, scene, passes);
}

struct Estimate {
    const char* name;
    PassMeans means;
};

// The check of two estimators' pictures of one scene.
void expectSamePicture(const Estimate& a, const Estimate& b) {
    SCOPED_TRACE(std::string(a.name) + " against " + b.name);
    int compared = 0, dark = 0;
    double worst = 0.0;
    for (size_t i = 0; i < a.means.mean.size(); ++i) {
        if (a.means.lit[i] == 0 && b.means.lit[i] == 0) {
            ++dark;
            continue;
        }
        if (a.means.lit[i] < MIN_LIT || b.means.lit[i] < MIN_LIT) continue;
        ++compared;
        const double error = std::hypot(a.means.standardError[i], b.means.standardError[i]);
        const double difference = std::fabs(a.means.mean[i] - b.means.mean[i]);
        worst = std::max(worst, difference / error);
        EXPECT_LT(difference, Z * error) << "pixel " << i / 3 % SIDE << ", " << i / 3 / SIDE << " channel " << i % 3
                                         << ": " << a.name << " " << a.means.mean[i] << " ± "
                                         << a.means.standardError[i] << ", " << b.name << " " << b.means.mean[i]
                                         << " ± " << b.means.standardError[i];
    }
    EXPECT_GE(compared + dark, static_cast<int>(a.means.mean.size()) / 2);
    std::printf("  %s against %s: %d compared, %d dark, largest |z| %.2f\n", a.name, b.name, compared, dark, worst);
}

TEST(EstimatorsAgree, PathNeeAndLightGiveTheSamePictureOnEveryShippedScene) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(SEGTRACE_SCENES_DIR)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 4u);
    ASSERT_LE(files.size(), 16u);   // the bound above counts at most 16
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::vector<Segment> segments;
        std::vector<PointLight> lights;
        SceneShapes shapes;
        std::string error;
        ASSERT_TRUE(loadSceneFile(file, segments, error, nullptr, &lights, &shapes)) << error;
        Scene scene;
        for (const Segment& s : segments) scene.addSegment(s);
        for (const Arc& a : shapes.arcs) scene.addArc(a);
        scene.pointLights = lights;
        scene.prepare();
        bool throughSmoothSurfaces = false;
        for (const Segment& segment : segments) {
            const BsdfFlags flags = bsdfFlags(segment.material);
            throughSmoothSurfaces |= flags.transmits || flags.delta;
        }
        for (const Arc& arc : shapes.arcs) {
            const BsdfFlags flags = bsdfFlags(arc.material);
            throughSmoothSurfaces |= flags.transmits || flags.delta;
        }
        std::printf("%s\n", file.c_str());
        std::vector<Estimate> estimates;
        if (lights.empty()) estimates.push_back({"path", means(scene, Estimator::Path, 3000)});
        if (lights.empty() || !throughSmoothSurfaces) estimates.push_back({"nee", means(scene, Estimator::Nee, 2000)});
        estimates.push_back({"light", means(scene, Estimator::Light, 600)});
        for (size_t a = 0; a < estimates.size(); ++a) {
            for (size_t b = a + 1; b < estimates.size(); ++b) expectSamePicture(estimates[a], estimates[b]);
        }
        if (estimates.size() < 2) std::printf("  only light sees all of it: nothing to compare it with\n");
    }
}

}  // namespace

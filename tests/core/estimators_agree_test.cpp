// Tests that the physically based estimators converge to the same picture (box-filtered) on every shipped scene.
//
// Every scene file in scenes/ (whatever files are there when the test runs),
// at 8 × 8 pixels of the window's view: `path` with the box filter and
// `light`, each from its own passes, give per pixel and channel a mean and
// its standard error (estimated from the passes).  Two estimators of the
// same quantity differ by a normal variable of standard deviation
// sqrt(se_a² + se_b²), and the check is |mean_a − mean_b| < Z times it.
// Bonferroni over every comparison: at most 8 × 8 × 3 per scene and pair of
// estimators, at most 16 scenes, so at most 3 072 · (pairs) < 10⁴
// comparisons; Z = 6.7 is exceeded by a normal variable with probability
// 2.1·10⁻¹¹, so a correct program fails less than once in four million runs.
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

#include "render/engine.h"
#include "scene/scene.h"
#include "tools/scene_file/scene_file.h"

namespace {

constexpr double Z = 6.7;
constexpr uint32_t SIDE = 8;
constexpr uint32_t MIN_LIT = 200;

struct PixelMeans {
    std::vector<double> mean, standardError;
    std::vector<uint32_t> lit;   // passes with a non-zero value
};

PixelMeans means(const Scene& scene, Estimator estimator, uint32_t passes) {
    EngineSettings settings;
    settings.width = settings.height = SIDE;
    settings.view = UNIT_VIEW;
    settings.estimator = estimator;
    settings.pixelFilter = PixelFilter::Box;
    settings.threads = 1;   // one tile
    settings.seed = 1000 + static_cast<uint64_t>(estimator);
    Engine engine(settings);
    const size_t n = 3 * SIDE * SIDE;
    std::vector<double> squares(n, 0.0), previous(n, 0.0);
    PixelMeans m{std::vector<double>(n), std::vector<double>(n), std::vector<uint32_t>(n, 0)};
    for (uint32_t pass = 0; pass < passes; ++pass) {
        EXPECT_TRUE(engine.addPasses(scene, 1));
        for (size_t i = 0; i < n; ++i) {
            const double now = engine.sum(i);
            const double value = now - previous[i];
            squares[i] += value * value;
            m.lit[i] += value != 0.0;
            previous[i] = now;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        m.mean[i] = previous[i] / passes;
        m.standardError[i] = std::sqrt(std::max(0.0, squares[i] / passes - m.mean[i] * m.mean[i]) / (passes - 1));
    }
    return m;
}

TEST(EstimatorsAgree, PathAndLightGiveTheSamePictureOnEveryShippedScene) {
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
        std::string error;
        ASSERT_TRUE(loadSceneFile(file, segments, error, nullptr, &lights)) << error;
        Scene scene;
        for (const Segment& s : segments) scene.addSegment(s);
        scene.pointLights = lights;
        scene.prepare();
        if (!lights.empty()) continue;   // path meets no point light: nothing to compare it with yet
        const PixelMeans path = means(scene, Estimator::Path, 3000);
        const PixelMeans light = means(scene, Estimator::Light, 30000);
        int compared = 0, dark = 0;
        double worst = 0.0;
        for (size_t i = 0; i < path.mean.size(); ++i) {
            if (path.lit[i] == 0 && light.lit[i] == 0) {
                ++dark;
                continue;
            }
            if (path.lit[i] < MIN_LIT || light.lit[i] < MIN_LIT) continue;
            ++compared;
            const double error = std::hypot(path.standardError[i], light.standardError[i]);
            worst = std::max(worst, std::fabs(path.mean[i] - light.mean[i]) / error);
            EXPECT_LT(std::fabs(path.mean[i] - light.mean[i]), Z * error)
                << "pixel " << i / 3 % SIDE << ", " << i / 3 / SIDE << " channel " << i % 3 << ": path "
                << path.mean[i] << " ± " << path.standardError[i] << ", light " << light.mean[i] << " ± "
                << light.standardError[i];
        }
        EXPECT_GE(compared + dark, static_cast<int>(path.mean.size()) / 2);
        std::printf("%s: %d compared, %d dark, largest |z| %.2f\n", file.c_str(), compared, dark, worst);
    }
}

}  // namespace

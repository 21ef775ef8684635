// Each pixel channel's mean over an engine's passes, with its standard error estimated from the passes: what the statistical tests of pictures compare.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/engine.h"
#include "scene/scene.h"

// Value i is channel i % 3 of pixel i / 3, row by row.  The passes are added
// one at a time, so each pass's value is the step of the engine's sum; the
// standard error of the mean is √((E[v²] − E[v]²) / (passes − 1)).
struct PassMeans {
    std::vector<double> mean;
    std::vector<double> standardError;
    std::vector<uint32_t> lit;   // how many passes gave the value something other than 0
};

inline PassMeans passMeans(Engine& engine, const Scene& scene, uint32_t passes) {
    const EngineSettings& settings = engine.settings();
    const size_t n = 3 * static_cast<size_t>(settings.width) * settings.height;
    std::vector<double> squares(n, 0.0), previous(n, 0.0);
    PassMeans m{std::vector<double>(n), std::vector<double>(n), std::vector<uint32_t>(n, 0)};
    for (uint32_t pass = 0; pass < passes; ++pass) {
        EXPECT_TRUE(engine.addPasses(scene, 1)) << "pass " << pass;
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

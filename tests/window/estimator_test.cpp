// Unit tests of estimateRadiance: rand() use, black scenes, known answers, and where each sample starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "float_bits.h"
#include "plain_core.h"
#include "window/estimator.h"
#include "window/demo_scene.h"
#include "scene/scene.h"
#include "statistics.h"

namespace {

constexpr double PI = 3.141592653589793;
// Two tests check three channels' means each.
const stats::Budget BUDGET(6);

Scene sceneOf(const std::vector<Segment>& segments) {
    Scene scene;
    for (const Segment& s : segments) scene.addSegment(s);
    scene.prepare();
    return scene;
}

// The angle segment (x0, y0)-(x1, y1) subtends as seen from (px, py), in double.
double subtendedAngle(const Segment& s, double px, double py) {
    const double ax = s.x0 - px, ay = s.y0 - py;
    const double bx = s.x1 - px, by = s.y1 - py;
    return std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by));
}

// Mean and standard error of the mean of one channel over many estimates.
struct Statistics {
    double mean[3] = {0, 0, 0};
    double standardError[3] = {0, 0, 0};
};

Statistics sampleEstimates(const Scene& scene, float x, float y, int count, std::vector<Color>* all = nullptr) {
    double sum[3] = {0, 0, 0}, sumSquares[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const Color c = estimateRadiance(scene, x, y);
        if (all) all->push_back(c);
        const double v[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k) {
            sum[k] += v[k];
            sumSquares[k] += v[k] * v[k];
        }
    }
    Statistics s;
    for (int k = 0; k < 3; ++k) {
        s.mean[k] = sum[k] / count;
        const double variance = (sumSquares[k] - count * s.mean[k] * s.mean[k]) / (count - 1);
        s.standardError[k] = std::sqrt(variance / count);
    }
    return s;
}

// a = rand() converted to float, times 2^-30; θ = a × π formed in double and
// rounded once to float; the direction is (cos θ, sin θ) from sincosf.
TEST(Estimator, DirectionsComeFromRandWithTheAngleFormedInDouble) {
    const int draws = 100000;
    std::srand(1);
    std::vector<int> values(draws);
    for (int& value : values) value = std::rand();

    std::srand(1);
    int differsFromFloatAngle = 0;
    for (int i = 0; i < draws; ++i) {
        const float a = static_cast<float>(values[i]) * 0x1p-30f;
        const float theta = static_cast<float>(static_cast<double>(a) * PI);
        float expectedX, expectedY;
        sincosf(theta, &expectedY, &expectedX);
        float dirX, dirY;
        drawDirection(dirX, dirY);
        ASSERT_TRUE(sameBits(dirX, expectedX)) << "draw " << i;
        ASSERT_TRUE(sameBits(dirY, expectedY)) << "draw " << i;
        differsFromFloatAngle += bitsOf(theta) != bitsOf(a * static_cast<float>(PI));
    }
    // The sequence includes draws where forming the angle in float would round otherwise.
    EXPECT_GT(differsFromFloatAngle, 1000);
}

TEST(Estimator, EmptySceneIsBlackAndEachSampleDrawsOnce) {
    std::srand(1);
    std::vector<int> sequence(3 * SAMPLES_PER_PIXEL + 1);
    for (int& value : sequence) value = std::rand();

    std::srand(1);
    const Scene empty;
    for (int estimate = 1; estimate <= 3; ++estimate) {
        EXPECT_TRUE(sameBits(estimateRadiance(empty, 0.25f * estimate, 0.5f), Color{0, 0, 0}));
    }
    EXPECT_EQ(std::rand(), sequence[3 * SAMPLES_PER_PIXEL]);
}

TEST(Estimator, SceneWithoutAnEmissiveSegmentIsBlack) {
    const std::vector<std::vector<Segment>> scenes = {
        {{-0.5f, -0.4f, 0.5f, -0.4f, {7.0f, 0.5f, 1.0f}, false}},
        // A closed box: every primary ray and every bounce ray hits something.
        {{-0.4f, -0.4f, 0.4f, -0.4f, {1, 1, 1}, false},
         {0.4f, -0.4f, 0.4f, 0.4f, {2, 2, 2}, false},
         {0.4f, 0.4f, -0.4f, 0.4f, {3, 3, 3}, false},
         {-0.4f, 0.4f, -0.4f, -0.4f, {4, 4, 4}, false}},
    };
    std::srand(1);
    for (const auto& segments : scenes) {
        const Scene scene = sceneOf(segments);
        for (int i = 0; i < 64; ++i) {
            const float x = 0.2f + 0.6f * static_cast<float>(i % 8) / 8.0f;
            const float y = 0.2f + 0.6f * static_cast<float>(i / 8) / 8.0f;
            EXPECT_TRUE(sameBits(estimateRadiance(scene, x, y), Color{0, 0, 0})) << "at (" << x << ", " << y << ")";
        }
    }
}

// A lone light of colour (4, 4, 4): each sample adds 4 when its primary ray
// hits (a bounce off the light cannot find it again), so every estimate is
// 4k/8 and the mean is 4 × (subtended angle) / 2π.
TEST(Estimator, LoneLightMatchesItsSubtendedAngle) {
    const Segment light{-0.1f, 0.3f, 0.1f, 0.3f, {4, 4, 4}, true};
    const Scene scene = sceneOf({light});
    std::srand(1);
    std::vector<Color> estimates;
    const int count = 20000;
    const Statistics stats = sampleEstimates(scene, 0.5f, 0.5f, count, &estimates);

    for (const Color& c : estimates) {
        ASSERT_EQ(c.r, c.g);
        ASSERT_EQ(c.r, c.b);
        const float eighths = c.r * 2.0f;   // 4k / 8 = k / 2
        ASSERT_EQ(eighths, std::floor(eighths));
        ASSERT_GE(eighths, 0.0f);
        ASSERT_LE(eighths, 8.0f);
    }
    const double expected = 4.0 * subtendedAngle(light, 0.0, 0.0) / (2.0 * PI);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(stats.mean[k], expected, BUDGET.z(count) * stats.standardError[k]) << "channel " << k;
    }
}

// The furnace: a closed square whose walls all emit c and pass on c.  Every
// primary ray meets a wall (c), and its one bounce meets another (c · c), so
// every estimate at every point inside is c (1 + c) exactly, whatever the
// directions drawn: the window's one-bounce truncation of Le / (1 − ρ).
TEST(Estimator, TheFurnaceGivesLeTimesOnePlusRhoAtEveryPoint) {
    const Color c{0.5f, 0.25f, 0.75f};
    const float e = 0.4f;
    const Scene scene = sceneOf({{-e, -e, e, -e, c, true}, {e, -e, e, e, c, true}, {e, e, -e, e, c, true},
                                 {-e, e, -e, -e, c, true}});
    std::srand(1);
    const float expected[3] = {c.r + c.r * c.r, c.g + c.g * c.g, c.b + c.b * c.b};
    const float points[][2] = {{0.5f, 0.5f}, {0.2f, 0.85f}, {0.89f, 0.12f}};
    for (const auto& p : points) {
        for (int i = 0; i < 200; ++i) {
            const Color estimate = estimateRadiance(scene, p[0], p[1]);
            ASSERT_FLOAT_EQ(estimate.r, expected[0]) << p[0] << ", " << p[1];
            ASSERT_FLOAT_EQ(estimate.g, expected[1]) << p[0] << ", " << p[1];
            ASSERT_FLOAT_EQ(estimate.b, expected[2]) << p[0] << ", " << p[1];
        }
    }
}

// A light above the point and a coloured reflector below it.  Direct light
// gives 4 × θ_L(P) / 2π.  A primary ray that meets the reflector at Q bounces
// uniformly over the upper half circle and reaches the light with probability
// θ_L(Q) / π, adding 4 × reflector colour; integrated over the reflector's
// directions (density 1 / 2π) by the midpoint rule in double.
TEST(Estimator, LightAndReflectorMatchTheSingleBounceExpectation) {
    const Segment light{-0.1f, 0.3f, 0.1f, 0.3f, {4, 4, 4}, true};
    const Segment reflector{-0.5f, -0.2f, 0.5f, -0.2f, {0.5f, 0.25f, 1.0f}, false};
    const Scene scene = sceneOf({light, reflector});
    std::srand(1);
    const int count = 20000;
    const Statistics stats = sampleEstimates(scene, 0.5f, 0.5f, count);

    const double direct = 4.0 * subtendedAngle(light, 0.0, 0.0) / (2.0 * PI);
    const double from = std::atan2(reflector.y0, reflector.x0);   // the reflector seen from P = (0, 0)
    const double to = std::atan2(reflector.y1, reflector.x1);
    const int steps = 200000;
    double bounce = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double theta = from + (to - from) * (i + 0.5) / steps;
        const double t = reflector.y0 / std::sin(theta);
        bounce += subtendedAngle(light, t * std::cos(theta), t * std::sin(theta)) / PI;
    }
    bounce *= (to - from) / steps / (2.0 * PI);

    const double color[3] = {reflector.color.r, reflector.color.g, reflector.color.b};
    for (int k = 0; k < 3; ++k) {
        const double expected = direct + 4.0 * color[k] * bounce;
        EXPECT_NEAR(stats.mean[k], expected, BUDGET.z(count) * stats.standardError[k]) << "channel " << k;
    }
    // The bounce term is large enough that leaving it out would fail.
    EXPECT_GT(4.0 * 0.25 * bounce, 2.0 * BUDGET.z(count) * stats.standardError[1]);
}

// The estimate replayed step by step from the same rand() sequence, by the plain core.  Each sample's primary
// ray starts at the point; with carryOrigin the bounce's origin would wrongly leak into the next sample.
Color replayEstimate(const Scene& scene, float x, float y, bool carryOrigin) {
    return plain::estimateRadiance(plain::fromPrepared(scene.prepared.get(), scene.preparedCount), x, y, carryOrigin);
}

// Compares estimates over a grid of points with the replay, bit for bit and
// in rand() use; returns at how many points carrying the origin would differ.
int expectReplayMatches(const Scene& scene) {
    int differsFromCarried = 0;
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i % 16) / 16.0f;
        const float y = static_cast<float>(i / 16) / 16.0f;
        std::srand(1);
        const Color actual = estimateRadiance(scene, x, y);
        const int nextAfterActual = std::rand();
        std::srand(1);
        const Color expected = replayEstimate(scene, x, y, false);
        const int nextAfterExpected = std::rand();
        EXPECT_TRUE(sameBits(actual, expected)) << "at (" << x << ", " << y << ")";
        EXPECT_EQ(nextAfterActual, nextAfterExpected) << "rand() use differs at (" << x << ", " << y << ")";

        std::srand(1);
        const Color carried = replayEstimate(scene, x, y, true);
        if (bitsOf(carried.r) != bitsOf(expected.r) || bitsOf(carried.g) != bitsOf(expected.g)) ++differsFromCarried;
    }
    return differsFromCarried;
}

// On the demo scene and on one of six segments (more than four segments take
// another path through the query).  The points must be ones where carrying
// the origin would show.
TEST(Estimator, EverySampleStartsAtThePointAndDrawsAsTheBounceRuleSays) {
    Scene demo;
    buildDemoScene(demo, LightPosition{0.1f, 0.1f});
    EXPECT_GT(expectReplayMatches(demo), 20);

    const Scene six = sceneOf({
        {-0.3f, 0.35f, 0.1f, 0.3f, {4, 4, 4}, true},
        {-0.124f, -0.2f, 0.124f, -0.2f, {1.0f, 0.25f, 0.25f}, false},
        {-0.5f, -0.4f, 0.5f, -0.4f, {0.25f, 1.0f, 0.25f}, false},
        {0.45f, -0.45f, 0.45f, 0.45f, {0.5f, 0.5f, 1.0f}, false},
        {-0.45f, 0.45f, -0.45f, -0.1f, {2.0f, 2.0f, 2.0f}, true},
        {0.0f, 0.0f, 0.2f, 0.1f, {0.9f, 0.8f, 0.1f}, false},
    });
    ASSERT_EQ(six.preparedCount, 6u);
    EXPECT_GT(expectReplayMatches(six), 20);
}

}  // namespace

// Tests of the light sampler: lights chosen by power, uniform points, emission by the cosine, densities that integrate to 1.
//
// The statistical checks count draws in bins: a count of n draws with
// probability p is binomial, and with the n and p here (every expected count
// in the thousands) normal to well within the tail used: each of the file's
// fewer than 120 checks allows K standard deviations, its share of the
// file's failure budget (tests/support/statistics.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "mxcsr.h"
#include "render/light_sampler.h"
#include "render/path_estimator.h"
#include "render/light_tracer.h"
#include "image/view.h"
#include "render/pixel_sampler.h"
#include "scene/scene.h"
#include "scene_fixtures.h"
#include "statistics.h"

namespace {

const stats::Budget BUDGET(120);
const double K = BUDGET.z();
constexpr double PI = 3.14159265358979323846;

using fixtures::segment;

// Two light segments, a wall, an emissive segment of no power, and two point
// lights.  Powers summed over channels: A 4 · 0.4 · 1.75 = 2.8, B 4 · 0.4 ·
// 0.6 = 0.96, the point lights 3 and 0.5; 7.26 in all.  Seen from VIEWPOINT
// no light hides another.
const float VIEWPOINT[2] = {0.05f, 0.05f};
const double POWER_A = 2.8, POWER_B = 0.96, POWER_P = 3.0, POWER_Q = 0.5;
const double TOTAL = POWER_A + POWER_B + POWER_P + POWER_Q;
const Segment A = segment(-0.3f, 0.2f, 0.1f, 0.2f, Color{1.0f, 0.5f, 0.25f}, true);
const Segment B = segment(0.3f, -0.1f, 0.3f, 0.3f, Color{0.2f, 0.2f, 0.2f}, true);
const Segment WALL = segment(-0.2f, -0.3f, 0.2f, -0.3f, Color{0.5f, 0.5f, 0.5f}, false);
const Segment DARK = segment(-0.45f, -0.4f, -0.45f, 0.4f, Color{0.0f, 0.0f, 0.0f}, true);
const PointLight P{0.0f, -0.1f, Color{1.0f, 1.0f, 1.0f}};
const PointLight Q{-0.35f, -0.2f, Color{0.5f, 0.0f, 0.0f}};
// Prepared indices: the segments in the order added.
enum : int32_t { INDEX_A = 0, INDEX_B = 1, INDEX_WALL = 2, INDEX_DARK = 3 };

void buildTestScene(Scene& scene) {
    for (const Segment& s : {A, B, WALL, DARK}) scene.addSegment(s);
    scene.pointLights = {P, Q};
    scene.prepare();
}

// Which light a sample or emission came from: its segment, or for a point light -2 (P) or -3 (Q).
int32_t lightKey(int32_t segment, float x, float y) {
    if (segment >= 0) return segment;
    if (x == P.x && y == P.y) return -2;
    if (x == Q.x && y == Q.y) return -3;
    return -100;
}

const std::map<int32_t, double> EXPECTED_SHARE = {
    {INDEX_A, POWER_A / TOTAL}, {INDEX_B, POWER_B / TOTAL}, {-2, POWER_P / TOTAL}, {-3, POWER_Q / TOTAL}};

void expectCount(double count, double n, double p, const std::string& what) {
    EXPECT_NEAR(count, n * p, K * std::sqrt(n * p * (1.0 - p))) << what;
}

TEST(LightSampler, ChoosesEachLightInProportionToItsPowerAndNeverOneWithout) {
    Scene scene;
    buildTestScene(scene);
    LightSampler lights;
    lights.build(scene);
    EXPECT_NEAR(lights.totalPower(), TOTAL, 1e-5);

    const int N = 1000000;
    PixelUniforms random(0x11, 1, 0);
    std::map<int32_t, int> counts;
    double worstPointPdf = 0.0;   // a point light's density is its share
    for (int i = 0; i < N; ++i) {
        const float u0 = random.uniform(), u1 = random.uniform();
        const auto s = lights.sample(VIEWPOINT[0], VIEWPOINT[1], u0, u1);
        ASSERT_TRUE(s.has_value());
        const int32_t key = lightKey(s->segment, s->x, s->y);
        ++counts[key];
        if (s->delta) worstPointPdf = std::max(worstPointPdf, std::fabs(s->pdf - EXPECTED_SHARE.at(key)));
    }
    EXPECT_LT(worstPointPdf, 1e-6);
    EXPECT_EQ(counts.count(INDEX_WALL), 0u);
    EXPECT_EQ(counts.count(INDEX_DARK), 0u);
    EXPECT_EQ(counts.count(-100), 0u);
    for (const auto& [key, share] : EXPECTED_SHARE) expectCount(counts[key], N, share, "light " + std::to_string(key));
}

TEST(LightSampler, PointsAreUniformAlongTheChosenSegment) {
    Scene scene;
    buildTestScene(scene);
    LightSampler lights;
    lights.build(scene);
    const int N = 400000, BINS = 20;
    PixelUniforms random(0x12, 1, 0);
    std::map<int32_t, std::vector<int>> bins = {{INDEX_A, std::vector<int>(BINS)}, {INDEX_B, std::vector<int>(BINS)}};
    for (int i = 0; i < N; ++i) {
        const float u0 = random.uniform(), u1 = random.uniform();
        const auto s = lights.sample(VIEWPOINT[0], VIEWPOINT[1], u0, u1);
        ASSERT_TRUE(s.has_value());
        if (s->delta) continue;
        const Segment& from = s->segment == INDEX_A ? A : B;
        // Along the segment from its start; the point lies on it.
        const bool level = from.x1 != from.x0;
        const double along = level ? (s->x - from.x0) / (from.x1 - from.x0) : (s->y - from.y0) / (from.y1 - from.y0);
        const double across = level ? s->y - from.y0 : s->x - from.x0;
        ASSERT_GE(along, 0.0);
        ASSERT_LE(along, 1.0);
        ASSERT_EQ(across, 0.0);
        // The direction and distance lead from the viewpoint to the point.
        EXPECT_NEAR(VIEWPOINT[0] + s->distance * s->dirX, s->x, 1e-6);
        EXPECT_NEAR(VIEWPOINT[1] + s->distance * s->dirY, s->y, 1e-6);
        ++bins[s->segment][std::min(BINS - 1, static_cast<int>(along * BINS))];
    }
    for (const auto& [index, counts] : bins) {
        int n = 0;
        for (const int c : counts) n += c;
        for (int b = 0; b < BINS; ++b) {
            expectCount(counts[b], n, 1.0 / BINS, "segment " + std::to_string(index) + ", bin " + std::to_string(b));
        }
    }
}

// Deterministic: the density per radian over every direction from the
// viewpoint, summed by the midpoint rule over 2^20 directions, is each
// segment's share of the power, and with the point lights' shares adds up to
// 1.  The integrand is smooth but for its jumps at the four ends, which cost
// the rule at most a step's width times the largest density (under 10) each,
// some 2·10⁻⁴ in all.
TEST(LightSampler, DensitiesPerRadianIntegrateToEachLightsShareAndToOne) {
    Scene scene;
    buildTestScene(scene);
    LightSampler lights;
    lights.build(scene);
    const int M = 1 << 20;
    const double step = 2.0 * PI / M;
    std::map<int32_t, double> integral;
    for (int i = 0; i < M; ++i) {
        const double angle = (i + 0.5) * step;
        const float dx = static_cast<float>(std::cos(angle)), dy = static_cast<float>(std::sin(angle));
        const HitRecord hit = scene.intersect(VIEWPOINT[0], VIEWPOINT[1], dx, dy);
        const float pdf = lights.pdfOfHit(hit, dx, dy);
        if (pdf != 0.0f) integral[hit.segment] += pdf * step;
    }
    EXPECT_EQ(integral.count(INDEX_WALL), 0u);
    EXPECT_EQ(integral.count(INDEX_DARK), 0u);
    EXPECT_NEAR(integral[INDEX_A], POWER_A / TOTAL, 1e-3);
    EXPECT_NEAR(integral[INDEX_B], POWER_B / TOTAL, 1e-3);
    EXPECT_NEAR(integral[INDEX_A] + integral[INDEX_B] + (POWER_P + POWER_Q) / TOTAL, 1.0, 1e-3);
}

// The density a sample reports is the one pdfOfHit gives the ray that meets
// the same point, which is what lets the two strategies' weights add up to 1.
TEST(LightSampler, ASamplesDensityIsTheDensityOfTheHitItLeadsTo) {
    Scene scene;
    buildTestScene(scene);
    LightSampler lights;
    lights.build(scene);
    PixelUniforms random(0x13, 1, 0);
    const float points[][2] = {{0.05f, 0.05f}, {-0.1f, -0.25f}, {0.25f, 0.1f}};
    for (const auto& x : points) {
        for (int i = 0; i < 2000; ++i) {
            const float u0 = random.uniform(), u1 = random.uniform();
            const auto s = lights.sample(x[0], x[1], u0, u1);
            ASSERT_TRUE(s.has_value());
            if (s->delta) continue;
            const HitRecord hit = scene.intersect(x[0], x[1], s->dirX, s->dirY);
            ASSERT_EQ(hit.segment, s->segment);
            EXPECT_NEAR(hit.t, s->distance, 1e-5);
            EXPECT_NEAR(lights.pdfOfHit(hit, s->dirX, s->dirY), s->pdf, 1e-4 * s->pdf);
            EXPECT_EQ(s->radiance.r, hit.color.r);
        }
    }
}

TEST(LightSampler, APointLightGivesItsIntensityOverTheDistance) {
    Scene scene;
    scene.pointLights = {PointLight{0.1f, 0.2f, Color{2.0f, 1.0f, 0.5f}}};
    scene.prepare();
    LightSampler lights;
    lights.build(scene);
    const auto s = lights.sample(0.1f, -0.2f, 0.5f, 0.5f);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->delta);
    EXPECT_FLOAT_EQ(s->pdf, 1.0f);
    EXPECT_FLOAT_EQ(s->distance, 0.4f);
    EXPECT_NEAR(s->dirY, 1.0f, 1e-6);
    // I / r = P / (2π r).
    EXPECT_NEAR(s->radiance.r, 2.0 / (2.0 * PI * 0.4), 1e-5);
    EXPECT_NEAR(s->radiance.b, 0.5 / (2.0 * PI * 0.4), 1e-5);
    // At the light itself there is no direction.
    EXPECT_FALSE(lights.sample(0.1f, 0.2f, 0.5f, 0.5f).has_value());
}

// A point light (power 1 summed over channels), a spot light (2) and a beam
// (1), chosen by power from u0: the point below 1/4, the spot to 3/4, the
// beam above.  The spot, at the origin, gives I / r = P / (s r) inside its
// cone of 90° about +y and nothing outside; light leaves it at the angle
// a − s/2 + s·u.  The beam offers no point to any point of the plane; light
// leaves it at the point of its aperture that u names, along its left normal,
// with the weight P / p.  A spot too narrow for a finite intensity is left out.
TEST(LightSampler, SpotLightsAndBeamsAnswerAsTheirKindsAndAreChosenByPower) {
    Scene scene;
    scene.pointLights = {
        PointLight{0.3f, 0.3f, Color{0.5f, 0.25f, 0.25f}},
        PointLight{0.0f, 0.0f, Color{1.0f, 0.5f, 0.5f}, LightKind::Spot, 90.0f, 90.0f},
        PointLight{0.2f, -0.1f, Color{0.25f, 0.25f, 0.5f}, LightKind::Beam, 0.0f, 360.0f, 0.2f, -0.3f},
        PointLight{0.0f, 0.0f, Color{1.0f, 1.0f, 1.0f}, LightKind::Spot, 0.0f, 1e-40f}};
    scene.prepare();
    LightSampler lights;
    lights.build(scene);
    EXPECT_FLOAT_EQ(lights.totalPower(), 4.0f);   // the too narrow spot left out

    // The spot: inside its cone (45° to either side of +y) and outside it.
    const auto inside = lights.sample(0.1f, 0.3f, 0.5f, 0.5f);
    ASSERT_TRUE(inside.has_value());
    EXPECT_TRUE(inside->delta);
    EXPECT_FLOAT_EQ(inside->pdf, 0.5f);
    const double r = std::hypot(0.1, 0.3);
    EXPECT_NEAR(inside->radiance.r, 1.0 / ((PI / 2) * r), 1e-5);
    EXPECT_FALSE(lights.sample(0.35f, 0.3f, 0.5f, 0.5f).has_value());    // 49° from +y
    EXPECT_TRUE(lights.sample(0.28f, 0.3f, 0.5f, 0.5f).has_value());     // 43°
    EXPECT_FALSE(lights.sample(0.0f, -0.3f, 0.5f, 0.5f).has_value());    // behind it
    // The beam: nothing from anywhere, in its swath or not.
    for (const float x : {0.1f, 0.25f, -0.4f}) EXPECT_FALSE(lights.sample(x, -0.2f, 0.9f, 0.5f).has_value()) << x;

    for (int i = 0; i < 16; ++i) {
        const float u = (i + 0.5f) / 16;
        const auto spot = lights.sampleEmission(0.5f, 0.0f, 0.0f, u);
        ASSERT_TRUE(spot.has_value());
        EXPECT_TRUE(spot->fromPoint);
        EXPECT_NEAR(std::atan2(spot->dirY, spot->dirX), PI / 4 + u * PI / 2, 1e-5) << u;
        EXPECT_FLOAT_EQ(spot->pdfDirection, static_cast<float>(2 / PI));
        EXPECT_FLOAT_EQ(spot->weight.r, 2.0f);   // P / p = 1 / (1/2)
        const auto beam = lights.sampleEmission(0.9f, u, 0.0f, 0.0f);
        ASSERT_TRUE(beam.has_value());
        EXPECT_TRUE(beam->fromPoint);
        EXPECT_FLOAT_EQ(beam->x, 0.2f);
        EXPECT_NEAR(beam->y, -0.1f - 0.2f * u, 1e-6);
        // From (0.2, −0.1) to (0.2, −0.3), edge (0, −1): the left normal is (1, 0).
        EXPECT_EQ(beam->dirX, 1.0f);
        EXPECT_EQ(beam->dirY, 0.0f);
        EXPECT_FLOAT_EQ(beam->weight.b, 2.0f);   // 0.5 / (1/4)
        EXPECT_FLOAT_EQ(beam->pdfPosition, 5.0f);
    }
    const auto point = lights.sampleEmission(0.2f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->x, 0.3f);
}

TEST(LightSampler, ASceneWithoutPowerHasNothingToSample) {
    Scene scene;
    scene.addSegment(WALL);
    scene.addSegment(DARK);
    scene.pointLights = {PointLight{0.0f, 0.0f, Color{}}};
    scene.prepare();
    LightSampler lights;
    lights.build(scene);
    EXPECT_TRUE(lights.empty());
    EXPECT_FALSE(lights.sample(0.1f, 0.1f, 0.5f, 0.5f).has_value());
    EXPECT_FALSE(lights.sampleEmission(0.5f, 0.5f, 0.5f, 0.5f).has_value());
    const HitRecord hit = scene.intersect(-0.6f, 0.0f, 1.0f, 0.0f);
    ASSERT_EQ(hit.segment, 1);
    EXPECT_EQ(lights.pdfOfHit(hit, 1.0f, 0.0f), 0.0f);
}

TEST(LightSampler, KnowsWhichPreparationItWasBuiltFor) {
    Scene scene;
    LightSampler lights;
    EXPECT_FALSE(lights.isBuiltFor(scene));
    buildTestScene(scene);
    EXPECT_FALSE(lights.isBuiltFor(scene));
    lights.build(scene);
    EXPECT_TRUE(lights.isBuiltFor(scene));
    // The same segments again, so the prepared arrays are reused: still a new preparation.
    for (const Segment& s : {A, B, WALL, DARK}) scene.addSegment(s);
    scene.prepare();
    EXPECT_FALSE(lights.isBuiltFor(scene));
    Scene other;
    buildTestScene(other);
    EXPECT_FALSE(lights.isBuiltFor(other));
}

// Light leaving a segment: each side half the time, the angle θ from the
// side's normal with density cos θ / 2 on it, so a bin [a, b] of θ on one
// side holds (sin b − sin a) / 4 of the segment's draws; the density reported
// is |cos θ| / 4 per radian, and the position's 1/ℓ.  From a point light:
// uniform, 1/2π.  The starting weights average to the scene's power per
// channel (each is Φ / p for a light chosen with probability p).
TEST(LightSampler, LightLeavesSegmentsByTheCosineAndPointLightsUniformly) {
    Scene scene;
    buildTestScene(scene);
    LightSampler lights;
    lights.build(scene);
    const int N = 1000000, BINS = 16;
    PixelUniforms random(0x14, 1, 0);
    std::vector<int> sideBins[2] = {std::vector<int>(BINS), std::vector<int>(BINS)};
    std::vector<int> pointBins(BINS);
    int fromA = 0, fromP = 0;
    double weightSum[3] = {0, 0, 0}, weightSquares[3] = {0, 0, 0};
    const double normalA[2] = {-(A.y1 - A.y0) / 0.4, (A.x1 - A.x0) / 0.4};   // side 0's
    // The largest differences from the densities stated above.
    double worstChoice = 0.0, worstPosition = 0.0, worstDirection = 0.0;
    for (int i = 0; i < N; ++i) {
        const float u0 = random.uniform(), u1 = random.uniform(), u2 = random.uniform(), u3 = random.uniform();
        const auto e = lights.sampleEmission(u0, u1, u2, u3);
        ASSERT_TRUE(e.has_value());
        const double w[3] = {e->weight.r, e->weight.g, e->weight.b};
        for (int ch = 0; ch < 3; ++ch) {
            weightSum[ch] += w[ch];
            weightSquares[ch] += w[ch] * w[ch];
        }
        ASSERT_NEAR(std::hypot(e->dirX, e->dirY), 1.0, 1e-6);
        const int32_t key = lightKey(e->segment, e->x, e->y);
        ASSERT_NE(key, -100);
        worstChoice = std::max(worstChoice, std::fabs(e->pdfChoice - EXPECTED_SHARE.at(key)));
        if (key == INDEX_A) {
            ++fromA;
            ASSERT_EQ(e->y, A.y0);
            worstPosition = std::max(worstPosition, std::fabs(e->pdfPosition - 1.0 / 0.4));
            const double sign = e->side == 0 ? 1.0 : -1.0;
            ASSERT_NEAR(e->normalX, sign * normalA[0], 1e-6);
            ASSERT_NEAR(e->normalY, sign * normalA[1], 1e-6);
            const double cosTheta = e->dirX * e->normalX + e->dirY * e->normalY;
            const double sinTheta = e->normalX * e->dirY - e->normalY * e->dirX;
            ASSERT_GE(cosTheta, 0.0);
            worstDirection = std::max(worstDirection, std::fabs(e->pdfDirection - cosTheta / 4.0));
            const double theta = std::atan2(sinTheta, cosTheta);
            const int bin = std::min(BINS - 1, static_cast<int>((theta + PI / 2) / PI * BINS));
            ++sideBins[e->side][bin];
        } else if (key == -2) {
            ++fromP;
            ASSERT_TRUE(e->fromPoint);
            worstDirection = std::max(worstDirection, std::fabs(e->pdfDirection - 1.0 / (2.0 * PI)));
            const double angle = std::atan2(e->dirY, e->dirX) + PI;
            ++pointBins[std::min(BINS - 1, static_cast<int>(angle / (2.0 * PI) * BINS))];
        }
    }
    EXPECT_LT(worstChoice, 1e-6);
    EXPECT_LT(worstPosition, 1e-5);
    EXPECT_LT(worstDirection, 1e-6);
    for (int side = 0; side < 2; ++side) {
        for (int b = 0; b < BINS; ++b) {
            const double lo = -PI / 2 + PI * b / BINS, hi = -PI / 2 + PI * (b + 1) / BINS;
            expectCount(sideBins[side][b], fromA, (std::sin(hi) - std::sin(lo)) / 4.0,
                        "side " + std::to_string(side) + ", bin " + std::to_string(b));
        }
    }
    for (int b = 0; b < BINS; ++b) {
        expectCount(pointBins[b], fromP, 1.0 / BINS, "point light, bin " + std::to_string(b));
    }

    // Φ per channel: A 1.6 (1, 0.5, 0.25), B 1.6 (0.2, 0.2, 0.2), P (1, 1, 1), Q (0.5, 0, 0).
    const double power[3] = {1.6 + 0.32 + 1.0 + 0.5, 0.8 + 0.32 + 1.0, 0.4 + 0.32 + 1.0};
    for (int ch = 0; ch < 3; ++ch) {
        const double mean = weightSum[ch] / N;
        const double error = std::sqrt(std::max(0.0, weightSquares[ch] / N - mean * mean) / (N - 1));
        EXPECT_NEAR(mean, power[ch], BUDGET.z(N) * error + 1e-6 * power[ch]) << "channel " << ch;
    }
}

}  // namespace

namespace {

// Uniform numbers from a script, then from a stream of their own.
class ScriptedUniforms {
public:
    ScriptedUniforms(std::vector<float> script, uint32_t stream) : script_(std::move(script)), rest_(0xD1CE, stream, 0) {}
    float uniform() { return next_ < script_.size() ? script_[next_++] : rest_.uniform(); }

private:
    std::vector<float> script_;
    size_t next_ = 0;
    PixelUniforms rest_;
};

bool finite(Color c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

}  // namespace

// A light whose share of the power rounds to zero (or to a denormal, which
// the render threads flush to zero) is never chosen, not even by u0 = 0, the
// draw whose target no other light's share holds: lights of power 1e-37 and
// 1e6, as segments and as point lights, with and without flushing.  The
// sampler then never hands out a density of 0 nor a weight of infinity, a
// hit on the left-out light has density 0 (so BSDF sampling counts it in
// full), and no estimate of nee or light is NaN or infinite.
TEST(LightSampler, ALightWhoseShareRoundsToZeroIsNeverChosenAndNoEstimateIsNaN) {
    struct Case {
        const char* name;
        bool points;
        bool flush;
    };
    for (const Case& c : {Case{"segments", false, false}, Case{"segments, flushing", false, true},
                          Case{"points", true, false}, Case{"points, flushing", true, true}}) {
        SCOPED_TRACE(c.name);
        MxcsrGuard guard;
        if (c.flush) writeMxcsr(readMxcsr() | MXCSR_FTZ | MXCSR_DAZ);
        Scene scene;
        scene.addSegment(segment(-0.4f, -0.4f, 0.4f, -0.4f, Color{0.5f, 0.5f, 0.5f}, false));
        if (c.points) {
            scene.pointLights.push_back(PointLight{-0.2f, 0.2f, Color{1e-37f, 1e-37f, 1e-37f}});
            scene.pointLights.push_back(PointLight{0.2f, 0.2f, Color{1e6f, 1e6f, 1e6f}});
        } else {
            scene.addSegment(segment(-0.3f, 0.3f, -0.2f, 0.3f, Color{1e-37f, 1e-37f, 1e-37f}, true));
            scene.addSegment(segment(0.2f, 0.3f, 0.3f, 0.3f, Color{1e6f, 1e6f, 1e6f}, true));
        }
        scene.prepare();
        LightSampler lights;
        lights.build(scene);
        ASSERT_FALSE(lights.empty());
        for (const float u0 : {0.0f, 0x1p-24f, 0.5f, 1.0f - 0x1p-24f}) {
            const auto s = lights.sample(0.0f, 0.0f, u0, 0.5f);
            ASSERT_TRUE(s.has_value());
            EXPECT_GT(s->x, 0.0f) << "u0 = " << u0 << " chose the dim light";
            EXPECT_GT(s->pdf, 0.0f);
            EXPECT_TRUE(finite(s->radiance));
            const auto e = lights.sampleEmission(u0, 0.5f, 0.25f, 0.5f);
            ASSERT_TRUE(e.has_value());
            EXPECT_GT(e->x, 0.0f) << "u0 = " << u0 << " chose the dim light";
            EXPECT_TRUE(finite(e->weight));
        }
        if (!c.points) {
            const HitRecord dim = scene.intersect(-0.25f, 0.0f, 0.0f, 1.0f);
            ASSERT_TRUE(dim.found() && dim.emissive);
            EXPECT_EQ(lights.pdfOfHit(dim, 0.0f, 1.0f), 0.0f);
        }

        // The estimators with the choice drawn as 0 at every light sample: nee's
        // draws at the pixel's point, and the light path's first.
        PathSettings settings;
        const View view{-0.5f, -0.5f, 0.5f, 0.5f};
        const PixelGrid grid(view, 16, 16);
        LightPathSettings lightSettings;
        SplatList tracks;
        tracks.reserve(static_cast<size_t>(lightSettings.maxBounces) + 1, 1);
        int nonFinite = 0;
        for (uint32_t i = 0; i < 200; ++i) {
            const float angle = (static_cast<float>(i) + 0.5f) / 200.0f;
            ScriptedUniforms forNee({angle, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f}, i);
            nonFinite += !finite(estimateNee(scene, lights, 0.5f, 0.6f, forNee, settings));
            ScriptedUniforms forLight({0.0f, 0.5f, 0.25f, angle}, 1000 + i);
            tracks.clear();
            traceLightPath(scene, lights, grid, forLight, lightSettings, tracks);
            for (const LightTrack& t : tracks.tracks()) nonFinite += !finite(t.perFraction);
        }
        EXPECT_EQ(nonFinite, 0);
    }
}

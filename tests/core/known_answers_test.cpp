// The known answers over every estimator of the registry: each case's exact box-filtered picture, rendered by the engine.
//
// Each case is a scene, a view of 8 × 8 pixels and the exact mean of the
// picture over each pixel's square; every estimator of ESTIMATORS renders
// it with the box filter (light's own filter) and each pixel's channel must
// lie within K standard errors (estimated from the passes) of the answer,
// plus the bound on the answer's integration error.  A case showing what an
// estimator leaves out (its registry row's leavesOut) is skipped for it: the
// window's estimator knows diffuse segments and one bounce, path meets no
// point or spot light, and only light paths meet a beam.  Every estimate is
// bounded and each pixel's mean gathers thousands of them, so it is normal
// well within the tail used; the file's checks (at most 4 estimators × 11
// cases × 64 pixels × 3 channels, and the beam's flux through 5 lines × 3
// channels under each estimator that renders beams, or else its picture
// against the beam-less one's) share its failure budget
// (tests/support/statistics.h), K Student's quantile for PASSES − 1 degrees
// of freedom.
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
constexpr int FLUX_LINES = 5;
// The cases' pixels, the beam-less picture's pixels (at most 4 estimators) and the flux lines (at most 4).
const stats::Budget BUDGET(4 * 11 * SIDE * SIDE * 3 + 4 * SIDE * SIDE * 3 + 4 * FLUX_LINES * 3);
const double K = BUDGET.z(PASSES);

// Inside the furnace (scene_fixtures.h): Le Σ_{k=0}^{N} ρ^k after N bounces.
constexpr View INSIDE_FURNACE{-0.3f, -0.3f, 0.3f, 0.3f};
// Inside the furnace, clear of the glass the cases below place at x, y > 0.
constexpr View BESIDE_GLASS{-0.3f, -0.3f, 0.0f, 0.0f};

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

Arc arc(float cx, float cy, float r, float start, float sweep, Material material) {
    Arc a;
    a.centerX = cx, a.centerY = cy, a.radius = r;
    a.startAngle = start, a.sweepAngle = sweep;
    a.color = Color{1.0f, 1.0f, 1.0f};
    a.material = material;
    return a;
}

// An absorbing disk of glass of index 1 (it neither reflects nor bends) and
// what it absorbs per unit length.
constexpr double DISK_X = 0.0, DISK_Y = -0.1, DISK_R = 0.2;
const Color DISK_ABSORPTION{3.0f, 1.0f, 0.25f};

// The length of the segment from p to q inside the disk.
double insideDisk(double px, double py, double qx, double qy) {
    const double dx = qx - px, dy = qy - py, fx = px - DISK_X, fy = py - DISK_Y;
    const double a = dx * dx + dy * dy, b = fx * dx + fy * dy, c = fx * fx + fy * fy - DISK_R * DISK_R;
    const double disc = b * b - a * c;
    if (disc <= 0) return 0.0;
    const double t0 = std::max(0.0, (-b - std::sqrt(disc)) / a), t1 = std::min(1.0, (-b + std::sqrt(disc)) / a);
    return t1 > t0 ? (t1 - t0) * std::sqrt(a) : 0.0;
}

// An emissive arc about (cx, cy) of radius r over angles [a0, a1], seen
// from p: Le/2π times the angle its points facing p subtend (a point q
// faces p when its outward normal does, (q − c)·(p − q) > 0; the others the
// arc's own near side hides), by the midpoint rule over the angle, a length
// r dφ subtending |cos θ| r dφ / |p − q|.
double arcLightValue(double le, double cx, double cy, double r, double a0, double a1, double px, double py) {
    const int steps = 100;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double phi = a0 + (i + 0.5) / steps * (a1 - a0);
        const double nx = std::cos(phi), ny = std::sin(phi);
        const double dx = px - (cx + r * nx), dy = py - (cy + r * ny);
        const double facing = nx * dx + ny * dy;
        if (facing > 0) sum += facing * r / (dx * dx + dy * dy);
    }
    return le * sum * (a1 - a0) / steps / (2 * PI);
}

// Its colour is its albedo too: inside the closed circle light keeps
// bouncing, which only the picture's time sees (the view is outside).
const Color ARC_LIGHT{0.6f, 0.2f, 0.4f};
// Clear of the curved lights the cases below place at x, y > 0.
constexpr View BESIDE_LIGHTS{-0.5f, -0.5f, 0.0f, 0.0f};

const Segment LONE_LIGHT = segment(-0.2f, 0.2f, 0.15f, 0.2f, Color{4.0f, 2.0f, 1.0f}, true);
const PointLight POINT_LIGHT{0.1f, 0.75f, Color{3.0f, 1.5f, 0.5f}};
// Above the view's top edge, at x = 0, the boundary between columns 3 and 4:
// its cone of 90° from straight down (−90°) to +x lights the right half of
// the view, whole columns, and not a point of the left half.
const PointLight SPOT_LIGHT{0.0f, 0.75f, Color{3.0f, 1.5f, 0.5f}, LightKind::Spot, -45.0f, 90.0f};
// Its aperture from x = 0.25 to −0.25 above the view: straight down over
// columns 2 to 5, P / w per unit width.
const PointLight BEAM{0.25f, 0.75f, Color{2.0f, 1.0f, 0.5f}, LightKind::Beam, 0.0f, 360.0f, -0.25f, 0.75f};

// The pixel (c, r) square's top left corner in the unit view.
double left(uint32_t c) { return -0.5 + c / static_cast<double>(SIDE); }
double top(uint32_t r) { return 0.5 - r / static_cast<double>(SIDE); }

// The answer of the furnace and of whatever vanishes in it: its value in every pixel, exactly.
double theFurnaceEverywhere(uint32_t, uint32_t, int ch, int bounces, double& error) {
    error = 0.0;
    return furnaceValue(bounces, ch);
}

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
         theFurnaceEverywhere},
        {"a lossless mirror vanishes in the furnace", LEAVES_OUT_NON_DIFFUSE, INSIDE_FURNACE,
         [](Scene& s) {
             addFurnace(s);
             s.addSegment(segment(-0.2f, 0.0f, 0.2f, 0.1f, Color{1.0f, 1.0f, 1.0f}, false, mirrorMaterial()));
         },
         theFurnaceEverywhere},   // the mirror of reflectance 1 only redirects the light
        // Seen from outside the glass (inside, light that total internal
        // reflection traps keeps the answer from being the furnace's).
        {"a lossless glass circle vanishes in the furnace", LEAVES_OUT_NON_DIFFUSE, BESIDE_GLASS,
         [](Scene& s) {
             addFurnace(s);
             s.addArc(arc(0.15f, 0.15f, 0.13f, 0.0f, 7.0f, glassMaterial(1.5f)));
         },
         theFurnaceEverywhere},
        {"a lossless glass loop of an arc and a segment vanishes in the furnace", LEAVES_OUT_NON_DIFFUSE,
         BESIDE_GLASS,
         [](Scene& s) {
             // Counter-clockwise: the arc from −90° to 90° about (0.05, 0.15), then its diameter downwards.
             addFurnace(s);
             s.addArc(arc(0.05f, 0.15f, 0.2f, -1.5707964f, 3.1415927f, glassMaterial(2.0f)));
             s.addSegment(segment(0.05f, 0.35f, 0.05f, -0.05f, Color{1.0f, 1.0f, 1.0f}, false, glassMaterial(2.0f)));
         },
         theFurnaceEverywhere},
        {"a lone light through an absorbing circle of index 1: exp(−a ℓ) over the light's angle",
         LEAVES_OUT_NON_DIFFUSE, UNIT_VIEW,
         [](Scene& s) {
             s.addSegment(LONE_LIGHT);
             s.addArc(arc(float(DISK_X), float(DISK_Y), float(DISK_R), 0.0f, 7.0f,
                          glassMaterial(1.0f, 0.0f, DISK_ABSORPTION)));
         },
         [](uint32_t c, uint32_t r, int ch, int, double& error) {
             const double le = channelOf(LONE_LIGHT.color, ch), a = channelOf(DISK_ABSORPTION, ch);
             // The mean over directions, (1/2π) ∫ le exp(−a ℓ(p, q)) dθ, over the light's points q by the midpoint rule.
             auto f = [&](double px, double py) {
                 const double ex = LONE_LIGHT.x1 - LONE_LIGHT.x0, ly = LONE_LIGHT.y0;
                 const int steps = 200;
                 double sum = 0.0;
                 for (int i = 0; i < steps; ++i) {
                     const double qx = LONE_LIGHT.x0 + (i + 0.5) / steps * ex;
                     const double dx = qx - px, dy = ly - py, r2 = dx * dx + dy * dy;
                     sum += std::exp(-a * insideDisk(px, py, qx, ly)) * std::fabs(dy * ex) / r2;
                 }
                 return le * sum / steps / (2 * PI);
             };
             return squareMean(f, left(c), top(r), 1.0 / SIDE, 16, error);
         }},
        {"an emissive circle alone: Le times the angle it subtends over 2π", LEAVES_OUT_NOTHING, BESIDE_LIGHTS,
         [](Scene& s) {
             Arc a = arc(0.2f, 0.2f, 0.12f, 0.0f, 7.0f, Material{});
             a.color = ARC_LIGHT;
             a.emissive = true;
             s.addArc(a);
         },
         [](uint32_t c, uint32_t r, int ch, int, double& error) {
             const double le = channelOf(ARC_LIGHT, ch);
             auto f = [&](double x, double y) {
                 return le * 2 * std::asin(0.12 / std::hypot(x - 0.2, y - 0.2)) / (2 * PI);
             };
             return squareMean(f, left(c) * 0.5 - 0.25, top(r) * 0.5 - 0.25, 0.5 / SIDE, 64, error);
         }},
        {"an emissive clockwise quarter arc alone: Le times the angle its facing points subtend over 2π",
         LEAVES_OUT_NOTHING, BESIDE_LIGHTS,
         [](Scene& s) {
             Arc a = arc(0.25f, 0.25f, 0.2f, 4.712389f, -1.5707964f, Material{});
             a.color = ARC_LIGHT;
             a.emissive = true;
             s.addArc(a);
         },
         [](uint32_t c, uint32_t r, int ch, int, double& error) {
             const double le = channelOf(ARC_LIGHT, ch);
             auto f = [&](double x, double y) {
                 return arcLightValue(le, 0.25, 0.25, 0.2, 3.1415927, 4.712389, x, y);
             };
             return squareMean(f, left(c) * 0.5 - 0.25, top(r) * 0.5 - 0.25, 0.5 / SIDE, 8, error);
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
        {"a spot light: nothing outside its cone, inside its power over 2π · spread · r", LEAVES_OUT_POINT_LIGHTS,
         UNIT_VIEW, [](Scene& s) { s.pointLights = {SPOT_LIGHT}; },
         [](uint32_t c, uint32_t r, int ch, int, double& error) {
             error = 0.0;
             if (c < SIDE / 2) return 0.0;
             const double power = channelOf(SPOT_LIGHT.power, ch);
             auto f = [&](double x, double y) {
                 return power / (2 * PI * (PI / 2) * std::hypot(x - SPOT_LIGHT.x, y - SPOT_LIGHT.y));
             };
             return squareMean(f, left(c), top(r), 1.0 / SIDE, 64, error);
         }},
        {"a beam: its power over 2π times its width in its swath, nothing outside", LEAVES_OUT_BEAMS, UNIT_VIEW,
         [](Scene& s) { s.pointLights = {BEAM}; },
         [](uint32_t c, uint32_t, int ch, int, double& error) {
             error = 0.0;
             const bool swath = c >= 2 && c < 6;
             return swath ? channelOf(BEAM.power, ch) / (2 * PI * 0.5) : 0.0;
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

// A beam of power P crossing a lossless scene: the power through any line that
// cuts the whole beam is P.  The beam runs down from above the view over x in
// [−0.15, 0.05] to a mirror of reflectance 1 along y = −x, which turns it to
// +x over y in [−0.05, 0.15].  Rows 0 and 1 (y above 0.25) hold the beam
// going down alone, columns 5 to 7 (x above 0.125) the beam going right
// alone; each crosses its line of pixels at right angles, so its length in
// each pixel of the line is the line's thickness h, and the power through
// the line is Σ over its pixels of φ |A| / h = 2π |A| / h · Σ picture.
//
// An estimator whose registry row says it leaves out beams renders the scene
// as if the beam were not there: with a dim diffuse lamp beside the mirror
// (so that the picture is not all black), the picture is the beam-less
// scene's under the same seed, to the bit for one that reads no point light
// at all, within the bound for one that chooses among them.
class BeamFluxOfEveryEstimator : public testing::TestWithParam<EstimatorInfo> {};

const PointLight FLUX_BEAM{0.05f, 0.75f, Color{2.0f, 1.0f, 0.5f}, LightKind::Beam, 0.0f, 360.0f, -0.15f, 0.75f};

EngineSettings beamSettings(Estimator estimator) {
    EngineSettings settings;
    settings.width = settings.height = SIDE;
    settings.view = UNIT_VIEW;
    settings.estimator = estimator;
    settings.pixelFilter = PixelFilter::Box;
    settings.seed = 77;
    settings.threads = 2;
    return settings;
}

// The beam scene with a lamp in the lower left corner, with or without the beam, and its means over PASSES.
PassMeans litMirrorPicture(Estimator estimator, bool withBeam) {
    Scene scene;
    scene.addSegment(segment(-0.25f, 0.25f, 0.25f, -0.25f, Color{1.0f, 1.0f, 1.0f}, false, mirrorMaterial()));
    scene.addSegment(segment(-0.45f, -0.45f, -0.35f, -0.45f, Color{0.5f, 0.5f, 0.5f}, true));
    if (withBeam) scene.pointLights = {FLUX_BEAM};
    scene.prepare();
    Engine engine(beamSettings(estimator));
    return passMeans(engine, scene, PASSES);
}

TEST_P(BeamFluxOfEveryEstimator, IsItsPowerThroughEveryLineOfPixelsThatCutsIt) {
    const EstimatorInfo& info = GetParam();
    if ((info.leavesOut & LEAVES_OUT_BEAMS) != 0) {
        const PassMeans without = litMirrorPicture(info.estimator, false);
        const PassMeans with = litMirrorPicture(info.estimator, true);
        double lit = 0.0;
        for (size_t i = 0; i < with.mean.size(); ++i) {
            lit += without.mean[i];
            const std::string where = std::string(info.name) + " leaves out beams: pixel " +
                                      std::to_string(i / 3 % SIDE) + ", " + std::to_string(i / 3 / SIDE) +
                                      " channel " + std::to_string(i % 3);
            if ((info.leavesOut & LEAVES_OUT_POINT_LIGHTS) != 0) {
                // It reads none of the scene's "lights": the same picture to the bit.
                EXPECT_EQ(with.mean[i], without.mean[i]) << where;
            } else {
                // The beam takes its share of the choices of a light and gives nothing when chosen: the same
                // picture in expectation (the two share the seed, so their difference varies less than this).
                EXPECT_NEAR(with.mean[i], without.mean[i],
                            K * std::hypot(with.standardError[i], without.standardError[i]))
                    << where;
            }
        }
        EXPECT_GT(lit, 0.0) << info.name << ": the lamp lights the picture";
        return;
    }
    const PointLight beam = FLUX_BEAM;
    Scene scene;
    scene.addSegment(segment(-0.25f, 0.25f, 0.25f, -0.25f, Color{1.0f, 1.0f, 1.0f}, false, mirrorMaterial()));
    scene.pointLights = {beam};
    scene.prepare();
    Engine engine(beamSettings(info.estimator));
    // Per pass, the flux through each line: rows 0 and 1, then columns 5, 6 and 7.
    const uint32_t lines[FLUX_LINES][2] = {{0, 1}, {1, 1}, {5, 0}, {6, 0}, {7, 0}};   // {index, is a row}
    double sums[FLUX_LINES][3] = {}, squares[FLUX_LINES][3] = {};
    std::vector<double> previous(3 * static_cast<size_t>(SIDE) * SIDE, 0.0);
    const double perPicture = 2 * PI / SIDE;   // 2π |A| / h with |A| = h² = 1/SIDE²
    for (uint32_t pass = 0; pass < PASSES; ++pass) {
        ASSERT_TRUE(engine.addPasses(scene, 1));
        double flux[FLUX_LINES][3] = {};
        for (uint32_t p = 0; p < SIDE * SIDE; ++p) {
            for (int ch = 0; ch < 3; ++ch) {
                const size_t i = 3 * static_cast<size_t>(p) + ch;
                const double now = engine.sum(i);
                const double added = now - previous[i];
                previous[i] = now;
                for (int l = 0; l < FLUX_LINES; ++l) {
                    const bool row = lines[l][1] == 1;
                    if ((row ? p / SIDE : p % SIDE) == lines[l][0]) flux[l][ch] += perPicture * added;
                }
            }
        }
        for (int l = 0; l < FLUX_LINES; ++l) {
            for (int ch = 0; ch < 3; ++ch) {
                sums[l][ch] += flux[l][ch];
                squares[l][ch] += flux[l][ch] * flux[l][ch];
            }
        }
    }
    for (int l = 0; l < FLUX_LINES; ++l) {
        for (int ch = 0; ch < 3; ++ch) {
            const double mean = sums[l][ch] / PASSES;
            const double standardError =
                std::sqrt(std::max(0.0, squares[l][ch] / PASSES - mean * mean) / (PASSES - 1));
            const double power = channelOf(beam.power, ch);
            // The float sums of the film add rounding of a part in 10⁵.
            EXPECT_NEAR(mean, power, K * standardError + 1e-5 * power)
                << info.name << ": " << (lines[l][1] ? "row " : "column ") << lines[l][0] << " channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Registry, BeamFluxOfEveryEstimator, testing::ValuesIn(ESTIMATORS),
                         [](const testing::TestParamInfo<EstimatorInfo>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Registry, KnownAnswersOfEveryEstimator, testing::ValuesIn(ESTIMATORS),
                         [](const testing::TestParamInfo<EstimatorInfo>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

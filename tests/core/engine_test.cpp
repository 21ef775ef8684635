// Tests of the engine: the same sum for any threads and batching, each pixel its own stream (both estimators), cancelling, the preview, the tile pool, and the mean against the window's estimator.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <chrono>
#include <vector>

#include "float_bits.h"
#include "render/bsdf.h"
#include "render/engine.h"
#include "window/estimator.h"
#include "render/light_sampler.h"
#include "render/light_tracer.h"
#include "render/pixel_sampler.h"
#include "render/tile_pool.h"
#include "window/demo_scene.h"
#include "pass_means.h"
#include "statistics.h"

namespace {

Scene demoScene() {
    Scene scene;
    buildDemoScene(scene, LightPosition{});
    return scene;
}

EngineSettings settingsOf(uint32_t width, uint32_t height, uint32_t threads, uint64_t seed = 0,
                          Estimator estimator = Estimator::Demo, PixelFilter filter = PixelFilter::Point) {
    EngineSettings settings;
    settings.estimator = estimator;
    settings.pixelFilter = filter;
    settings.width = width;
    settings.height = height;
    settings.view = squarePixelView(width, height);
    settings.threads = threads;
    settings.seed = seed;
    return settings;
}

std::vector<double> sumOf(const Engine& engine) {
    const EngineSettings& s = engine.settings();
    std::vector<double> sums(3 * static_cast<size_t>(s.width) * s.height);
    for (size_t i = 0; i < sums.size(); ++i) sums[i] = engine.sum(i);
    return sums;
}

// A light over a diffuse floor with a mirror and a glass triangle, so that
// paths reflect, refract and take draws of every kind; with a point light
// too for nee, whose light samples then choose among both kinds of light.
void addMirrorAndGlass(Scene& scene) {
    scene.addSegment(Segment{-0.2f, 0.4f, 0.2f, 0.4f, Color{2.0f, 1.5f, 1.0f}, true});
    scene.addSegment(Segment{-0.5f, -0.48f, 0.5f, -0.48f, Color{0.3f, 0.8f, 0.4f}, false});
    Segment mirror{-0.45f, -0.45f, -0.1f, -0.45f, Color{0.9f, 0.9f, 0.9f}, false};
    mirror.material = mirrorMaterial();
    scene.addSegment(mirror);
    const float corners[3][2] = {{0.1f, -0.4f}, {0.4f, -0.4f}, {0.25f, -0.15f}};
    for (int i = 0; i < 3; ++i) {
        Segment glass{corners[i][0], corners[i][1], corners[(i + 1) % 3][0], corners[(i + 1) % 3][1],
                      Color{1.0f, 1.0f, 1.0f}, false};
        glass.material = glassMaterial(1.5f, 0.0f, Color{0.5f, 1.0f, 2.0f});   // its pieces inside decay
        scene.addSegment(glass);
    }
}

Scene sceneWithMirrorAndGlass() {
    Scene scene;
    addMirrorAndGlass(scene);
    scene.prepare();
    return scene;
}

Scene sceneWithMirrorGlassAndPointLight() {
    Scene scene;
    addMirrorAndGlass(scene);
    scene.pointLights = {PointLight{-0.3f, 0.1f, Color{1.0f, 2.0f, 3.0f}}};
    scene.prepare();
    return scene;
}

// The estimators the engine runs per pixel, under each pixel filter, each with the scene it is tested on.
struct EstimatorCase {
    Estimator estimator;
    PixelFilter filter;
    Scene (*scene)();
    const char* name;
};
const EstimatorCase ESTIMATORS[] = {
    {Estimator::Demo, PixelFilter::Point, demoScene, "demo"},
    {Estimator::Path, PixelFilter::Point, sceneWithMirrorAndGlass, "path"},
    {Estimator::Nee, PixelFilter::Point, sceneWithMirrorGlassAndPointLight, "nee"},
    {Estimator::Demo, PixelFilter::Box, demoScene, "demo, box filter"},
    {Estimator::Path, PixelFilter::Box, sceneWithMirrorAndGlass, "path, box filter"},
    {Estimator::Nee, PixelFilter::Box, sceneWithMirrorGlassAndPointLight, "nee, box filter"},
};

bool sameBytes(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Engine, TheSumIsTheSameBytesForAnyThreadsAndAnyBatching) {
    // 37 x 23: tiles cut at both edges.  Passes in one call, in 1 + 2 + 3, and one by one.
    for (const EstimatorCase& estimator : ESTIMATORS) {
        SCOPED_TRACE(estimator.name);
        const Scene scene = estimator.scene();
        Engine one(settingsOf(37, 23, 1, 0, estimator.estimator, estimator.filter));
        ASSERT_TRUE(one.addPasses(scene, 6));
        Engine three(settingsOf(37, 23, 3, 0, estimator.estimator, estimator.filter));
        for (const uint32_t count : {1u, 2u, 3u}) ASSERT_TRUE(three.addPasses(scene, count));
        Engine eight(settingsOf(37, 23, 8, 0, estimator.estimator, estimator.filter));
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(eight.addPasses(scene, 1));
        EXPECT_EQ(one.passes(), 6u);
        EXPECT_EQ(three.passes(), 6u);
        EXPECT_EQ(eight.threads(), 8u);
        EXPECT_TRUE(sameBytes(sumOf(three), sumOf(one)));
        EXPECT_TRUE(sameBytes(sumOf(eight), sumOf(one)));
    }
}

// Blocks of passes: 2 · PASS_BLOCK + 3 passes, so a last block that is not
// whole.  Each block after the first rendered by an engine of its own
// (restartAt) and folded in (addBlock), for light part by part of its paths
// (addLightPart), or whole blocks a call each: the same bytes as the passes
// in one call.
TEST(Engine, BlocksRenderedApartAndFoldedInOrderAreTheSumOfOneEngine) {
    const uint32_t passes = 2 * PASS_BLOCK + 3;
    std::vector<EstimatorCase> cases(std::begin(ESTIMATORS), std::end(ESTIMATORS));
    cases.push_back({Estimator::Light, PixelFilter::Point, sceneWithMirrorAndGlass, "light"});
    for (const EstimatorCase& estimator : cases) {
        SCOPED_TRACE(estimator.name);
        const Scene scene = estimator.scene();
        const EngineSettings settings = settingsOf(37, 23, 3, 0, estimator.estimator, estimator.filter);
        Engine one(settings);
        ASSERT_TRUE(one.addPasses(scene, passes));

        Engine folded(settingsOf(37, 23, 2, 0, estimator.estimator, estimator.filter));
        for (const uint32_t count : {1u, 1u, 2u, PASS_BLOCK - 4}) ASSERT_TRUE(folded.addPasses(scene, count));
        // Light's blocks after the first come apart in parts of their paths, each folded in on its own.
        const bool light = estimator.estimator == Estimator::Light;
        const uint32_t parts = light ? LIGHT_PATH_PARTS : 1;
        for (uint32_t first = PASS_BLOCK; first < passes; first += PASS_BLOCK) {
            const uint32_t count = std::min(PASS_BLOCK, passes - first);
            for (uint32_t part = 0; part < parts; ++part) {
                Engine apart(settingsOf(37, 23, 1 + (first + part) % 5, 0, estimator.estimator, estimator.filter));
                apart.restartAt(first);
                ASSERT_TRUE(light ? apart.addLightPart(scene, count, part) : apart.addPasses(scene, count));
                EXPECT_EQ(apart.passes(), part + 1 == parts ? first + count : first);
                folded.addBlock(apart.sumHigh(), apart.sumLow(), part + 1 == parts ? count : 0);
            }
        }
        EXPECT_EQ(folded.passes(), passes);
        EXPECT_TRUE(sameBytes(sumOf(folded), sumOf(one)));

        Engine byBlocks(settings);
        for (uint32_t done = 0; done < passes; done += PASS_BLOCK) {
            ASSERT_TRUE(byBlocks.addPasses(scene, std::min(PASS_BLOCK, passes - done)));
        }
        EXPECT_TRUE(sameBytes(sumOf(byBlocks), sumOf(one)));

    }
}

// Folding keeps both what rounding the picture's hi loses and the block's
// own lo: 2^24 + 1 + 0.25 + 0.5 + 0.125 is not a float, but hi + lo holds it.
TEST(Engine, AFoldedBlockKeepsWhatRoundingLoses) {
    Engine engine(settingsOf(1, 1, 1));
    const Color high0{16777216.0f, 1.0f, 0.0f}, low0{0.0f, 0.0f, 0.0f};
    engine.addBlock(&high0, &low0, PASS_BLOCK);
    const Color high1{1.0f, 16777216.0f, 3.0f}, low1{0.25f, 0.5f, -0.5f};
    engine.addBlock(&high1, &low1, PASS_BLOCK);
    const Color high2{0.5f, 0.125f, 0.0f}, low2{0.125f, 0.0f, 0.0f};
    engine.addBlock(&high2, &low2, 3);
    EXPECT_EQ(engine.passes(), 2 * PASS_BLOCK + 3);
    EXPECT_EQ(engine.sum(0), 16777217.875);
    EXPECT_EQ(engine.sum(1), 16777217.625);
    EXPECT_EQ(engine.sum(2), 2.5);
}

TEST(Engine, EachPixelAddsItsOwnStreamsEstimatesInPassOrder) {
    const uint32_t width = 20, height = 9;
    const uint64_t seed = 0x123456789ull;
    for (const EstimatorCase& estimator : ESTIMATORS) {
        SCOPED_TRACE(estimator.name);
        const Scene scene = estimator.scene();
        const EngineSettings settings = settingsOf(width, height, 4, seed, estimator.estimator, estimator.filter);
        Engine engine(settings);
        ASSERT_TRUE(engine.addPasses(scene, 3));
        const PixelPositions positions(settings.view, width, height);
        LightSampler lights;
        lights.build(scene);
        for (uint32_t r = 0; r < height; ++r) {
            for (uint32_t c = 0; c < width; ++c) {
                double expected[3] = {0, 0, 0};
                for (uint32_t pass = 1; pass <= 3; ++pass) {
                    const Color L = estimatePixel(scene, lights, settings, positions, c, r, pass);
                    expected[0] += L.r;
                    expected[1] += L.g;
                    expected[2] += L.b;
                }
                // Three floats' sum needs far fewer than the 48 bits hi + lo hold: it is exact.
                for (int i = 0; i < 3; ++i) {
                    ASSERT_EQ(engine.sum(3 * (r * width + c) + i), expected[i]) << c << ", " << r << " channel " << i;
                }
            }
        }
    }
}

TEST(Engine, ThePointFilterIsTheDefaultAndTheBoxFilterAnother) {
    for (const Estimator estimator : {Estimator::Demo, Estimator::Path}) {
        const Scene scene = estimator == Estimator::Demo ? demoScene() : sceneWithMirrorAndGlass();
        Engine byDefault(settingsOf(16, 16, 2, 0, estimator));
        Engine point(settingsOf(16, 16, 2, 0, estimator, PixelFilter::Point));
        Engine box(settingsOf(16, 16, 2, 0, estimator, PixelFilter::Box));
        for (Engine* engine : {&byDefault, &point, &box}) ASSERT_TRUE(engine->addPasses(scene, 2));
        EXPECT_TRUE(sameBytes(sumOf(point), sumOf(byDefault)));
        EXPECT_FALSE(sameBytes(sumOf(box), sumOf(point)));
    }
}

TEST(Engine, SeedsSelectOtherStreamsAndResetStartsOver) {
    for (const EstimatorCase& estimator : ESTIMATORS) {
        SCOPED_TRACE(estimator.name);
        const Scene scene = estimator.scene();
        auto sumWithSeed = [&](uint64_t seed) {
            Engine engine(settingsOf(16, 16, 2, seed, estimator.estimator, estimator.filter));
            EXPECT_TRUE(engine.addPasses(scene, 2));
            return sumOf(engine);
        };
        const std::vector<double> zero = sumWithSeed(0);
        EXPECT_FALSE(sameBytes(sumWithSeed(1), zero));
        EXPECT_FALSE(sameBytes(sumWithSeed(1ull << 32), zero));   // the seed's high word is used too
        EXPECT_TRUE(sameBytes(sumWithSeed(0), zero));
    }

    const Scene scene = demoScene();
    Engine twoPasses(settingsOf(16, 16, 2));
    ASSERT_TRUE(twoPasses.addPasses(scene, 2));
    const std::vector<double> zero = sumOf(twoPasses);
    Engine engine(settingsOf(16, 16, 2));
    ASSERT_TRUE(engine.addPasses(scene, 5));
    engine.reset();
    EXPECT_EQ(engine.passes(), 0u);
    EXPECT_TRUE(sameBytes(sumOf(engine), std::vector<double>(zero.size(), 0.0)));
    ASSERT_TRUE(engine.addPasses(scene, 2));
    EXPECT_TRUE(sameBytes(sumOf(engine), zero));   // pass 1 again, not pass 6
}

// ---- the light estimator: pieces of paths from the lights, added by tiles ----

// A furnace-like box of bright, nearly white walls with a mirror and a glass
// triangle inside: light paths there run long, so that a chunk's list of
// pieces fills up and is added in several rounds.
Scene longPathScene() {
    Scene box;
    const float e = 0.6f;
    const Color wall{0.97f, 0.95f, 0.9f};
    box.addSegment(Segment{-e, -e, e, -e, wall, false});
    box.addSegment(Segment{e, -e, e, e, wall, false});
    box.addSegment(Segment{e, e, -e, e, wall, false});
    box.addSegment(Segment{-e, e, -e, -e, wall, false});
    box.addSegment(Segment{-0.2f, 0.4f, 0.2f, 0.4f, Color{2.0f, 1.5f, 1.0f}, true});
    box.prepare();
    return box;
}

// Knuth's two-sum, as the engine adds.
void addTwoSum(double& hi, double& lo, float x) {
    const float h = static_cast<float>(hi), l = static_cast<float>(lo);
    const float sum = h + x;
    const float xPart = sum - h;
    const float hiPart = sum - xPart;
    lo = l + ((h - hiPart) + (x - xPart));
    hi = sum;
}

TEST(Engine, TheLightEstimatorAddsEveryPathsPiecesInPathOrderWhateverTheThreads) {
    const uint32_t width = 150, height = 90;   // 3 × 2 tiles, cut at the right and bottom
    const Scene scene = sceneWithMirrorAndGlass();
    EngineSettings settings = settingsOf(width, height, 3, 5, Estimator::Light);
    Engine engine(settings);
    ASSERT_TRUE(engine.addPasses(scene, 2));
    // The same pieces, traced one path after another and added pixel by pixel in that order.
    LightSampler lights;
    lights.build(scene);
    const PixelGrid grid(settings.view, width, height);
    const uint32_t paths = lightPathsPerPass(width, height);
    const LightPathSettings path{static_cast<int>(settings.bounces), paths};
    std::vector<double> hi(3 * width * height, 0.0), lo(3 * width * height, 0.0);
    SplatList splats;
    splats.reserve(static_cast<size_t>(paths) * (settings.bounces + 1), 1);
    for (uint32_t pass = 1; pass <= 2; ++pass) {
        splats.clear();
        for (uint32_t k = 0; k < paths; ++k) {
            PixelUniforms random(settings.seed, k, pass, StreamUse::LightPath);
            traceLightPath(scene, lights, grid, random, path, splats);
        }
        ASSERT_GT(splats.tracks().size(), paths);
        for (const LightTrack& track : splats.tracks()) {
            splatTrack(track, PixelRect{0, 0, width, height}, [&](uint32_t c, uint32_t r, Color share) {
                const size_t i = 3 * (static_cast<size_t>(r) * width + c);
                addTwoSum(hi[i], lo[i], share.r);
                addTwoSum(hi[i + 1], lo[i + 1], share.g);
                addTwoSum(hi[i + 2], lo[i + 2], share.b);
            });
        }
    }
    int lit = 0;
    for (size_t i = 0; i < hi.size(); ++i) {
        ASSERT_EQ(engine.sum(i), hi[i] + lo[i]) << "pixel " << i / 3 << " channel " << i % 3;
        lit += hi[i] > 0;
    }
    EXPECT_GT(lit, static_cast<int>(hi.size()) / 2);

    // Long paths fill the chunks' lists: the same bytes for any threads and batching all the same.
    const Scene longPaths = longPathScene();
    Engine one(settingsOf(width, height, 1, 0, Estimator::Light));
    ASSERT_TRUE(one.addPasses(longPaths, 3));
    Engine seven(settingsOf(width, height, 7, 0, Estimator::Light));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(seven.addPasses(longPaths, 1));
    EXPECT_TRUE(sameBytes(sumOf(seven), sumOf(one)));
    Engine otherSeed(settingsOf(width, height, 7, 1, Estimator::Light));
    ASSERT_TRUE(otherSeed.addPasses(longPaths, 3));
    EXPECT_FALSE(sameBytes(sumOf(otherSeed), sumOf(one)));

    // Fewer cells than threads (threads without a region of their own), and
    // blocks after the first, whose regions are cut again each call.
    Engine flatOne(settingsOf(40, 3, 1, 0, Estimator::Light));
    ASSERT_TRUE(flatOne.addPasses(longPaths, PASS_BLOCK + 3));
    Engine flatSeven(settingsOf(40, 3, 7, 0, Estimator::Light));
    for (const uint32_t count : {2u, PASS_BLOCK - 2, 3u}) ASSERT_TRUE(flatSeven.addPasses(longPaths, count));
    EXPECT_TRUE(sameBytes(sumOf(flatSeven), sumOf(flatOne)));
}

// A light block after the first comes in LIGHT_PATH_PARTS parts: part p of
// a pass is paths ⌊N p / P⌋ .. ⌊N (p + 1) / P⌋ − 1 of it, each path once,
// added in path order from zero, the passes counted with the last part.
TEST(Engine, EachLightPartHoldsItsOwnPathsOfThePass) {
    const uint32_t width = 60, height = 40;
    const Scene scene = sceneWithMirrorAndGlass();
    const EngineSettings settings = settingsOf(width, height, 3, 5, Estimator::Light);
    LightSampler lights;
    lights.build(scene);
    const PixelGrid grid(settings.view, width, height);
    const uint32_t paths = lightPathsPerPass(width, height);
    const LightPathSettings path{static_cast<int>(settings.bounces), paths};
    const uint32_t pass = PASS_BLOCK + 1;
    SplatList splats;
    splats.reserve(static_cast<size_t>(paths) * (settings.bounces + 1), 1);
    for (uint32_t part = 0; part < LIGHT_PATH_PARTS; ++part) {
        SCOPED_TRACE(part);
        Engine engine(settings);
        engine.restartAt(PASS_BLOCK);
        ASSERT_TRUE(engine.addLightPart(scene, 1, part));
        EXPECT_EQ(engine.passes(), part + 1 == LIGHT_PATH_PARTS ? pass : PASS_BLOCK);
        splats.clear();
        const uint64_t first = static_cast<uint64_t>(paths) * part / LIGHT_PATH_PARTS;
        const uint64_t end = static_cast<uint64_t>(paths) * (part + 1) / LIGHT_PATH_PARTS;
        for (uint32_t k = static_cast<uint32_t>(first); k < end; ++k) {
            PixelUniforms random(settings.seed, k, pass, StreamUse::LightPath);
            traceLightPath(scene, lights, grid, random, path, splats);
        }
        std::vector<double> hi(3 * width * height, 0.0), lo(3 * width * height, 0.0);
        for (const LightTrack& track : splats.tracks()) {
            splatTrack(track, PixelRect{0, 0, width, height}, [&](uint32_t c, uint32_t r, Color share) {
                const size_t i = 3 * (static_cast<size_t>(r) * width + c);
                addTwoSum(hi[i], lo[i], share.r);
                addTwoSum(hi[i + 1], lo[i + 1], share.g);
                addTwoSum(hi[i + 2], lo[i + 2], share.b);
            });
        }
        // The same bits but on the x87 level, whose pieces may round their last
        // bits otherwise here than in the engine; one path more or less
        // changes the pixels it crosses by a share of the few paths there.
        double brightest = 0.0;
        for (size_t i = 0; i < hi.size(); ++i) brightest = std::max(brightest, hi[i] + lo[i]);
        int lit = 0;
        for (size_t i = 0; i < hi.size(); ++i) {
            ASSERT_NEAR(engine.sum(i), hi[i] + lo[i], 1e-6 * brightest) << "pixel " << i / 3 << " channel " << i % 3;
            lit += hi[i] > 0;
        }
        EXPECT_GT(lit, static_cast<int>(hi.size()) / 4);
    }
}

// nee's lights are the scene's as last prepared: a light moved (the arrays
// reused, the same count) or a point light added shows in the next passes,
// as in an engine that never saw the scene before.
// A track whose power decays, e^(−k f) at the fraction f of it, gives each
// pixel the integral over the pixel's fractions: over the whole track the
// shares sum to (1 − e^(−k)) / k, per channel (k = 0: the track's length,
// 1).  Cut into tiles, every pixel gets the same bits as from the whole
// rectangle.
TEST(LightTracks, ADecayingTrackGivesEachPixelTheIntegralOfItsPowerInAnyTile) {
    const uint32_t width = 12, height = 8;
    LightTrack track{0.3f, 7.9f, 11.6f, 0.2f, {1.0f, 2.0f, 0.5f}};
    track.decay = Color{0.0f, 1.5f, 40.0f};
    double sums[3] = {0.0, 0.0, 0.0};
    std::vector<Color> whole(width * height);
    splatTrack(track, PixelRect{0, 0, width, height}, [&](uint32_t c, uint32_t r, Color share) {
        whole[r * width + c] = share;
        sums[0] += share.r, sums[1] += share.g, sums[2] += share.b;
    });
    const double k[3] = {0.0, 1.5, 40.0}, power[3] = {1.0, 2.0, 0.5};
    for (int ch = 0; ch < 3; ++ch) {
        const double integral = k[ch] == 0.0 ? 1.0 : (1.0 - std::exp(-k[ch])) / k[ch];
        EXPECT_NEAR(sums[ch], power[ch] * integral, 1e-5 * power[ch] * integral) << "channel " << ch;
    }
    for (uint32_t r0 = 0; r0 < height; r0 += 4) {
        for (uint32_t c0 = 0; c0 < width; c0 += 4) {
            splatTrack(track, PixelRect{c0, r0, c0 + 4, r0 + 4}, [&](uint32_t c, uint32_t r, Color share) {
                const Color& w = whole[r * width + c];
                EXPECT_TRUE(share.r == w.r && share.g == w.g && share.b == w.b) << "pixel " << c << ", " << r;
            });
        }
    }
}

// Every region a track adds to is among the regions it is binned in, each
// once: tracks along and across cell borders (where the cuts fall), through
// corners, at the picture's edges, and random, over one region, even cuts,
// and uneven cuts with regions of one cell.  And tracks through each
// region's corners a few float steps to either side, at slopes from level
// to steep: binning takes a track's x where it crosses a band's edge rows,
// the walk settles each pixel by its own crossings, which round otherwise,
// and only the bins' margin covers the difference.
// Tracks through the corners of `regions`' rectangles, each corner moved
// up to three float steps along x and y, lines through it at slopes from
// level to steep, both ways, and upright ones; the ends on the picture.
std::vector<LightTrack> cornerTracks(const SplatRegions& regions) {
    const float w = static_cast<float>(regions.width()), h = static_cast<float>(regions.height());
    std::vector<LightTrack> tracks;
    const float slopes[] = {0.0f, 1e-6f, 0.01f, 0.3f, 1.0f, 3.0f, 97.0f, 1e6f};
    auto nudged = [](float v, int steps) {
        for (int k = 0; k < std::abs(steps); ++k) v = std::nextafter(v, steps > 0 ? 1e9f : -1e9f);
        return v;
    };
    for (uint32_t region = 0; region < regions.count(); ++region) {
        const PixelRect rect = regions.rect(region);
        const float corners[][2] = {{float(rect.c0), float(rect.r0)}, {float(rect.c0), float(rect.r1)},
                                    {float(rect.c1), float(rect.r1)}};
        for (const auto& corner : corners) {
            for (int nx = -3; nx <= 3; ++nx) {
                for (int ny = -3; ny <= 3; ++ny) {
                    const float px = nudged(corner[0], nx), py = nudged(corner[1], ny);
                    for (const float slope : slopes) {
                        for (const float sign : {1.0f, -1.0f}) {
                            const float dx = 7.3f / std::sqrt(1.0f + slope * slope), dy = sign * slope * dx;
                            tracks.push_back({std::clamp(px - dx, 0.0f, w), std::clamp(py - dy, 0.0f, h),
                                              std::clamp(px + 1.7f * dx, 0.0f, w), std::clamp(py + 1.7f * dy, 0.0f, h),
                                              {}});
                        }
                    }
                    tracks.push_back({px, std::clamp(py - 5.1f, 0.0f, h), px, std::clamp(py + 4.9f, 0.0f, h), {}});
                }
            }
        }
    }
    return tracks;
}

TEST(LightBins, EveryRegionATrackAddsToIsARegionItIsBinnedIn) {
    const uint32_t width = 64, height = 48;   // 8 × 6 cells of 8 pixels
    const float w = 64.0f, h = 48.0f;
    std::vector<LightTrack> tracks = {
        {0.0f, 0.0f, w, h, {}},            // the diagonal
        {0.0f, 8.0f, w, 8.0f, {}},         // along a cell row border
        {0.0f, 7.999f, w, 8.001f, {}},     // shallow across it
        {8.0f, 0.0f, 8.0f, h, {}},         // along a cell column border
        {7.999f, 0.0f, 8.001f, h, {}},     // steep across it
        {3.0f, 13.0f, 13.0f, 3.0f, {}},    // through a corner
        {0.0f, 0.0f, w, 0.0f, {}},         // along the top edge
        {0.0f, h, w, h, {}},               // along the bottom edge
        {w, 0.0f, w, h, {}},               // along the right edge
        {40.5f, 47.999f, 41.0f, h, {}},    // ending on the bottom edge
        {1.0f, 1.0f, 1.5f, 1.25f, {}},     // inside one pixel
    };
    std::srand(7);
    for (int k = 0; k < 2000; ++k) {
        auto at = [](float extent) { return extent * static_cast<float>(std::rand()) / RAND_MAX; };
        tracks.push_back({at(w), at(h), at(w), at(h), {}});
    }
    for (const uint32_t count : {1u, 6u, 13u, 48u}) {
        SplatRegions regions(width, height, count);
        if (count == 13) {
            std::vector<uint64_t> work(regions.cells(), 1);
            work[9] = work[10] = work[17] = 200;   // uneven cuts, narrow regions around those cells
            regions.balance(work.data());
        }
        std::vector<LightTrack> all = tracks;
        for (const LightTrack& corner : cornerTracks(regions)) all.push_back(corner);
        for (LightTrack track : all) {
            track.perFraction = Color{1.0f, 1.0f, 1.0f};
            std::vector<int> binned(regions.count(), 0);
            regions.forEachRegionTouched(track, [&](uint32_t region) {
                ASSERT_LT(region, regions.count());
                ++binned[region];
            });
            for (uint32_t region = 0; region < regions.count(); ++region) {
                EXPECT_LE(binned[region], 1) << "region " << region << " visited twice";
                bool adds = false;
                splatTrack(track, regions.rect(region), [&](uint32_t, uint32_t, Color) { adds = true; });
                EXPECT_TRUE(!adds || binned[region] == 1)
                    << count << " regions: track (" << track.x0 << ", " << track.y0 << ") - (" << track.x1 << ", "
                    << track.y1 << ") adds to region " << region << " but is not binned there";
            }
        }
    }
}

TEST(Engine, TheLightsFollowTheSceneWhenItIsPreparedAgain) {
    auto prepareWithLightAt = [](Scene& scene, float lightY, bool pointLight) {
        scene.addSegment(Segment{-0.2f, lightY, 0.2f, lightY, Color{2.0f, 1.5f, 1.0f}, true});
        scene.addSegment(Segment{-0.5f, -0.3f, 0.5f, -0.3f, Color{0.5f, 0.5f, 0.5f}, false});
        scene.pointLights.clear();
        if (pointLight) scene.pointLights.push_back(PointLight{0.3f, 0.0f, Color{1.0f, 1.0f, 1.0f}});
        scene.prepare();
    };
    const EngineSettings settings = settingsOf(16, 16, 2, 0, Estimator::Nee);
    Scene scene;
    prepareWithLightAt(scene, 0.4f, false);
    Engine engine(settings);
    ASSERT_TRUE(engine.addPasses(scene, 2));
    const std::vector<double> before = sumOf(engine);
    for (const bool pointLight : {false, true}) {
        SCOPED_TRACE(pointLight ? "a point light added" : "the light moved");
        prepareWithLightAt(scene, 0.2f, pointLight);
        engine.reset();
        ASSERT_TRUE(engine.addPasses(scene, 2));
        Engine fresh(settings);
        ASSERT_TRUE(fresh.addPasses(scene, 2));
        EXPECT_TRUE(sameBytes(sumOf(engine), sumOf(fresh)));
        EXPECT_FALSE(sameBytes(sumOf(engine), before));
    }
}

TEST(Engine, TheMeanIsTheSumOverThePassesRoundedOnce) {
    const Scene scene = demoScene();
    Engine engine(settingsOf(8, 8, 2));
    Image image(8, 8);
    image.pixels[3] = Color{9, 9, 9};
    engine.mean(image);   // before any pass: zero, not NaN
    EXPECT_TRUE(sameBits(image.pixels[3], Color{0, 0, 0}));
    ASSERT_TRUE(engine.addPasses(scene, 3));
    engine.mean(image);
    for (uint32_t i = 0; i < 64; ++i) {
        ASSERT_TRUE(sameBits(image.pixels[i], Color{static_cast<float>(engine.sum(3 * i) / 3),
                                                    static_cast<float>(engine.sum(3 * i + 1) / 3),
                                                    static_cast<float>(engine.sum(3 * i + 2) / 3)}));
    }
    const std::unique_ptr<Image> taken = engine.takeMean();   // the same, in the sum's memory
    for (uint32_t i = 0; i < 64; ++i) ASSERT_TRUE(sameBits(taken->pixels[i], image.pixels[i]));
}

TEST(Engine, ACancelledCallAddsNoPassAndTheEngineGoesOnAfterReset) {
    for (const Estimator estimator : {Estimator::Demo, Estimator::Light}) {
        const Scene scene = demoScene();
        Engine engine(settingsOf(64, 64, 3, 0, estimator));
        const std::atomic<bool> cancelled{true};
        EXPECT_FALSE(engine.addPasses(scene, 4, &cancelled));
        EXPECT_EQ(engine.passes(), 0u);
        engine.reset();
        const std::atomic<bool> goOn{false};
        EXPECT_TRUE(engine.addPasses(scene, 1, &goOn));
        Engine fresh(settingsOf(64, 64, 1, 0, estimator));
        ASSERT_TRUE(fresh.addPasses(scene, 1));
        EXPECT_TRUE(sameBytes(sumOf(engine), sumOf(fresh)));
    }
}

// A cancel that comes while the only tile (the engine's are 16 pixels a side) is being rendered: the call stops
// part-way through the tile and says so (the pool had started its one index, so only the tile can tell), and
// after reset() the engine's passes are a fresh engine's bytes.
TEST(Engine, ACancelWithinATileStopsTheCallAndItSaysSo) {
    const Scene scene = sceneWithMirrorGlassAndPointLight();
    constexpr uint32_t ONE_TILE = 16;
    Engine engine(settingsOf(ONE_TILE, ONE_TILE, 1, 0, Estimator::Nee));
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine.addPasses(scene, 4096, &cancel)) << "4096 passes of a tile in "
                                                         << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s";
    canceller.join();
    EXPECT_EQ(engine.passes(), 0u);
    engine.reset();
    const std::atomic<bool> goOn{false};
    ASSERT_TRUE(engine.addPasses(scene, 2, &goOn));
    Engine fresh(settingsOf(ONE_TILE, ONE_TILE, 1, 0, Estimator::Nee));
    ASSERT_TRUE(fresh.addPasses(scene, 2));
    EXPECT_TRUE(sameBytes(sumOf(engine), sumOf(fresh)));
}

TEST(Engine, TheLightEstimatorsPreviewAtStepOneIsItsFirstPass) {
    const Scene scene = sceneWithMirrorAndGlass();
    Engine engine(settingsOf(19, 10, 3, 0, Estimator::Light));
    Image preview(19, 10);
    ASSERT_TRUE(engine.preview(scene, 1, preview));
    EXPECT_EQ(engine.passes(), 0u);
    ASSERT_TRUE(engine.addPasses(scene, 1));
    Image pass(19, 10);
    engine.mean(pass);
    // The preview's plain float sums against the pass's compensated ones: the same to float rounding.
    for (uint32_t i = 0; i < 19 * 10; ++i) {
        EXPECT_NEAR(preview.pixels[i].g, pass.pixels[i].g, 1e-5f * (1.0f + pass.pixels[i].g)) << i;
    }
}

// At step s the preview traces ⌈N / s⌉ of pass 1's N paths, each weighted as one of that many: the picture of a
// pass with that many paths.  With N a multiple of s, s such previews' mean of a pixel has the weight of a whole
// pass for every path, so it lies near pass 1's; and one preview alone is not pass 1 (fewer paths).
TEST(Engine, TheLightEstimatorsPreviewTracesAStepthOfThePassWeightedAsAWholePass) {
    const struct {
        uint32_t width, height, step, paths;
    } cases[] = {{512, 512, 8, 4096}, {256, 256, 4, 4096}, {19, 10, 1, 838}, {19, 10, 4, 210}, {1, 1, 9, 8}};
    for (const auto& c : cases) EXPECT_EQ(lightPreviewPaths(c.width, c.height, c.step), c.paths) << c.width << "x" << c.height;

    const Scene scene = sceneWithMirrorAndGlass();
    const uint32_t side = 64;   // 4096 paths a pass
    Engine engine(settingsOf(side, side, 3, 0, Estimator::Light));
    Image preview(side, side);
    ASSERT_TRUE(engine.preview(scene, 4, preview));
    ASSERT_TRUE(engine.addPasses(scene, 1));
    Image pass(side, side);
    engine.mean(pass);
    double previewTotal = 0, passTotal = 0;
    bool differs = false;
    for (uint32_t i = 0; i < side * side; ++i) {
        previewTotal += preview.pixels[i].g;
        passTotal += pass.pixels[i].g;
        differs = differs || preview.pixels[i].g != pass.pixels[i].g;
    }
    EXPECT_TRUE(differs);
    // Fixed seeds, so no chance in it: a quarter of the paths at four times the weight agree with the pass to
    // their noise (the ratio within 0.5 of 1), where a weight of 1 / N would give a quarter of it.
    EXPECT_GT(passTotal, 0.0);
    EXPECT_NEAR(previewTotal / passTotal, 1.0, 0.5) << previewTotal << " against " << passTotal;
}

TEST(Engine, ThePreviewFillsEachBlockWithPassOnesEstimateAtItsCorner) {
    const Scene scene = demoScene();
    const uint32_t width = 19, height = 10, step = 4;   // blocks cut at the right and bottom
    Engine engine(settingsOf(width, height, 3));
    Image preview(width, height);
    ASSERT_TRUE(engine.preview(scene, step, preview));
    EXPECT_EQ(engine.passes(), 0u);
    Engine onePass(settingsOf(width, height, 1));
    ASSERT_TRUE(onePass.addPasses(scene, 1));
    Image pass(width, height);
    onePass.mean(pass);
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t c = 0; c < width; ++c) {
            ASSERT_TRUE(sameBits(preview.at(c, r), pass.at(c - c % step, r - r % step))) << c << ", " << r;
        }
    }
}

// Without a thread count the engine runs on as many threads as the
// processors the process may run on: narrowing the affinity mask to one
// processor, then two, narrows the engine's threads, and the picture stays
// the same bytes.
TEST(Engine, WithoutAThreadCountItRunsOnTheProcessorsItMayUse) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
    }
    const Scene scene = demoScene();
    Engine reference(settingsOf(24, 24, 3));
    ASSERT_TRUE(reference.addPasses(scene, 2));
    for (size_t count : {size_t(1), size_t(2)}) {
        if (cpus.size() < count) continue;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t k = 0; k < count; ++k) CPU_SET(cpus[k], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        Engine engine(settingsOf(24, 24, 0));
        const uint32_t threads = engine.threads();
        const bool added = engine.addPasses(scene, 2);
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        EXPECT_EQ(threads, count);
        ASSERT_TRUE(added);
        EXPECT_TRUE(sameBytes(sumOf(engine), sumOf(reference)));
    }
}

// ---- the tile pool ----

struct Visits {
    std::mutex lock;
    std::vector<int> count;
    uint32_t cancelAt = UINT32_MAX;
    std::atomic<bool>* cancel = nullptr;
    int startedCancelled = 0;   // indices whose task began after the cancel
};

void visit(void* context, uint32_t index) {
    Visits& v = *static_cast<Visits*>(context);
    std::lock_guard<std::mutex> hold(v.lock);
    ++v.count[index];
    if (v.cancel != nullptr && v.cancel->load()) ++v.startedCancelled;
    if (index == v.cancelAt) v.cancel->store(true);
}

TEST(TilePool, RunsEveryIndexExactlyOnceForAnyCountAndThreads) {
    for (const uint32_t threads : {1u, 2u, 7u}) {
        TilePool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (const uint32_t count : {0u, 1u, 5u, 1000u}) {
            // Indices of their own: none, one, one per thread, and more asked for than there are threads.
            for (const uint32_t pinned : {0u, 1u, threads, threads + 3}) {
                Visits visits;
                visits.count.assign(count, 0);
                EXPECT_TRUE(pool.run(count, visit, &visits, nullptr, pinned));
                EXPECT_EQ(visits.count, std::vector<int>(count, 1))
                    << threads << " threads, " << count << " tasks, " << pinned << " pinned";
            }
        }
    }
}

TEST(TilePool, ACancelStartsNoFurtherIndexAndTheNextRunIsWhole) {
    TilePool single(1);   // one thread takes the indices in order
    std::atomic<bool> cancel{false};
    Visits visits;
    visits.count.assign(100, 0);
    visits.cancelAt = 40;
    visits.cancel = &cancel;
    EXPECT_FALSE(single.run(100, visit, &visits, &cancel));
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(visits.count[i], i <= 40 ? 1 : 0) << i;

    // With more threads, how many indices run before index 40 sets the cancel
    // is the scheduler's to say (a thread may be held between taking 40 and
    // running it while the others go on); what the pool promises is that a
    // thread starts no index once it has seen the cancel, so only each other
    // thread's one index, taken and checked just before, may begin after it.
    TilePool pool(4);
    cancel = false;
    visits.count.assign(1000, 0);
    visits.startedCancelled = 0;
    EXPECT_FALSE(pool.run(1000, visit, &visits, &cancel));
    EXPECT_EQ(visits.count[40], 1);
    EXPECT_LE(*std::max_element(visits.count.begin(), visits.count.end()), 1);
    EXPECT_LE(visits.startedCancelled, 3);
    cancel = false;
    visits.count.assign(1000, 0);
    visits.cancelAt = UINT32_MAX;
    EXPECT_TRUE(pool.run(1000, visit, &visits, &cancel));
    EXPECT_EQ(visits.count, std::vector<int>(1000, 1));
}

struct Outlived {
    std::atomic<bool> live{true};
    std::atomic<uint32_t> runs{0};
    std::atomic<uint32_t>* late;   // tasks that ran on a context whose run() had returned
};

void touchOutlived(void* context, uint32_t) {
    Outlived& o = *static_cast<Outlived*>(context);
    // Long enough that a helper which joined is often still here when the caller has nothing left.
    for (int i = 0; i < 200; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!o.live.load()) o.late->fetch_add(1);
    o.runs.fetch_add(1);
}

TEST(TilePool, JobsOfFewIndicesOnManyThreadsRunEachOnceAndNoneAfterRunReturns) {
    // Jobs far shorter than it takes to wake every helper: most helpers find a
    // job closed, the ones that joined are waited for, and a context the caller
    // has let go of is never used again.
    TilePool pool(8);
    std::atomic<uint32_t> late{0};
    for (int job = 0; job < 3000; ++job) {
        const uint32_t count = 1 + job % 3;
        const uint32_t pinned = job % 4 == 0 ? count : 0;
        Outlived o;
        o.late = &late;
        ASSERT_TRUE(pool.run(count, touchOutlived, &o, nullptr, pinned));
        o.live = false;
        // A task still running now would count itself late below, before o goes.
        for (int i = 0; i < 2000; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
        ASSERT_EQ(o.runs.load(), count) << "job " << job;
    }
    EXPECT_EQ(late.load(), 0u);
}

// ---- unbiased: the engine's mean against the window's estimator ----

const stats::Budget BUDGET(192);

TEST(Engine, ItsMeanIsTheWindowEstimatorsMeanWithinTheNoiseOfBoth) {
    // An 8 x 8 picture of the demo scene: 4096 passes of the engine against
    // 16384 estimates per pixel drawn from rand() as the window draws them.
    // Each channel of each pixel: |difference| / (combined standard error)
    // below the quantile of Student's with 4095 degrees of freedom at each
    // of the 192 comparisons' share of the file's failure budget
    // (tests/support/statistics.h), the fewer estimates setting it.
    const Scene scene = demoScene();
    const uint32_t side = 8, passes = 4096, windowEstimates = 16384;
    Engine engine(settingsOf(side, side, 0));
    const PassMeans engineMeans = passMeans(engine, scene, passes);
    std::srand(1);
    const PixelPositions positions(UNIT_VIEW, side, side);
    int compared = 0;
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c) {
            double sum[3] = {0, 0, 0}, sumSquares[3] = {0, 0, 0};
            for (uint32_t k = 0; k < windowEstimates; ++k) {
                const Color L = estimateRadiance(scene, positions.x(c), positions.y(r));
                const double v[3] = {L.r, L.g, L.b};
                for (int i = 0; i < 3; ++i) {
                    sum[i] += v[i];
                    sumSquares[i] += v[i] * v[i];
                }
            }
            for (int i = 0; i < 3; ++i) {
                const size_t at = 3 * (r * side + c) + i;
                const double meanNew = engineMeans.mean[at];
                const double meanOld = sum[i] / windowEstimates;
                const double varOld = sumSquares[i] / windowEstimates - meanOld * meanOld;
                const double error = std::hypot(engineMeans.standardError[at], std::sqrt(varOld / windowEstimates));
                if (error == 0) {
                    EXPECT_EQ(meanNew, meanOld) << c << ", " << r;
                    continue;
                }
                ++compared;
                EXPECT_LT(std::fabs(meanNew - meanOld), BUDGET.z(passes) * error)
                    << "pixel " << c << ", " << r << " channel " << i << ": " << meanNew << " against " << meanOld;
            }
        }
    }
    EXPECT_GT(compared, 150);   // most pixels see some light
}

}  // namespace

// Unit tests of the segment hierarchy: bit for bit the plain linear query on random scenes of many sizes and kinds.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "float_bits.h"
#include "plain_core.h"
#include "scene/scene.h"

namespace {

constexpr float PI_F = 3.14159265f;

// Segment i gets colour (i + 1, 10 (i + 1), 100 (i + 1)), so a hit's colour tells which segment was reported.
Color colorOfIndex(size_t i) {
    const float k = static_cast<float>(i + 1);
    return Color{k, 10 * k, 100 * k};
}

Scene sceneOf(std::vector<Segment> segments) {
    Scene scene;
    for (size_t i = 0; i < segments.size(); ++i) {
        segments[i].color = colorOfIndex(i);
        segments[i].emissive = (i % 3) == 0;
        scene.addSegment(segments[i]);
    }
    scene.prepare();
    return scene;
}

struct Ray {
    float ox, oy, dx, dy;
};

// The scene's own two scans over every group, as Scene::intersect runs them without a hierarchy.
HierarchyHit fullScan(const Scene& scene, const Ray& r) {
    using namespace scene_query;
    const Ray4 ray{Float4(r.ox), Float4(r.oy), Float4(r.dx), Float4(r.dy)};
    LaneNearest nearest;
    scanNearest(scene.lanes.get(), 0, scene.laneGroups, ray, nearest);
    if (none(nearest.crossed)) return HierarchyHit{-1, 0, -1.0f};
    const CrossingAt w = scanLastAt(scene.lanes.get(), 0, scene.laneGroups, ray, minOfLanes(nearest.t));
    return HierarchyHit{static_cast<int32_t>(w.segment), w.side, w.t};
}

using Rng = std::mt19937;
float uniform(Rng& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
float gridPoint(Rng& rng) { return static_cast<float>(std::uniform_int_distribution<int>(-8, 8)(rng)) * 0.0625f; }

// Short segments of random direction in [-0.5, 0.5]², of length up to `length`.
std::vector<Segment> shortSegments(Rng& rng, size_t n, float length) {
    std::vector<Segment> out;
    for (size_t i = 0; i < n; ++i) {
        const float x = uniform(rng, -0.5f, 0.5f), y = uniform(rng, -0.5f, 0.5f);
        const float a = uniform(rng, 0.0f, 6.2831855f), l = uniform(rng, 0.1f, 1.0f) * length;
        out.push_back(Segment{x, y, x + l * std::cos(a), y + l * std::sin(a), {}, false});
    }
    return out;
}

// Four lines through the middle, each at the angle angleOf draws and cut
// into n / 4 pieces, then short segments up to n.
template <class Angle>
std::vector<Segment> linesInPieces(Rng& rng, size_t n, const Angle& angleOf) {
    std::vector<Segment> out;
    const size_t lines = 4, pieces = n / lines;
    for (size_t l = 0; l < lines; ++l) {
        const float a = angleOf(rng), x = uniform(rng, -0.2f, 0.2f), y = uniform(rng, -0.2f, 0.2f);
        const float c = std::cos(a), s = std::sin(a);
        for (size_t k = 0; k < pieces; ++k) {
            const float u0 = -0.6f + 1.2f * float(k) / float(pieces), u1 = -0.6f + 1.2f * float(k + 1) / float(pieces);
            out.push_back(Segment{x + u0 * c, y + u0 * s, x + u1 * c, y + u1 * s, {}, false});
        }
    }
    std::vector<Segment> rest = shortSegments(rng, n - out.size(), 0.05f);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The scene kinds, each made to exercise something the hierarchy could get wrong.
struct SceneKind {
    std::string name;
    std::function<std::vector<Segment>(Rng&, size_t)> make;
};

void PrintTo(const SceneKind& kind, std::ostream* os) { *os << kind.name; }

const SceneKind SCENE_KINDS[] = {
    {"ShortRandomSegments", [](Rng& rng, size_t n) { return shortSegments(rng, n, 4.0f / std::sqrt(float(n))); }},
    // Every segment three times over: the same distance, and the last copy must win.
    {"TriplicatedSegments",
     [](Rng& rng, size_t n) {
         std::vector<Segment> one = shortSegments(rng, (n + 2) / 3, 4.0f / std::sqrt(float(n))), out;
         for (int copy = 0; copy < 3; ++copy) out.insert(out.end(), one.begin(), one.end());
         std::shuffle(out.begin(), out.end(), rng);
         out.resize(n);
         return out;
     }},
    // Endpoints on a grid of sixteenths: shared endpoints, overlapping collinear segments, crossings at
    // grid points, and exact arithmetic on axis-aligned rays, so that many distances are exactly equal.
    {"GridEndpoints",
     [](Rng& rng, size_t n) {
         std::vector<Segment> out;
         while (out.size() < n) {
             Segment s{gridPoint(rng), gridPoint(rng), gridPoint(rng), gridPoint(rng), {}, false};
             if (s.x0 != s.x1 || s.y0 != s.y1) out.push_back(s);
         }
         return out;
     }},
    // Long lines cut into pieces, the pieces' endpoints rounded off the line: rays along a line, starting on
    // it, meet pieces at distances the rounding decides, far from where the pieces lie.
    {"CollinearPieces",
     [](Rng& rng, size_t n) {
         return linesInPieces(rng, n, [](Rng& r) { return uniform(r, 0.0f, 3.1415927f); });
     }},
    // Lines within a few 2^-23 rad of horizontal, on either side, cut into pieces: their directions fall in the
    // first and the last direction bucket, and rays from on them, horizontal or turned across the horizontal,
    // meet pieces so nearly along them that some hits are found only by the buckets.
    {"NearlyHorizontalPieces",
     [](Rng& rng, size_t n) {
         return linesInPieces(rng, n, [](Rng& r) { return float(int(r() % 17) - 8) * 0x1p-23f; });
     }},
    // Lengths from a thousandth to the whole scene, and segments of zero length, which never hit.
    {"MixedLengthsAndPoints",
     [](Rng& rng, size_t n) {
         std::vector<Segment> out = shortSegments(rng, n - n / 4, 0.001f);
         std::vector<Segment> longOnes = shortSegments(rng, n / 8, 1.5f);
         out.insert(out.end(), longOnes.begin(), longOnes.end());
         while (out.size() < n) {
             const float x = uniform(rng, -0.5f, 0.5f), y = uniform(rng, -0.5f, 0.5f);
             out.push_back(Segment{x, y, x, y, {}, false});
         }
         std::shuffle(out.begin(), out.end(), rng);
         return out;
     }},
};

// Rays as the estimator makes them and worse: from anywhere in and around the scene in random, axis-aligned
// (either sign of zero) and diagonal directions, aimed at endpoints, started on a segment as a bounce ray is,
// and run along a segment's own direction, exactly or turned by a few units in the last place or by up to
// 2^-21 rad, or horizontally (across the horizontal, for the nearly horizontal pieces).
Ray randomRay(Rng& rng, const std::vector<Segment>& segments) {
    const Segment& s = segments[rng() % segments.size()];
    const float ex = s.x1 - s.x0, ey = s.y1 - s.y0;
    Ray r{uniform(rng, -0.7f, 0.7f), uniform(rng, -0.7f, 0.7f), 0.0f, 0.0f};
    const float a = uniform(rng, 0.0f, 6.2831855f);
    r.dx = std::cos(a);
    r.dy = std::sin(a);
    switch (rng() % 8) {
    case 0: {
        const float z = rng() % 2 ? 0.0f : -0.0f, one = rng() % 2 ? 1.0f : -1.0f;
        if (rng() % 2) r.dx = z, r.dy = one; else r.dx = one, r.dy = z;
        break;
    }
    case 1:
        r.ox = gridPoint(rng), r.oy = gridPoint(rng);
        r.dx = float(int(rng() % 3) - 1), r.dy = float(int(rng() % 3) - 1);
        if (r.dx == 0.0f && r.dy == 0.0f) r.dx = 1.0f;
        break;
    case 2: {   // of length 1/2 to 2
        r.dx = (rng() % 2 ? s.x0 : s.x1) - r.ox;
        r.dy = (rng() % 2 ? s.y0 : s.y1) - r.oy;
        const float scale = uniform(rng, 0.5f, 2.0f) / std::sqrt(r.dx * r.dx + r.dy * r.dy);
        if (std::isfinite(scale)) r.dx *= scale, r.dy *= scale; else r.dx = 1.0f;
        break;
    }
    case 3: {   // from a point of a segment, just off it along the direction
        const float u = uniform(rng, 0.0f, 1.0f);
        r.ox = s.x0 + u * ex + 0.0001f * r.dx;
        r.oy = s.y0 + u * ey + 0.0001f * r.dy;
        break;
    }
    case 4:
    case 5: {   // along the segment's line, from on it or from its end, turned by a few ulps or not at all
        const float len = std::sqrt(ex * ex + ey * ey);
        if (len == 0.0f) break;
        const float sign = rng() % 2 ? 1.0f : -1.0f;
        r.dx = std::nextafter(sign * ex / len, float(int(rng() % 3) - 1) * 2.0f);
        r.dy = std::nextafter(sign * ey / len, float(int(rng() % 3) - 1) * 2.0f);
        const float u = rng() % 2 ? uniform(rng, 0.0f, 1.0f) : 0.0f;
        r.ox = s.x0 + u * ex;
        r.oy = s.y0 + u * ey;
        break;
    }
    case 6: {   // from on the segment, along its line turned by up to 2^-21 rad either way, or horizontally
        const float len = std::sqrt(ex * ex + ey * ey);
        if (len == 0.0f) break;
        const float turn = uniform(rng, -0x1p-21f, 0x1p-21f), u = uniform(rng, 0.0f, 1.0f);
        if (rng() % 2) {
            r.dx = ex / len - turn * (ey / len);
            r.dy = ey / len + turn * (ex / len);
        } else {
            r.dx = rng() % 2 ? 1.0f : -1.0f;
            r.dy = rng() % 2 ? 0.0f : -0.0f;
        }
        r.ox = s.x0 + u * ex;
        r.oy = s.y0 + u * ey;
        break;
    }
    default:
        break;
    }
    return r;
}

// A query that leaves out segment `skip` answers as the plain query over the scene with that segment
// replaced by one no ray crosses: the same segment (by index and colour), side and t bits.
void expectSkippingIsTheSceneWithout(const Scene& scene, plain::PlainScene& plain, const Ray& r, int32_t skip) {
    SCOPED_TRACE(testing::Message() << "leaving out segment " << skip);
    PreparedSegment& left = plain.prepared[static_cast<size_t>(skip)];
    const PreparedSegment kept = left;
    left.originX = left.originY = NAN;
    const HitRecord expected = plain::intersect(plain, r.ox, r.oy, r.dx, r.dy);
    left = kept;
    const HitRecord actual = scene.intersect(r.ox, r.oy, r.dx, r.dy, skip);
    ASSERT_NE(actual.segment, skip);
    ASSERT_TRUE(sameBits(actual.t, expected.t));
    ASSERT_TRUE(sameBits(actual.color, expected.color));
    ASSERT_TRUE(sameBits(actual.normalX, expected.normalX));
    ASSERT_TRUE(sameBits(actual.normalY, expected.normalY));
}

class SegmentHierarchyQuery : public testing::TestWithParam<SceneKind> {};

// On every kind and size, a hierarchy built over the scene's prepared segments answers every ray itself (the
// rays lie in its range) with the full scan's bits, from a lone leaf at the root (1 and 4 segments) and nodes
// with empty children (8, 9, 33) to trees many levels deep; and the scene's answer, through the hierarchy from
// HIERARCHY_MIN_SEGMENTS on, carries the plain linear query's bits: which segment (by colour), its normal, its t.
// Leaving out the segment hit, or any other, gives the plain query's answer over the scene without it.
TEST_P(SegmentHierarchyQuery, AgreesBitForBitWithThePlainLinearQuery) {
    const SceneKind& kind = GetParam();
    int hits = 0, misses = 0, ties = 0;
    for (size_t n : {size_t(1), size_t(4), size_t(8), size_t(9), size_t(33), size_t(97), size_t(HIERARCHY_MIN_SEGMENTS),
                     size_t(1000), size_t(8000)}) {
        SCOPED_TRACE(testing::Message() << n << " segments");
        Rng rng(static_cast<uint32_t>(n) * 7919u + static_cast<uint32_t>(kind.name.size()));
        const std::vector<Segment> segments = kind.make(rng, n);
        const Scene scene = sceneOf(segments);
        EXPECT_EQ(scene.hierarchy != nullptr, n >= HIERARCHY_MIN_SEGMENTS);
        const std::unique_ptr<SegmentHierarchy> hierarchy =
            SegmentHierarchy::build(scene.prepared.get(), scene.preparedCount);
        ASSERT_NE(hierarchy, nullptr);
        plain::PlainScene plain = plain::fromPrepared(scene.prepared.get(), scene.preparedCount);
        const int rays = n > 5000 ? 1000 : n > 500 ? 3000 : 1000;
        for (int k = 0; k < rays; ++k) {
            const Ray r = randomRay(rng, segments);
            SCOPED_TRACE(testing::Message() << "ray " << k << " from (" << r.ox << ", " << r.oy << ") along ("
                                            << r.dx << ", " << r.dy << ")");
            HierarchyHit fromHierarchy;
            ASSERT_TRUE(hierarchy->nearestHit(r.ox, r.oy, r.dx, r.dy, fromHierarchy));
            const HierarchyHit fromScan = fullScan(scene, r);
            ASSERT_EQ(fromHierarchy.segment, fromScan.segment);
            ASSERT_EQ(fromHierarchy.side, fromScan.side);
            ASSERT_TRUE(sameBits(fromHierarchy.t, fromScan.t));

            const HitRecord actual = scene.intersect(r.ox, r.oy, r.dx, r.dy);
            const HitRecord expected = plain::intersect(plain, r.ox, r.oy, r.dx, r.dy);
            ASSERT_TRUE(sameBits(actual.t, expected.t));
            ASSERT_TRUE(sameBits(actual.color, expected.color));
            ASSERT_EQ(actual.emissive, expected.emissive);
            ASSERT_TRUE(sameBits(actual.normalX, expected.normalX));
            ASSERT_TRUE(sameBits(actual.normalY, expected.normalY));
            ASSERT_EQ(actual.segment, fromScan.segment);
            ASSERT_EQ(actual.side, fromScan.side);
            if (expected.t < 0.0f) {
                ++misses;
                continue;
            }
            ++hits;
            expectSkippingIsTheSceneWithout(scene, plain, r, expected.segment);
            expectSkippingIsTheSceneWithout(scene, plain, r, static_cast<int32_t>(rng() % n));
            int atThatDistance = 0;
            for (const PreparedSegment& s : plain.prepared) {
                atThatDistance += plain::candidateDistance(s, r.ox, r.oy, r.dx, r.dy) == expected.t;
            }
            ties += atThatDistance > 1;
        }
    }
    // Each kind must exercise hits and misses, and the kinds made for it ties, or the agreement proves little.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 200);
    if (kind.name == "TriplicatedSegments" || kind.name == "GridEndpoints") {
        EXPECT_GT(ties, 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SegmentHierarchyQuery, testing::ValuesIn(SCENE_KINDS),
                         [](const testing::TestParamInfo<SceneKind>& info) { return info.param.name; });

// Rays whose distances the hierarchy's margins do not cover are answered by the scan of every segment, and a
// scene it cannot prove anything about gets no hierarchy: the answers stay the plain query's either way.
TEST(SegmentHierarchyRange, RaysAndScenesOutsideItsRangeTakeTheFullScan) {
    Rng rng(16u);
    const std::vector<Segment> segments = shortSegments(rng, HIERARCHY_MIN_SEGMENTS + 8, 0.2f);
    const Scene scene = sceneOf(segments);
    ASSERT_NE(scene.hierarchy, nullptr);
    const plain::PlainScene plain = plain::fromPrepared(scene.prepared.get(), scene.preparedCount);
    const Ray outside[] = {
        {0.0f, 0.0f, 0x1p-9f, 0.0f},           // direction too short
        {0.0f, 0.0f, 0.0f, 0x1p9f},            // too long
        {0x1p27f, 0.0f, -1.0f, 0.0f},          // origin too far
        {0.0f, 0.0f, INFINITY, 1.0f},          // not finite
        {0.0f, 0.0f, NAN, 1.0f},
        {NAN, 0.0f, 1.0f, 0.0f},
    };
    for (const Ray& r : outside) {
        SCOPED_TRACE(testing::Message() << "ray from (" << r.ox << ", " << r.oy << ") along (" << r.dx << ", " << r.dy << ")");
        HierarchyHit unused{7, 7, 7.0f};
        EXPECT_FALSE(scene.hierarchy->nearestHit(r.ox, r.oy, r.dx, r.dy, unused));
        const HitRecord actual = scene.intersect(r.ox, r.oy, r.dx, r.dy);
        const HitRecord expected = plain::intersect(plain, r.ox, r.oy, r.dx, r.dy);
        EXPECT_TRUE(sameBits(actual.t, expected.t));
        EXPECT_TRUE(sameBits(actual.color, expected.color));
    }
    struct Outlier {
        const char* name;
        Segment segment;
    };
    const Outlier outliers[] = {
        {"FarAway", {0x1p25f, 0.0f, 0x1p25f + 4.0f, 1.0f, {}, false}},
        {"TinyEdge", {0.0f, 0.0f, 0x1p-62f, 0.0f, {}, false}},
    };
    for (const Outlier& o : outliers) {
        SCOPED_TRACE(o.name);
        std::vector<Segment> withOutlier = segments;
        withOutlier.push_back(o.segment);
        const Scene other = sceneOf(withOutlier);
        EXPECT_EQ(other.hierarchy, nullptr);
        EXPECT_EQ(other.preparedCount, withOutlier.size());
    }
}

// The second scan of a run out of prepared order (the hierarchy's bucket runs): of the lanes crossed at the
// least distance, the greatest prepared index wins, wherever its lane lies in the run, with its own side and t.
// The ray runs from the origin along +x; a lane's segment crosses x = 1 (t = 1) or x = 2 (t = 2), upwards
// (side 0: cross(e, d) < 0) or downwards (side 1); -1 marks a padding lane, which never hits.
TEST(SegmentRunScan, TheGreatestPreparedIndexAtTheLeastDistanceWins) {
    struct Lane {
        int32_t index;
        float x;
        bool upwards;
    };
    struct Case {
        const char* name;
        std::vector<Lane> lanes;   // a multiple of four
        int32_t winner;
        uint32_t side;
    };
    const Case cases[] = {
        {"GreatestInTheFirstGroup", {{9, 1, true}, {2, 1, true}, {4, 2, true}, {1, 1, false},
                                      {3, 1, false}, {5, 1, true}, {12, 2, false}, {-1, 0, true}}, 9, 0},
        {"GreatestInTheLastLane", {{7, 1, true}, {2, 1, false}, {11, 2, true}, {6, 1, true},
                                    {0, 1, true}, {3, 2, true}, {-1, 0, true}, {8, 1, false}}, 8, 1},
        {"NearerSmallerIndexBeatsFartherGreater", {{1, 2, true}, {0, 1, false}, {5, 2, true}, {3, 2, false}}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float nan = NAN;
        std::vector<SegmentLanes> groups;
        std::vector<int32_t> laneIndex;
        for (size_t k = 0; k < c.lanes.size(); k += 4) {
            float ox[4], oy[4], ex[4], ey[4];
            for (size_t l = 0; l < 4; ++l) {
                const Lane& lane = c.lanes[k + l];
                const bool pad = lane.index < 0;
                ox[l] = pad ? nan : lane.x;
                oy[l] = pad ? nan : (lane.upwards ? -1.0f : 1.0f);
                ex[l] = pad ? nan : 0.0f;
                ey[l] = pad ? nan : (lane.upwards ? 2.0f : -2.0f);
                laneIndex.push_back(lane.index);
            }
            groups.push_back(SegmentLanes{Float4(ox[0], ox[1], ox[2], ox[3]), Float4(oy[0], oy[1], oy[2], oy[3]),
                                          Float4(ex[0], ex[1], ex[2], ex[3]), Float4(ey[0], ey[1], ey[2], ey[3])});
        }
        using namespace scene_query;
        const Ray4 ray{Float4(0.0f), Float4(0.0f), Float4(1.0f), Float4(0.0f)};
        const uint32_t end = static_cast<uint32_t>(groups.size());
        LaneNearest nearest;
        scanNearest(groups.data(), 0, end, ray, nearest);
        ASSERT_TRUE(any(nearest.crossed));
        const CrossingAt w = scanLatestAt(groups.data(), laneIndex.data(), 0, end, ray, minOfLanes(nearest.t));
        EXPECT_EQ(w.segment, static_cast<uint32_t>(c.winner));
        EXPECT_EQ(w.side, c.side);
        EXPECT_TRUE(sameBits(w.t, 1.0f));
    }
}

// The direction buckets' key, k(x, y) = 1 − x / (|x| + y) after turning (x, y)
// by a half turn into y ≥ 0, and the bucket, of K = 16383 of width 2/K
// (scene/segment_hierarchy.cpp).
constexpr uint32_t BUCKET_COUNT = 16383;
uint32_t bucketOfDirection(double x, double y) {
    if (y < 0.0 || (y == 0.0 && x < 0.0)) x = -x, y = -y;
    const double key = 1.0 - x / (std::fabs(x) + y);
    return std::min(static_cast<uint32_t>(key * (BUCKET_COUNT / 2.0)), BUCKET_COUNT - 1);
}

// The segments a ray runs nearly along, whatever their distance, are the
// ones the hierarchy's margins do not cover (scene/segment_hierarchy.cpp):
// every segment within 2σ = 2^-13 rad of the ray's line must be among those
// the query scans beside the tree (SegmentHierarchy::forEachAlong).  Rays at
// the direction buckets' boundaries and across the wrap-around (the
// horizontal, where the last bucket meets the first), segments turned from
// them by less than that to either side, through both ends of the run.
TEST(SegmentHierarchyBuckets, EverySegmentNearlyAlongARayIsScannedWhateverItsDistance) {
    const double twoSigma = 0x1p-13;
    Rng rng(11u);
    std::vector<Segment> segments;
    std::vector<double> rayAngles;
    for (const uint32_t j : {0u, 1u, 2u, 4095u, 8191u, 8192u, 12000u, 16382u}) {
        // The boundary at k = 2j/K: the direction (1 − k, k) for k ≤ 1, (1 − k, 2 − k) beyond.
        const double k = 2.0 * j / BUCKET_COUNT;
        const double boundary = std::atan2(k <= 1 ? k : 2 - k, 1 - k);
        for (const double offset : {-1e-5, -1e-7, 0.0, 1e-7, 1e-5}) rayAngles.push_back(boundary + offset);
        // The rays a little either side of it lie in the buckets either side (bucket 0's lower one is the last).
        EXPECT_EQ(bucketOfDirection(std::cos(boundary + 1e-7), std::sin(boundary + 1e-7)), j);
        EXPECT_EQ(bucketOfDirection(std::cos(boundary - 1e-7), std::sin(boundary - 1e-7)),
                  (j + BUCKET_COUNT - 1) % BUCKET_COUNT);
        // Segments at angles up to 1.9σ either side of the boundary, far away and near, in both senses.
        for (int i = 0; i < 24; ++i) {
            const double a = boundary + uniform(rng, -0.95f, 0.95f) * twoSigma + (i % 2 ? PI_F : 0.0f);
            const double cx = uniform(rng, -0.5f, 0.5f) * (i % 3 == 0 ? 100.0 : 1.0);
            const double cy = uniform(rng, -0.5f, 0.5f);
            segments.push_back(Segment{static_cast<float>(cx), static_cast<float>(cy),
                                       static_cast<float>(cx + 0.5 * std::cos(a)),
                                       static_cast<float>(cy + 0.5 * std::sin(a)), {}, false});
        }
    }
    for (const Segment& s : shortSegments(rng, HIERARCHY_MIN_SEGMENTS, 0.05f)) segments.push_back(s);
    const Scene scene = sceneOf(segments);
    const std::unique_ptr<SegmentHierarchy> hierarchy =
        SegmentHierarchy::build(scene.prepared.get(), scene.preparedCount);
    ASSERT_NE(hierarchy, nullptr);
    int near = 0, acrossTheWrap = 0;
    for (const double rayAngle : rayAngles) {
        const float dx = static_cast<float>(std::cos(rayAngle)), dy = static_cast<float>(std::sin(rayAngle));
        std::vector<bool> scanned(scene.preparedCount, false);
        hierarchy->forEachAlong(dx, dy, [&](int32_t index) { scanned[index] = true; });
        for (uint32_t i = 0; i < scene.preparedCount; ++i) {
            const PreparedSegment& s = scene.prepared[i];
            // The angle between the ray's line and the segment's, modulo a half turn.
            const double cross = static_cast<double>(dx) * s.edgeY - static_cast<double>(dy) * s.edgeX;
            const double dot = static_cast<double>(dx) * s.edgeX + static_cast<double>(dy) * s.edgeY;
            const double angle = std::fabs(std::atan(cross / dot));
            if (!(angle < twoSigma)) continue;
            ++near;
            acrossTheWrap += std::fabs(dy) < 1e-3 && (s.edgeY < 0) != (dy < 0) && (s.edgeX < 0) == (dx < 0);
            EXPECT_TRUE(scanned[i]) << "segment " << i << " at " << angle << " rad from the ray along (" << dx << ", "
                                    << dy << ") is not scanned";
        }
    }
    // The cases must occur: many near segments, some on the far side of the horizontal from their ray.
    EXPECT_GT(near, 1000);
    EXPECT_GT(acrossTheWrap, 20);
}

// A scene is queried through the hierarchy from HIERARCHY_MIN_SEGMENTS on,
// A scene is queried through the hierarchy from HIERARCHY_MIN_SEGMENTS
// segments on and by the packed scan below: on either side of the switch
// the answers are the plain query's bits.
TEST(SegmentHierarchyThreshold, ScenesOnEitherSideOfTheSwitchAnswerAsThePlainQuery) {
    Rng rng(3u);
    const std::vector<Segment> segments = shortSegments(rng, HIERARCHY_MIN_SEGMENTS, 0.2f);
    for (const size_t n : {size_t(HIERARCHY_MIN_SEGMENTS - 1), size_t(HIERARCHY_MIN_SEGMENTS)}) {
        SCOPED_TRACE(testing::Message() << n << " segments");
        const std::vector<Segment> some(segments.begin(), segments.begin() + n);
        const Scene scene = sceneOf(some);
        const plain::PlainScene plain = plain::fromPrepared(scene.prepared.get(), scene.preparedCount);
        int hits = 0;
        for (int k = 0; k < 2000; ++k) {
            const Ray r = randomRay(rng, some);
            const HitRecord actual = scene.intersect(r.ox, r.oy, r.dx, r.dy);
            const HitRecord expected = plain::intersect(plain, r.ox, r.oy, r.dx, r.dy);
            ASSERT_TRUE(sameBits(actual.t, expected.t));
            ASSERT_TRUE(sameBits(actual.color, expected.color));
            ASSERT_TRUE(sameBits(actual.normalX, expected.normalX));
            ASSERT_TRUE(sameBits(actual.normalY, expected.normalY));
            hits += expected.t >= 0.0f;
        }
        EXPECT_GT(hits, 500);
    }
}

}  // namespace

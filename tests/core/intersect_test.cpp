// Unit tests of the nearest-hit ray query: edge cases, and agreement with the plain branching query on random scenes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "float_bits.h"
#include "plain_core.h"
#include "scene/scene.h"

namespace {

// Segment i of a case gets colour (i + 1, 10 (i + 1), 100 (i + 1)), so the
// colour of a hit tells which segment was reported.
Color colorOfIndex(int i) {
    const float k = static_cast<float>(i + 1);
    return Color{k, 10 * k, 100 * k};
}

Scene sceneOf(const std::vector<Segment>& segments) {
    Scene scene;
    for (const Segment& s : segments) scene.addSegment(s);
    scene.prepare();
    return scene;
}

std::vector<Segment> indexed(std::vector<Segment> segments) {
    for (size_t i = 0; i < segments.size(); ++i) {
        segments[i].color = colorOfIndex(static_cast<int>(i));
        segments[i].emissive = (i % 2) == 1;
    }
    return segments;
}

// The packed colour is (color.r, color.g, color.b, +0) bit for bit, and the
// emissive mask is all ones in every lane for an emissive hit and all zeros
// otherwise, so that select(mask, weight) passes the weight or +0.
testing::AssertionResult packedFormsAgree(const HitRecord& hit) {
    const Float4 p = hit.packedColor;
    if (!sameBits(Color{p[0], p[1], p[2]}, hit.color) || !sameBits(p[3], 0.0f)) {
        return testing::AssertionFailure() << "packed colour (" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3]
                                           << ") is not the colour";
    }
    const Float4 probe(1.0f, -2.0f, 0x1p-149f, 3e38f);
    const Float4 passed = select(hit.emissiveMask, probe);
    for (unsigned i = 0; i < 4; ++i) {
        if (!sameBits(passed[i], hit.emissive ? probe[i] : 0.0f)) {
            return testing::AssertionFailure() << "emissive mask lane " << i << " does not match emissive = "
                                               << hit.emissive;
        }
    }
    return testing::AssertionSuccess();
}

void expectMissRecord(const HitRecord& hit) {
    EXPECT_TRUE(sameBits(hit.t, -1.0f));
    EXPECT_TRUE(sameBits(hit.color, Color{0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(hit.emissive);
    EXPECT_TRUE(sameBits(hit.normalX, 0.0f));
    EXPECT_TRUE(sameBits(hit.normalY, 0.0f));
    EXPECT_FALSE(hit.found());
    EXPECT_EQ(hit.segment, -1);
    EXPECT_EQ(hit.side, 0u);
    EXPECT_TRUE(packedFormsAgree(hit));
}

struct RayCase {
    std::string name;
    std::vector<Segment> segments;
    float originX, originY, dirX, dirY;
    int index;   // reported segment, -1 for a miss
    float t, normalX, normalY;
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }

const Segment UNIT_FLOOR{-1, 0, 1, 0, {}, false};   // (-1, 0)-(1, 0)
const float BELOW_MINUS_ONE = -0x1.000002p0f;       // next float below -1: u = -2^-24
const float ABOVE_ONE = 0x1.000004p0f;              // two floats above 1, so that x - (-1) exceeds 2

const RayCase RAY_CASES[] = {
    {"HitFromAboveFacesUpWithNegativeZeroX", {UNIT_FLOOR}, 0, 1, 0, -1, 0, 1, -0.0f, 1},
    {"HitFromBelowFacesDown", {UNIT_FLOOR}, 0, -1, 0, 1, 0, 1, 0.0f, -1},
    {"SlantedRayFromBelow", {UNIT_FLOOR}, -0.5f, -0.5f, 1, 2, 0, 0.25f, 0.0f, -1},
    {"DistanceInUnitsOfTheDirection", {UNIT_FLOOR}, 0, 1, 0, -4, 0, 0.25f, -0.0f, 1},
    {"FirstEndpointUZeroHits", {UNIT_FLOOR}, -1, 1, 0, -1, 0, 1, -0.0f, 1},
    {"SecondEndpointUOneHits", {UNIT_FLOOR}, 1, 1, 0, -1, 0, 1, -0.0f, 1},
    {"JustBeforeFirstEndpointMisses", {UNIT_FLOOR}, BELOW_MINUS_ONE, 1, 0, -1, -1, 0, 0, 0},
    {"JustBeyondSecondEndpointMisses", {UNIT_FLOOR}, ABOVE_ONE, 1, 0, -1, -1, 0, 0, 0},
    {"ParallelRayMisses", {UNIT_FLOOR}, 0, 1, 1, 0, -1, 0, 0, 0},
    {"CollinearRayMisses", {UNIT_FLOOR}, -2, 0, 1, 0, -1, 0, 0, 0},
    {"CollinearRayFromInsideMisses", {UNIT_FLOOR}, 0, 0, -1, 0, -1, 0, 0, 0},
    {"SegmentBehindTheOriginMisses", {UNIT_FLOOR}, 0, 1, 0, 1, -1, 0, 0, 0},
    // t comes out as a negative zero here, which still counts as t >= 0.
    {"OriginOnTheSegmentHitsAtZero", {UNIT_FLOOR}, 0.5f, 0, 0, 1, 0, 0, 0.0f, -1},
    {"CrossingAtEqualDistanceLaterWins",
     {{-1, -1, 1, 1, {}, false}, {-1, 1, 1, -1, {}, false}}, 0, 1, 0, -1, 1, 1, 0x1.6a09e6p-1f, 0x1.6a09e6p-1f},
    {"CrossingAtEqualDistanceLaterWinsSwapped",
     {{-1, 1, 1, -1, {}, false}, {-1, -1, 1, 1, {}, false}}, 0, 1, 0, -1, 1, 1, -0x1.6a09e6p-1f, 0x1.6a09e6p-1f},
    {"SharedEndpointLaterWins", {{-1, 0, 0, 0, {}, false}, {0, 0, 1, 0, {}, false}}, 0, 1, 0, -1, 1, 1, -0.0f, 1},
    {"NearerWinsWhenFirst", {{-1, 0, 1, 0, {}, false}, {-1, -1, 1, -1, {}, false}}, 0, 1, 0, -1, 0, 1, -0.0f, 1},
    {"NearerWinsWhenLast", {{-1, -1, 1, -1, {}, false}, {-1, 0, 1, 0, {}, false}}, 0, 1, 0, -1, 1, 1, -0.0f, 1},
    {"NearerInFrontWinsOverOneBehind", {{-1, 2, 1, 2, {}, false}, {-1, 0, 1, 0, {}, false}}, 0, 1, 0, -1, 1, 1,
     -0.0f, 1},
    // The scan starts from the largest float: a hit at exactly that distance
    // counts, one whose distance overflows to infinity does not.
    {"DistanceOfTheLargestFloatHits", {{-0.5f, 0, 0.5f, 0, {}, false}}, 0, FLT_MAX, 0, -1, 0, FLT_MAX, -0.0f, 1},
    {"InfiniteDistanceMisses", {UNIT_FLOOR}, 0, 3e38f, 0, -1, -1, 0, 0, 0},
    {"EmptySceneMisses", {}, 0, 0, 1, 0, -1, 0, 0, 0},
};

class RayQuery : public testing::TestWithParam<RayCase> {};

// Each case runs on its own segments, and again with far-away segments no ray
// meets placed before and after them, so that the case's segments straddle
// groups of four and sit at other indices.
TEST_P(RayQuery, ReportsTheNearestHitWithTheNormalFacingTheRay) {
    const RayCase& c = GetParam();
    const Segment far{100, 100, 101, 100, {}, false};
    for (int before : {0, 3}) {
        for (int after : {0, 4}) {
            SCOPED_TRACE(testing::Message() << before << " segments before, " << after << " after");
            std::vector<Segment> segments(before, far);
            segments.insert(segments.end(), c.segments.begin(), c.segments.end());
            segments.insert(segments.end(), after, far);
            segments = indexed(segments);
            const Scene scene = sceneOf(segments);
        const plain::PlainScene plain = plain::prepare(segments);
            const HitRecord hit = scene.intersect(c.originX, c.originY, c.dirX, c.dirY);
            if (c.index < 0) {
                expectMissRecord(hit);
                continue;
            }
            EXPECT_EQ(hit.t, c.t);
            ASSERT_TRUE(hit.found());
            EXPECT_EQ(hit.segment, before + c.index);
            ASSERT_LT(hit.side, 2u);
            EXPECT_TRUE(sameBits(hit.normalX, scene.prepared[hit.segment].normalX[hit.side]));
            EXPECT_TRUE(sameBits(hit.normalY, scene.prepared[hit.segment].normalY[hit.side]));
            EXPECT_TRUE(packedFormsAgree(hit));
            EXPECT_TRUE(sameBits(hit.color, colorOfIndex(before + c.index)));
            EXPECT_EQ(hit.emissive, segments[before + c.index].emissive);
            EXPECT_TRUE(sameBits(hit.normalX, c.normalX));
            EXPECT_TRUE(sameBits(hit.normalY, c.normalY));
            EXPECT_LE(hit.normalX * c.dirX + hit.normalY * c.dirY, 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, RayQuery, testing::ValuesIn(RAY_CASES),
                         [](const testing::TestParamInfo<RayCase>& info) { return info.param.name; });

// Random scenes mix continuous coordinates with points of a coarse grid, so
// that shared endpoints, collinear segments, equal distances, axis-aligned
// rays and rays aimed exactly at endpoints all occur.
TEST(RayQueryRandom, AgreesBitForBitWithThePlainBranchingScan) {
    std::mt19937 rng(20240611u);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::uniform_int_distribution<int> gridPoint(-2, 2);
    std::uniform_int_distribution<int> segmentCount(0, 7);
    std::uniform_int_distribution<int> choice(0, 3);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831855f);

    const auto point = [&](float& x, float& y) {
        if (choice(rng) == 0) {
            x = gridPoint(rng) * 0.5f;
            y = gridPoint(rng) * 0.5f;
        } else {
            x = coordinate(rng);
            y = coordinate(rng);
        }
    };

    int hits = 0, misses = 0, ties = 0;
    for (int sceneIndex = 0; sceneIndex < 1500; ++sceneIndex) {
        std::vector<Segment> segments;
        const int n = segmentCount(rng);
        for (int i = 0; i < n; ++i) {
            Segment s;
            do {
                point(s.x0, s.y0);
                point(s.x1, s.y1);
            } while (s.x0 == s.x1 && s.y0 == s.y1);
            s.color = Color{coordinate(rng), coordinate(rng), coordinate(rng)};
            s.emissive = choice(rng) == 0;
            segments.push_back(s);
        }
        if (n > 1 && choice(rng) == 0) segments.push_back(segments[0]);   // exact duplicate: a tie
        const Scene scene = sceneOf(segments);
        const plain::PlainScene plain = plain::prepare(segments);

        for (int ray = 0; ray < 200; ++ray) {
            float ox, oy, dx, dy;
            point(ox, oy);
            switch (choice(rng)) {
            case 0: {   // axis-aligned, with either sign of zero
                const float z = choice(rng) < 2 ? 0.0f : -0.0f;
                const float one = choice(rng) < 2 ? 1.0f : -1.0f;
                if (choice(rng) < 2) { dx = z; dy = one; } else { dx = one; dy = z; }
                break;
            }
            case 1:   // aimed at an endpoint (not of unit length)
                if (!segments.empty()) {
                    const Segment& s = segments[rng() % segments.size()];
                    dx = (choice(rng) < 2 ? s.x0 : s.x1) - ox;
                    dy = (choice(rng) < 2 ? s.y0 : s.y1) - oy;
                    break;
                }
                [[fallthrough]];
            default: {
                const float a = angle(rng);
                dx = std::cos(a);
                dy = std::sin(a);
            }
            }
            const HitRecord actual = scene.intersect(ox, oy, dx, dy);
            const HitRecord expected = plain::intersect(plain, ox, oy, dx, dy);
            const auto where = [&] {
                return testing::Message() << "scene " << sceneIndex << " ray (" << ox << ", " << oy << ") dir ("
                                          << dx << ", " << dy << ")";
            };
            ASSERT_TRUE(sameBits(actual.color, expected.color)) << where();
            ASSERT_EQ(actual.emissive, expected.emissive) << where();
            ASSERT_TRUE(sameBits(actual.normalX, expected.normalX)) << where();
            ASSERT_TRUE(sameBits(actual.normalY, expected.normalY)) << where();
            ASSERT_TRUE(sameBits(actual.t, expected.t)) << where();
            ASSERT_EQ(actual.segment, expected.segment) << where();
            ASSERT_EQ(actual.side, expected.side) << where();
            ASSERT_TRUE(packedFormsAgree(actual)) << where();
            if (expected.t < 0.0f) {
                ++misses;
            } else {
                ++hits;
                int sameDistance = 0;
                for (uint32_t i = 0; i < scene.preparedCount; ++i) {
                    if (plain::candidateDistance(scene.prepared[i], ox, oy, dx, dy) == expected.t) ++sameDistance;
                }
                if (sameDistance > 1) ++ties;
            }
        }
    }
    // The mix must exercise hits, misses and ties, or it proves little.
    EXPECT_GT(hits, 10000);
    EXPECT_GT(misses, 10000);
    EXPECT_GT(ties, 100);
}

}  // namespace

// The answer carries the surface of the segment hit, whichever lane of which
// group it sits in, from the scan of every group and from the hierarchy:
// five segments span two groups, and 400 take the hierarchy; each is hit in
// turn.
// Segments of equal materials share one entry of the material table.
TEST(RayQuerySurface, CarriesTheMaterialOfTheSegmentHit) {
    auto materialOf = [](int i) {
        Material m;
        m.kind = static_cast<uint8_t>(i % 5);
        m.numbers[0] = 1.25f + 0.5f * static_cast<float>(i % 7);
        m.numbers[1] = 0.125f * static_cast<float>(i % 8);
        m.colors[0] = Color{0.0f, 0.5f * static_cast<float>(i % 3), 0.0f};
        return m;
    };
    for (const int count : {5, 400}) {
        ASSERT_TRUE(count < 8 || static_cast<uint32_t>(count) >= HIERARCHY_MIN_SEGMENTS);
        Scene scene;
        for (int i = 0; i < count; ++i) {
            Segment s;
            s.x0 = static_cast<float>(i);
            s.y0 = -1.0f;
            s.x1 = static_cast<float>(i);
            s.y1 = 1.0f;
            s.material = materialOf(i);
            scene.addSegment(s);
        }
        scene.prepare();
        EXPECT_EQ(scene.hierarchy != nullptr, count > 5);
        // The values (i mod 5, 7, 8 and 3) repeat only every 840 segments.
        EXPECT_EQ(scene.materials.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // From just left of segment i towards +x: segment i is the nearest.
            const HitRecord hit = scene.intersect(static_cast<float>(i) - 0.5f, 0.0f, 1.0f, 0.0f);
            ASSERT_EQ(hit.segment, i);
            ASSERT_NE(hit.material, nullptr);
            EXPECT_TRUE(*hit.material == materialOf(i)) << i;
        }
        const HitRecord miss = scene.intersect(static_cast<float>(count) + 10.0f, 0.0f, 1.0f, 0.0f);
        EXPECT_FALSE(miss.found());
        EXPECT_EQ(miss.material, nullptr);
    }
}

// Unit tests of scene building, segment preparation and the demo scene with its light drag.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "float_bits.h"
#include "plain_core.h"
#include "window/demo_scene.h"
#include "scene/scene.h"

namespace {

Segment makeSegment(float x0, float y0, float x1, float y1, Color color = {}, bool emissive = false) {
    return Segment{x0, y0, x1, y1, color, emissive};
}

// The prepared record a segment must produce: the plain core's, written out in single precision.
PreparedSegment expectedPrepared(const Segment& s) { return plain::prepare({s}).prepared[0]; }

void expectPrepared(const PreparedSegment& actual, const PreparedSegment& expected) {
    EXPECT_TRUE(sameBits(actual.originX, expected.originX));
    EXPECT_TRUE(sameBits(actual.originY, expected.originY));
    EXPECT_TRUE(sameBits(actual.edgeX, expected.edgeX));
    EXPECT_TRUE(sameBits(actual.edgeY, expected.edgeY));
    for (int side = 0; side < 2; ++side) {
        EXPECT_TRUE(sameBits(actual.normalX[side], expected.normalX[side])) << "normalX[" << side << "]";
        EXPECT_TRUE(sameBits(actual.normalY[side], expected.normalY[side])) << "normalY[" << side << "]";
    }
    EXPECT_TRUE(sameBits(actual.color, expected.color));
    EXPECT_EQ(actual.emissive, expected.emissive);
}

TEST(Scene, AddLightGoesFirstAndPrepareEmptiesTheListKeepingItsStorage) {
    const Segment a = makeSegment(0, 0, 1, 0, {0.1f, 0.2f, 0.3f});
    const Segment b = makeSegment(0, 1, 0, 2, {0.4f, 0.5f, 0.6f});
    const Segment light = makeSegment(-1, 3, 1, 3, {4, 4, 4}, true);
    Scene scene;
    scene.addSegment(a);
    scene.addSegment(b);
    scene.addLight(light);
    const size_t capacity = scene.segments.capacity();
    scene.prepare();

    ASSERT_EQ(scene.preparedCount, 3u);
    expectPrepared(scene.prepared[0], expectedPrepared(light));
    expectPrepared(scene.prepared[1], expectedPrepared(a));
    expectPrepared(scene.prepared[2], expectedPrepared(b));
    EXPECT_TRUE(scene.segments.empty());
    EXPECT_EQ(scene.segments.capacity(), capacity);
}

TEST(Scene, PreparedValuesMatchTheSinglePrecisionFormulaWithTheirSigns) {
    struct Case {
        Segment segment;
        float edgeX, edgeY, normalX0, normalX1, normalY0, normalY1;
    };
    const Case cases[] = {
        // Horizontal: normal 0 points up, its x part is a negative zero.
        {makeSegment(0, 0, 2, 0), 2, 0, -0.0f, 0.0f, 1, -1},
        // Pointing down: normal 0 points right, normalY[1] is a negative zero.
        {makeSegment(0, 0, 0, -3), 0, -3, 1, -1, 0.0f, -0.0f},
        // Pointing left: normal 0 points down.
        {makeSegment(1, 5, -3, 5), -4, 0, -0.0f, 0.0f, -1, 1},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.addSegment(c.segment);
        scene.prepare();
        ASSERT_EQ(scene.preparedCount, 1u);
        const PreparedSegment& p = scene.prepared[0];
        EXPECT_TRUE(sameBits(p.edgeX, c.edgeX));
        EXPECT_TRUE(sameBits(p.edgeY, c.edgeY));
        EXPECT_TRUE(sameBits(p.normalX[0], c.normalX0));
        EXPECT_TRUE(sameBits(p.normalX[1], c.normalX1));
        EXPECT_TRUE(sameBits(p.normalY[0], c.normalY0));
        EXPECT_TRUE(sameBits(p.normalY[1], c.normalY1));
    }

    // Oblique segments, where the rounding of len and inv shows.
    const Segment oblique[] = {
        makeSegment(0.1f, 0.2f, 0.7f, -0.3f, {0.5f, 0.25f, 1.0f}, false),
        makeSegment(-0.124f, -0.2f, 0.33f, 0.01f, {4, 4, 4}, true),
        makeSegment(3.0f, -1.0f, -2.5f, 7.25f, {1e-3f, 2.0f, 0.0f}, false),
    };
    for (const Segment& s : oblique) {
        Scene scene;
        scene.addSegment(s);
        scene.prepare();
        const PreparedSegment& p = scene.prepared[0];
        expectPrepared(p, expectedPrepared(s));
        // Entry 0 is (-edgeY, edgeX) scaled to unit length, entry 1 its opposite.
        EXPECT_NEAR(std::hypot(p.normalX[0], p.normalY[0]), 1.0, 1e-6);
        EXPECT_NEAR(p.normalX[0] * p.edgeX + p.normalY[0] * p.edgeY, 0.0f, 1e-6);
        EXPECT_GT(p.normalY[0] * p.edgeX - p.normalX[0] * p.edgeY, 0.0f);
        EXPECT_EQ(p.normalX[1], -p.normalX[0]);
        EXPECT_EQ(p.normalY[1], -p.normalY[0]);
    }
}

TEST(Scene, PreparedArrayIsReusedWhileTheCountHoldsAndReplacedWhenItChanges) {
    Scene scene;
    const auto addThree = [&scene](float y) {
        scene.addSegment(makeSegment(0, y, 1, y));
        scene.addSegment(makeSegment(0, y + 1, 1, y + 1));
        scene.addSegment(makeSegment(0, y + 2, 1, y + 2));
    };
    addThree(0);
    scene.prepare();
    const PreparedSegment* first = scene.prepared.get();
    ASSERT_NE(first, nullptr);

    addThree(10);
    scene.prepare();
    EXPECT_EQ(scene.prepared.get(), first);
    EXPECT_EQ(scene.preparedCount, 3u);
    EXPECT_EQ(scene.prepared[2].originY, 12.0f);
    EXPECT_EQ(scene.intersect(0.5f, 12.5f, 0.0f, -1.0f).t, 0.5f);   // rays see the new segments

    scene.addSegment(makeSegment(0, 20, 1, 20));
    scene.addSegment(makeSegment(0, 21, 1, 21));
    scene.prepare();
    EXPECT_NE(scene.prepared.get(), first);
    EXPECT_EQ(scene.preparedCount, 2u);
    EXPECT_EQ(scene.prepared[0].originY, 20.0f);
    EXPECT_EQ(scene.prepared[1].originY, 21.0f);
    EXPECT_LT(scene.intersect(0.5f, 15.0f, 0.0f, -1.0f).t, 0.0f);   // nothing left of the old third segment

    // An empty build list prepares to nothing, and every ray then misses.
    scene.prepare();
    EXPECT_EQ(scene.preparedCount, 0u);
    EXPECT_LT(scene.intersect(0.5f, 30.0f, 0.0f, -1.0f).t, 0.0f);
}

// A light position at which rounding once from double gives other endpoints
// than subtracting and adding 0.1f in single precision, visible in the
// prepared origin and edge.
constexpr float LIGHT_X_ROUNDING_MATTERS = 0x1.19999cp-4f;

TEST(DemoScene, PreparesLightRedBarAndFloorWithLightEndpointsFormedInDouble) {
    const LightPosition light{LIGHT_X_ROUNDING_MATTERS, 0.3f};
    const float x0 = static_cast<float>(static_cast<double>(light.x) - 0.1);
    const float x1 = static_cast<float>(static_cast<double>(light.x) + 0.1);
    ASSERT_NE(bitsOf(x0), bitsOf(light.x - 0.1f));
    ASSERT_NE(bitsOf(x1 - x0), bitsOf((light.x + 0.1f) - x0));

    Scene scene;
    buildDemoScene(scene, light);
    ASSERT_EQ(scene.preparedCount, 3u);
    EXPECT_TRUE(scene.segments.empty());

    expectPrepared(scene.prepared[0], expectedPrepared(makeSegment(x0, 0.3f, x1, 0.3f, {4, 4, 4}, true)));
    const float redBarX0 = floatFromBits(0xbdfdf3b6);   // the float nearest -0.124
    EXPECT_EQ(redBarX0, -0.124f);
    expectPrepared(scene.prepared[1],
                   expectedPrepared(makeSegment(redBarX0, -0.2f, 0.124f, -0.2f, {1.0f, 0.25f, 0.25f})));
    expectPrepared(scene.prepared[2],
                   expectedPrepared(makeSegment(-0.5f, -0.4f, 0.5f, -0.4f, {0.25f, 1.0f, 0.25f})));

    // Rebuilding every frame keeps the same prepared array.
    const PreparedSegment* array = scene.prepared.get();
    buildDemoScene(scene, LightPosition{});
    EXPECT_EQ(scene.prepared.get(), array);
    EXPECT_EQ(scene.prepared[0].originX, 0.4f);
    EXPECT_EQ(scene.prepared[0].originY, 0.5f);
}

TEST(DemoScene, DragMovesTheLightInDoublePrecisionYDownwards) {
    struct Case {
        LightPosition start;
        int16_t xrel, yrel;
    };
    const Case cases[] = {
        {LightPosition{}, 10, 10},
        // Starting points where float arithmetic would round differently.
        {LightPosition{0x1.99999cp-2f, 0x1.333336p-1f}, 10, 10},
        {LightPosition{0.5f, 0.5f}, -32768, 32767},
        {LightPosition{0.25f, -0.75f}, 0, 0},
    };
    for (const Case& c : cases) {
        LightPosition light = c.start;
        dragLight(light, c.xrel, c.yrel);
        EXPECT_TRUE(sameBits(light.x, static_cast<float>(static_cast<double>(c.start.x) + c.xrel * 0.01)));
        EXPECT_TRUE(sameBits(light.y, static_cast<float>(static_cast<double>(c.start.y) + c.yrel * -0.01)));
    }

    LightPosition light;
    dragLight(light, 10, 10);
    EXPECT_EQ(light.x, 0.6f);
    EXPECT_EQ(light.y, 0.4f);

    LightPosition sensitive{0x1.99999cp-2f, 0x1.333336p-1f};
    dragLight(sensitive, 10, 10);
    EXPECT_NE(bitsOf(sensitive.x), bitsOf(0x1.99999cp-2f + 10 * 0.01f));
    EXPECT_NE(bitsOf(sensitive.y), bitsOf(0x1.333336p-1f + 10 * -0.01f));
}

}  // namespace

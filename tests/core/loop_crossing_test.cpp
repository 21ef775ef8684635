// Unit tests of the loop-crossing check the scene loader and the viewer's edits share: small loops by shape, and loops of many sides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "scene/loop_crossing.h"

namespace {

// The closed loop through `corners` (x, y pairs) in order, back to the first.
std::vector<Segment> loopThrough(const std::vector<float>& corners) {
    std::vector<Segment> loop;
    const size_t n = corners.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        loop.push_back(Segment{corners[2 * i], corners[2 * i + 1], corners[2 * j], corners[2 * j + 1], {1, 1, 1}});
    }
    return loop;
}

double twiceArea(const std::vector<Segment>& loop) {
    double sum = 0.0;
    for (const Segment& s : loop) sum += static_cast<double>(s.x0) * s.y1 - static_cast<double>(s.x1) * s.y0;
    return sum;
}

// Every refused loop here has a positive area, so no counter-clockwise test would refuse it instead.
TEST(LoopCrossing, SmallLoopsByShape) {
    const struct {
        const char* what;
        std::vector<float> corners;
        bool crosses;
    } cases[] = {
        {"triangle", {0, 0, 1, 0, 0, 1}, false},
        {"square", {0, 0, 1, 0, 1, 1, 0, 1}, false},
        {"concave arrow: one corner turns the other way", {0, 0, 2, 0, 1, 0.5f, 2, 2}, false},
        {"concave comb: sides near but apart", {0, 0, 3, 0, 3, 1, 2, 1, 2, 0.001f, 1, 0.001f, 1, 1, 0, 1}, false},
        {"bow-tie: sides 2 and 4 cross, the lower lobe larger", {0, 0, 4, 0, 0, 2, 2, 2}, true},
        {"a corner touching a far side", {0, 0, 4, 0, 4, 2, 2, 0, 0, 2}, true},
        {"a side lying along part of a far side", {0, 0, 3, 0, 3, 1, 2, 1, 2, 0, 1, 0, 1, 1, 0, 1}, true},
        {"two corners at one point", {0, 0, 2, 0, 1, 1, 2, 2, 0, 2, 1, 1}, true},
    };
    for (const auto& c : cases) {
        const std::vector<Segment> loop = loopThrough(c.corners);
        ASSERT_GT(twiceArea(loop), 0.0) << c.what;
        EXPECT_EQ(loopCrossesItself(loop, 0, loop.size()), c.crosses) << c.what;
        // The same loop from another first corner, and within a longer list: the same answer.
        std::vector<Segment> turned(loop.begin() + 1, loop.end());
        turned.push_back(loop.front());
        EXPECT_EQ(loopCrossesItself(turned, 0, turned.size()), c.crosses) << c.what << ", turned";
        std::vector<Segment> within = {Segment{-1.0f, 0.5f, 5.0f, 0.5f, {1, 1, 1}}};
        within.insert(within.end(), loop.begin(), loop.end());
        within.push_back(Segment{-1.0f, 0.5f, 5.0f, 0.5f, {1, 1, 1}});
        EXPECT_EQ(loopCrossesItself(within, 1, loop.size()), c.crosses) << c.what << ", within a list";
    }
}

// A regular polygon of `sides` corners about the origin, counter-clockwise.
std::vector<Segment> polygon(size_t sides) {
    std::vector<float> corners;
    for (size_t i = 0; i < sides; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * static_cast<double>(i) / sides;
        corners.push_back(static_cast<float>(0.3 * std::cos(a)));
        corners.push_back(static_cast<float>(0.3 * std::sin(a)));
    }
    return loopThrough(corners);
}

// Loops of many sides are checked as small ones: a corner pulled across the far side is found wherever it lies
// in the grid, and a loop that merely has many sides crosses nothing.
TEST(LoopCrossing, ACrossingIsFoundInLoopsOfManySides) {
    for (const size_t sides : {4u, 5u, 64u, 5000u}) {
        std::vector<Segment> loop = polygon(sides);
        EXPECT_FALSE(loopCrossesItself(loop, 0, sides)) << sides;
        // Corner 1 (between sides 0 and 1) pulled through the centre to beyond the opposite side.
        loop[0].x1 = loop[1].x0 = -0.4f;
        loop[0].y1 = loop[1].y0 = -0.05f;
        EXPECT_TRUE(loopCrossesItself(loop, 0, sides)) << sides;
    }
}

}  // namespace

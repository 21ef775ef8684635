// Outlines: clipping to the window, every pixel inside it, and lines where the segments are.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "viewer/outline.h"

namespace {

std::set<std::pair<int, int>> pixelsOf(const PixelLine& line, uint32_t w, uint32_t h) {
    std::set<std::pair<int, int>> pixels;
    forEachLinePixel(line, w, h, [&](int32_t x, int32_t y) {
        EXPECT_TRUE(x >= 0 && y >= 0 && x < static_cast<int32_t>(w) && y < static_cast<int32_t>(h)) << x << "," << y;
        pixels.insert({x, y});
    });
    return pixels;
}

TEST(Outline, ClippingAndCoverage) {
    const struct {
        const char* what;
        PixelLine line;
        size_t pixels;   // how many distinct pixels are drawn in a 10 × 8 window
    } cases[] = {
        {"inside, horizontal", {1.5, 2.5, 6.5, 2.5}, 6},
        {"across the whole width", {-100.0, 4.0, 100.0, 4.0}, 10},
        {"across the whole height", {3.0, -1e9, 3.0, 1e9}, 8},
        {"a diagonal from corner to corner", {0.0, 0.0, 7.99, 7.99}, 8},
        {"outside to the left", {-5.0, 1.0, -1.0, 6.0}, 0},
        {"outside below", {0.0, 9.0, 9.0, 20.0}, 0},
        {"missing a corner", {-2.0, 1.0, 1.0, -2.0}, 0},
        {"cutting a corner", {-2.0, 3.0, 3.0, -2.0}, 2},
        {"one point", {4.2, 4.7, 4.2, 4.7}, 1},
        {"far away along a huge line", {-1e12, -1e12, 1e12, 1e12}, 8},
    };
    for (const auto& c : cases) EXPECT_EQ(pixelsOf(c.line, 10, 8).size(), c.pixels) << c.what;
}

TEST(Outline, SegmentsLandOnTheirPixels) {
    const WindowView view = WindowView::standard(512, 512);
    // The demo scene's floor, y = −0.4: row (0.5 + 0.4) · 512 = 460.8, so every pixel of row 460.
    const Segment floor{-0.5f, -0.4f, 0.5f, -0.4f, {}, false};
    const auto pixels = pixelsOf(segmentInWindow(floor, view), 512, 512);
    EXPECT_EQ(pixels.size(), 512u);
    for (const auto& p : pixels) EXPECT_EQ(p.second, 460);
    // The light, x from 0.4 to 0.6 at y = 0.5: only its left half is in view, at the top row.
    const Segment light{0.4f, 0.5f, 0.6f, 0.5f, {}, true};
    const auto top = pixelsOf(segmentInWindow(light, view), 512, 512);
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.begin()->second, 0);
    EXPECT_EQ(top.begin()->first, 460);   // (0.4 + 0.5) · 512 = 460.8
    EXPECT_EQ(top.rbegin()->first, 511);
}

}  // namespace

namespace {

// Where `line` ends, and its direction from its start, in window pixels.
double angleOf(const PixelLine& l) { return std::atan2(l.y1 - l.y0, l.x1 - l.x0); }
double lengthOf(const PixelLine& l) { return std::hypot(l.x1 - l.x0, l.y1 - l.y0); }

TEST(Outline, SpotLightsShowTheirConesEdgesAndBeamsTheirApertureAndArrows) {
    const WindowView view = WindowView::standard(512, 512);   // y down: a scene angle a is −a in the window
    constexpr double PI = 3.14159265358979323846;
    // A point light: its cross alone; so a spot light of the whole circle.
    PointLight point{0.0f, 0.0f, {1, 1, 1}};
    EXPECT_EQ(lightInWindow(point, view).count, 2);
    PointLight full = point;
    full.kind = LightKind::Spot;
    EXPECT_EQ(lightInWindow(full, view).count, 2);
    // A cone of 60° about 90° (up): edges at 60° and 120°, from the light's pixel (256, 256).
    PointLight spot{0.0f, 0.0f, {1, 1, 1}, LightKind::Spot, 90.0f, 60.0f};
    const LightOutline cone = lightInWindow(spot, view);
    ASSERT_EQ(cone.count, 4);
    for (int i = 2; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(cone.lines[i].x0, 256.0);
        EXPECT_DOUBLE_EQ(cone.lines[i].y0, 256.0);
        EXPECT_NEAR(lengthOf(cone.lines[i]), CONE_EDGE_PIXELS, 1e-9);
    }
    EXPECT_NEAR(angleOf(cone.lines[2]), -PI / 3, 1e-9);
    EXPECT_NEAR(angleOf(cone.lines[3]), -2 * PI / 3, 1e-9);
    // A beam from x = 0.25 to −0.25 at y = 0, going down: the aperture along row 256 from column 384 to 128,
    // then three arrows from a sixth, a half and five sixths of it, each pointing down (+y in the window) with
    // their heads' strokes back up on either side.
    PointLight beam{0.25f, 0.0f, {1, 1, 1}, LightKind::Beam, 0.0f, 360.0f, -0.25f, 0.0f};
    const LightOutline b = lightInWindow(beam, view);
    ASSERT_EQ(b.count, 1 + 3 * BEAM_ARROWS);
    EXPECT_DOUBLE_EQ(b.lines[0].x0, 384.0);
    EXPECT_DOUBLE_EQ(b.lines[0].x1, 128.0);
    EXPECT_DOUBLE_EQ(b.lines[0].y0, 256.0);
    for (int i = 0; i < BEAM_ARROWS; ++i) {
        const PixelLine& shaft = b.lines[1 + 3 * i];
        EXPECT_NEAR(shaft.x0, 384.0 - 256.0 * (i + 0.5) / BEAM_ARROWS, 1e-9);
        EXPECT_NEAR(angleOf(shaft), PI / 2, 1e-9);
        EXPECT_NEAR(lengthOf(shaft), ARROW_PIXELS, 1e-9);
        for (int k = 2; k <= 3; ++k) {
            const PixelLine& stroke = b.lines[3 * i + k];
            EXPECT_DOUBLE_EQ(stroke.x0, shaft.x1);
            EXPECT_DOUBLE_EQ(stroke.y0, shaft.y1);
            EXPECT_LT(stroke.y1, shaft.y1);   // back towards the aperture
            EXPECT_NEAR(lengthOf(stroke), ARROW_HEAD_PIXELS, 1e-9);
        }
        EXPECT_NEAR(b.lines[3 * i + 2].x1 + b.lines[3 * i + 3].x1, 2 * shaft.x1, 1e-9);   // one on each side
    }
}

}  // namespace

// Outlines: clipping to the window, every pixel inside it, and lines where the segments are.
#include <gtest/gtest.h>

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

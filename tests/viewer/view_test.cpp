// The viewer's view: the standard view at any size, pixel positions, pan, and zoom about the pointer.
#include <gtest/gtest.h>

#include <cmath>

#include "viewer/pointer_input.h"
#include "viewer/view.h"

namespace {

struct SizeCase {
    uint32_t width, height;
    ViewBounds expected;
};

TEST(View, StandardViewShowsTheUnitSquareOnTheShorterSide) {
    const SizeCase cases[] = {
        {512, 512, {-0.5f, -0.5f, 0.5f, 0.5f}},
        {256, 256, {-0.5f, -0.5f, 0.5f, 0.5f}},
        {1024, 512, {-1.0f, -0.5f, 1.0f, 0.5f}},    // wider: extended left and right
        {300, 600, {-0.5f, -1.0f, 0.5f, 1.0f}},     // taller: extended up and down
        {1, 1, {-0.5f, -0.5f, 0.5f, 0.5f}},
    };
    for (const SizeCase& c : cases) {
        const ViewBounds b = View::standard(c.width, c.height).bounds();
        EXPECT_EQ(b.x0, c.expected.x0) << c.width << "x" << c.height;
        EXPECT_EQ(b.y0, c.expected.y0) << c.width << "x" << c.height;
        EXPECT_EQ(b.x1, c.expected.x1) << c.width << "x" << c.height;
        EXPECT_EQ(b.y1, c.expected.y1) << c.width << "x" << c.height;
    }
}

// Pixel (c, r) of the standard square view is the window's sample point (c / W − 0.5, 0.5 − r / H).
TEST(View, PixelCornersAreTheWindowsSamplePoints) {
    const View view = View::standard(512, 512);
    const int pixels[][2] = {{0, 0}, {511, 511}, {256, 256}, {17, 400}};
    for (const auto& p : pixels) {
        const ScenePoint s = view.sceneAt(p[0], p[1]);
        EXPECT_DOUBLE_EQ(s.x, p[0] / 512.0 - 0.5);
        EXPECT_DOUBLE_EQ(s.y, 0.5 - p[1] / 512.0);
    }
}

TEST(View, PanKeepsTheGrabbedPointUnderThePointer) {
    View view = View::standard(512, 256);
    const ScenePoint grabbed = view.sceneAt(100, 50);
    view.pan(37, -20);   // right and up
    const ScenePoint now = view.sceneAt(137, 30);
    EXPECT_NEAR(now.x, grabbed.x, 1e-12);
    EXPECT_NEAR(now.y, grabbed.y, 1e-12);
    // The plane moved right and up, so the centre moved left and down in scene units.
    EXPECT_LT(view.centre.x, 0.0);
    EXPECT_LT(view.centre.y, 0.0);
}

TEST(View, ZoomKeepsThePointUnderThePointer) {
    const int notches[] = {1, -1, 3, -5};
    const int pointers[][2] = {{0, 0}, {511, 300}, {256, 256}, {80, 500}};
    for (const int n : notches) {
        for (const auto& p : pointers) {
            View view = View::standard(512, 512);
            view.pan(13, -7);
            const ScenePoint before = view.sceneAt(p[0], p[1]);
            const double upp = view.unitsPerPixel;
            view.zoom(n, p[0], p[1]);
            const ScenePoint after = view.sceneAt(p[0], p[1]);
            EXPECT_NEAR(after.x, before.x, 1e-12) << n;
            EXPECT_NEAR(after.y, before.y, 1e-12) << n;
            EXPECT_NEAR(view.unitsPerPixel, upp * std::pow(ZOOM_STEP, -n), 1e-15) << n;
        }
    }
}

TEST(View, ZoomStopsAtItsLimits) {
    View view = View::standard(512, 512);
    for (int i = 0; i < 200; ++i) view.zoom(1, 10, 10);
    EXPECT_GE(view.unitsPerPixel * 512, MIN_VIEW_SPAN);
    EXPECT_LT(view.unitsPerPixel * 512 / ZOOM_STEP, MIN_VIEW_SPAN);   // one step further would pass it
    for (int i = 0; i < 400; ++i) view.zoom(-1, 500, 3);
    EXPECT_LE(view.unitsPerPixel * 512, MAX_VIEW_SPAN);
    EXPECT_GT(view.unitsPerPixel * 512 * ZOOM_STEP, MAX_VIEW_SPAN);
    const ViewBounds b = view.bounds();
    EXPECT_TRUE(std::isfinite(b.x0) && std::isfinite(b.y1));
    EXPECT_LT(b.x0, b.x1);
    EXPECT_LT(b.y0, b.y1);
}

TEST(View, WheelReportsAChangeOnlyWhenTheViewMoved) {
    View view = View::standard(64, 64);
    EXPECT_TRUE(PointerInput::wheel(view, 1, 3, 3).view);
    for (int i = 0; i < 200; ++i) PointerInput::wheel(view, 1, 3, 3);
    EXPECT_FALSE(PointerInput::wheel(view, 1, 3, 3).view);   // at the limit
    EXPECT_TRUE(PointerInput::wheel(view, -1, 3, 3).view);
}

}  // namespace

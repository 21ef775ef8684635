// The viewer's window view: the standard view at any size, pixel positions, pan, and zoom about the pointer.
#include <gtest/gtest.h>

#include <cmath>

#include "viewer/pointer_input.h"
#include "viewer/view.h"

namespace {

TEST(WindowView, StandardViewShowsTheUnitSquareOnTheShorterSide) {
    const struct {
        uint32_t width, height;
        View expected;
    } cases[] = {
        {512, 512, {-0.5f, -0.5f, 0.5f, 0.5f}},
        {1024, 512, {-1.0f, -0.5f, 1.0f, 0.5f}},   // wider: extended left and right
        {300, 600, {-0.5f, -1.0f, 0.5f, 1.0f}},    // taller: extended up and down
        {1, 1, {-0.5f, -0.5f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        const View v = WindowView::standard(c.width, c.height).view;
        EXPECT_EQ(v.x0, c.expected.x0) << c.width << "x" << c.height;
        EXPECT_EQ(v.y0, c.expected.y0) << c.width << "x" << c.height;
        EXPECT_EQ(v.x1, c.expected.x1) << c.width << "x" << c.height;
        EXPECT_EQ(v.y1, c.expected.y1) << c.width << "x" << c.height;
    }
}

// A pixel's corner is the point the renderer samples it at (PixelPositions, less the estimator's 0.5 shift).
TEST(WindowView, PixelCornersAreTheRenderersSamplePoints) {
    WindowView window = WindowView::standard(640, 360);
    window.pan(-21, 9);
    window.zoom(2, 100, 50);
    const PixelPositions positions(window.view, 640, 360);
    const int pixels[][2] = {{0, 0}, {639, 359}, {320, 180}, {17, 300}};
    for (const auto& p : pixels) {
        const ScenePoint s = window.sceneAt(p[0], p[1]);
        EXPECT_NEAR(s.x, positions.x(p[0]) - 0.5, 1e-6) << p[0];
        EXPECT_NEAR(s.y, positions.y(p[1]) - 0.5, 1e-6) << p[1];
    }
}

TEST(WindowView, PanKeepsTheGrabbedPointUnderThePointer) {
    WindowView window = WindowView::standard(512, 256);
    const ScenePoint grabbed = window.sceneAt(100, 50);
    EXPECT_TRUE(window.pan(37, -20));   // right and up
    const ScenePoint now = window.sceneAt(137, 30);
    EXPECT_NEAR(now.x, grabbed.x, 1e-6);
    EXPECT_NEAR(now.y, grabbed.y, 1e-6);
    // The plane moved right and up, so the view moved left and down.
    EXPECT_NEAR(window.view.x0, -1.0 - 37.0 / 256, 1e-6);
    EXPECT_NEAR(window.view.y1, 0.5 - 20.0 / 256, 1e-6);
    EXPECT_FALSE(window.pan(0, 0));
}

TEST(WindowView, ZoomKeepsThePointUnderThePointer) {
    const int notches[] = {1, -1, 3, -5};
    const int pointers[][2] = {{0, 0}, {511, 300}, {256, 256}, {80, 500}};
    for (const int n : notches) {
        for (const auto& p : pointers) {
            WindowView window = WindowView::standard(512, 512);
            window.pan(13, -7);
            const ScenePoint before = window.sceneAt(p[0], p[1]);
            const double upp = window.unitsPerPixel();
            EXPECT_TRUE(window.zoom(n, p[0], p[1]));
            const ScenePoint after = window.sceneAt(p[0], p[1]);
            EXPECT_NEAR(after.x, before.x, 1e-6) << n;
            EXPECT_NEAR(after.y, before.y, 1e-6) << n;
            EXPECT_NEAR(window.unitsPerPixel() / upp, std::pow(ZOOM_STEP, -n), 1e-5) << n;
            EXPECT_TRUE(viewFitsSize(window.view, 512, 512));
        }
    }
}

// Zooming in or out stops at the span limits, and far from the origin where the float corners can no
// longer hold square pixels; every view reached stays one the renderer takes.
TEST(WindowView, MovesStopWhereTheRendererWouldRefuseTheView) {
    const struct {
        const char* what;
        int pans;        // 200-pixel pans to the right before zooming
        int notches;     // each step's direction
    } cases[] = {{"in", 0, 1}, {"out", 0, -1}, {"in far away", 4000, 1}};
    for (const auto& c : cases) {
        WindowView window = WindowView::standard(512, 384);
        for (int i = 0; i < c.pans; ++i) window.pan(-200, 0);
        int steps = 0;
        while (window.zoom(c.notches, 10, 10) && steps < 1000) ++steps;
        EXPECT_LT(steps, 1000) << c.what;
        const double span = static_cast<double>(window.view.y1) - window.view.y0;
        EXPECT_GE(span, MIN_VIEW_SPAN) << c.what;
        EXPECT_LE(span, MAX_VIEW_SPAN) << c.what;
        EXPECT_TRUE(viewIsUsable(window.view) && viewFitsSize(window.view, 512, 384)) << c.what;
    }
    WindowView window = WindowView::standard(64, 64);
    int pans = 0;
    while (window.pan(-30000, 0) && pans < 100000) ++pans;
    EXPECT_LE(window.view.x1, MAX_VIEW_COORDINATE);
    EXPECT_GT(window.view.x1, MAX_VIEW_COORDINATE - 30000 * window.unitsPerPixel());
}

TEST(WindowView, WheelReportsAChangeOnlyWhenTheViewMoved) {
    WindowView window = WindowView::standard(64, 64);
    EXPECT_TRUE(PointerInput::zoom(window, 1, 3, 3).view);
    for (int i = 0; i < 200; ++i) PointerInput::zoom(window, 1, 3, 3);
    EXPECT_FALSE(PointerInput::zoom(window, 1, 3, 3).view);   // at the limit
    EXPECT_TRUE(PointerInput::zoom(window, -1, 3, 3).view);
}

}  // namespace

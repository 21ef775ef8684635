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

namespace {

constexpr double PI_ = 3.14159265358979323846;

// A square window of `side` pixels onto the square of `span` scene units about (x, y).
WindowView viewAbout(double x, double y, double span, uint32_t side = 512) {
    WindowView w;
    w.width = w.height = side;
    w.view = View{static_cast<float>(x - span / 2), static_cast<float>(y - span / 2), static_cast<float>(x + span / 2),
                  static_cast<float>(y + span / 2)};
    return w;
}

// The scene point at angle `a` of the arc's circle, in window pixels, worked out here from the view.
PixelPoint onCircle(const Arc& arc, double a, const WindowView& w) {
    const double sx = w.width / (static_cast<double>(w.view.x1) - w.view.x0);
    const double sy = w.height / (static_cast<double>(w.view.y1) - w.view.y0);
    return PixelPoint{(arc.centerX + arc.radius * std::cos(a) - static_cast<double>(w.view.x0)) * sx,
                      (static_cast<double>(w.view.y1) - (arc.centerY + arc.radius * std::sin(a))) * sy};
}

// Every vertex on the circle, every chord's middle (where it strays most) within half a pixel of it, and the
// chords no finer than they need be: once a run has three chords or more, some chord strays over a fifth of a pixel.
void expectChordsWithinHalfAPixel(const Arc& arc, const WindowView& w, const ArcPolyline& p, const char* what) {
    // Distances are measured in the scene (the view's float corners need not make its pixels exactly square)
    // and given in pixels.
    const double sx = w.width / (static_cast<double>(w.view.x1) - w.view.x0);
    const double sy = w.height / (static_cast<double>(w.view.y1) - w.view.y0);
    const double r = arc.radius * sx;
    const auto fromCentre = [&](double x, double y) {
        return sx * std::hypot(x / sx + w.view.x0 - static_cast<double>(arc.centerX),
                               w.view.y1 - y / sy - static_cast<double>(arc.centerY));
    };
    double most = 0.0;
    int longest = 0;
    for (int run = 0; run < p.runs; ++run) {
        longest = std::max(longest, p.runEnd[run] - p.runStart[run] - 1);
        for (int i = p.runStart[run]; i < p.runEnd[run]; ++i) {
            EXPECT_NEAR(fromCentre(p.points[i].x, p.points[i].y), r, 1e-6 * (r + 1)) << what << " point " << i;
            if (i + 1 == p.runEnd[run]) continue;
            const double mx = 0.5 * (p.points[i].x + p.points[i + 1].x), my = 0.5 * (p.points[i].y + p.points[i + 1].y);
            most = std::max(most, r - fromCentre(mx, my));
        }
    }
    EXPECT_LE(most, 0.5) << what;
    // n chords of one angle, each just under the error's: each strays 0.5·((n − 1)/n)² or more.
    if (longest >= 3) {
        EXPECT_GT(most, 0.2) << what << ": chords finer than the error needs";
    }
}

TEST(ArcOutline, ChordsStayWithinHalfAPixelAtEveryRadiusAndZoom) {
    const struct {
        double radius, span;   // scene units; the view's span across its 512 pixels
    } cases[] = {{0.0004, 1.0}, {0.003, 1.0}, {0.05, 1.0}, {0.45, 1.0}, {0.45, 0.05}, {2.0, 8.0}, {1.0e-3, 2.5e-3},
                 {3.0e3, 1.0e4}};
    for (const auto& c : cases) {
        // A circle that fits is seen whole; a larger one about a point of it (at angle 0).
        const bool whole = c.radius < 0.5 * c.span;
        const WindowView w = whole ? viewAbout(0.1 * c.span, -0.05 * c.span, c.span) : viewAbout(c.radius, 0.1 * c.span, c.span);
        ArcPolyline p;
        Arc circle;
        circle.radius = static_cast<float>(c.radius);
        circle.sweepAngle = static_cast<float>(2 * PI_);
        arcInWindow(circle, w, p);
        ASSERT_EQ(p.runs, 1) << c.radius << " " << c.span;
        expectChordsWithinHalfAPixel(circle, w, p, "circle");
        // A circle seen whole closes: its last point is its first.
        if (whole) {
            EXPECT_EQ(p.points[p.runEnd[0] - 1].x, p.points[0].x);
            EXPECT_EQ(p.points[p.runEnd[0] - 1].y, p.points[0].y);
        }
        EXPECT_GE(p.runEnd[0], 2);

        // Arcs either way round: the ends are the arc's own, exactly, the clockwise one's start last (when the
        // arc's ends are in view).
        for (const float sweep : {3.8f, -2.2f}) {   // from −0.7 and from 0.7: both through angle 0
            Arc arc = circle;
            arc.startAngle = sweep > 0 ? -0.7f : 0.7f;
            arc.sweepAngle = sweep;
            arcInWindow(arc, w, p);
            ASSERT_EQ(p.runs, 1);
            expectChordsWithinHalfAPixel(arc, w, p, sweep > 0 ? "counter-clockwise arc" : "clockwise arc");
            const double from = arc.startAngle, to = static_cast<double>(arc.startAngle) + sweep;
            const PixelPoint first = onCircle(arc, sweep > 0 ? from : to, w), last = onCircle(arc, sweep > 0 ? to : from, w);
            if (!whole) continue;
            EXPECT_EQ(p.points[0].x, first.x);
            EXPECT_EQ(p.points[0].y, first.y);
            EXPECT_EQ(p.points[p.runEnd[0] - 1].x, last.x);
            EXPECT_EQ(p.points[p.runEnd[0] - 1].y, last.y);
        }
    }
}

TEST(ArcOutline, OnlyThePartNearTheWindowOfAHugeArc) {
    // A mirror of radius 1000 through the origin, seen 10^-3 across: a few chords from edge to edge.
    Arc mirror;
    mirror.centerY = -1000.0f;
    mirror.radius = 1000.0f;
    mirror.startAngle = 0.5f;
    mirror.sweepAngle = 2.0f;
    const WindowView w = viewAbout(0.0, 0.0, 1.0e-3);
    ArcPolyline p;
    arcInWindow(mirror, w, p);
    ASSERT_EQ(p.runs, 1);
    const int points = p.runEnd[0] - p.runStart[0];
    EXPECT_LT(points, 64);
    EXPECT_LE(std::min(p.points[0].x, p.points[points - 1].x), 0.0);
    EXPECT_GE(std::max(p.points[0].x, p.points[points - 1].x), 512.0);
    expectChordsWithinHalfAPixel(mirror, w, p, "huge arc");

    // Out of the window: nothing.  A window inside the circle, clear of it: nothing.
    arcInWindow(mirror, viewAbout(5000.0, 0.0, 1.0), p);
    EXPECT_EQ(p.runs, 0);
    arcInWindow(mirror, viewAbout(0.0, -1000.0, 1.0), p);
    EXPECT_EQ(p.runs, 0);

    // A wide arc seen about its gap: two runs, one from its start, the other to its end, both exact.
    Arc wide;
    wide.radius = 1.0f;
    wide.startAngle = static_cast<float>(10 * PI_ / 180);
    wide.sweepAngle = static_cast<float>(340 * PI_ / 180);
    const WindowView gap = viewAbout(1.0, 0.0, 0.5);
    arcInWindow(wide, gap, p);
    ASSERT_EQ(p.runs, 2);
    const PixelPoint start = onCircle(wide, wide.startAngle, gap);
    const PixelPoint end = onCircle(wide, static_cast<double>(wide.startAngle) + wide.sweepAngle, gap);
    const auto same = [](const PixelPoint& a, const PixelPoint& b) { return std::hypot(a.x - b.x, a.y - b.y) < 1e-9; };
    const bool startsOne = same(p.points[p.runStart[0]], start) || same(p.points[p.runStart[1]], start);
    const bool endsOne = same(p.points[p.runEnd[0] - 1], end) || same(p.points[p.runEnd[1] - 1], end);
    EXPECT_TRUE(startsOne && endsOne);
    expectChordsWithinHalfAPixel(wide, gap, p, "wide arc");
}

}  // namespace

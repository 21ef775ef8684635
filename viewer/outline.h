// Outlines: the pixels of each segment's line and each light's outline in the window, clipped to it, for drawing over the picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "scene/arc.h"
#include "scene/point_light.h"
#include "scene/segment.h"
#include "viewer/view.h"

// A line in window pixels (x to the right, y down).
struct PixelLine {
    double x0, y0, x1, y1;
};

// The part of `line` inside [0, width) × [0, height), by Liang–Barsky: the
// line is p + t·d, t in [0, 1]; each window edge bounds t from one side.
// Nothing when no part is inside.
std::optional<PixelLine> clipLine(const PixelLine& line, uint32_t width, uint32_t height);

// The segment in window pixels: its endpoints' positions in the view.
PixelLine segmentInWindow(const Segment& s, const WindowView& view);

// A point light's outline: an upright cross of two lines, each reaching
// CROSS_HALF_PIXELS from the light's position in the view on either side.
constexpr double CROSS_HALF_PIXELS = 4.0;
struct PixelCross {
    PixelLine across;
    PixelLine upright;
};
PixelCross pointLightInWindow(const PointLight& light, const WindowView& view);

// A light's outline, at most LIGHT_OUTLINE_LINES lines: a point light's
// cross; a spot light's cross and, for a cone narrower than the circle, its
// two edges, each CONE_EDGE_PIXELS long from the light; a beam's aperture and
// BEAM_ARROWS arrows along its normal from points evenly along it, each a
// shaft of ARROW_PIXELS and a head of two strokes of ARROW_HEAD_PIXELS.
constexpr double CONE_EDGE_PIXELS = 24.0;
constexpr int BEAM_ARROWS = 3;
constexpr double ARROW_PIXELS = 14.0;
constexpr double ARROW_HEAD_PIXELS = 4.0;
constexpr int LIGHT_OUTLINE_LINES = 1 + 3 * BEAM_ARROWS;
struct LightOutline {
    PixelLine lines[LIGHT_OUTLINE_LINES];
    int count = 0;
};
LightOutline lightInWindow(const PointLight& light, const WindowView& view);

// An arc or circle in window pixels: chords fine enough that none strays
// more than ARC_OUTLINE_ERROR_PIXELS from the curve at the view's scale, of
// the part of the arc near the window only (the window's bounding circle
// grown by a few pixels), so a huge arc zoomed in on costs a few chords.
// Its storage is fixed: ARC_POLYLINE_POINTS points hold any arc in a window
// of up to some 10^5 pixels across; past that the chords are made coarser
// to fit.  At most two runs of points (a wide arc can enter the window's
// circle at both ends); each run's points are joined in order.  A run that
// starts or ends at an end of the arc has that end exactly; a full circle's
// run ends on its first point.
constexpr double ARC_OUTLINE_ERROR_PIXELS = 0.5;
constexpr int ARC_POLYLINE_POINTS = 2048;
struct PixelPoint {
    double x, y;
};
struct ArcPolyline {
    PixelPoint points[ARC_POLYLINE_POINTS];
    int runStart[2] = {0, 0};
    int runEnd[2] = {0, 0};   // one past each run's last point
    int runs = 0;
};
void arcInWindow(const Arc& arc, const WindowView& view, ArcPolyline& out);

// The largest angle a chord of a circle of `radiusPixels` may span and stay
// within `error` pixels of it: its sagitta r·(1 − cos(θ/2)) = 2r·sin²(θ/4).
double arcChordAngle(double radiusPixels, double error);

// An outline's colour: what the segment gives off or how it scatters.
struct OutlineColour {
    uint8_t r, g, b;
    bool operator==(const OutlineColour& o) const { return r == o.r && g == o.g && b == o.b; }
};
constexpr OutlineColour LIGHT_OUTLINE{255, 255, 0};     // emissive segments and every light: yellow
constexpr OutlineColour DIFFUSE_OUTLINE{0, 255, 255};   // the window's kind of surface: cyan
constexpr OutlineColour MIRROR_OUTLINE{255, 255, 255};  // white
constexpr OutlineColour GLASS_OUTLINE{255, 0, 255};     // magenta
OutlineColour outlineColour(const Segment& s);
OutlineColour outlineColour(const Arc& a);

// Calls plot(x, y) for each pixel of the clipped line, one per step along its
// longer axis (a digital line), every one inside the window.
template <class Plot>
void forEachLinePixel(const PixelLine& line, uint32_t width, uint32_t height, Plot plot) {
    const std::optional<PixelLine> inside = clipLine(line, width, height);
    if (!inside) return;
    const double dx = inside->x1 - inside->x0;
    const double dy = inside->y1 - inside->y0;
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    for (int i = 0; i <= steps; ++i) {
        const double t = steps > 0 ? static_cast<double>(i) / steps : 0.0;
        const int32_t x = static_cast<int32_t>(std::floor(inside->x0 + t * dx));
        const int32_t y = static_cast<int32_t>(std::floor(inside->y0 + t * dy));
        if (x >= 0 && y >= 0 && static_cast<uint32_t>(x) < width && static_cast<uint32_t>(y) < height) plot(x, y);
    }
}

// Calls plot(x, y) for each pixel of the arc's chords (arcInWindow, into `scratch`).
template <class Plot>
void forEachArcPixel(const Arc& arc, const WindowView& view, ArcPolyline& scratch, Plot plot) {
    arcInWindow(arc, view, scratch);
    for (int r = 0; r < scratch.runs; ++r) {
        for (int i = scratch.runStart[r]; i + 1 < scratch.runEnd[r]; ++i) {
            const PixelPoint& a = scratch.points[i];
            const PixelPoint& b = scratch.points[i + 1];
            forEachLinePixel(PixelLine{a.x, a.y, b.x, b.y}, view.width, view.height, plot);
        }
    }
}

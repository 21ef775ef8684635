// Outlines: the pixels of each segment's line and each light's outline in the window, clipped to it, for drawing over the picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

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

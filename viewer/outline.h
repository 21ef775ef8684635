// Outlines: the pixels of each segment's line in the window, clipped to it, for drawing over the picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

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

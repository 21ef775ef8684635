// forEachPixelCrossed: the length of a line segment inside each pixel it crosses, in order along it (a grid traversal).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// A rectangle of pixels: columns c0 ≤ c < c1, rows r0 ≤ r < r1.
struct PixelRect {
    uint32_t c0;
    uint32_t r0;
    uint32_t c1;
    uint32_t r1;
};

// Coordinates are in pixel units: x = c is the left edge of column c and
// y = r the top edge of row r, so pixel (c, r) is the square
// [c, c + 1) × [r, r + 1), and `rect` the half-open [c0, c1) × [r0, r1).
// The segment from (x0, y0) to (x1, y1) is first clipped to `rect` (Liang
// and Barsky: the parameter range t ∈ [0, 1] where it lies inside each of
// the four half-planes), then walked from pixel to pixel (Amanatides and
// Woo's traversal): the next boundary crossed is the nearer of the next
// column edge, at t = (edge − x0) · (1 / (x1 − x0)), and the next row edge,
// and the pixel between the last crossing and this one gets
// visit(c, r, fraction, t0), the fraction of the segment's parameter range
// inside it and the parameter t0 where that share begins.  The fractions are differences of consecutive crossings, so
// they add up to the clipped share t_exit − t_enter but for rounding.  Every
// crossing of an edge is computed by that one formula, whether the edge
// bounds `rect` or lies inside it, so cutting a rectangle into smaller ones
// (tiles) cuts nothing else: each pixel gets the same fractions, bit for
// bit in IEEE double arithmetic (the x87 of the SSE build, which keeps some
// doubles with more bits, gives the same to rounding).  A pixel the segment only touches at a corner gets nothing; a segment
// running along a pixel edge belongs to the pixel on the edge's side of
// increasing coordinate, as the half-open squares say.  The arithmetic is
// in double.  A segment of zero length, or outside `rect`, visits nothing.

namespace pixel_crossings_detail {

// Where the line x0 + t · delta crosses `edge`: t = (edge − x0) · inverse, inverse = 1 / delta.
inline double crossing(double edge, double origin, double inverse) { return (edge - origin) * inverse; }

// The parameter range of one axis inside [low, high): narrows [tEnter, tExit]; false when empty.
inline bool clipAxis(double origin, double delta, double inverse, double low, double high, double& tEnter,
                     double& tExit) {
    if (delta == 0.0) return origin >= low && origin < high;
    const double tLow = crossing(low, origin, inverse);
    const double tHigh = crossing(high, origin, inverse);
    tEnter = std::max(tEnter, delta > 0.0 ? tLow : tHigh);
    tExit = std::min(tExit, delta > 0.0 ? tHigh : tLow);
    return true;
}


// clipToRect below.  Always inlined into the walk: the film's splats run it
// for every piece and tile (docs/performance.md).
__attribute__((always_inline)) inline bool clip(double x0, double y0, double x1, double y1, const PixelRect& rect,
                                                double& tEnter, double& tExit) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    if (dx == 0.0 && dy == 0.0) return false;
    tEnter = 0.0;
    tExit = 1.0;
    return clipAxis(x0, dx, 1.0 / dx, rect.c0, rect.c1, tEnter, tExit) &&
           clipAxis(y0, dy, 1.0 / dy, rect.r0, rect.r1, tEnter, tExit) && tEnter < tExit;
}

}  // namespace pixel_crossings_detail

// The parameter range [tEnter, tExit] of the segment from (x0, y0) to
// (x1, y1) inside `rect`, as forEachPixelCrossed clips it; false when it
// has none (or the segment has zero length).
inline bool clipToRect(double x0, double y0, double x1, double y1, const PixelRect& rect, double& tEnter,
                       double& tExit) {
    return pixel_crossings_detail::clip(x0, y0, x1, y1, rect, tEnter, tExit);
}

template <class Visit>
void forEachPixelCrossed(double x0, double y0, double x1, double y1, const PixelRect& rect, Visit&& visit) {
    using namespace pixel_crossings_detail;
    double tEnter = 0.0;
    double tExit = 1.0;
    if (!clip(x0, y0, x1, y1, rect, tEnter, tExit)) return;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double inverseX = 1.0 / dx;
    const double inverseY = 1.0 / dy;
    const int stepX = dx > 0.0 ? 1 : dx < 0.0 ? -1 : 0;
    const int stepY = dy > 0.0 ? 1 : dy < 0.0 ? -1 : 0;

    // The pixel the segment enters: the whole part of the entry point (not
    // negative but for rounding), then settled by the crossings themselves,
    // so that the walk is in the pixel whose entry crossing is at or before
    // tEnter and whose exit crossing is after it, as a walk from further
    // back would be.
    auto entryCell = [tEnter](double origin, double delta, double inverse, int step, uint32_t low, uint32_t high) {
        const double at = std::max(0.0, origin + tEnter * delta);
        int32_t cell = static_cast<int32_t>(std::min(at, static_cast<double>(high)));
        if (step != 0) {
            const int32_t ahead = step > 0 ? 1 : 0;   // the exit edge of cell is cell + ahead
            if (crossing(cell + ahead, origin, inverse) <= tEnter) cell += step;
            if (crossing(cell + 1 - ahead, origin, inverse) > tEnter) cell -= step;
        }
        return std::clamp<int32_t>(cell, static_cast<int32_t>(low), static_cast<int32_t>(high) - 1);
    };
    int32_t c = entryCell(x0, dx, inverseX, stepX, rect.c0, rect.c1);
    int32_t r = entryCell(y0, dy, inverseY, stepY, rect.r0, rect.r1);

    // The parameter where the segment crosses the current pixel's next column / row edge.
    auto nextX = [&] { return stepX == 0 ? INFINITY : crossing(c + (stepX > 0), x0, inverseX); };
    auto nextY = [&] { return stepY == 0 ? INFINITY : crossing(r + (stepY > 0), y0, inverseY); };
    double t = tEnter;
    double tx = nextX();
    double ty = nextY();
    const int32_t c0 = static_cast<int32_t>(rect.c0), c1 = static_cast<int32_t>(rect.c1);
    const int32_t r0 = static_cast<int32_t>(rect.r0), r1 = static_cast<int32_t>(rect.r1);
    for (;;) {
        const double tNext = std::min(tExit, std::min(tx, ty));
        if (tNext > t) {
            visit(static_cast<uint32_t>(c), static_cast<uint32_t>(r), tNext - t, t);
            t = tNext;
        }
        if (t >= tExit) break;
        // Across the nearer edge (both at a corner).
        const bool crossX = tx <= ty;
        const bool crossY = ty <= tx;
        if (crossX) c += stepX;
        if (crossY) r += stepY;
        if (c < c0 || c >= c1 || r < r0 || r >= r1) break;
        if (crossX) tx = nextX();
        if (crossY) ty = nextY();
    }
}

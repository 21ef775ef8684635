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
// column edge, at t = (edge − x0) / (x1 − x0), and the next row edge, and the
// pixel between the last crossing and this one gets visit(c, r, fraction),
// the fraction of the segment's parameter range inside it.  The fractions
// are differences of consecutive crossings, so they add up to the clipped
// share t_exit − t_enter but for rounding.  Every crossing of an edge is
// computed by the one formula whether the edge bounds `rect` or lies inside
// it, so cutting a rectangle into smaller ones (tiles) cuts nothing else: each
// pixel gets the same fractions, bit for bit.  A pixel the segment only
// touches at a corner gets nothing; a segment running along a pixel edge
// belongs to the pixel on the edge's side of increasing coordinate, as the
// half-open squares say.  The arithmetic is in double.  A segment of zero
// length, or outside `rect`, visits nothing.
template <class Visit>
void forEachPixelCrossed(double x0, double y0, double x1, double y1, const PixelRect& rect, Visit&& visit) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    if (dx == 0.0 && dy == 0.0) return;
    // Clipping: p t ≤ q keeps the point inside each bound.  Running along a
    // bound, the low ones (c0, r0) keep their line and the high ones do not.
    double tEnter = 0.0;
    double tExit = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - rect.c0, rect.c1 - x0, y0 - rect.r0, rect.r1 - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            const bool outside = (i % 2 == 0) ? q[i] < 0.0 : q[i] <= 0.0;
            if (outside) return;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            tEnter = std::max(tEnter, t);
        } else {
            tExit = std::min(tExit, t);
        }
    }
    if (!(tEnter < tExit)) return;

    const int stepX = dx > 0.0 ? 1 : dx < 0.0 ? -1 : 0;
    const int stepY = dy > 0.0 ? 1 : dy < 0.0 ? -1 : 0;
    // The pixel the segment enters: the floor of the entry point, then
    // settled by the crossings themselves, so that the traversal is in the
    // pixel whose entry crossing is at or before tEnter and whose exit
    // crossing is after it, as a traversal from further back would be.
    auto entryCell = [tEnter](double origin, double delta, int step, uint32_t low, uint32_t high) {
        int64_t cell = static_cast<int64_t>(std::floor(origin + tEnter * delta));
        if (step != 0) {
            auto crossing = [&](int64_t edge) { return (static_cast<double>(edge) - origin) / delta; };
            const int64_t ahead = step > 0 ? 1 : 0;   // the exit edge of cell is cell + ahead
            if (crossing(cell + ahead) <= tEnter) cell += step;
            if (crossing(cell + 1 - ahead) > tEnter) cell -= step;
        }
        return std::clamp<int64_t>(cell, low, static_cast<int64_t>(high) - 1);
    };
    int64_t c = entryCell(x0, dx, stepX, rect.c0, rect.c1);
    int64_t r = entryCell(y0, dy, stepY, rect.r0, rect.r1);

    // The parameter where the segment crosses the current pixel's next column / row edge.
    auto nextX = [&] { return stepX == 0 ? INFINITY : (static_cast<double>(c + (stepX > 0)) - x0) / dx; };
    auto nextY = [&] { return stepY == 0 ? INFINITY : (static_cast<double>(r + (stepY > 0)) - y0) / dy; };
    double t = tEnter;
    double tx = nextX();
    double ty = nextY();
    for (;;) {
        const double tNext = std::min(tExit, std::min(tx, ty));
        if (tNext > t) {
            visit(static_cast<uint32_t>(c), static_cast<uint32_t>(r), tNext - t);
            t = tNext;
        }
        if (t >= tExit) break;
        // Across the nearer edge (both at a corner).
        const bool crossX = tx <= ty;
        const bool crossY = ty <= tx;
        if (crossX) c += stepX;
        if (crossY) r += stepY;
        if (c < rect.c0 || c >= rect.c1 || r < rect.r0 || r >= rect.r1) break;
        if (crossX) tx = nextX();
        if (crossY) ty = nextY();
    }
}

// Whether segments meet and whether a closed loop of them crosses itself: exact tests on the floats as written.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "scene/segment.h"

// The sign of the turn a → b → c: twice the signed area of the triangle,
// (b − a) × (c − a), in long double.  A float's difference with another is
// exact in 64 bits of mantissa and so is the product of two such, so a
// touch is seen as a touch; the one rounding is in the final subtraction,
// which cannot change the sign of a non-zero result.
inline int turnSign(float ax, float ay, float bx, float by, float cx, float cy) {
    const long double area = (static_cast<long double>(bx) - ax) * (static_cast<long double>(cy) - ay) -
                             (static_cast<long double>(by) - ay) * (static_cast<long double>(cx) - ax);
    return (area > 0) - (area < 0);
}

// Whether the closed segments p and q share a point: each one's ends strictly
// on either side of the other's line, or an end of one on the other (a
// touch, or a collinear overlap).
inline bool segmentsMeet(const Segment& p, const Segment& q) {
    const int d1 = turnSign(p.x0, p.y0, p.x1, p.y1, q.x0, q.y0);
    const int d2 = turnSign(p.x0, p.y0, p.x1, p.y1, q.x1, q.y1);
    const int d3 = turnSign(q.x0, q.y0, q.x1, q.y1, p.x0, p.y0);
    const int d4 = turnSign(q.x0, q.y0, q.x1, q.y1, p.x1, p.y1);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    // An end on the other's line lies on the other segment when it lies within its box.
    const auto on = [](const Segment& s, float x, float y) {
        return std::min(s.x0, s.x1) <= x && x <= std::max(s.x0, s.x1) && std::min(s.y0, s.y1) <= y &&
               y <= std::max(s.y0, s.y1);
    };
    return (d1 == 0 && on(p, q.x0, q.y0)) || (d2 == 0 && on(p, q.x1, q.y1)) || (d3 == 0 && on(q, p.x0, p.y0)) ||
           (d4 == 0 && on(q, p.x1, p.y1));
}

// Whether two segments of the closed loop [first, first + count) that do not
// follow one another share a point: a crossing, a corner touching another
// side, or sides overlapping along one line.  Neighbours share their corner
// and are not compared; a loop of three sides cannot cross itself that way.
//
// The segments are sorted into a grid of about one cell a segment over the
// loop's bounding box, each in every cell its own box covers; only two
// segments sharing a cell can meet, so a loop of many short sides is checked
// in time near its size.  May throw std::bad_alloc.
inline bool loopCrossesItself(const std::vector<Segment>& segments, size_t first, size_t count) {
    if (count < 4) return false;
    double x0 = segments[first].x0, x1 = x0, y0 = segments[first].y0, y1 = y0;
    for (size_t i = first; i < first + count; ++i) {
        x0 = std::min(x0, static_cast<double>(segments[i].x0));
        x1 = std::max(x1, static_cast<double>(segments[i].x0));
        y0 = std::min(y0, static_cast<double>(segments[i].y0));
        y1 = std::max(y1, static_cast<double>(segments[i].y0));
    }
    const size_t side = std::clamp<size_t>(static_cast<size_t>(std::sqrt(static_cast<double>(count))), 1, 1024);
    const double cellX = (x1 - x0) / side, cellY = (y1 - y0) / side;
    const auto cellOf = [&](double v, double least, double cell) {
        return cell > 0.0 ? std::min(side - 1, static_cast<size_t>(std::max(0.0, (v - least) / cell))) : size_t{0};
    };
    std::vector<std::pair<size_t, size_t>> entries;   // (cell, segment)
    entries.reserve(count * 2);
    for (size_t i = first; i < first + count; ++i) {
        const Segment& s = segments[i];
        const size_t cx0 = cellOf(std::min(s.x0, s.x1), x0, cellX), cx1 = cellOf(std::max(s.x0, s.x1), x0, cellX);
        const size_t cy0 = cellOf(std::min(s.y0, s.y1), y0, cellY), cy1 = cellOf(std::max(s.y0, s.y1), y0, cellY);
        for (size_t cy = cy0; cy <= cy1; ++cy) {
            for (size_t cx = cx0; cx <= cx1; ++cx) entries.emplace_back(cy * side + cx, i);
        }
    }
    std::sort(entries.begin(), entries.end());
    const size_t last = first + count - 1;
    for (size_t a = 0; a < entries.size();) {
        size_t b = a;
        while (b < entries.size() && entries[b].first == entries[a].first) ++b;
        for (size_t p = a; p < b; ++p) {
            for (size_t q = p + 1; q < b; ++q) {
                const size_t i = entries[p].second, j = entries[q].second;   // i < j: sorted by segment in a cell
                if (j == i + 1 || (i == first && j == last)) continue;     // neighbours share a corner
                if (segmentsMeet(segments[i], segments[j])) return true;
            }
        }
        a = b;
    }
    return false;
}

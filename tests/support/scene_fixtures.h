// What the estimators' known-answer tests build their scenes and answers from: a segment, the furnace, the angle a segment subtends, a pixel square's mean.
#pragma once

#include <cmath>

#include "scene/scene.h"
#include "scene/segment.h"

namespace fixtures {

inline Segment segment(float x0, float y0, float x1, float y1, Color color, bool emissive = false,
                       Material material = Material{}) {
    Segment s;
    s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
    s.color = color;
    s.emissive = emissive;
    s.material = material;
    return s;
}

// The angle segment s subtends at (px, py): the angle between the directions
// to its ends, atan2(|a × b|, a · b).
inline double subtended(const Segment& s, double px, double py) {
    const double ax = s.x0 - px, ay = s.y0 - py, bx = s.x1 - px, by = s.y1 - py;
    return std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by);
}

// The furnace: a closed square whose walls all emit c and scatter with
// albedo c.  Inside it every point sees Le (1 + ρ + … + ρ^N) after N
// bounces, Le (1 + ρ) after one as the window's estimator gives, and
// Le / (1 − ρ) in the limit.
const Color FURNACE{0.5f, 0.25f, 0.75f};

inline void addFurnace(Scene& scene) {
    const float e = 0.4f;
    scene.addSegment(segment(-e, -e, e, -e, FURNACE, true));
    scene.addSegment(segment(e, -e, e, e, FURNACE, true));
    scene.addSegment(segment(e, e, -e, e, FURNACE, true));
    scene.addSegment(segment(-e, e, -e, -e, FURNACE, true));
}

// The mean of f(x, y) over the square [x0, x0 + side] × [y0 − side, y0] (a
// pixel's, x0, y0 its top left corner) by the midpoint rule on n × n points;
// `error` gets its difference from the rule on n/2 × n/2, a bound on its
// error (it shrinks at least by half as the step halves, on functions smooth
// over the square).
template <class F>
double squareMean(const F& f, double x0, double y0, double side, int n, double& error) {
    auto mean = [&](int steps) {
        double sum = 0.0;
        const double h = side / steps;
        for (int i = 0; i < steps; ++i) {
            for (int j = 0; j < steps; ++j) sum += f(x0 + (i + 0.5) * h, y0 - (j + 0.5) * h);
        }
        return sum / (steps * steps);
    };
    const double fine = mean(n);
    error = std::fabs(fine - mean(n / 2));
    return fine;
}

}  // namespace fixtures

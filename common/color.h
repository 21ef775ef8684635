// Color: a linear, unclamped RGB triple of single-precision floats, and the operations the estimators' sums are written with.
#pragma once

#include <algorithm>

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// Operations on colours the estimators' sums are written with.
inline Color operator*(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Color operator*(Color a, float s) { return Color{a.r * s, a.g * s, a.b * s}; }
inline Color& operator+=(Color& a, Color b) {
    a.r += b.r;
    a.g += b.g;
    a.b += b.b;
    return a;
}
inline float maxChannel(Color c) { return std::max(c.r, std::max(c.g, c.b)); }

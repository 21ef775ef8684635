// Segment (what callers add to a scene) and PreparedSegment (what rays are tested against).
#pragma once

#include "common/color.h"

struct Segment {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    Color color;
    bool emissive = false;
};

// Entry 0 of normalX/normalY is the unit normal (-edgeY, edgeX) / len and entry 1
// its opposite; the ray query indexes them by the side a ray arrives from.
struct PreparedSegment {
    float originX = 0.0f;
    float originY = 0.0f;
    float edgeX = 0.0f;
    float edgeY = 0.0f;
    float normalX[2] = {0.0f, 0.0f};
    float normalY[2] = {0.0f, 0.0f};
    Color color;
    bool emissive = false;
};

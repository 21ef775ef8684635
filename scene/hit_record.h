// HitRecord: the answer of a ray query, t = -1 for a miss.
#pragma once

#include "common/color.h"

struct HitRecord {
    Color color;
    bool emissive = false;
    float normalX = 0.0f;  // unit normal facing back towards the ray's origin
    float normalY = 0.0f;
    float t = -1.0f;       // distance along the ray, -1 when nothing was hit
};

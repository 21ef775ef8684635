// HitRecord and NearestHit: the answers of a ray query, t = -1 for a miss.
#pragma once

#include <cstdint>

#include "common/color.h"

struct HitRecord {
    Color color;
    bool emissive = false;
    float normalX = 0.0f;  // unit normal facing back towards the ray's origin
    float normalY = 0.0f;
    float t = -1.0f;       // distance along the ray, -1 when nothing was hit
};

// The nearest segment a ray meets: its index in the prepared array (-1 for a
// miss), the distance t along the ray, and the side the ray arrives from
// (the index into the segment's normal tables).
struct NearestHit {
    int32_t index;
    uint32_t side;
    float t;
};

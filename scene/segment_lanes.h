// The prepared segments laid out for the packed ray query: four to a lane group, and what a hit on each reports.
#pragma once

#include <xmmintrin.h>

// Lane i of group g is prepared segment 4g + i.  Lanes past the last segment
// have NaN origins: every comparison on them fails, so they never hit.
struct alignas(16) SegmentLanes {
    __m128 originX;
    __m128 originY;
    __m128 edgeX;
    __m128 edgeY;
};

// What a hit on one segment contributes, packed for the estimator: its colour
// as (r, g, b, 0), the colour again under a mask that is all ones for an
// emissive segment and all zeros otherwise, and the unit normal facing each
// side as an (x, y) pair, indexed by side.
struct alignas(16) SegmentHitData {
    __m128 color;
    __m128 emissiveMask;
    float normal[2][2];
};

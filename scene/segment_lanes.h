// The prepared segments laid out for the packed ray query: four to a lane group, and what a hit on each reports.
#pragma once

#include "common/float4.h"

// Lane i of group g is prepared segment 4g + i.  Lanes past the last segment
// have NaN origins: every comparison on them fails, so they never hit.
struct alignas(16) SegmentLanes {
    Float4 originX;
    Float4 originY;
    Float4 edgeX;
    Float4 edgeY;
};

// What a hit on one segment reports, packed for the estimator: its colour as
// (r, g, b, 0), a mask that is all ones for an emissive segment and all zeros
// otherwise, and the unit normal facing each side as an (x, y) pair, indexed
// by side.
struct alignas(16) SegmentHitData {
    Float4 packedColor;
    Mask4 emissiveMask;
    float normal[2][2];
};

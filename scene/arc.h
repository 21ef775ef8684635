// Arc (what callers add to a scene: an arc or full circle) and PreparedArc (what rays are tested against).
#pragma once

#include <cstdint>

#include "common/color.h"
#include "scene/material.h"

// An arc of the circle of centre (centerX, centerY) and radius > 0, from
// angle startAngle through the signed sweep sweepAngle (radians, from the +x
// axis): sweep > 0 runs counter-clockwise from the start, sweep < 0
// clockwise, and |sweep| ≥ 2π is the full circle (its start then does not
// matter).  Colour, emission and material are as for a segment.
//
// Sides, as for a segment traversed from its start to its end: normal 0 is
// the left normal of the direction of travel.  For a counter-clockwise arc
// (sweep > 0) that is the normal towards the centre, for a clockwise one the
// normal away from it; so a closed counter-clockwise loop of segments and
// arcs has normal 0 facing its inside, as the glass loops of segments do,
// and a full circle of positive sweep is glass inside.
struct Arc {
    float centerX = 0.0f;
    float centerY = 0.0f;
    float radius = 0.0f;
    float startAngle = 0.0f;
    float sweepAngle = 0.0f;
    Color color;
    bool emissive = false;
    Material material = Material{};
};

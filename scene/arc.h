// Arc (what callers add to a scene: an arc or full circle) and PreparedArc (what rays are tested against).
#pragma once

#include <cmath>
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

// Why an arc cannot be added as given (nullptr when it can): a radius that
// is not a positive finite number, a centre or angle that is not finite, or
// a zero sweep.  An emissive arc is a light (render/lights/arc_light.h).
const char* arcProblem(const Arc& arc);

// The spawn fields (render/ray_spawn.h derives them): with M = |centerX| +
// |centerY| + 2·radius and ε = 2^-24, the offset δ = ARC_SPAWN_OFFSET_PER_M
// · M off the circle, and the least arc length τ = SPAWN_RESERVE_PER_OFFSET
// · δ (scene/segment.h) kept from either end.
constexpr float ARC_SPAWN_OFFSET_PER_M = 8.0f * 0x1p-24f;

// How far past its ends (in radians, about 2·10^-6) an arc's range reaches:
// some 30 roundings of an end point, far below its spawn reserve τ / r.
constexpr float ARC_END_SLACK = 0x1p-19f;

// An arc as rays are tested against it.  Its angular range is held
// counter-clockwise whatever the sweep's sign: from the unit vector
// (fromX, fromY) at angle `from` through `width` = |sweep| (in (0, 2π)) to
// (toX, toY); `full` for a full circle.  `counterClockwise` is the sign of
// the sweep, which decides the sides: the side facing the centre is side 0
// for a counter-clockwise arc and side 1 for a clockwise one.
struct PreparedArc : PreparedSurface {
    float centerX = 0.0f;
    float centerY = 0.0f;
    float radius = 0.0f;
    float radiusSquared = 0.0f;
    float fromX = 1.0f;
    float fromY = 0.0f;
    float toX = 1.0f;
    float toY = 0.0f;
    float from = 0.0f;
    float width = 0.0f;
    bool full = false;
    bool wide = false;              // width > π: the range is the union, not the meet, of the two half-planes
    bool counterClockwise = true;
    float spawnOffset = 0.0f;       // δ
    float spawnReserveAngle = 0.0f; // τ / radius, the angle kept from either end
    float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // lowX, lowY, highX, highY of the arc's points

    // Whether the direction p from the centre lies in the range, its ends
    // included and the range grown by ARC_END_SLACK rad at either end: a
    // segment or arc meeting this one at an end whose point was rounded
    // apart from it still closes the loop.
    bool covers(float px, float py) const {
        if (full) return true;
        const float slack = ARC_END_SLACK * (std::fabs(px) + std::fabs(py));
        const bool afterFrom = fromX * py - fromY * px >= -slack;
        const bool beforeTo = px * toY - py * toX >= -slack;
        return wide ? (afterFrom || beforeTo) : (afterFrom && beforeTo);
    }
};

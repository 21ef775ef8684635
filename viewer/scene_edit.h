// Picking the segment nearest the pointer, and the glass loop a segment belongs to.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "scene/segment.h"
#include "viewer/view.h"

constexpr double PICK_RADIUS_PIXELS = 6.0;   // how far from a segment the pointer may be to grab it
constexpr double MAX_COORDINATE = 1.0e6;     // the loader's limit on coordinates

// The segment nearest a point, and how far it is.
struct Pick {
    size_t index;
    double distance;   // scene units
};

// Distance from p to the segment's closest point (its endpoints included).
double distanceToSegment(const Segment& s, ScenePoint p);

// The segment nearest `p` within `radius` scene units, lights and walls alike;
// of equally near ones the last in the list (the one drawn on top, and the
// one the ray query prefers on a tie).  Nothing when none is that close.
std::optional<Pick> pickSegment(const std::vector<Segment>& segments, ScenePoint p, double radius);

// The segments [first, last] of the glass loop segment `index` belongs to,
// found as the loader finds loops: a loop starts at a glass segment that
// follows no open loop and ends at the segment whose "to" is its first "from".
// `segments` must be a scene the loader accepts and segment `index` glass.
struct SegmentRange {
    size_t first;
    size_t last;
};
SegmentRange glassLoopOf(const std::vector<Segment>& segments, size_t index);

// Picking the segment nearest the pointer, and the drags that move it (whole, or one endpoint).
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

// What a left-drag holds: the segments it moves, where they were when
// grabbed, and the scene point grabbed.  A drag moves both endpoints by the
// pointer's motion since the grab; with `oneEnd`, only the endpoint that was
// nearer the grab point moves (rotating or stretching the segment about the
// other).  A glass segment moves with its whole loop, Shift or not: every
// vertex by the same motion, so the loop stays closed and counter-clockwise.
class SegmentDrag {
public:
    SegmentDrag(const std::vector<Segment>& segments, size_t index, ScenePoint grab, bool oneEnd);

    size_t index() const { return index_; }

    // Moves the segments to follow the pointer at `p`.  Coordinates are
    // rounded to float and kept within ±MAX_COORDINATE; a move that would make
    // a segment's length zero, or (rounding a glass loop far out) its loop
    // other than counter-clockwise, leaves them where they are.  Returns
    // whether any moved.
    bool moveTo(std::vector<Segment>& segments, ScenePoint p) const;

private:
    Segment movedBy(const Segment& original, double dx, double dy) const;

    size_t index_;
    size_t first_;                    // the segments moved: first_ .. first_ + originals_.size() - 1
    std::vector<Segment> originals_;  // where they were when grabbed
    ScenePoint grab_;
    bool oneEnd_;
    bool firstEnd_;   // with oneEnd_: the (x0, y0) end moves, otherwise (x1, y1)
};

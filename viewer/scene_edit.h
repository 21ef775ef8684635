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

// What a left-drag holds: the segment, where it was when grabbed, and the
// scene point grabbed.  A drag moves both endpoints by the pointer's motion
// since the grab; with `oneEnd`, only the endpoint that was nearer the grab
// point moves (rotating or stretching the segment about the other).
class SegmentDrag {
public:
    SegmentDrag(const std::vector<Segment>& segments, size_t index, ScenePoint grab, bool oneEnd);

    size_t index() const { return index_; }

    // Moves the segment to follow the pointer at `p`.  Coordinates are rounded
    // to float and kept within ±MAX_COORDINATE; a move that would make the
    // segment's length zero leaves it where it is.  Returns whether it moved.
    bool moveTo(std::vector<Segment>& segments, ScenePoint p) const;

private:
    size_t index_;
    Segment original_;
    ScenePoint grab_;
    bool oneEnd_;
    bool firstEnd_;   // with oneEnd_: the (x0, y0) end moves, otherwise (x1, y1)
};

// Picking the segment nearest the pointer, and the glass loop a segment belongs to.
#include "viewer/scene_edit.h"

#include "render/bsdfs/surface_kinds.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether the segment is part of a closed loop (glass), moved as a whole.
bool closesLoops(const Segment& s) { return surfaceKindOf(s.material).closesLoops; }

}  // namespace

// The closest point is a + u·e with e = b − a and u = ((p − a)·e) / (e·e)
// clamped to [0, 1]; a segment of zero length is its endpoint.
double distanceToSegment(const Segment& s, ScenePoint p) {
    const double ax = s.x0, ay = s.y0;
    const double ex = static_cast<double>(s.x1) - ax, ey = static_cast<double>(s.y1) - ay;
    const double lengthSquared = ex * ex + ey * ey;
    const double u = lengthSquared > 0.0 ? std::clamp(((p.x - ax) * ex + (p.y - ay) * ey) / lengthSquared, 0.0, 1.0)
                                         : 0.0;
    return std::hypot(p.x - (ax + u * ex), p.y - (ay + u * ey));
}

std::optional<Pick> pickSegment(const std::vector<Segment>& segments, ScenePoint p, double radius) {
    std::optional<Pick> best;
    for (size_t i = 0; i < segments.size(); ++i) {
        const double d = distanceToSegment(segments[i], p);
        if (d <= radius && (!best || d <= best->distance)) best = Pick{i, d};
    }
    return best;
}

SegmentRange glassLoopOf(const std::vector<Segment>& segments, size_t index) {
    size_t first = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        if (!closesLoops(s)) {
            first = i + 1;
            continue;
        }
        const Segment& start = segments[first];
        if (s.x1 == start.x0 && s.y1 == start.y0) {   // the loop first .. i closes here
            if (index <= i) return SegmentRange{first, i};
            first = i + 1;
        }
    }
    return SegmentRange{index, index};   // not reached for a scene the loader accepts
}

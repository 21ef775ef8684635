// Picking the segment nearest the pointer, and the drags that move it (whole, or one endpoint).
#include "viewer/scene_edit.h"

#include "render/bsdfs/surface_kinds.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether the segment is part of a closed loop (glass), moved as a whole.
bool closesLoops(const Segment& s) { return surfaceKindOf(s.material).closesLoops; }

float movedCoordinate(float from, double by) {
    return static_cast<float>(std::clamp(static_cast<double>(from) + by, -MAX_COORDINATE, MAX_COORDINATE));
}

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

SegmentDrag::SegmentDrag(const std::vector<Segment>& segments, size_t index, ScenePoint grab, bool oneEnd)
    : index_(index), grab_(grab), oneEnd_(oneEnd && !closesLoops(segments[index])) {
    const SegmentRange moved =
        closesLoops(segments[index]) ? glassLoopOf(segments, index) : SegmentRange{index, index};
    first_ = moved.first;
    originals_.assign(segments.begin() + moved.first, segments.begin() + moved.last + 1);
    const Segment& s = segments[index];
    firstEnd_ = std::hypot(grab.x - s.x0, grab.y - s.y0) <= std::hypot(grab.x - s.x1, grab.y - s.y1);
}

Segment SegmentDrag::movedBy(const Segment& original, double dx, double dy) const {
    Segment moved = original;
    if (!oneEnd_ || firstEnd_) {
        moved.x0 = movedCoordinate(original.x0, dx);
        moved.y0 = movedCoordinate(original.y0, dy);
    }
    if (!oneEnd_ || !firstEnd_) {
        moved.x1 = movedCoordinate(original.x1, dx);
        moved.y1 = movedCoordinate(original.y1, dy);
    }
    return moved;
}

bool SegmentDrag::moveTo(std::vector<Segment>& segments, ScenePoint p) const {
    const double dx = p.x - grab_.x;
    const double dy = p.y - grab_.y;
    // First whether the move may be made, then the move: no copy of the loop.
    double twiceArea = 0.0;   // of a glass loop: the loader's shoelace sum, which must stay positive
    for (const Segment& original : originals_) {
        const Segment m = movedBy(original, dx, dy);
        if (m.x0 == m.x1 && m.y0 == m.y1) return false;
        twiceArea += static_cast<double>(m.x0) * m.y1 - static_cast<double>(m.x1) * m.y0;
    }
    if (closesLoops(originals_.front()) && !(twiceArea > 0.0)) return false;
    bool changed = false;
    for (size_t i = 0; i < originals_.size(); ++i) {
        const Segment m = movedBy(originals_[i], dx, dy);
        Segment& current = segments[first_ + i];
        changed |= current.x0 != m.x0 || current.y0 != m.y0 || current.x1 != m.x1 || current.y1 != m.y1;
        current = m;
    }
    return changed;
}

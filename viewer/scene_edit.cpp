// Picking the segment nearest the pointer, and the drags that move it (whole, or one endpoint).
#include "viewer/scene_edit.h"

#include <algorithm>
#include <cmath>

namespace {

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

SegmentDrag::SegmentDrag(const std::vector<Segment>& segments, size_t index, ScenePoint grab, bool oneEnd)
    : index_(index), original_(segments[index]), grab_(grab), oneEnd_(oneEnd) {
    const Segment& s = original_;
    firstEnd_ = std::hypot(grab.x - s.x0, grab.y - s.y0) <= std::hypot(grab.x - s.x1, grab.y - s.y1);
}

bool SegmentDrag::moveTo(std::vector<Segment>& segments, ScenePoint p) const {
    const double dx = p.x - grab_.x;
    const double dy = p.y - grab_.y;
    Segment moved = original_;
    if (!oneEnd_ || firstEnd_) {
        moved.x0 = movedCoordinate(original_.x0, dx);
        moved.y0 = movedCoordinate(original_.y0, dy);
    }
    if (!oneEnd_ || !firstEnd_) {
        moved.x1 = movedCoordinate(original_.x1, dx);
        moved.y1 = movedCoordinate(original_.y1, dy);
    }
    if (moved.x0 == moved.x1 && moved.y0 == moved.y1) return false;
    Segment& current = segments[index_];
    const bool changed = current.x0 != moved.x0 || current.y0 != moved.y0 || current.x1 != moved.x1 ||
                         current.y1 != moved.y1;
    current = moved;
    return changed;
}

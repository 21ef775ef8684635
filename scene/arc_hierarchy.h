// The bounding-box hierarchy over a scene's prepared arcs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/arc.h"
#include "scene/arc_query.h"

// Scenes with at least this many arcs query them through the hierarchy;
// fewer are scanned one by one (bench/cost_per_ray.cpp, BM_ArcScan against
// BM_ArcHierarchy).
constexpr uint32_t ARC_HIERARCHY_MIN_ARCS = 32;

// The nearest arc crossing found so far: the arc's index among the prepared
// arcs (-1 while none) and its crossing.  `t` starts as the distance to beat
// (the segments' nearest hit, or FLT_MAX).
struct ArcNearest {
    int32_t arc = -1;
    float t = 0.0f;
    ArcCrossing crossing;
};

// A binary hierarchy of boxes, each node's box holding its arcs' boxes.  It
// answers with the bits of the plain scan over all arcs in order (an arc
// replaces the best so far when its t ≤ best): every arc is tested with the
// same arithmetic (crossArc), and of crossings at equal t the arc of the
// greatest index wins, which is the scan's rule whatever the visiting order.
// A box is skipped only when the ray, over [0, best], misses it grown by
// a margin of 2^-16·(|ox| + |oy| + L) on every side, L the largest
// |centerX| + |centerY| + radius of the arcs.  Every crossing the scan could
// take has its computed point within a few ε·(|o| + L) of the arc (its t
// rounded, f + t·d rounded, the radial error of a near-tangent root
// included), so it lies in every box on its way down with a clearance far
// beyond the rounding of the slab test itself.
class ArcHierarchy {
public:
    static std::unique_ptr<ArcHierarchy> build(const PreparedArc* arcs, uint32_t count);

    // Lowers `best` to the nearest crossing of arcs [0, count) beyond the
    // segments', leaving out `leaving` (an arc index or -1) as crossArc does.
    void nearest(const PreparedArc* arcs, float ox, float oy, float dx, float dy, int32_t leaving,
                 ArcNearest& best) const;

private:
    struct Node {
        float box[4];         // lowX, lowY, highX, highY
        uint32_t first;       // inner: index of the first child (the second follows it); leaf: first arc slot
        uint32_t count;       // 0 for an inner node, else the leaf's arcs
    };
    std::vector<Node> nodes_;          // node 0 is the root
    std::vector<uint32_t> order_;      // leaves' arc indices
    float extent_ = 0.0f;              // L
    uint32_t depth_ = 0;
};

// The plain scan: every arc in order, each replacing `best` when its t ≤ best.
inline void scanArcs(const PreparedArc* arcs, uint32_t count, float ox, float oy, float dx, float dy,
                     int32_t leaving, ArcNearest& best) {
    for (uint32_t i = 0; i < count; ++i) {
        ArcCrossing c;
        if (crossArc(arcs[i], ox, oy, dx, dy, static_cast<int32_t>(i) == leaving, c) && c.t <= best.t) {
            best.arc = static_cast<int32_t>(i);
            best.t = c.t;
            best.crossing = c;
        }
    }
}

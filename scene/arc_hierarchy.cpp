// The arcs' bounding-box hierarchy: built by median splits, walked nearest box first.
#include "scene/arc_hierarchy.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Builds a binary tree of bounding boxes over the scene's arcs and uses it to find a ray's nearest
// crossing while skipping boxes the ray cannot usefully reach. The build permutes a list of arc
// indices, and each leaf names a run of that list, so the arcs themselves stay where they are. A
// query keeps its own stack of nodes and shrinks one best distance as crossings are found, which
// rules out more boxes as it goes. The tree keeps no pointer to the arcs, so a query must be given
// the same array, in the same order, as the build.
constexpr uint32_t LEAF_ARCS = 4;
constexpr uint32_t MAX_DEPTH = 64;

}  // namespace

std::unique_ptr<ArcHierarchy> ArcHierarchy::build(const PreparedArc* arcs, uint32_t count) {
    auto h = std::make_unique<ArcHierarchy>();
    h->order_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        h->order_[i] = i;
        const PreparedArc& a = arcs[i];
        // The farthest any arc reaches from the origin, as a bound; nearest() scales its box
        // margin by it.
        h->extent_ = std::max(h->extent_, std::fabs(a.centerX) + std::fabs(a.centerY) + a.radius);
    }
    h->nodes_.reserve(2 * (count / LEAF_ARCS + 1));
    // Each range of order_ becomes a node: a leaf when small, else split at
    // the median of its boxes' centres along the box's longer side.
    struct Pending {
        uint32_t node, begin, end, depth;
    };
    std::vector<Pending> pending;
    h->nodes_.push_back(Node{});
    pending.push_back(Pending{0, 0, count, 1});
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        h->depth_ = std::max(h->depth_, p.depth);
        float box[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (uint32_t i = p.begin; i < p.end; ++i) {
            const float* b = arcs[h->order_[i]].box;
            box[0] = std::min(box[0], b[0]);
            box[1] = std::min(box[1], b[1]);
            box[2] = std::max(box[2], b[2]);
            box[3] = std::max(box[3], b[3]);
        }
        Node& node = h->nodes_[p.node];
        std::copy(box, box + 4, node.box);
        // Five arcs split into 2 and 3, both leaves. The depth test keeps every node below
        // MAX_DEPTH, which the fixed stack in nearest() relies on.
        if (p.end - p.begin <= LEAF_ARCS || p.depth + 1 >= MAX_DEPTH) {
            node.first = p.begin;
            node.count = p.end - p.begin;
            continue;
        }
        const int axis = box[2] - box[0] >= box[3] - box[1] ? 0 : 1;
        const uint32_t middle = p.begin + (p.end - p.begin) / 2;
        std::nth_element(h->order_.begin() + p.begin, h->order_.begin() + middle, h->order_.begin() + p.end,
                         [&](uint32_t x, uint32_t y) {
                             const float* bx = arcs[x].box;
                             const float* by = arcs[y].box;
                             // Twice the centre, which orders the boxes just as the centre would.
                             const float cx = bx[axis] + bx[axis + 2];
                             const float cy = by[axis] + by[axis + 2];
                             // Equal centres fall back to the index, so which arcs go to each side
                             // is fixed even when boxes coincide.
                             return cx < cy || (cx == cy && x < y);
                         });
        const uint32_t first = static_cast<uint32_t>(h->nodes_.size());
        // Filled in before the push_backs below, which may reallocate nodes_ and leave `node`
        // dangling: 10 arcs reserve 6 nodes but need 7. A count of 0 marks an inner node, whose
        // children sit at first and first + 1.
        node.first = first;
        node.count = 0;
        h->nodes_.push_back(Node{});
        h->nodes_.push_back(Node{});
        pending.push_back(Pending{first, p.begin, middle, p.depth + 1});
        pending.push_back(Pending{first + 1, middle, p.end, p.depth + 1});
    }
    return h;
}

namespace {

// The part [near, far] of [0, best] over which the ray is inside the box
// grown by `margin`; near > far when it misses.
inline void slab(const float* box, float margin, float ox, float oy, float dx, float dy, float best, float& near,
                 float& far) {
    near = 0.0f;
    far = best;
    const float o[2] = {ox, oy};
    const float d[2] = {dx, dy};
    for (int axis = 0; axis < 2; ++axis) {
        const float lo = box[axis] - margin;
        const float hi = box[axis + 2] + margin;
        // A ray parallel to this axis's sides never crosses them, so it is either between them
        // throughout or misses; dividing could give 0/0.
        if (d[axis] == 0.0f) {
            if (!(o[axis] >= lo && o[axis] <= hi)) near = FLT_MAX;
            continue;
        }
        float t0 = (lo - o[axis]) / d[axis];
        float t1 = (hi - o[axis]) / d[axis];
        // A ray running towards lower coordinates meets the high side first: from 6 with direction
        // −1, the box 2..4 gives 4 and 2, swapped to 2 and 4.
        if (t0 > t1) std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
    }
}

}  // namespace

void ArcHierarchy::nearest(const PreparedArc* arcs, float ox, float oy, float dx, float dy, int32_t leaving,
                           ArcNearest& best) const {
    // Grows with the coordinates, as float rounding does, so that a box is not missed by a
    // rounding when its arc is hit: |ox| + |oy| = 3 and an extent of 5 give 8 · 2^-16, about
    // 0.00012.
    const float margin = 0x1p-16f * ((std::fabs(ox) + std::fabs(oy)) + extent_);
    // Without a finite margin the box tests mean nothing, so every arc is tested instead.
    if (!std::isfinite(margin)) {
        scanArcs(arcs, static_cast<uint32_t>(order_.size()), ox, oy, dx, dy, leaving, best);
        return;
    }
    // Nodes to visit, each with the distance at which the ray enters its box.
    uint32_t stack[MAX_DEPTH + 1];
    // Each inner node pops one entry and pushes at most two, so the stack grows by at most one per
    // level and the depth limit keeps it within bounds.
    float entry[MAX_DEPTH + 1];
    uint32_t size = 0;
    float near, far;
    slab(nodes_[0].box, margin, ox, oy, dx, dy, best.t, near, far);
    if (near <= far) stack[size] = 0, entry[size++] = near;
    while (size > 0) {
        --size;
        // A box met only beyond the best so far holds nothing the scan would take.
        if (!(entry[size] <= best.t)) continue;
        const Node& node = nodes_[stack[size]];
        if (node.count == 0) {
            float nearA, farA, nearB, farB;
            slab(nodes_[node.first].box, margin, ox, oy, dx, dy, best.t, nearA, farA);
            slab(nodes_[node.first + 1].box, margin, ox, oy, dx, dy, best.t, nearB, farB);
            const bool a = nearA <= farA;
            const bool b = nearB <= farB;
            // The nearer child is visited first: pushed last.
            if (a && b) {
                const bool aFirst = nearA <= nearB;
                stack[size] = aFirst ? node.first + 1 : node.first, entry[size++] = aFirst ? nearB : nearA;
                stack[size] = aFirst ? node.first : node.first + 1, entry[size++] = aFirst ? nearA : nearB;
            } else if (a) {
                stack[size] = node.first, entry[size++] = nearA;
            } else if (b) {
                stack[size] = node.first + 1, entry[size++] = nearB;
            }
            continue;
        }
        for (uint32_t i = node.first; i < node.first + node.count; ++i) {
            const uint32_t index = order_[i];
            ArcCrossing c;
            if (!crossArc(arcs[index], ox, oy, dx, dy, static_cast<int32_t>(index) == leaving, c)) continue;
            // At equal distance the higher index wins, so the answer does not depend on the order
            // of the walk. This is why boxes entered exactly at best.t are still visited.
            if (c.t < best.t || (c.t == best.t && static_cast<int32_t>(index) > best.arc)) {
                best.arc = static_cast<int32_t>(index);
                best.t = c.t;
                best.crossing = c;
            }
        }
    }
}

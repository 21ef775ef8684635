// The segment hierarchy: its build (median splits into leaves of up to four, four children a node), the direction buckets, the query.
#include "scene/segment_hierarchy.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "scene/segment_crossing.h"

// Why skipping a box never changes the answer.
//
// The hierarchy must report what the packed scan over every segment reports:
// the least computed t, and of equal ones the segment latest in prepared order,
// with that segment's own t and side.  Each leaf, and the run of buckets a ray
// takes, is scanned with the query's own arithmetic (scene_query::crossings):
// first for the least t no greater than the best distance so far
// (scanNearest), then again for the segment latest in prepared order crossed
// at exactly that t (scanLatestAt; the same operations on the same values
// give the same bits).  That answer replaces the best when its t is less, or
// equal with a later index.  So every segment tested is tested with the
// scan's own arithmetic, and the answer is right as long as no skipped
// segment has a computed t <= best.
//
// A box is skipped when the ray enters it, widened by a margin r, only beyond
// the best distance.  The margin bounds how far the ray's point o + t·d at a
// segment's computed t can lie from the segment.  Write ε = 2^-24 for the unit
// roundoff, e and p for the segment's edge and origin, and N, M, D for the
// computed numerators of t and u and the computed denominator (N*, M*, D* their
// exact values from exact o − p).  Each is a difference of two rounded
// products, the first two of rounded differences, so by Cauchy–Schwarz
//   |N − N*| ≤ 3.01ε·|e||o − p|,  |M − M*| ≤ 3.01ε·|d||o − p|,  |D − D*| ≤ 2.01ε·|d||e|.
// The computed t and u are N/D and M/D, each off by a factor within 1 ± 2.01ε.
// Since the exact solution satisfies N*·d − M*·e = D*·(p − o), the point
// o + t·d lies from the point p + u·e (which, with u in [0, 1], lies on the
// segment, hence in its box) by at most
//   (2.01 + 3.01 + 3.01)·ε·|d||e||o − p| / |D|  +  2.01ε·(t|d| + |e|).
// With s = |D| / (|d||e|), the sine of the angle between ray and segment as
// computed, that is at most 8.03ε·|o − p|/s + 2.01ε·(t|d| + |e|).  When
// s ≥ σ = 2^-14 and t|d| is at most the distance R to the box's farthest
// point plus this bound, twice the following covers it, the box test's own
// rounding (relative to R, see widenedEntries), and underflow within the ranges the build and the
// query accept (each op's absolute error at most 2^-150; with |D| ≥ σ·2^-8·2^-60
// and |o − p| < 2^28, all of it below 2^-37):
//   r = (16ε/σ + 4.2ε)·R + 4.2ε·(box width + height) + 2^-32.
// So a segment with s ≥ σ in a box whose widened entry lies beyond the best
// distance has a computed t beyond it too, and cannot win or tie.
//
// The segments with s < σ (rays nearly along them) are the ones the bound
// leaves out; the direction buckets test them all, whatever their distance.
// A segment's direction, modulo a half turn, maps to the key
// k(x, y) = 1 − x / (|x| + y) in [0, 2) (for y ≥ 0, after turning (x, y) by a
// half turn if needed), whose derivative along the angle lies between 1/2 and
// 1, so a key difference (around the circle of length 2) of at least w means
// an angle of at least w.  The buckets are 2/K wide with K = ⌊2 / (2σ + 2^-30)⌋,
// no less than 2σ plus the rounding of the keys; a segment outside the ray's
// bucket and its two neighbours is at least 2σ away in angle, so its exact
// sine is at least sin 2σ and its computed s at least sin 2σ − 2.01ε > σ.
//
// A segment the query leaves out (a ray leaving it) is dropped from every
// lane mask before the scans read them, in the leaves and the buckets alike:
// the argument above then holds for the scene without it, which is the
// answer the full scan gives when it leaves the segment out.

namespace {

constexpr double EPS = 0x1p-24;
constexpr double SIGMA = 0x1p-14;
constexpr float MARGIN_FAR = static_cast<float>(16.0 * EPS / SIGMA + 4.2 * EPS);
constexpr float MARGIN_SIZE = static_cast<float>(4.2 * EPS);
constexpr float MARGIN_ABS = 0x1p-32f;
const uint32_t BUCKETS = static_cast<uint32_t>(std::floor(2.0 / (2.0 * SIGMA + 0x1p-30)));

constexpr uint32_t LEAF_MAX = 4;          // segments in a leaf: one group
// The traversal's pending children.  Each node popped pushes at most its
// four children, and a node's children are popped before anything pushed
// below them, so at most three pending siblings wait per level on the path
// from the root: the stack holds at most 3 (levels − 1) + 4.  The build
// refuses (the scene keeps the full scan) a tree too deep for it; median
// splits give about log4(count) levels, 13 for 2^24 segments.
constexpr uint32_t STACK_DEPTH = 128;
// A missing child's reference: never pushed, whatever its box test says.
constexpr uint32_t NO_CHILD = ~0u;
constexpr float SCENE_RANGE = 0x1p24f;    // largest coordinate the build accepts
constexpr float SHORTEST_EDGE = 0x1p-60f; // least largest component of a non-zero edge
constexpr float ORIGIN_RANGE = 0x1p26f;
constexpr float DIRECTION_LEAST = 0x1p-8f;
constexpr float DIRECTION_MOST = 0x1p8f;

// k(x, y) above, for the direction (x, y) ≠ 0 modulo a half turn.
double directionKey(double x, double y) {
    if (y < 0.0 || (y == 0.0 && x < 0.0)) {
        x = -x;
        y = -y;
    }
    return 1.0 - x / (std::fabs(x) + y);
}

uint32_t bucketOf(double x, double y) {
    const double key = directionKey(x, y);
    const uint32_t b = static_cast<uint32_t>(key * (BUCKETS / 2.0));
    return std::min(b, BUCKETS - 1);
}

// A segment's box from its prepared origin and origin + edge, one float outwards
// of the rounded bounds, so that every point p + u·e, u in [0, 1], lies inside.
struct Box {
    float loX, loY, hiX, hiY;
};

Box boxOf(const PreparedSegment& s) {
    const double x0 = s.originX, y0 = s.originY;
    const double x1 = x0 + s.edgeX, y1 = y0 + s.edgeY;
    const float inf = std::numeric_limits<float>::infinity();
    return Box{std::nextafter(static_cast<float>(std::min(x0, x1)), -inf),
               std::nextafter(static_cast<float>(std::min(y0, y1)), -inf),
               std::nextafter(static_cast<float>(std::max(x0, x1)), inf),
               std::nextafter(static_cast<float>(std::max(y0, y1)), inf)};
}

bool withinRange(const PreparedSegment& s) {
    const float largest = std::max(std::fabs(s.edgeX), std::fabs(s.edgeY));
    const bool edgeOk = largest == 0.0f || largest >= SHORTEST_EDGE;
    const bool originOk = std::fabs(s.originX) <= SCENE_RANGE && std::fabs(s.originY) <= SCENE_RANGE;
    const bool endOk = std::fabs(s.originX + s.edgeX) <= SCENE_RANGE && std::fabs(s.originY + s.edgeY) <= SCENE_RANGE;
    return edgeOk && originOk && endOk;
}

SegmentLanes neverHit() {
    const Float4 nan(std::numeric_limits<float>::quiet_NaN());
    return SegmentLanes{nan, nan, nan, nan};
}

void setLane(Float4& v, uint32_t lane, float value) {
    alignas(16) float values[4] = {v[0], v[1], v[2], v[3]};
    values[lane] = value;
    v = Float4::load(values);
}

// Appends `indices` (in prepared order) as groups of four to `lanes`,
// recording each lane's prepared index (-1 for the unused lanes of the last).
void appendGroups(const PreparedSegment* prepared, const uint32_t* indices, uint32_t count,
                  std::vector<SegmentLanes>& lanes, std::vector<int32_t>& laneIndex) {
    for (uint32_t k = 0; k < (count + 3) / 4 * 4; ++k) {
        if (k % 4 == 0) lanes.push_back(neverHit());
        SegmentLanes& g = lanes.back();
        if (k < count) {
            const PreparedSegment& s = prepared[indices[k]];
            setLane(g.originX, k % 4, s.originX);
            setLane(g.originY, k % 4, s.originY);
            setLane(g.edgeX, k % 4, s.edgeX);
            setLane(g.edgeY, k % 4, s.edgeY);
        }
        laneIndex.push_back(k < count ? static_cast<int32_t>(indices[k]) : -1);
    }
}

// The binary tree the build makes first: a box, and two children (count = 0;
// the first follows the node, the second is node `first`) or a leaf.
struct BinaryNode {
    Box box;
    uint32_t first;
    uint32_t count;
};

// A segment as the build orders it: the centre of its box and its prepared
// index, side by side so that the median search compares without looking
// elsewhere.
struct Item {
    double centreX, centreY;
    uint32_t index;
};

struct Builder {
    const PreparedSegment* prepared;
    std::vector<Box> boxes;
    std::vector<Item> items;
    std::vector<uint32_t> leaf;   // a leaf's indices in prepared order
    std::vector<BinaryNode> nodes;
    std::vector<SegmentLanes>& lanes;
    std::vector<int32_t>& laneIndex;

    // The node over items [first, last), its children after it; returns its index.
    uint32_t build(uint32_t first, uint32_t last) {
        const uint32_t index = static_cast<uint32_t>(nodes.size());
        nodes.push_back(BinaryNode{});
        Box box = boxes[items[first].index];
        double cLoX = items[first].centreX, cHiX = cLoX, cLoY = items[first].centreY, cHiY = cLoY;
        for (uint32_t k = first; k < last; ++k) {
            const Item& item = items[k];
            const Box& b = boxes[item.index];
            box.loX = std::min(box.loX, b.loX);
            box.loY = std::min(box.loY, b.loY);
            box.hiX = std::max(box.hiX, b.hiX);
            box.hiY = std::max(box.hiY, b.hiY);
            cLoX = std::min(cLoX, item.centreX);
            cHiX = std::max(cHiX, item.centreX);
            cLoY = std::min(cLoY, item.centreY);
            cHiY = std::max(cHiY, item.centreY);
        }
        const uint32_t count = last - first;
        if (count <= LEAF_MAX) {
            leaf.clear();
            for (uint32_t k = first; k < last; ++k) leaf.push_back(items[k].index);
            std::sort(leaf.begin(), leaf.end());
            const uint32_t group = static_cast<uint32_t>(lanes.size());
            appendGroups(prepared, leaf.data(), count, lanes, laneIndex);
            nodes[index] = BinaryNode{box, group, (count + 3) / 4};
            return index;
        }
        // Split at the median centre along the wider spread, the left part
        // half the groups of four, so that leaves fill their groups.
        // The order (centre, index) is total, so each part holds the same segments
        // whatever order the selection leaves them in, and the tree is the same.
        const uint32_t mid = first + (count + 3) / 4 / 2 * 4;
        if (cHiX - cLoX >= cHiY - cLoY) {
            std::nth_element(items.begin() + first, items.begin() + mid, items.begin() + last,
                             [](const Item& a, const Item& b) {
                                 return a.centreX < b.centreX || (a.centreX == b.centreX && a.index < b.index);
                             });
        } else {
            std::nth_element(items.begin() + first, items.begin() + mid, items.begin() + last,
                             [](const Item& a, const Item& b) {
                                 return a.centreY < b.centreY || (a.centreY == b.centreY && a.index < b.index);
                             });
        }
        build(first, mid);
        const uint32_t second = build(mid, last);
        nodes[index] = BinaryNode{box, second, 0};
        return index;
    }
};

// The binary node `index` as a node of four: its children, or where a child
// is inner, that child's two children instead.  Returns the new node's index.
uint32_t widen(const std::vector<BinaryNode>& binary, uint32_t index, std::vector<HierarchyNode>& wide,
               std::vector<HierarchyChildren>& children) {
    const uint32_t at = static_cast<uint32_t>(wide.size());
    wide.emplace_back();
    children.emplace_back();
    uint32_t slots[4], used = 0;
    const BinaryNode& n = binary[index];
    if (n.count > 0) {
        slots[used++] = index;   // a leaf as the root
    } else {
        for (uint32_t child : {index + 1, n.first}) {
            const BinaryNode& c = binary[child];
            if (c.count > 0) {
                slots[used++] = child;
            } else {
                slots[used++] = child + 1;
                slots[used++] = c.first;
            }
        }
    }
    const float inf = std::numeric_limits<float>::infinity();
    alignas(16) float loX[4] = {inf, inf, inf, inf}, loY[4] = {inf, inf, inf, inf};
    alignas(16) float hiX[4] = {-inf, -inf, -inf, -inf}, hiY[4] = {-inf, -inf, -inf, -inf};
    uint32_t child[4] = {NO_CHILD, NO_CHILD, NO_CHILD, NO_CHILD};
    for (uint32_t k = 0; k < used; ++k) {
        const BinaryNode& c = binary[slots[k]];
        loX[k] = c.box.loX, loY[k] = c.box.loY, hiX[k] = c.box.hiX, hiY[k] = c.box.hiY;
        child[k] = (c.count > 0 ? c.first : widen(binary, slots[k], wide, children)) << 2 | c.count;
    }
    HierarchyNode& w = wide[at];
    w.corner[0][0] = Float4::load(loX), w.corner[0][1] = Float4::load(loY);
    w.corner[1][0] = Float4::load(hiX), w.corner[1][1] = Float4::load(hiY);
    std::copy(child, child + 4, children[at].child);
    return at;
}

// The levels of the tree of four below node `index`, itself included.
uint32_t levels(const std::vector<HierarchyChildren>& children, uint32_t index) {
    uint32_t most = 0;
    for (const uint32_t c : children[index].child) {
        if (c != NO_CHILD && (c & 3u) == 0) most = std::max(most, levels(children, c >> 2));
    }
    return most + 1;
}

// The ray for the box test, in every lane: its origin, the reciprocals of its
// direction, the sign of each component as ±1, for each axis the corner of a
// box it meets first (1, the high one, for a negative component), and whether the
// slab test is left out (a component below 2^-100, zero included: leaving a
// slab out only widens the region, so it skips nothing it should not).
struct BoxRay {
    Float4 ox, oy, invX, invY, signX, signY;
    uint32_t nearX, nearY;
    Mask4 skipX, skipY;
};

BoxRay boxRay(float ox, float oy, float dx, float dy) {
    const float tiny = 0x1p-100f;
    const bool skipX = std::fabs(dx) < tiny, skipY = std::fabs(dy) < tiny;
    return BoxRay{Float4(ox), Float4(oy), Float4(skipX ? 1.0f : 1.0f / dx), Float4(skipY ? 1.0f : 1.0f / dy),
                  Float4(dx < 0.0f ? -1.0f : 1.0f), Float4(dy < 0.0f ? -1.0f : 1.0f),
                  dx < 0.0f, dy < 0.0f, Mask4(skipX), Mask4(skipY)};
}

// Where the ray enters each child's box widened by the margin r (see above),
// and which children it enters at all at t ≥ 0 no later than `best` (a
// missing child's inverted box is entered at +inf and left at -inf).  With
// the near side lo (hi for a negative component), an axis's entry is
// ((near − o) − r)·inv and its exit ((far − o) + r)·inv, r taking the
// component's sign; forming near − o first keeps every rounding error
// relative to the distance R, which r exceeds by far.
Float4 widenedEntries(const HierarchyNode& n, const BoxRay& ray, float best, Mask4& entered) {
    const Float4 loX = n.corner[0][0], loY = n.corner[0][1], hiX = n.corner[1][0], hiY = n.corner[1][1];
    const Float4 farthest = max(ray.ox - loX, hiX - ray.ox) + max(ray.oy - loY, hiY - ray.oy);
    const Float4 size = (hiX - loX) + (hiY - loY);
    const Float4 r = Float4(MARGIN_FAR) * farthest + Float4(MARGIN_SIZE) * size + Float4(MARGIN_ABS);
    const Float4 nearX = n.corner[ray.nearX][0], farX = n.corner[1 - ray.nearX][0];
    const Float4 nearY = n.corner[ray.nearY][1], farY = n.corner[1 - ray.nearY][1];
    const Float4 rX = r * ray.signX, rY = r * ray.signY;
    const Float4 zero(0.0f), inf(std::numeric_limits<float>::infinity());
    const Float4 enterX = select(ray.skipX, zero, ((nearX - ray.ox) - rX) * ray.invX);
    const Float4 enterY = select(ray.skipY, zero, ((nearY - ray.oy) - rY) * ray.invY);
    const Float4 leaveX = select(ray.skipX, inf, ((farX - ray.ox) + rX) * ray.invX);
    const Float4 leaveY = select(ray.skipY, inf, ((farY - ray.oy) + rY) * ray.invY);
    const Float4 enter = max(max(enterX, enterY), zero);
    const Float4 leave = min(leaveX, leaveY);
    entered = (enter <= leave) & (enter <= Float4(best));
    return enter;
}

// The least t no greater than `bound` over the lanes of groups [begin, end),
// and of the lanes crossed at exactly that t the one latest in prepared order
// (its prepared index from `laneIndex`): its index, side and own t.
template <class Skip>
HierarchyHit nearestInRange(const SegmentLanes* groups, const int32_t* laneIndex, uint32_t begin, uint32_t end,
                            const scene_query::Ray4& ray, float bound, const Skip& skip) {
    scene_query::LaneNearest nearest;
    nearest.t = Float4(bound);
    scene_query::scanNearest(groups, begin, end, ray, nearest, skip);
    if (none(nearest.crossed)) return HierarchyHit{-1, 0, -1.0f};
    const scene_query::CrossingAt w =
        scene_query::scanLatestAt(groups, laneIndex, begin, end, ray, minOfLanes(nearest.t), skip);
    return HierarchyHit{static_cast<int32_t>(w.segment), w.side, w.t};
}

}  // namespace

std::unique_ptr<SegmentHierarchy> SegmentHierarchy::build(const PreparedSegment* prepared, uint32_t count) {
    if (count == 0) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!withinRange(prepared[i])) return nullptr;
    }
    std::unique_ptr<SegmentHierarchy> h(new SegmentHierarchy);
    Builder b{prepared, {}, {}, {}, {}, h->leafLanes_, h->leafIndex_};
    b.boxes.resize(count);
    b.items.resize(count);
    b.leaf.reserve(LEAF_MAX);
    for (uint32_t i = 0; i < count; ++i) {
        b.boxes[i] = boxOf(prepared[i]);
        b.items[i] = Item{0.5 * (static_cast<double>(b.boxes[i].loX) + b.boxes[i].hiX),
                          0.5 * (static_cast<double>(b.boxes[i].loY) + b.boxes[i].hiY), i};
    }
    b.nodes.reserve(count / 2 + 1);
    h->leafLanes_.reserve(count / 3 + 2);
    h->leafIndex_.reserve(4 * (count / 3 + 2));
    b.build(0, count);
    h->nodes_.reserve(b.nodes.size() / 3 + 1);
    h->children_.reserve(b.nodes.size() / 3 + 1);
    widen(b.nodes, 0, h->nodes_, h->children_);
    if (3 * (levels(h->children_, 0) - 1) + 4 > STACK_DEPTH) return nullptr;

    // The direction buckets: every segment with a non-zero edge, by bucket, in
    // prepared order within each; bucket K - 1 again before them and bucket 0 after.
    std::vector<uint32_t> bucket(count, BUCKETS);
    std::vector<uint32_t> perBucket(BUCKETS, 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (prepared[i].edgeX == 0.0f && prepared[i].edgeY == 0.0f) continue;   // never hit
        bucket[i] = bucketOf(prepared[i].edgeX, prepared[i].edgeY);
        ++perBucket[bucket[i]];
    }
    std::vector<uint32_t> start(BUCKETS + 1, 0);   // bucket k's segments: order[start[k], start[k + 1])
    for (uint32_t k = 0; k < BUCKETS; ++k) start[k + 1] = start[k] + perBucket[k];
    std::vector<uint32_t> order(start[BUCKETS]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < count; ++i) {
        if (bucket[i] < BUCKETS) order[fill[bucket[i]]++] = i;
    }
    std::vector<uint32_t> lanes(order.begin() + start[BUCKETS - 1], order.end());
    lanes.insert(lanes.end(), order.begin(), order.end());
    lanes.insert(lanes.end(), order.begin(), order.begin() + start[1]);
    h->bucketStart_.resize(BUCKETS + 3);
    h->bucketStart_[0] = 0;
    for (uint32_t j = 0; j < BUCKETS + 2; ++j) {
        h->bucketStart_[j + 1] = h->bucketStart_[j] + perBucket[(j + BUCKETS - 1) % BUCKETS];
    }
    h->bucketLanes_.reserve(lanes.size() / 4 + 1);
    h->bucketIndex_.reserve(lanes.size() + 4);
    appendGroups(prepared, lanes.data(), static_cast<uint32_t>(lanes.size()), h->bucketLanes_, h->bucketIndex_);

    h->leafSlot_.assign(count, NO_SLOT);
    for (uint32_t k = 0; k < h->leafIndex_.size(); ++k) {
        if (h->leafIndex_[k] >= 0) h->leafSlot_[static_cast<uint32_t>(h->leafIndex_[k])] = k;
    }
    h->bucketSlot_[0].assign(count, NO_SLOT);
    h->bucketSlot_[1].assign(count, NO_SLOT);
    for (uint32_t k = 0; k < h->bucketIndex_.size(); ++k) {
        if (h->bucketIndex_[k] < 0) continue;
        const uint32_t i = static_cast<uint32_t>(h->bucketIndex_[k]);
        h->bucketSlot_[h->bucketSlot_[0][i] == NO_SLOT ? 0 : 1][i] = k;
    }
    return h;
}

void SegmentHierarchy::bucketRun(float dirX, float dirY, uint32_t& begin, uint32_t& end) const {
    const uint32_t b = bucketOf(dirX, dirY);
    begin = bucketStart_[b] / 4;
    end = (bucketStart_[b + 3] + 3) / 4;
}

template <class LeafSkip, class BucketSkip>
inline bool SegmentHierarchy::nearestSkipping(float originX, float originY, float dirX, float dirY, HierarchyHit& found,
                                       const LeafSkip& leafSkip, const BucketSkip& bucketSkip) const {
    float best = FLT_MAX;
    const scene_query::Ray4 ray4{Float4(originX), Float4(originY), Float4(dirX), Float4(dirY)};
    HierarchyHit answer{-1, 0, -1.0f};
    // A run's answer replaces the best when nearer, or as near and later in prepared order.
    const auto consider = [&](const HierarchyHit& h) {
        if (h.segment >= 0 && (h.t < best || h.segment > answer.segment)) {
            best = h.t;
            answer = h;
        }
    };

    // The segments the ray runs nearly along, whatever their distance: the
    // buckets around its own, the groups holding lanes [first, last), fetched
    // from memory during the descent and scanned after it.
    uint32_t bucketBegin, bucketEnd;
    bucketRun(dirX, dirY, bucketBegin, bucketEnd);
    for (uint32_t g = bucketBegin; g < bucketEnd; ++g) __builtin_prefetch(&bucketLanes_[g]);

    // The hierarchy, nearer children first, skipping boxes entered beyond the best distance.
    const BoxRay ray = boxRay(originX, originY, dirX, dirY);
    struct Pending {
        uint32_t child;   // a node's child reference
        float entry;
    };
    Pending stack[STACK_DEPTH];
    uint32_t depth = 0;
    stack[depth++] = Pending{0, 0.0f};   // the root, inner node 0
    while (depth > 0) {
        const Pending p = stack[--depth];
        if (p.entry > best) continue;
        const uint32_t index = p.child >> 2, groups = p.child & 3u;
        if (groups > 0) {
            consider(nearestInRange(leafLanes_.data(), leafIndex_.data(), index, index + groups, ray4, best, leafSkip));
            continue;
        }
        const HierarchyNode& n = nodes_[index];
        Mask4 entered;
        alignas(16) float entry[4];
        widenedEntries(n, ray, best, entered).store(entry);
        // The entered children onto the stack, ordered so that the nearest
        // comes off first, each fetched from memory while the others are tested.
        const uint32_t below = depth;
        for (unsigned mask = bits(entered); mask; mask &= mask - 1) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
            const uint32_t c = children_[index].child[k];
            if (c == NO_CHILD) continue;
            if (c & 3u) {   // a leaf: its group and its lanes' prepared indices
                __builtin_prefetch(&leafLanes_[c >> 2]);
                __builtin_prefetch(&leafIndex_[4 * (c >> 2)]);
            } else {
                __builtin_prefetch(&nodes_[c >> 2]);
            }
            uint32_t at = depth++;
            for (; at > below && stack[at - 1].entry < entry[k]; --at) stack[at] = stack[at - 1];
            stack[at] = Pending{c, entry[k]};
        }
    }
    consider(nearestInRange(bucketLanes_.data(), bucketIndex_.data(), bucketBegin, bucketEnd, ray4, best, bucketSkip));
    found = answer;
    return true;
}

bool SegmentHierarchy::nearestHit(float originX, float originY, float dirX, float dirY, HierarchyHit& found,
                                  int32_t skip) const {
    const float dirLargest = std::max(std::fabs(dirX), std::fabs(dirY));
    if (!(std::fabs(originX) <= ORIGIN_RANGE && std::fabs(originY) <= ORIGIN_RANGE && dirLargest >= DIRECTION_LEAST &&
          dirLargest <= DIRECTION_MOST)) {
        return false;
    }
    if (skip < 0 || static_cast<size_t>(skip) >= leafSlot_.size()) {
        return nearestSkipping(originX, originY, dirX, dirY, found, scene_query::NoSkip{}, scene_query::NoSkip{});
    }
    const uint32_t s = static_cast<uint32_t>(skip);
    // Of the segment's bucket lanes, the one in the groups the ray scans (they
    // never hold both copies of a wrapped bucket's lanes).
    uint32_t firstGroup, endGroup;
    bucketRun(dirX, dirY, firstGroup, endGroup);
    const uint32_t group0 = bucketSlot_[0][s] / 4;
    const uint32_t copy = bucketSlot_[0][s] != NO_SLOT && group0 >= firstGroup && group0 < endGroup ? 0 : 1;
    return nearestSkipping(originX, originY, dirX, dirY, found, scene_query::SkipLane(leafSlot_[s]),
                           scene_query::SkipLane(bucketSlot_[copy][s]));
}


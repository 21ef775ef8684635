// The segment hierarchy: its build (median splits into leaves of up to eight), the direction buckets, and the query.
#include "scene/segment_hierarchy.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "scene/scene.h"

// Why skipping a box never changes the answer.
//
// The hierarchy must report what the packed scan over every segment reports:
// the least computed t, and of equal ones the segment latest in prepared order,
// with that segment's own t and side.  Each leaf and bucket is a run of
// segments in prepared order, scanned by scene_query::nearestInGroups with the
// best distance so far as its bound; it returns its latest segment at its
// least t, and that replaces the best when its t is less, or equal with a later
// index.  So every segment tested is tested with the scan's own arithmetic, and
// the answer is right as long as no skipped segment has a computed t <= best.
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
// point plus this bound, twice the following covers it, the doubles' own
// rounding in the box test, and underflow within the ranges the build and the
// query accept (each op's absolute error below 2^-149, all of it below 2^-70):
//   r = (16ε/σ + 4.1ε)·R + 4.1ε·(box width + height) + 2^-60.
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

namespace {

constexpr double EPS = 0x1p-24;
constexpr double SIGMA = 0x1p-14;
constexpr double MARGIN_FAR = 16.0 * EPS / SIGMA + 4.1 * EPS;
constexpr double MARGIN_SIZE = 4.1 * EPS;
constexpr double MARGIN_ABS = 0x1p-60;
const uint32_t BUCKETS = static_cast<uint32_t>(std::floor(2.0 / (2.0 * SIGMA + 0x1p-30)));

constexpr uint32_t LEAF_MAX = 8;          // segments in a leaf
constexpr uint32_t STACK_DEPTH = 96;      // splits halve the groups: depth ≤ 32 for any count
constexpr float SCENE_RANGE = 0x1p24f;    // largest coordinate the build accepts
constexpr float SHORTEST_EDGE = 0x1p-24f; // least largest component of a non-zero edge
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
    const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    return SegmentLanes{nan, nan, nan, nan};
}

void setLane(__m128& v, uint32_t lane, float value) {
    alignas(16) float values[4];
    _mm_store_ps(values, v);
    values[lane] = value;
    v = _mm_load_ps(values);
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

struct Builder {
    const PreparedSegment* prepared;
    std::vector<Box> boxes;
    std::vector<double> centreX, centreY;
    std::vector<uint32_t> items;
    std::vector<HierarchyNode>& nodes;
    std::vector<SegmentLanes>& lanes;
    std::vector<int32_t>& laneIndex;

    // The node over items [first, last), its children after it; returns its index.
    uint32_t build(uint32_t first, uint32_t last) {
        const uint32_t index = static_cast<uint32_t>(nodes.size());
        nodes.push_back(HierarchyNode{});
        Box box = boxes[items[first]];
        double cLoX = centreX[items[first]], cHiX = cLoX, cLoY = centreY[items[first]], cHiY = cLoY;
        for (uint32_t k = first; k < last; ++k) {
            const uint32_t i = items[k];
            box.loX = std::min(box.loX, boxes[i].loX);
            box.loY = std::min(box.loY, boxes[i].loY);
            box.hiX = std::max(box.hiX, boxes[i].hiX);
            box.hiY = std::max(box.hiY, boxes[i].hiY);
            cLoX = std::min(cLoX, centreX[i]);
            cHiX = std::max(cHiX, centreX[i]);
            cLoY = std::min(cLoY, centreY[i]);
            cHiY = std::max(cHiY, centreY[i]);
        }
        const uint32_t count = last - first;
        if (count <= LEAF_MAX) {
            std::sort(items.begin() + first, items.begin() + last);
            const uint32_t group = static_cast<uint32_t>(lanes.size());
            appendGroups(prepared, items.data() + first, count, lanes, laneIndex);
            nodes[index] = HierarchyNode{box.loX, box.loY, box.hiX, box.hiY, group, (count + 3) / 4};
            return index;
        }
        // Split at the median centre along the wider spread, the left part
        // half the groups of four, so that leaves fill their groups.
        const std::vector<double>& centre = (cHiX - cLoX >= cHiY - cLoY) ? centreX : centreY;
        const uint32_t mid = first + (count + 3) / 4 / 2 * 4;
        std::nth_element(items.begin() + first, items.begin() + mid, items.begin() + last,
                         [&](uint32_t a, uint32_t b) { return centre[a] < centre[b] || (centre[a] == centre[b] && a < b); });
        build(first, mid);
        const uint32_t second = build(mid, last);
        nodes[index] = HierarchyNode{box.loX, box.loY, box.hiX, box.hiY, second, 0};
        return index;
    }
};

struct Ray {
    double ox, oy, dx, dy, invX, invY;
};

// Where the ray enters the node's box widened by the margin r (see above),
// +inf when it never does at t ≥ 0.
double widenedEntry(const HierarchyNode& n, const Ray& ray) {
    const double farthest = std::max(std::fabs(ray.ox - n.loX), std::fabs(ray.ox - n.hiX)) +
                            std::max(std::fabs(ray.oy - n.loY), std::fabs(ray.oy - n.hiY));
    const double r = MARGIN_FAR * farthest + MARGIN_SIZE * ((n.hiX - n.loX) + (n.hiY - n.loY)) + MARGIN_ABS;
    const double inf = std::numeric_limits<double>::infinity();
    double enter = 0.0, leave = inf;
    const auto slab = [&](double o, double inv, double d, double lo, double hi) {
        if (d == 0.0) {
            if (o < lo || o > hi) leave = -inf;
            return;
        }
        double a = (lo - o) * inv, b = (hi - o) * inv;
        if (a > b) std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    };
    slab(ray.ox, ray.invX, ray.dx, n.loX - r, n.hiX + r);
    slab(ray.oy, ray.invY, ray.dy, n.loY - r, n.hiY + r);
    return enter <= leave ? enter : inf;
}

}  // namespace

std::unique_ptr<SegmentHierarchy> SegmentHierarchy::build(const PreparedSegment* prepared, uint32_t count) {
    if (count == 0) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!withinRange(prepared[i])) return nullptr;
    }
    std::unique_ptr<SegmentHierarchy> h(new SegmentHierarchy);
    Builder b{prepared, {}, {}, {}, {}, h->nodes_, h->leafLanes_, h->leafIndex_};
    b.boxes.resize(count);
    b.centreX.resize(count);
    b.centreY.resize(count);
    b.items.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        b.boxes[i] = boxOf(prepared[i]);
        b.centreX[i] = 0.5 * (static_cast<double>(b.boxes[i].loX) + b.boxes[i].hiX);
        b.centreY[i] = 0.5 * (static_cast<double>(b.boxes[i].loY) + b.boxes[i].hiY);
        b.items[i] = i;
    }
    h->nodes_.reserve(count / 2 + 1);
    h->leafLanes_.reserve(count / 3 + 2);
    h->leafIndex_.reserve(4 * (count / 3 + 2));
    b.build(0, count);

    // The direction buckets: every segment with a non-zero edge, by bucket, in prepared order within each.
    std::vector<uint32_t> bucket(count, BUCKETS);
    std::vector<uint32_t> perBucket(BUCKETS, 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (prepared[i].edgeX == 0.0f && prepared[i].edgeY == 0.0f) continue;   // never hit
        bucket[i] = bucketOf(prepared[i].edgeX, prepared[i].edgeY);
        ++perBucket[bucket[i]];
    }
    h->bucketFirst_.assign(BUCKETS + 1, 0);
    std::vector<uint32_t> start(BUCKETS + 1, 0);   // into `order`
    for (uint32_t k = 0; k < BUCKETS; ++k) {
        h->bucketFirst_[k + 1] = h->bucketFirst_[k] + (perBucket[k] + 3) / 4;
        start[k + 1] = start[k] + perBucket[k];
    }
    std::vector<uint32_t> order(start[BUCKETS]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < count; ++i) {
        if (bucket[i] < BUCKETS) order[fill[bucket[i]]++] = i;
    }
    h->bucketLanes_.reserve(h->bucketFirst_[BUCKETS]);
    h->bucketIndex_.reserve(4 * static_cast<size_t>(h->bucketFirst_[BUCKETS]));
    for (uint32_t k = 0; k < BUCKETS; ++k) {
        appendGroups(prepared, order.data() + start[k], perBucket[k], h->bucketLanes_, h->bucketIndex_);
    }
    return h;
}

bool SegmentHierarchy::nearestHit(float originX, float originY, float dirX, float dirY, NearestHit& found) const {
    const float dirLargest = std::max(std::fabs(dirX), std::fabs(dirY));
    if (!(std::fabs(originX) <= ORIGIN_RANGE && std::fabs(originY) <= ORIGIN_RANGE && dirLargest >= DIRECTION_LEAST &&
          dirLargest <= DIRECTION_MOST)) {
        return false;
    }
    float best = FLT_MAX;
    NearestHit answer{-1, 0, -1.0f};
    // A run's answer replaces the best when nearer, or as near and later in prepared order.
    const auto consider = [&](const NearestHit& h, const std::vector<int32_t>& laneIndex) {
        if (h.index < 0) return;
        const int32_t index = laneIndex[h.index];
        if (h.t < best || index > answer.index) {
            best = h.t;
            answer = NearestHit{index, h.side, h.t};
        }
    };

    // The segments the ray runs nearly along, whatever their distance.
    const uint32_t b = bucketOf(dirX, dirY);
    for (uint32_t k : {b + BUCKETS - 1, b, b + 1}) {
        k %= BUCKETS;
        consider(scene_query::nearestInGroups(bucketLanes_.data(), bucketFirst_[k], bucketFirst_[k + 1], originX,
                                              originY, dirX, dirY, best),
                 bucketIndex_);
    }

    // The hierarchy, nearer child first, skipping boxes entered beyond the best distance.
    const Ray ray{originX, originY, dirX, dirY, 1.0 / dirX, 1.0 / dirY};
    struct Pending {
        uint32_t node;
        double entry;
    };
    Pending stack[STACK_DEPTH];
    uint32_t depth = 0;
    const double rootEntry = widenedEntry(nodes_[0], ray);
    if (rootEntry <= best) stack[depth++] = Pending{0, rootEntry};
    while (depth > 0) {
        const Pending p = stack[--depth];
        if (p.entry > best) continue;
        const HierarchyNode& n = nodes_[p.node];
        if (n.count > 0) {
            consider(scene_query::nearestInGroups(leafLanes_.data(), n.first, n.first + n.count, originX, originY,
                                                  dirX, dirY, best),
                     leafIndex_);
            continue;
        }
        Pending near{p.node + 1, widenedEntry(nodes_[p.node + 1], ray)};
        Pending far{n.first, widenedEntry(nodes_[n.first], ray)};
        if (far.entry < near.entry) std::swap(near, far);
        if (far.entry <= best) stack[depth++] = far;
        if (near.entry <= best) stack[depth++] = near;
    }
    found = answer;
    return true;
}

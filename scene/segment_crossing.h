// The primitive ray query: four segments crossed by one ray at once, and the two scans every query runs over groups of them.
#pragma once

#include <cfloat>
#include <cstdint>

#include "common/float4.h"
#include "scene/segment_lanes.h"

// Ray o + t·d against segment p + u·e, u in [0, 1].
//
// o + t·d = p + u·e  rearranges to  t·d − u·e = p − o.  Taking the 2-D cross
// product cross(a, b) = a.x·b.y − a.y·b.x of both sides with e removes u, and
// with d removes t:
//   t · cross(d, e) = cross(p − o, e)      u · cross(d, e) = cross(p − o, d)
// With denom = cross(d, e) = dX·eY − dY·eX and (dx, dy) = o − p:
//   t = (eX·dy − eY·dx) / denom            u = (dy·dX − dx·dY) / denom
// computed as inv = 1 / denom, then each numerator times inv.  A segment is
// hit when u ≥ 0, u ≤ 1 and t ≥ 0; endpoints and the origin itself count.  A
// ray parallel to the segment has denom = 0; u is then ±inf or NaN and fails.
//
// Four segments are tested at once (`crossings`).  Float4's operations round
// every lane exactly as the scalar operations do, so each lane's t and u
// carry the bits of a one-segment-at-a-time scan.  The hit test is u ≤ 1 and
// notLess(min(t, u), 0): for numbers that is u ≥ 0 and t ≥ 0, a NaN u fails
// u ≤ 1, and a NaN t passes it but fails the distance test that follows.
//
// The nearest hit wins, and of equally near ones the latest in the prepared
// array, as in a scan that starts from the largest finite distance and lets
// every candidate t ≤ best replace it (so +inf and NaN never win).  The
// query finds that in two scans.  The first (`scanNearest`), run for every
// ray, keeps each lane's least distance and whether the lane crossed
// anything.  Only a ray that crossed something takes the second
// (`scanLastAt`): the nearest distance is the least of the lanes, and the
// winner is the last segment crossed at exactly that distance, found by
// testing the groups again from the last one back (the same operations on
// the same values give the same bits).  Its t is the winner's own, sign of
// zero included.  Both scans take a range of groups, so a caller that knows
// which groups a ray can reach may scan only those, in the same order.  A
// scene of one group has both answers in that group's one set of crossings.
//
// The side: the ray arrives from the side where cross(e, d) = dY·eX − dX·eY
// > 0 selects entry 1 of the segment's normals (SegmentHitData::normal);
// either way the normal returned faces back towards the ray.  Since
// x − y = −(y − x) exactly in IEEE arithmetic, that test is denom < 0, the
// sign bit of denom (a hit never has a zero denom).

namespace scene_query {

// One ray, in all four lanes.
struct Ray4 {
    Float4 originX;
    Float4 originY;
    Float4 dirX;
    Float4 dirY;
};

// One group's four lanes against a ray: which lanes the ray crosses (u in
// [0, 1], t ≥ 0), with each lane's t and denom whether crossed or not.
struct GroupCrossings {
    Mask4 crossed;
    Float4 t;
    Float4 denom;
};

inline GroupCrossings crossings(const SegmentLanes& s, const Ray4& ray) {
    const Float4 one(1.0f);
    const Float4 dx = ray.originX - s.originX;
    const Float4 dy = ray.originY - s.originY;
    const Float4 denom = ray.dirX * s.edgeY - ray.dirY * s.edgeX;
    const Float4 inv = one / denom;
    const Float4 t = (s.edgeX * dy - s.edgeY * dx) * inv;
    const Float4 u = (dy * ray.dirX - dx * ray.dirY) * inv;
    return GroupCrossings{(u <= one) & notLess(min(t, u), Float4(0.0f)), t, denom};
}

// Which lane the scans leave out.  NoSkip leaves out none and adds no
// instruction; SkipLane leaves out lane `slot` % 4 of group `slot` / 4 (its
// crossings are dropped from the group's mask before anything reads it, so
// every other lane keeps its bits and the scans their order).
struct NoSkip {
    Mask4 apply(uint32_t, Mask4 crossed) const { return crossed; }
};
struct SkipLane {
    uint32_t group;
    Mask4 lane;
    explicit SkipLane(uint32_t slot)
        : group(slot / 4),
          lane(Float4(0.0f, 1.0f, 2.0f, 3.0f) == Float4(static_cast<float>(slot % 4))) {}
    Mask4 apply(uint32_t g, Mask4 crossed) const { return g == group ? andNot(crossed, lane) : crossed; }
};

// Each lane's nearest crossing over the groups scanned so far: its distance
// (FLT_MAX while none) and whether that lane crossed anything.
struct LaneNearest {
    Float4 t = Float4(FLT_MAX);
    Mask4 crossed;
};

// The first scan, over groups [begin, end): every lane keeps the least t
// it crosses, a later equal one included.
template <class Skip = NoSkip>
inline void scanNearest(const SegmentLanes* groups, uint32_t begin, uint32_t end, const Ray4& ray,
                        LaneNearest& nearest, const Skip& skip = Skip{}) {
    for (uint32_t g = begin; g < end; ++g) {
        const GroupCrossings c = crossings(groups[g], ray);
        const Mask4 take = skip.apply(g, c.crossed) & (c.t <= nearest.t);
        nearest.t = select(take, c.t, nearest.t);
        nearest.crossed |= take;
    }
}

// A segment crossed at a given distance: its index, the side the ray
// arrives from, and its own t.
struct CrossingAt {
    uint32_t segment;
    uint32_t side;
    float t;
};

// Of group g's crossings `c`, the last lane of `atT` (lane 0 when it is empty).
inline CrossingAt lastCrossingAt(const GroupCrossings& c, uint32_t g, unsigned atT) {
    const unsigned lane = 31u - static_cast<unsigned>(__builtin_clz(atT | 1u));
    return CrossingAt{4 * g + lane, (signBits(c.denom) >> lane) & 1u, c.t[lane]};
}

// The second scan, over groups [begin, end) (end > begin) from the last
// back: the last segment crossed at exactly distance `t` (in every lane),
// where `t` is a distance the first scan took over the same groups.  Some
// group then holds a lane crossed at t, since the same operations on the
// same values give the same bits; should none, the scan still ends at the
// range's first group and reports one of its segments.
template <class Skip = NoSkip>
inline CrossingAt scanLastAt(const SegmentLanes* groups, uint32_t begin, uint32_t end, const Ray4& ray, Float4 t,
                             const Skip& skip = Skip{}) {
    for (uint32_t g = end - 1;; --g) {
        const GroupCrossings c = crossings(groups[g], ray);
        const unsigned atT = bits(skip.apply(g, c.crossed) & (c.t == t));
        if (atT || g == begin) return lastCrossingAt(c, g, atT);
    }
}

// The second scan for a run of groups [begin, end) that is not in prepared
// order (as the hierarchy's runs of direction buckets are): of the lanes
// crossed at exactly distance `t` (in every lane), the one whose prepared
// index, `laneIndex[4 * g + lane]`, is greatest, with that index as its
// segment.  `t` is a distance the first scan took over the same groups, so
// some lane is crossed at it.
template <class Skip = NoSkip>
inline CrossingAt scanLatestAt(const SegmentLanes* groups, const int32_t* laneIndex, uint32_t begin, uint32_t end,
                               const Ray4& ray, Float4 t, const Skip& skip = Skip{}) {
    int32_t latest = -1;
    CrossingAt found{0, 0, 0.0f};
    for (uint32_t g = begin; g < end; ++g) {
        const GroupCrossings c = crossings(groups[g], ray);
        for (unsigned atT = bits(skip.apply(g, c.crossed) & (c.t == t)); atT; atT &= atT - 1) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctz(atT));
            const int32_t index = laneIndex[4 * g + lane];
            if (index > latest) {
                latest = index;
                found = CrossingAt{static_cast<uint32_t>(index), (signBits(c.denom) >> lane) & 1u, c.t[lane]};
            }
        }
    }
    return found;
}

}  // namespace scene_query

// The bounding-volume hierarchy over a large scene's prepared segments, and the direction buckets beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/float4.h"
#include "scene/segment.h"
#include "scene/segment_lanes.h"

// Scenes with at least this many segments are queried through the hierarchy;
// below it the packed scan of every group is faster (bench/cost_per_ray.cpp,
// BM_FullScan against BM_Hierarchy).
constexpr uint32_t HIERARCHY_MIN_SEGMENTS = 192;

// A node of four children: their boxes, lane by lane (corner[0] the low x
// and y, corner[1] the high ones), in one cache line.  A missing child has an
// inverted box (lo = +inf, hi = -inf), which no ray enters.
struct alignas(64) HierarchyNode {
    Float4 corner[2][2];
};

// A node's references to its children, kept apart from the boxes so that a
// node's boxes fill one cache line.  A reference is (first << 2) | groups: an
// inner node when `groups` is zero (`first` its index), else a leaf of
// `groups` groups of four from group `first` of the leaf lanes; all ones for
// a missing child.
struct HierarchyChildren {
    uint32_t child[4];
};

// The hierarchy's answer: the prepared index of the segment hit (-1 for a
// miss), the side the ray arrives from, and the segment's own t.
struct HierarchyHit {
    int32_t segment;
    uint32_t side;
    float t;
};

// The hierarchy answers a ray query with the bits of the packed scan over
// every segment (see the derivation in segment_hierarchy.cpp): it tests the
// same segments with the same arithmetic, skipping only boxes that provably
// hold no segment the scan would report.
class SegmentHierarchy {
public:
    // Null when the scene's coordinates lie outside the range the proof covers
    // (beyond ±2^24, or an edge shorter than 2^-60 but not zero): such a scene
    // keeps the full scan.
    static std::unique_ptr<SegmentHierarchy> build(const PreparedSegment* prepared, uint32_t count);

    // The nearest hit, as Scene::intersect finds it; false, leaving `found` alone, for
    // a ray outside the proven range (a coordinate of the origin beyond ±2^26,
    // of the direction not finite, or the direction's largest one outside
    // [2^-8, 2^8]), which the caller then scans in full.  Prepared segment
    // `skip`, when it is one, is left out (see Scene::intersect).
    bool nearestHit(float originX, float originY, float dirX, float dirY, HierarchyHit& found,
                    int32_t skip = -1) const;

    // Calls visit(prepared index) for every segment the query along (dirX,
    // dirY) scans whatever its distance: the direction buckets around the
    // ray's, which hold every segment within 2^-13 rad of its line.
    template <class Visit>
    void forEachAlong(float dirX, float dirY, Visit&& visit) const {
        uint32_t begin, end;
        bucketRun(dirX, dirY, begin, end);
        for (uint32_t lane = 4 * begin; lane < 4 * end; ++lane) {
            if (bucketIndex_[lane] >= 0) visit(bucketIndex_[lane]);
        }
    }

private:
    // The groups [begin, end) of bucketLanes_ holding the buckets around the ray's.
    void bucketRun(float dirX, float dirY, uint32_t& begin, uint32_t& end) const;

    template <class LeafSkip, class BucketSkip>
    __attribute__((always_inline)) bool nearestSkipping(float originX, float originY, float dirX, float dirY, HierarchyHit& found,
                         const LeafSkip& leafSkip, const BucketSkip& bucketSkip) const;

    std::vector<HierarchyNode> nodes_;   // node 0 is the root
    std::vector<HierarchyChildren> children_;   // node i's in children_[i]
    // Leaves' segments, each leaf in prepared order and padded with never-hit
    // lanes to whole groups; leafIndex_ holds every lane's prepared index.
    std::vector<SegmentLanes> leafLanes_;
    std::vector<int32_t> leafIndex_;

    // Every segment again, by direction: the lanes of bucketLanes_ hold bucket
    // K - 1, then buckets 0 to K - 1, then bucket 0 (K = the bucket count),
    // each in prepared order, so that the three buckets around any bucket b are
    // the one run of lanes [bucketStart_[b], bucketStart_[b + 3]).
    std::vector<uint32_t> bucketStart_;
    std::vector<SegmentLanes> bucketLanes_;
    std::vector<int32_t> bucketIndex_;

    // Where each prepared segment's lanes are: its lane of leafLanes_, and its
    // (up to two, the wrapped bucket repeated) lanes of bucketLanes_, as
    // 4 · group + lane; NO_SLOT where it has none.
    static constexpr uint32_t NO_SLOT = 0xFFFFFFFFu;
    std::vector<uint32_t> leafSlot_;
    std::vector<uint32_t> bucketSlot_[2];
};

// The bounding-volume hierarchy over a large scene's prepared segments, and the direction buckets beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/hit_record.h"
#include "scene/segment.h"
#include "scene/segment_lanes.h"

// Scenes with at least this many segments are queried through the hierarchy;
// below it the packed scan of every group is faster (bench/segtrace_bench.cpp,
// BM_CostPerRay, and the README's "Scenes of any size").
constexpr uint32_t HIERARCHY_MIN_SEGMENTS = 32;

// A node: the box of its segments and either two children (count = 0; the
// first child follows the node, the second is node `first`) or, for a leaf,
// `count` groups of four from group `first` of the leaf lanes.
struct HierarchyNode {
    float loX, loY, hiX, hiY;
    uint32_t first;   // a leaf's first group, an inner node's second child
    uint32_t count;   // a leaf's group count; 0 for an inner node
};

// The hierarchy answers a ray query with the bits of the packed scan over
// every segment (see the derivation in segment_hierarchy.cpp): it tests the
// same segments with the same arithmetic, skipping only boxes that provably
// hold no segment the scan would report.
class SegmentHierarchy {
public:
    // Null when the scene's coordinates lie outside the range the proof covers
    // (beyond ±2^24, or an edge shorter than 2^-24 but not zero): such a scene
    // keeps the full scan.
    static std::unique_ptr<SegmentHierarchy> build(const PreparedSegment* prepared, uint32_t count);

    // The nearest hit, as Scene::nearestHit; false, leaving `found` alone, for
    // a ray outside the proven range (a coordinate of the origin beyond ±2^26,
    // of the direction not finite, or the direction's largest one outside
    // [2^-8, 2^8]), which the caller then scans in full.
    bool nearestHit(float originX, float originY, float dirX, float dirY, NearestHit& found) const;

    uint32_t nodeCount() const { return static_cast<uint32_t>(nodes_.size()); }
    uint32_t bucketCount() const { return static_cast<uint32_t>(bucketFirst_.size() - 1); }

private:
    // Leaves' segments, each leaf in prepared order and padded with never-hit
    // lanes to whole groups; leafIndex_ holds every lane's prepared index.
    std::vector<HierarchyNode> nodes_;
    std::vector<SegmentLanes> leafLanes_;
    std::vector<int32_t> leafIndex_;

    // Every segment again, by direction: bucket b holds groups
    // [bucketFirst_[b], bucketFirst_[b + 1]) of bucketLanes_, in prepared order.
    std::vector<uint32_t> bucketFirst_;
    std::vector<SegmentLanes> bucketLanes_;
    std::vector<int32_t> bucketIndex_;
};

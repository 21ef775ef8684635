// Scene: the build list of segments, its prepared form, and the nearest-hit ray query.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/float4.h"
#include "scene/arc.h"
#include "scene/arc_hierarchy.h"
#include "scene/hit_record.h"
#include "scene/point_light.h"
#include "scene/segment.h"
#include "scene/segment_crossing.h"
#include "scene/segment_hierarchy.h"
#include "scene/segment_lanes.h"

struct Scene {
    std::vector<Segment> segments;            // build list, emptied by prepare()
    std::vector<Arc> arcs;                    // build list of arcs and circles, emptied by prepare()
    std::unique_ptr<PreparedSegment[]> prepared;
    uint32_t preparedCount = 0;

    // The prepared array again, as prepare() leaves it, laid out for the packed
    // query: laneGroups groups of four segments, and each segment's hit data.
    std::unique_ptr<SegmentLanes[]> lanes;
    std::unique_ptr<SegmentHitData[]> hitData;
    uint32_t laneGroups = 0;

    // The prepared arcs, in the order they were added.  A query's answer
    // numbers the scene's primitives segments first: prepared segment i is
    // primitive i, prepared arc j primitive preparedCount + j (isArc).
    std::unique_ptr<PreparedArc[]> preparedArcs;
    uint32_t arcCount = 0;
    // Built by prepare() for scenes of ARC_HIERARCHY_MIN_ARCS arcs or more, else empty.
    std::unique_ptr<ArcHierarchy> arcHierarchy;

    bool isArc(int32_t primitive) const { return primitive >= static_cast<int32_t>(preparedCount); }
    const PreparedArc& arcOf(int32_t primitive) const { return preparedArcs[primitive - preparedCount]; }

    // The materials the prepared segments and arcs refer to (PreparedSegment::material),
    // each distinct one once, in order of first use.
    std::vector<Material> materials;

    // Built by prepare() for scenes of HIERARCHY_MIN_SEGMENTS or more, else empty.
    std::unique_ptr<SegmentHierarchy> hierarchy;

    // The point lights, in the caller's order.  prepare() keeps them; they
    // belong to the preparation that follows a change.
    std::vector<PointLight> pointLights;

    // A number no other preparation of any scene has had (0 before the
    // first): what is built from a prepared scene can tell when it is stale.
    uint64_t preparation = 0;

    void addSegment(const Segment& segment);
    // Adds an arc or circle; arcProblem(arc) must be null.
    void addArc(const Arc& arc);
    // Inserts before every segment already in the build list: lights come first.
    void addLight(const Segment& segment);
    // Rebuilds the prepared array from the build list (reusing it while the
    // count is unchanged), then empties the list, keeping its storage.
    void prepare();

    // The ray query: the nearest prepared primitive the ray from (originX,
    // originY) along (dirX, dirY) crosses (see below), leaving out primitive
    // `skip` when it is one (a ray leaving that segment; a ray leaving an arc
    // meets it again only as scene/arc_query.h allows).
    HitRecord intersect(float originX, float originY, float dirX, float dirY, int32_t skip = -1) const;

private:
    // The material table's entry equal to m, added when there is none.
    uint32_t materialIndex(const Material& m);
    std::vector<uint32_t> materialBuckets_;   // open addressing: 1 + table index, 0 empty

    // The query of a scene that holds arcs: the segments' answer, then the arcs'.
    HitRecord intersectWithArcs(float originX, float originY, float dirX, float dirY, int32_t skip) const;

    // The answer for prepared segment `segment` crossed at t from `side`.
    HitRecord recordOf(uint32_t segment, uint32_t side, float t) const;
    template <class Skip>
    __attribute__((always_inline)) HitRecord nearest(float originX, float originY, float dirX, float dirY,
                                                     int32_t skipIndex, const Skip& skip) const;
};

// The query's arithmetic and its two scans are derived in scene/segment_crossing.h.
//
// Always inlined: it is the estimator's innermost call, up to sixteen times
// per pixel, and the estimator reads only part of the answer.
__attribute__((always_inline)) inline HitRecord Scene::recordOf(uint32_t segment, uint32_t side, float t) const {
    const PreparedSegment& s = prepared[segment];
    const SegmentHitData& h = hitData[segment];
    HitRecord hit;
    hit.color = s.color;
    hit.emissive = s.emissive;
    hit.normalX = h.normal[side][0];
    hit.normalY = h.normal[side][1];
    hit.t = t;
    hit.segment = static_cast<int32_t>(segment);
    hit.side = side;
    hit.packedColor = h.packedColor;
    hit.emissiveMask = h.emissiveMask;
    hit.material = &materials[s.material];
    return hit;
}

// A scene of HIERARCHY_MIN_SEGMENTS or more asks its hierarchy
// (scene/segment_hierarchy.h), which runs these scans over the groups a ray
// can reach and answers with the same bits; smaller scenes, and rays the
// hierarchy declines, scan every group.  A skipped segment is left out of
// every scan as if it were not in the scene: the others' crossings keep
// their bits, so the answer is the query's over the scene without it.
//
// Arcs (scene/arc_query.h) are primitives after every segment: of a segment
// and an arc crossed at the same t, the arc wins, and of two arcs the later
// one, as in one scan over segments then arcs in which every candidate
// t ≤ best replaces it.  A scene without arcs takes the segments' query
// alone, unchanged.
__attribute__((always_inline)) inline HitRecord Scene::intersect(float originX, float originY, float dirX,
                                                                 float dirY, int32_t skip) const {
    if (arcCount != 0) return intersectWithArcs(originX, originY, dirX, dirY, skip);
    if (skip < 0) return nearest(originX, originY, dirX, dirY, -1, scene_query::NoSkip{});
    return nearest(originX, originY, dirX, dirY, skip, scene_query::SkipLane(static_cast<uint32_t>(skip)));
}

template <class Skip>
__attribute__((always_inline)) inline HitRecord Scene::nearest(float originX, float originY, float dirX, float dirY,
                                                               int32_t skipIndex, const Skip& skip) const {
    using namespace scene_query;
    if (hierarchy) {
        HierarchyHit found;
        if (hierarchy->nearestHit(originX, originY, dirX, dirY, found, skipIndex)) {
            return found.segment < 0 ? HitRecord{} : recordOf(static_cast<uint32_t>(found.segment), found.side, found.t);
        }
    }
    const Ray4 ray{Float4(originX), Float4(originY), Float4(dirX), Float4(dirY)};
    if (laneGroups == 1) {
        // Both scans over the one group at once: its crossings already hold the winner.
        const GroupCrossings c = crossings(lanes[0], ray);
        const Mask4 crossed = skip.apply(0, c.crossed) & (c.t <= Float4(FLT_MAX));
        if (none(crossed)) return HitRecord{};
        const Float4 nearestT = minOfLanes(select(crossed, c.t, Float4(FLT_MAX)));
        const CrossingAt winner = lastCrossingAt(c, 0, bits(skip.apply(0, c.crossed) & (c.t == nearestT)));
        return recordOf(winner.segment, winner.side, winner.t);
    }
    LaneNearest nearest;
    scanNearest(lanes.get(), 0, laneGroups, ray, nearest, skip);
    if (none(nearest.crossed)) return HitRecord{};

    const CrossingAt winner = scanLastAt(lanes.get(), 0, laneGroups, ray, minOfLanes(nearest.t), skip);
    return recordOf(winner.segment, winner.side, winner.t);
}

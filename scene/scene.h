// Scene: the build list of segments, its prepared form, and the nearest-hit ray query.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/hit_record.h"
#include "scene/segment.h"
#include "scene/segment_lanes.h"

struct Scene {
    std::vector<Segment> segments;            // build list, emptied by prepare()
    std::unique_ptr<PreparedSegment[]> prepared;
    uint32_t preparedCount = 0;

    // The prepared array again, as prepare() leaves it, laid out for the packed
    // query: laneGroups groups of four segments, and each segment's hit data.
    std::unique_ptr<SegmentLanes[]> lanes;
    std::unique_ptr<SegmentHitData[]> hitData;
    uint32_t laneGroups = 0;

    void addSegment(const Segment& segment);
    // Inserts before every segment already in the build list: lights come first.
    void addLight(const Segment& segment);
    // Rebuilds the prepared array from the build list (reusing it while the
    // count is unchanged), then empties the list, keeping its storage.
    void prepare();
    HitRecord intersect(float originX, float originY, float dirX, float dirY) const;
};

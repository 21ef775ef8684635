// Scene: the build list of segments, its prepared form, and the nearest-hit ray query.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/hit_record.h"
#include "scene/segment.h"

struct Scene {
    std::vector<Segment> segments;            // build list, emptied by prepare()
    std::unique_ptr<PreparedSegment[]> prepared;
    uint32_t preparedCount = 0;

    void addSegment(const Segment& segment);
    // Inserts before every segment already in the build list: lights come first.
    void addLight(const Segment& segment);
    // Rebuilds the prepared array from the build list (reusing it while the
    // count is unchanged), then empties the list, keeping its storage.
    void prepare();
    HitRecord intersect(float originX, float originY, float dirX, float dirY) const;
};

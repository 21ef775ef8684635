// Scene building and segment preparation.
#include "scene/scene.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

void Scene::addSegment(const Segment& segment) { segments.push_back(segment); }

void Scene::addLight(const Segment& segment) { segments.insert(segments.begin(), segment); }

namespace {

void setLane(Float4& v, uint32_t lane, float value) {
    alignas(16) float values[4];
    v.store(values);
    values[lane] = value;
    v = Float4::load(values);
}

// A hash of the material's values, bit for bit.
uint32_t materialHash(const Material& m) {
    uint32_t h = 2166136261u ^ m.kind;
    auto mix = [&h](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 16777619u;
    };
    for (const float v : m.numbers) mix(v);
    for (const Color& c : m.colors) mix(c.r), mix(c.g), mix(c.b);
    for (const float v : m.dispersion) mix(v);
    return h ^ (h >> 15);
}

}  // namespace

uint32_t Scene::materialIndex(const Material& m) {
    const size_t mask = materialBuckets_.size() - 1;
    for (size_t b = materialHash(m) & mask;; b = (b + 1) & mask) {
        if (materialBuckets_[b] == 0) {
            materials.push_back(m);
            materialBuckets_[b] = static_cast<uint32_t>(materials.size());
            return static_cast<uint32_t>(materials.size() - 1);
        }
        if (materials[materialBuckets_[b] - 1] == m) return materialBuckets_[b] - 1;
    }
}

void Scene::prepare() {
    const uint32_t n = static_cast<uint32_t>(segments.size());
    // At most n distinct materials, in a table at most half full: storage
    // that a scene of the same size reuses.
    size_t buckets = 2;
    while (buckets < 2 * static_cast<size_t>(n)) buckets *= 2;
    materialBuckets_.assign(buckets, 0u);
    materials.clear();
    materials.reserve(n);
    if (n != preparedCount) {
        prepared.reset(n ? new PreparedSegment[n]() : nullptr);
        preparedCount = n;
        laneGroups = (n + 3) / 4;
        lanes.reset(laneGroups ? new SegmentLanes[laneGroups] : nullptr);
        hitData.reset(n ? new SegmentHitData[n]() : nullptr);
        // Lanes past the last segment keep a NaN origin and never hit.
        const Float4 nan(std::numeric_limits<float>::quiet_NaN());
        for (uint32_t g = 0; g < laneGroups; ++g) lanes[g] = SegmentLanes{nan, nan, nan, nan};
    }
    for (uint32_t i = 0; i < n; ++i) {
        const Segment& s = segments[i];
        PreparedSegment& p = prepared[i];
        p.originX = s.x0;
        p.originY = s.y0;
        p.edgeX = s.x1 - s.x0;
        p.edgeY = s.y1 - s.y0;
        const float len = std::sqrt(p.edgeY * p.edgeY + p.edgeX * p.edgeX);
        const float inv = 1.0f / len;
        p.normalY[0] = inv * p.edgeX;
        p.normalX[0] = -(inv * p.edgeY);
        p.normalX[1] = inv * p.edgeY;
        p.normalY[1] = -(inv * p.edgeX);
        p.color = s.color;
        p.emissive = s.emissive;
        p.material = materialIndex(s.material);
        p.inverseLengthSquared = 1.0f / (p.edgeX * p.edgeX + p.edgeY * p.edgeY);
        const float M = (std::fabs(p.originX) + std::fabs(p.originY)) + (std::fabs(p.edgeX) + std::fabs(p.edgeY));
        p.spawnOffset = SPAWN_OFFSET_PER_M * M;
        p.spawnEndFraction = SPAWN_RESERVE_PER_OFFSET * p.spawnOffset / len;

        SegmentLanes& g = lanes[i / 4];
        setLane(g.originX, i % 4, p.originX);
        setLane(g.originY, i % 4, p.originY);
        setLane(g.edgeX, i % 4, p.edgeX);
        setLane(g.edgeY, i % 4, p.edgeY);
        SegmentHitData& h = hitData[i];
        h.packedColor = Float4(p.color.r, p.color.g, p.color.b, 0.0f);
        h.emissiveMask = Mask4(p.emissive);
        for (int side = 0; side < 2; ++side) {
            h.normal[side][0] = p.normalX[side];
            h.normal[side][1] = p.normalY[side];
        }
    }
    hierarchy = n >= HIERARCHY_MIN_SEGMENTS ? SegmentHierarchy::build(prepared.get(), n) : nullptr;
    segments.clear();
    static std::atomic<uint64_t> preparations{0};
    preparation = ++preparations;
}

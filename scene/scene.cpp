// Scene building and segment preparation.
#include "scene/scene.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

// Collects segments in a build list, which prepare() turns into arrays that share one index: full
// records, packed lanes in groups of four, and hit data. List order carries through to the ray
// query, where the later of two equally near segments wins.
void Scene::addSegment(const Segment& segment) { segments.push_back(segment); }

void Scene::addArc(const Arc& arc) { arcs.push_back(arc); }

// Each light goes to the very front, so lights added as A, B are stored as B, A.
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

const char* arcProblem(const Arc& arc) {
    if (!(std::isfinite(arc.radius) && arc.radius > 0.0f)) return "an arc's radius must be a positive finite number";
    if (!(std::isfinite(arc.centerX) && std::isfinite(arc.centerY))) return "an arc's centre must be finite";
    if (!(std::isfinite(arc.startAngle) && std::isfinite(arc.sweepAngle))) return "an arc's angles must be finite";
    if (arc.sweepAngle == 0.0f) return "an arc must sweep a non-zero angle";
    return nullptr;
}

namespace {

constexpr double PI = 3.14159265358979323846;

// The prepared form of `arc`, its material index apart.
PreparedArc prepareArc(const Arc& arc) {
    PreparedArc p;
    p.centerX = arc.centerX;
    p.centerY = arc.centerY;
    p.radius = arc.radius;
    p.radiusSquared = arc.radius * arc.radius;
    p.color = arc.color;
    p.emissive = arc.emissive;
    p.counterClockwise = arc.sweepAngle > 0.0f;
    const double sweep = arc.sweepAngle;
    p.full = std::fabs(sweep) >= 2.0 * PI;
    const double from = p.full ? 0.0 : (sweep > 0.0 ? double(arc.startAngle) : double(arc.startAngle) + sweep);
    const double width = p.full ? 2.0 * PI : std::fabs(sweep);
    p.from = static_cast<float>(from);
    p.width = static_cast<float>(width);
    p.wide = width > PI;
    p.fromX = static_cast<float>(std::cos(from));
    p.fromY = static_cast<float>(std::sin(from));
    p.toX = static_cast<float>(std::cos(from + width));
    p.toY = static_cast<float>(std::sin(from + width));
    // The box: the ends (the range's slack included), and each axis extreme whose angle lies in the range.
    const double cx = arc.centerX, cy = arc.centerY, r = arc.radius;
    const double slack = ARC_END_SLACK, reach = from + width + slack;
    double box[4] = {cx + r * std::cos(from - slack), cy + r * std::sin(from - slack), 0.0, 0.0};
    box[2] = box[0];
    box[3] = box[1];
    auto include = [&box](double x, double y) {
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
    };
    include(cx + r * std::cos(reach), cy + r * std::sin(reach));
    for (int k = 0; k < 4; ++k) {
        const double angle = k * (PI / 2.0);
        const double past = std::fmod(std::fmod(angle - (from - slack), 2.0 * PI) + 2.0 * PI, 2.0 * PI);
        if (p.full || past <= width + 2.0 * slack) include(cx + r * std::cos(angle), cy + r * std::sin(angle));
    }
    for (int i = 0; i < 4; ++i) p.box[i] = static_cast<float>(box[i]);
    const float M = (std::fabs(arc.centerX) + std::fabs(arc.centerY)) + 2.0f * arc.radius;
    p.spawnOffset = ARC_SPAWN_OFFSET_PER_M * M;
    p.spawnReserveAngle = SPAWN_RESERVE_PER_OFFSET * p.spawnOffset / arc.radius;
    return p;
}

}  // namespace

void Scene::prepare() {
    const uint32_t n = static_cast<uint32_t>(segments.size());
    const uint32_t arcsAdded = static_cast<uint32_t>(arcs.size());
    // At most n + arcs distinct materials, in a table at most half full:
    // storage that a scene of the same size reuses.
    size_t buckets = 2;
    while (buckets < 2 * (static_cast<size_t>(n) + arcsAdded)) buckets *= 2;
    materialBuckets_.assign(buckets, 0u);
    materials.clear();
    materials.reserve(n + arcsAdded);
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

    if (arcsAdded != arcCount) {
        preparedArcs.reset(arcsAdded ? new PreparedArc[arcsAdded]() : nullptr);
        arcCount = arcsAdded;
    }
    for (uint32_t j = 0; j < arcsAdded; ++j) {
        preparedArcs[j] = prepareArc(arcs[j]);
        preparedArcs[j].material = materialIndex(arcs[j].material);
    }
    arcHierarchy = arcsAdded >= ARC_HIERARCHY_MIN_ARCS ? ArcHierarchy::build(preparedArcs.get(), arcsAdded) : nullptr;
    arcs.clear();
    static std::atomic<uint64_t> preparations{0};
    preparation = ++preparations;
}

HitRecord Scene::intersectWithArcs(float originX, float originY, float dirX, float dirY, int32_t skip) const {
    using namespace scene_query;
    const bool skipSegment = skip >= 0 && !isArc(skip);
    const HitRecord segmentHit =
        preparedCount == 0 ? HitRecord{}
        : skipSegment      ? nearest(originX, originY, dirX, dirY, skip, SkipLane(static_cast<uint32_t>(skip)))
                           : nearest(originX, originY, dirX, dirY, -1, NoSkip{});
    ArcNearest best;
    best.t = segmentHit.found() ? segmentHit.t : FLT_MAX;
    const int32_t leaving = skip >= 0 && isArc(skip) ? skip - static_cast<int32_t>(preparedCount) : -1;
    if (arcHierarchy) {
        arcHierarchy->nearest(preparedArcs.get(), originX, originY, dirX, dirY, leaving, best);
    } else {
        scanArcs(preparedArcs.get(), arcCount, originX, originY, dirX, dirY, leaving, best);
    }
    if (best.arc < 0) return segmentHit;
    const PreparedArc& a = preparedArcs[best.arc];
    HitRecord hit;
    hit.color = a.color;
    hit.emissive = a.emissive;
    hit.normalX = best.crossing.normalX;
    hit.normalY = best.crossing.normalY;
    hit.t = best.crossing.t;
    hit.segment = static_cast<int32_t>(preparedCount) + best.arc;
    hit.side = best.crossing.side;
    hit.packedColor = Float4(a.color.r, a.color.g, a.color.b, 0.0f);
    hit.emissiveMask = Mask4(a.emissive);
    hit.material = &materials[a.material];
    return hit;
}

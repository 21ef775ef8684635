// Google Benchmark of the ray query's cost per ray on scenes of random short segments, from 3 to a million.
//
// BM_CostPerRay/N times Scene::intersect, as the estimator calls it, on N
// segments at random places and angles in the view [-0.5, 0.5]², of random
// lengths up to 1/√N (so that every scene looks alike at its own scale: a
// segment overlaps the boxes of about as many others whatever N), for rays
// from the pixels of a 64 × 64 view in scanline order, as a render pass
// visits them, each in a random direction; one iteration is one ray.  BM_FullScan/N and BM_Hierarchy/N time the two
// ways of answering on the same scenes, to place HIERARCHY_MIN_SEGMENTS.
//
// BM_Circles/N and BM_Arcs/N time the same rays on N full circles, or N
// arcs of random sweep (either sense, 20° to 340°), at random places, of
// random radii up to 1/(2√N) (a diameter as long as the longest segment),
// against BM_CostPerRay/N on as many segments.  BM_ArcScan/N and
// BM_ArcHierarchy/N time the arcs' two ways of answering, to place
// ARC_HIERARCHY_MIN_ARCS.
//
// BM_Prepare/N times what a change costs the viewer before its preview: N
// segments added to a scene and prepared again (the prepared arrays, the
// material table and the hierarchy); BM_HierarchyBuild/N the hierarchy's
// build alone.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "scene/scene.h"

namespace {

// A fixed pseudo-random sequence of its own.
struct Lcg {
    uint32_t state = 2024u;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * 0x1p-24f;
    }
};

struct Ray {
    float originX, originY, dirX, dirY;
};

const Scene& sceneOf(uint32_t n) {
    static std::map<uint32_t, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& scene = scenes[n];
    if (!scene) {
        scene.reset(new Scene);
        Lcg rng;
        const float longest = 1.0f / std::sqrt(static_cast<float>(n));
        for (uint32_t i = 0; i < n; ++i) {
            const float x = rng.next() - 0.5f, y = rng.next() - 0.5f;
            const float a = 6.2831855f * rng.next(), length = longest * rng.next();
            scene->addSegment(Segment{x, y, x + length * std::cos(a), y + length * std::sin(a), {1, 1, 1}, false});
        }
        scene->prepare();
    }
    return *scene;
}

const Scene& curvedSceneOf(uint32_t n, bool circles) {
    static std::map<std::pair<uint32_t, bool>, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& scene = scenes[{n, circles}];
    if (!scene) {
        scene.reset(new Scene);
        Lcg rng;
        const float largest = 0.5f / std::sqrt(static_cast<float>(n));
        for (uint32_t i = 0; i < n; ++i) {
            Arc a;
            a.centerX = rng.next() - 0.5f;
            a.centerY = rng.next() - 0.5f;
            a.radius = largest * (0.05f + 0.95f * rng.next());
            a.startAngle = 6.2831855f * rng.next();
            const float sweep = 0.349f + 5.585f * rng.next();
            a.sweepAngle = circles ? 7.0f : (rng.next() < 0.5f ? sweep : -sweep);
            a.color = {1, 1, 1};
            scene->addArc(a);
        }
        scene->prepare();
    }
    return *scene;
}

const std::vector<Ray>& rays() {
    static std::vector<Ray> out;
    if (out.empty()) {
        Lcg rng;
        rng.state = 77u;
        for (int row = 0; row < 64; ++row) {
            for (int column = 0; column < 64; ++column) {
                const float a = 6.2831855f * rng.next();
                out.push_back(Ray{column / 64.0f - 0.5f, 0.5f - row / 64.0f, std::cos(a), std::sin(a)});
            }
        }
    }
    return out;
}

template <typename Query>
void timeRays(benchmark::State& state, Query query) {
    const std::vector<Ray>& r = rays();
    size_t k = 0, hits = 0;
    for (auto _ : state) {
        const Ray& ray = r[k];
        const bool hit = query(ray);
        benchmark::DoNotOptimize(hit);
        hits += hit;
        k = (k + 1) % r.size();
    }
    state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_CostPerRay(benchmark::State& state) {
    const Scene& scene = sceneOf(static_cast<uint32_t>(state.range(0)));
    timeRays(state, [&](const Ray& r) { return scene.intersect(r.originX, r.originY, r.dirX, r.dirY).found(); });
}

void BM_FullScan(benchmark::State& state) {
    const Scene& scene = sceneOf(static_cast<uint32_t>(state.range(0)));
    timeRays(state, [&](const Ray& r) {
        using namespace scene_query;
        const Ray4 ray{Float4(r.originX), Float4(r.originY), Float4(r.dirX), Float4(r.dirY)};
        LaneNearest nearest;
        scanNearest(scene.lanes.get(), 0, scene.laneGroups, ray, nearest);
        if (none(nearest.crossed)) return false;
        const CrossingAt winner = scanLastAt(scene.lanes.get(), 0, scene.laneGroups, ray, minOfLanes(nearest.t));
        return winner.t >= 0.0f;
    });
}

void BM_Hierarchy(benchmark::State& state) {
    const Scene& scene = sceneOf(static_cast<uint32_t>(state.range(0)));
    std::unique_ptr<SegmentHierarchy> hierarchy = SegmentHierarchy::build(scene.prepared.get(), scene.preparedCount);
    timeRays(state, [&](const Ray& r) {
        HierarchyHit hit{-1, 0, -1.0f};
        hierarchy->nearestHit(r.originX, r.originY, r.dirX, r.dirY, hit);
        return hit.segment >= 0;
    });
}

void BM_Prepare(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    std::vector<Segment> segments;
    Lcg rng;
    const float longest = 1.0f / std::sqrt(static_cast<float>(n));
    for (uint32_t i = 0; i < n; ++i) {
        const float x = rng.next() - 0.5f, y = rng.next() - 0.5f;
        const float a = 6.2831855f * rng.next(), length = longest * rng.next();
        segments.push_back(Segment{x, y, x + length * std::cos(a), y + length * std::sin(a), {1, 1, 1}, false});
    }
    Scene scene;
    for (auto _ : state) {
        for (const Segment& s : segments) scene.addSegment(s);
        scene.prepare();
        benchmark::DoNotOptimize(scene.hierarchy.get());
    }
}

void BM_HierarchyBuild(benchmark::State& state) {
    const Scene& scene = sceneOf(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<SegmentHierarchy> hierarchy = SegmentHierarchy::build(scene.prepared.get(), scene.preparedCount);
        benchmark::DoNotOptimize(hierarchy.get());
    }
}

void BM_Circles(benchmark::State& state) {
    const Scene& scene = curvedSceneOf(static_cast<uint32_t>(state.range(0)), true);
    timeRays(state, [&](const Ray& r) { return scene.intersect(r.originX, r.originY, r.dirX, r.dirY).found(); });
}

void BM_Arcs(benchmark::State& state) {
    const Scene& scene = curvedSceneOf(static_cast<uint32_t>(state.range(0)), false);
    timeRays(state, [&](const Ray& r) { return scene.intersect(r.originX, r.originY, r.dirX, r.dirY).found(); });
}

void BM_ArcScan(benchmark::State& state) {
    const Scene& scene = curvedSceneOf(static_cast<uint32_t>(state.range(0)), false);
    timeRays(state, [&](const Ray& r) {
        ArcNearest best;
        best.t = FLT_MAX;
        scanArcs(scene.preparedArcs.get(), scene.arcCount, r.originX, r.originY, r.dirX, r.dirY, -1, best);
        return best.arc >= 0;
    });
}

void BM_ArcHierarchy(benchmark::State& state) {
    const Scene& scene = curvedSceneOf(static_cast<uint32_t>(state.range(0)), false);
    std::unique_ptr<ArcHierarchy> hierarchy = ArcHierarchy::build(scene.preparedArcs.get(), scene.arcCount);
    timeRays(state, [&](const Ray& r) {
        ArcNearest best;
        best.t = FLT_MAX;
        hierarchy->nearest(scene.preparedArcs.get(), r.originX, r.originY, r.dirX, r.dirY, -1, best);
        return best.arc >= 0;
    });
}

}  // namespace

BENCHMARK(BM_Prepare)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HierarchyBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circles)->Arg(3)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Arcs)->Arg(3)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_ArcScan)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK(BM_ArcHierarchy)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK(BM_CostPerRay)->Arg(3)->Arg(64)->Arg(1024)->Arg(65536)->Arg(1000000);
BENCHMARK(BM_FullScan)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(192)->Arg(256)->Arg(384)->Arg(512);
BENCHMARK(BM_Hierarchy)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(192)->Arg(256)->Arg(384)->Arg(512);

BENCHMARK_MAIN();

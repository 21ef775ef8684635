// Google Benchmark: --accumulate's render alone (the engine made, its passes in the program's batches, the mean
// taken) on 1, 8 and all the processors this process may run on, at 256 x 256 and 1920 x 1080: the window's
// estimator on its scene, and the light estimator on scenes/comb.json.
//
// Wall time of one whole accumulation per repetition, passes as a user runs
// them: 384 at 256 x 256 and 64 at 1920 x 1080.  Parallel efficiency is the
// one-thread time over (threads x time); bench/accumulate_bench.py prints it
// beside the whole command's (process start, scene and PNG included).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "render/engine.h"
#include "window/demo_scene.h"
#include "scene/scene.h"
#include "io/scene_file/scene_file.h"
#include "tools/segtrace_render/frame_replay.h"

namespace {

// Accumulates the passes of state's arguments (width, height, passes,
// threads; 0 threads: every processor this process may run on) of `scene`
// with `estimator`, once per repetition.
void accumulate(benchmark::State& state, const Scene& scene, Estimator estimator) {
    EngineSettings settings;
    settings.width = static_cast<uint32_t>(state.range(0));
    settings.height = static_cast<uint32_t>(state.range(1));
    settings.estimator = estimator;
    const auto passes = static_cast<uint32_t>(state.range(2));
    settings.threads = state.range(3) != 0 ? static_cast<uint32_t>(state.range(3)) : availableProcessors();
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        std::unique_ptr<Image> picture;
        const uint32_t done = accumulateScene(passes, settings, scene, picture, [](uint32_t, double, const Engine&) {}, stop);
        if (done != passes || !picture) state.SkipWithError("the accumulation stopped early");
        benchmark::DoNotOptimize(picture->pixels[0]);
    }
    state.counters["threads"] = settings.threads;
    state.counters["passes/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * passes,
                                                    benchmark::Counter::kIsRate);
}

// The window's estimator on its scene.
void BM_Accumulate(benchmark::State& state) {
    Scene scene;
    buildDemoScene(scene, LightPosition{});
    accumulate(state, scene, Estimator::Demo);
}

// The light estimator on the comb scene.
void BM_LightAccumulate(benchmark::State& state) {
    std::vector<Segment> segments;
    std::vector<PointLight> lights;
    std::string error;
    if (!loadSceneFile(SEGTRACE_SCENES_DIR "/comb.json", segments, error, nullptr, &lights)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Scene scene;
    prepareFileScene(scene, segments, lights);
    accumulate(state, scene, Estimator::Light);
}

void lightSizesAndThreads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "passes", "threads"});
    for (const int64_t threads : {1, 8, 0}) b->Args({256, 256, 64, threads});
    for (const int64_t threads : {1, 8, 0}) b->Args({1920, 1080, 8, threads});
}

void sizesAndThreads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "passes", "threads"});
    for (const int64_t threads : {1, 8, 0}) b->Args({256, 256, 384, threads});
    for (const int64_t threads : {1, 8, 0}) b->Args({1920, 1080, 64, threads});
}

}  // namespace

BENCHMARK(BM_Accumulate)->Apply(sizesAndThreads)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LightAccumulate)->Apply(lightSizesAndThreads)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();

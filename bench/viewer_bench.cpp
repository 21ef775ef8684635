// Benchmarks of segtrace-view's parts at 512 × 512 on the demo scene: passes a second on every processor, the time
// from a change to its first frame published, and a frame's conversion and presentation.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "window/fast_float_mode.h"
#include "io/scene_file/scene_file.h"
#include "viewer/builtin_scene.h"
#include "viewer/outline.h"
#include "viewer/present_frame.h"
#include "viewer/progressive_renderer.h"
#include "render/bsdfs/surface_kinds.h"
#include "viewer/scene_document.h"

namespace {

constexpr uint32_t SIDE = 512;

std::vector<Segment> demoSegments() {
    std::vector<Segment> segments;
    std::string error;
    parseSceneText(BUILTIN_SCENE_NAME, BUILTIN_SCENE_JSON, segments, error);
    return segments;
}

EngineSettings settings(uint32_t threads) {
    EngineSettings s;
    s.width = SIDE;
    s.height = SIDE;
    s.view = UNIT_VIEW;
    s.threads = threads;
    return s;
}

// Waits for the first published frame of `generation` with at least `passes` passes; returns it.
const Frame& waitFor(ProgressiveRenderer& renderer, uint64_t generation, uint32_t passes) {
    for (;;) {
        renderer.frames().waitFresh(std::chrono::microseconds(1000));
        renderer.frames().take();
        const Frame& f = renderer.frames().front();
        if (f.generation == generation && f.passes >= passes) return f;
    }
}

// The mean's growth: passes added per second of wall time, after the first (counters: passes/s).
void BM_PassesPerSecond(benchmark::State& state) {
    ProgressiveRenderer renderer(settings(static_cast<uint32_t>(state.range(0))), demoSegments());
    waitFor(renderer, 1, 1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const uint32_t before = renderer.frames().front().passes;
        const Frame& f = waitFor(renderer, 1, before + 60);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["passes/s"] = (f.passes - before) / seconds;
    }
    state.counters["threads"] = renderer.threads();
}

// A drag's path through the renderer while it accumulates: change() to the first frame of the new scene published
// (the preview), the cancelled batch in flight included.
void BM_ChangeToFirstFrame(benchmark::State& state) {
    ProgressiveRenderer renderer(settings(static_cast<uint32_t>(state.range(0))), demoSegments());
    std::vector<Segment> segments = demoSegments();
    waitFor(renderer, 1, 3);
    int step = 0;
    for (auto _ : state) {
        segments[0].x0 = 0.3f + 0.001f * (step % 100);
        segments[0].x1 = segments[0].x0 + 0.2f;
        ++step;
        const auto start = std::chrono::steady_clock::now();
        const uint64_t generation = renderer.change(segments, UNIT_VIEW);
        waitFor(renderer, generation, 0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Let it accumulate again, so the next change cancels a batch in flight.
        waitFor(renderer, generation, 2);
    }
}

// One presented frame: the conversion (exposure, transfer, bytes) and the surface's pixels, SDL's dummy driver.
void BM_PresentFrame(benchmark::State& state) {
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, SIDE, SIDE, 32, 0xff0000, 0xff00, 0xff, 0);
    Image image(SIDE, SIDE);
    for (uint32_t i = 0; i < SIDE * SIDE; ++i) image.pixels[i] = Color{0.001f * (i % 997), 0.5f, 2.0f};
    std::vector<uint8_t> rgb(SIDE * SIDE * 3);
    DisplaySettings display;
    display.transfer = state.range(0) ? Transfer::Srgb : Transfer::Linear;
    const std::vector<Segment> segments = demoSegments();
    for (auto _ : state) {
        presentFrame(screen, image, display, &segments, {}, WindowView::standard(SIDE, SIDE), rgb);
        benchmark::DoNotOptimize(screen->pixels);
    }
    SDL_FreeSurface(screen);
}

// One curve's outline chords at 512 × 512: a circle of radius 0.45 seen whole (Arg 0), and a mirror of radius
// 1000 through the middle of a view 10^-3 across (Arg 1).
void BM_ArcOutline(benchmark::State& state) {
    Arc arc;
    WindowView view = WindowView::standard(SIDE, SIDE);
    arc.radius = 0.45f;
    arc.sweepAngle = 6.2831855f;
    if (state.range(0)) {
        arc.centerY = -1000.0f;
        arc.radius = 1000.0f;
        arc.startAngle = 0.5f;
        arc.sweepAngle = 2.0f;
        view.view = View{-5e-4f, -5e-4f, 5e-4f, 5e-4f};
    }
    static ArcPolyline polyline;
    for (auto _ : state) {
        arcInWindow(arc, view, polyline);
        benchmark::DoNotOptimize(polyline.points[0]);
    }
    state.counters["points"] = polyline.runEnd[polyline.runs - 1];
}

}  // namespace

// An edit of the scene document (an object moved, checked as the loader reads the scene, recorded) and its undo:
// one segment of the demo scene (Arg 0), one of 10 000 segments (Arg 1), a glass loop of 100 000 sides (Arg 2):
// what a drag's release or a key's edit costs.
void BM_EditAndUndo(benchmark::State& state) {
    std::vector<Segment> segments = demoSegments();
    size_t moved = 1;
    if (state.range(0) == 1) {
        segments.clear();
        for (int i = 0; i < 10000; ++i) {
            const float x = -0.5f + (i % 100) * 0.01f, y = -0.5f + (i / 100) * 0.01f;
            segments.push_back(Segment{x, y, x + 0.005f, y + 0.003f, {0.5f, 0.5f, 0.5f}});
        }
    } else if (state.range(0) == 2) {
        segments.clear();
        constexpr int SIDES = 100000;
        const auto corner = [](int i, float& x, float& y) {
            const double a = 2.0 * 3.14159265358979323846 * (i % SIDES) / SIDES;
            x = static_cast<float>(0.3 * std::cos(a));
            y = static_cast<float>(0.3 * std::sin(a));
        };
        for (int i = 0; i < SIDES; ++i) {
            Segment s{0, 0, 0, 0, {1.0f, 1.0f, 1.0f}, false, glassMaterial()};
            corner(i, s.x0, s.y0);
            corner(i + 1, s.x1, s.y1);
            segments.push_back(s);
        }
        moved = SIDES;
    }
    SceneDocument document(std::move(segments), {});
    const ObjectRef first{ObjectRef::Segments, 0, moved};
    std::string refusal;
    for (auto _ : state) {
        if (!document.apply(moveEdit(document, first, 0.001, 0.0), refusal)) state.SkipWithError(refusal.c_str());
        document.undo(refusal);
    }
    state.counters["segments"] = static_cast<double>(document.segments().size());
}

BENCHMARK(BM_ArcOutline)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassesPerSecond)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChangeToFirstFrame)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_PresentFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditAndUndo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    enableFastFloatMode();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

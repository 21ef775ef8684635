// Google Benchmark programs for the ray query, the estimator, the render pass, the presenter and the picture bytes
// of one CPU level.
//
// Every benchmark reports its throughput: rays per second for the query,
// pixels per second for everything else.  The scene is the program's demo
// scene with the light at its start position.  The full-frame benchmarks report
// milliseconds per frame: the window's first frame (full render pass and
// presentation) and, beside it, its floor: the same number of drawDirection
// calls and one SDL_MapRGB per pixel, so that their ratio reads off one run.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/display_bytes.h"
#include "image/image.h"
#include "presenter/presenter.h"
#include "render/engine.h"
#include "window/estimator.h"
#include "window/fast_float_mode.h"
#include "window/frame.h"
#include "render/pixel_sampler.h"
#include "window/render_pass.h"
#include "window/demo_scene.h"
#include "scene/scene.h"

namespace {

constexpr uint32_t SIZE = 256;

struct Ray {
    float originX, originY, dirX, dirY;
};

// A fixed pseudo-random sequence of its own, so that rand() is not touched while rays are set up.
struct Lcg {
    uint32_t state = 12345u;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * 0x1p-24f;
    }
};

Scene demoScene() {
    Scene scene;
    buildDemoScene(scene, LightPosition{});
    return scene;
}

// Rays from points of the view towards points on a random segment (hits), or
// from above the light straight up and away from everything (misses).
std::vector<Ray> rays(const Scene& scene, bool hitting) {
    Lcg rng;
    std::vector<Ray> out;
    while (out.size() < 4096) {
        Ray ray;
        if (hitting) {
            ray.originX = rng.next() - 0.5f;
            ray.originY = rng.next() - 0.5f;
            const PreparedSegment& s = scene.prepared[static_cast<uint32_t>(rng.next() * 3.0f) % 3];
            const float u = rng.next();
            const float dx = s.originX + u * s.edgeX - ray.originX;
            const float dy = s.originY + u * s.edgeY - ray.originY;
            const float len = std::sqrt(dx * dx + dy * dy);
            ray.dirX = dx / len;
            ray.dirY = dy / len;
        } else {
            ray.originX = rng.next() - 0.5f;
            ray.originY = 0.6f;
            const float a = 0.2f + 2.7f * rng.next();
            ray.dirX = std::cos(a);
            ray.dirY = std::sin(a);
        }
        if ((scene.intersect(ray.originX, ray.originY, ray.dirX, ray.dirY).t >= 0.0f) == hitting) out.push_back(ray);
    }
    return out;
}

void intersectRays(benchmark::State& state, bool hitting) {
    const Scene scene = demoScene();
    const std::vector<Ray> list = rays(scene, hitting);
    for (auto _ : state) {
        for (const Ray& r : list) benchmark::DoNotOptimize(scene.intersect(r.originX, r.originY, r.dirX, r.dirY));
    }
    state.counters["rays/s"] = benchmark::Counter(static_cast<double>(state.iterations() * list.size()),
                                                  benchmark::Counter::kIsRate);
}

void BM_IntersectHits(benchmark::State& state) { intersectRays(state, true); }
void BM_IntersectMisses(benchmark::State& state) { intersectRays(state, false); }

void BM_EstimateRadiance(benchmark::State& state) {
    const Scene scene = demoScene();
    Lcg rng;
    std::vector<float> positions(2 * 4096);
    for (float& p : positions) p = rng.next();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(estimateRadiance(scene, positions[i], positions[i + 1]));
        i = (i + 2) % positions.size();
    }
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderPassFull(benchmark::State& state) {
    const Scene scene = demoScene();
    Image image(SIZE, SIZE);
    for (auto _ : state) {
        RenderPassState passes;   // the full-resolution pass
        renderPass(scene, image, passes);
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * SIZE * SIZE,
                                                    benchmark::Counter::kIsRate);
}

// ---- the engine of --accumulate, and where its time goes ----

// One full pass of the engine on one thread: every pixel from its own Philox stream.
void BM_EnginePass(benchmark::State& state) {
    const Scene scene = demoScene();
    EngineSettings settings;
    settings.width = SIZE;
    settings.height = SIZE;
    settings.threads = 1;
    Engine engine(settings);
    for (auto _ : state) {
        engine.addPasses(scene, 1);
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * SIZE * SIZE,
                                                    benchmark::Counter::kIsRate);
}

// The same pass with the engine's directions made from words that cost
// nothing to draw (an integer counter's multiples, not random enough for a
// picture): the estimator, the ray queries and the word-to-direction
// conversion alone.  Its difference from BM_EnginePass is what Philox costs.
class CountedWordSampler {
public:
    explicit CountedWordSampler(uint32_t pixel) : word_(pixel * 0x9E3779B9u) {}
    Direction next() { return directionOfWord(word_ += 0x6C8E9CF5u); }
    Direction nextAbove(float nx, float ny) {
        const Direction d = next();
        const float away = -2.0f * std::min(nx * d.x + ny * d.y, 0.0f);
        return Direction{d.x + away * nx, d.y + away * ny};
    }
    void finishSample() {}

private:
    uint32_t word_;
};

void BM_EnginePassCountedWords(benchmark::State& state) {
    const Scene scene = demoScene();
    const PixelPositions positions(UNIT_VIEW, SIZE, SIZE);
    std::vector<double> sum(3 * SIZE * SIZE, 0.0);
    for (auto _ : state) {
        for (uint32_t r = 0; r < SIZE; ++r) {
            for (uint32_t c = 0; c < SIZE; ++c) {
                CountedWordSampler sampler(r * SIZE + c);
                const Color L = colorOf(estimatePoint(scene, positions.x(c), positions.y(r), sampler));
                double* s = &sum[3 * (r * SIZE + c)];
                s[0] += L.r;
                s[1] += L.g;
                s[2] += L.b;
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * SIZE * SIZE,
                                                    benchmark::Counter::kIsRate);
}

// Philox4x32-10 alone, two blocks (eight words) per call as the sampler draws them.
void BM_PhiloxEightWords(benchmark::State& state) {
    uint32_t counter[4] = {1, 2, 0, 0};
    uint32_t words[8];
    for (auto _ : state) {
        philoxBlocks<2>(counter, 5, 6, words);
        counter[2] += 2;
        benchmark::DoNotOptimize(words);
    }
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 8, benchmark::Counter::kIsRate);
}

// An in-memory surface of the window's 32-bit pixel layout.
SDL_Surface* windowLikeSurface() {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, SIZE, SIZE, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0);
}

// The rand() draws of the window's first frame.  A never-seeded rand() starts
// as srand(1) does, so the pass runs from that state; the draws are then found
// by replaying the sequence from srand(1) until it reaches the values that
// followed the pass (four in a row, which no earlier position repeats).
uint64_t firstFrameDraws(const Scene& scene) {
    Image image(SIZE, SIZE);
    std::srand(1);
    RenderPassState passes;
    renderPass(scene, image, passes);
    constexpr int SIGNATURE = 4;
    int after[SIGNATURE];
    for (int& v : after) v = std::rand();
    std::srand(1);
    int recent[SIGNATURE] = {};
    uint64_t drawn = 0;
    for (;;) {
        std::memmove(recent, recent + 1, sizeof recent - sizeof recent[0]);
        recent[SIGNATURE - 1] = std::rand();
        ++drawn;
        if (drawn >= SIGNATURE && std::memcmp(recent, after, sizeof recent) == 0) return drawn - SIGNATURE;
    }
}

// A frame without caption or input, presented into an in-memory surface.
struct PresentedFrame {
    SDL_Surface* surface;
    void caption() {}
    bool events(LightPosition&) { return false; }
    void present(const Image& image) { presentImage(surface, image); }
};

// The window program's first frame (runFrame).
void BM_FullFrame(benchmark::State& state) {
    SDL_Surface* surface = windowLikeSurface();
    if (!surface) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    Scene scene;
    Image image(SIZE, SIZE);
    PresentedFrame frame{surface};
    for (auto _ : state) {
        LightPosition light;
        RenderPassState passes;   // the first, full-resolution frame
        runFrame(scene, light, image, passes, frame);
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * SIZE * SIZE,
                                                    benchmark::Counter::kIsRate);
    SDL_FreeSurface(surface);
}

void BM_FullFrameFloor(benchmark::State& state) {
    SDL_Surface* surface = windowLikeSurface();
    if (!surface) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const uint64_t draws = firstFrameDraws(demoScene());
    SDL_PixelFormat* format = surface->format;
    for (auto _ : state) {
        for (uint64_t i = 0; i < draws; ++i) {
            float dirX, dirY;
            drawDirection(dirX, dirY);
            benchmark::DoNotOptimize(dirX);
            benchmark::DoNotOptimize(dirY);
        }
        for (uint32_t i = 0; i < SIZE * SIZE; ++i) {
            benchmark::DoNotOptimize(SDL_MapRGB(format, static_cast<Uint8>(i), static_cast<Uint8>(i >> 8),
                                                static_cast<Uint8>(i * 7u + (i >> 16))));
        }
    }
    state.counters["draws"] = static_cast<double>(draws);
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * SIZE * SIZE,
                                                    benchmark::Counter::kIsRate);
    SDL_FreeSurface(surface);
}

void BM_RenderPassInterleaved(benchmark::State& state) {
    const Scene scene = demoScene();
    Image image(SIZE, SIZE);
    RenderPassState passes;
    passes.firstPass = false;
    LibraryRandom random;
    for (auto _ : state) {
        renderPass(scene, image, passes, random);
        benchmark::ClobberMemory();
    }
    const double traced = (SIZE / INTERLEAVE_STEP) * (SIZE / INTERLEAVE_STEP);
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * traced, benchmark::Counter::kIsRate);
}

void BM_PresentImage(benchmark::State& state) {
    SDL_Surface* surface = windowLikeSurface();
    if (!surface) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    Image image(SIZE, SIZE);
    Lcg rng;
    for (uint32_t i = 0; i < SIZE * SIZE; ++i) {
        image.pixels[i] = Color{1.2f * rng.next() - 0.1f, 1.2f * rng.next() - 0.1f, 1.2f * rng.next() - 0.1f};
    }
    for (auto _ : state) {
        presentImage(surface, image);
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * SIZE * SIZE,
                                                    benchmark::Counter::kIsRate);
    SDL_FreeSurface(surface);
}

// The picture bytes of a 256 × 256 image with values around [0, 1]: argument
// 0 the window's bytes (linear, exposure 0), 1 the sRGB curve at exposure 1.
void BM_DisplayBytes(benchmark::State& state) {
    Image image(SIZE, SIZE);
    Lcg rng;
    for (uint32_t i = 0; i < SIZE * SIZE; ++i) {
        image.pixels[i] = Color{1.2f * rng.next() - 0.1f, 1.2f * rng.next() - 0.1f, 1.2f * rng.next() - 0.1f};
    }
    const DisplaySettings settings =
        state.range(0) == 0 ? DisplaySettings{0.0, Transfer::Linear} : DisplaySettings{1.0, Transfer::Srgb};
    std::vector<uint8_t> rgb(SIZE * SIZE * 3);
    for (auto _ : state) {
        displayBytes(image, settings, rgb.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * SIZE * SIZE,
                                                    benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_IntersectHits);
BENCHMARK(BM_IntersectMisses);
BENCHMARK(BM_EstimateRadiance);
BENCHMARK(BM_RenderPassFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPassInterleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePassCountedWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhiloxEightWords);

int main(int argc, char** argv) {
    enableFastFloatMode();   // as the window program runs
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

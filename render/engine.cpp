// Engine: tiles of pixels, each adding its passes in pass order, shared out by a TilePool.
#include "render/engine.h"

#include <sched.h>

#include <algorithm>
#include <cstddef>

#include "render/estimator.h"
#include "render/pixel_sampler.h"
#include "render/tile_pool.h"

namespace {

constexpr uint32_t TILE_SIDE = 16;

// What one addPasses or preview hands its tasks.
struct Job {
    const Scene* scene;
    const EngineSettings* settings;
    PixelPositions positions;
    uint32_t tilesAcross;
    uint32_t firstPass;
    uint32_t passCount;
    double* sum;
    uint32_t step;    // preview only
    Image* image;     // preview only
};

void addTilePasses(void* context, uint32_t tile) {
    const Job& job = *static_cast<const Job*>(context);
    const uint32_t width = job.settings->width;
    const uint32_t height = job.settings->height;
    const uint32_t column0 = (tile % job.tilesAcross) * TILE_SIDE;
    const uint32_t row0 = (tile / job.tilesAcross) * TILE_SIDE;
    const uint32_t column1 = std::min(column0 + TILE_SIDE, width);
    const uint32_t row1 = std::min(row0 + TILE_SIDE, height);
    for (uint32_t pass = job.firstPass; pass < job.firstPass + job.passCount; ++pass) {
        for (uint32_t r = row0; r < row1; ++r) {
            const float y = job.positions.y(r);
            for (uint32_t c = column0; c < column1; ++c) {
                const uint32_t pixel = r * width + c;
                PixelSampler sampler(job.settings->seed, pixel, pass);
                const Color L = colorOf(estimatePoint(*job.scene, job.positions.x(c), y, sampler));
                double* s = job.sum + 3 * static_cast<size_t>(pixel);
                s[0] += L.r;
                s[1] += L.g;
                s[2] += L.b;
            }
        }
    }
}

// Task i: the preview's i-th row of blocks.
void previewBlockRow(void* context, uint32_t blockRow) {
    const Job& job = *static_cast<const Job*>(context);
    const uint32_t width = job.settings->width;
    const uint32_t height = job.settings->height;
    const uint32_t r = blockRow * job.step;
    const uint32_t rowEnd = std::min(r + job.step, height);
    const float y = job.positions.y(r);
    for (uint32_t c = 0; c < width; c += job.step) {
        PixelSampler sampler(job.settings->seed, r * width + c, 1);
        const Color L = colorOf(estimatePoint(*job.scene, job.positions.x(c), y, sampler));
        const uint32_t columnEnd = std::min(c + job.step, width);
        for (uint32_t row = r; row < rowEnd; ++row) {
            for (uint32_t column = c; column < columnEnd; ++column) job.image->at(column, row) = L;
        }
    }
}

}  // namespace

uint32_t availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<uint32_t>(std::max(1, CPU_COUNT(&set)));
}

Engine::Engine(const EngineSettings& settings)
    : settings_(settings),
      sum_(new double[3 * static_cast<size_t>(settings.width) * settings.height]()),
      pool_(std::make_unique<TilePool>(settings.threads != 0 ? settings.threads : availableProcessors())) {}

Engine::~Engine() = default;

uint32_t Engine::threads() const { return pool_->threads(); }

void Engine::reset() {
    std::fill_n(sum_.get(), 3 * static_cast<size_t>(settings_.width) * settings_.height, 0.0);
    passes_ = 0;
}

void Engine::setView(const View& view) {
    settings_.view = view;
    reset();
}

bool Engine::addPasses(const Scene& scene, uint32_t count, const std::atomic<bool>* cancel) {
    const uint32_t tilesAcross = (settings_.width + TILE_SIDE - 1) / TILE_SIDE;
    const uint32_t tilesDown = (settings_.height + TILE_SIDE - 1) / TILE_SIDE;
    Job job{&scene, &settings_, PixelPositions(settings_.view, settings_.width, settings_.height),
            tilesAcross, passes_ + 1, count, sum_.get(), 0, nullptr};
    if (!pool_->run(tilesAcross * tilesDown, addTilePasses, &job, cancel)) return false;
    passes_ += count;
    return true;
}

void Engine::mean(Image& image) const {
    const size_t count = static_cast<size_t>(settings_.width) * settings_.height;
    const double passes = passes_ != 0 ? passes_ : 1;
    for (size_t i = 0; i < count; ++i) {
        image.pixels[i] = Color{static_cast<float>(sum_[3 * i] / passes), static_cast<float>(sum_[3 * i + 1] / passes),
                                static_cast<float>(sum_[3 * i + 2] / passes)};
    }
}

bool Engine::preview(const Scene& scene, uint32_t step, Image& image, const std::atomic<bool>* cancel) {
    step = std::max(step, 1u);
    Job job{&scene, &settings_, PixelPositions(settings_.view, settings_.width, settings_.height),
            0, 1, 1, nullptr, step, &image};
    return pool_->run((settings_.height + step - 1) / step, previewBlockRow, &job, cancel);
}

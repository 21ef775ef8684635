// Engine: tiles of pixels, each adding its passes in pass order, shared out by a TilePool.
#include "render/engine.h"

#include <sched.h>

#include <algorithm>
#include <cstddef>

#include "render/estimator.h"
#include "render/nee_estimator.h"
#include "render/path_estimator.h"
#include "render/pixel_sampler.h"
#include "render/tile_pool.h"

namespace {

constexpr uint32_t TILE_SIDE = 16;

// hi + lo += x, with hi the rounded sum and lo gathering the rounding errors:
// Knuth's two-sum gives the error of hi + x exactly, whatever the magnitudes.
inline void addCompensated(float& hi, float& lo, float x) {
    const float sum = hi + x;
    const float xPart = sum - hi;
    const float hiPart = sum - xPart;
    lo += (hi - hiPart) + (x - xPart);
    hi = sum;
}

// estimatePixel (render/engine.h).  Always inlined: the tile loop runs it for
// every pixel of every pass.
__attribute__((always_inline)) inline Color estimate(const Scene& scene, const LightSampler& lights,
                                                     const EngineSettings& settings, float x, float y, uint32_t pixel,
                                                     uint32_t pass) {
    if (settings.estimator == Estimator::Demo) {
        PixelSampler sampler(settings.seed, pixel, pass);
        return colorOf(estimatePoint(scene, x, y, sampler));
    }
    // The mean of as many paths as the window's estimator takes directions
    // at the point, so that a pass costs about as much.
    PixelUniforms random(settings.seed, pixel, pass);
    PathSettings path;
    path.maxBounces = static_cast<int>(settings.bounces);
    Color sum;
    const bool nee = settings.estimator == Estimator::Nee;
    for (int i = 0; i < SAMPLES_PER_PIXEL; ++i) {
        const Color L = nee ? estimateNee(scene, lights, x, y, random, path) : estimatePath(scene, x, y, random, path);
        sum.r += L.r;
        sum.g += L.g;
        sum.b += L.b;
    }
    const float inverse = 1.0f / static_cast<float>(SAMPLES_PER_PIXEL);
    return Color{sum.r * inverse, sum.g * inverse, sum.b * inverse};
}

// What one addPasses or preview hands its tasks.
struct Job {
    const Scene* scene;
    const LightSampler* lights;
    const EngineSettings* settings;
    PixelPositions positions;
    uint32_t tilesAcross;
    uint32_t firstPass;
    uint32_t passCount;
    Color* high;
    Color* low;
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
                const Color L =
                    estimate(*job.scene, *job.lights, *job.settings, job.positions.x(c), y, pixel, pass);
                Color& hi = job.high[pixel];
                Color& lo = job.low[pixel];
                addCompensated(hi.r, lo.r, L.r);
                addCompensated(hi.g, lo.g, L.g);
                addCompensated(hi.b, lo.b, L.b);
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
        const Color L =
            estimatePixel(*job.scene, *job.lights, *job.settings, job.positions.x(c), y, r * width + c, 1);
        const uint32_t columnEnd = std::min(c + job.step, width);
        for (uint32_t row = r; row < rowEnd; ++row) {
            for (uint32_t column = c; column < columnEnd; ++column) job.image->at(column, row) = L;
        }
    }
}

}  // namespace

Color estimatePixel(const Scene& scene, const LightSampler& lights, const EngineSettings& settings, float x, float y,
                    uint32_t pixel, uint32_t pass) {
    return estimate(scene, lights, settings, x, y, pixel, pass);
}

uint32_t availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<uint32_t>(std::max(1, CPU_COUNT(&set)));
}

Engine::Engine(const EngineSettings& settings)
    : settings_(settings),
      high_(std::make_unique<Image>(settings.width, settings.height)),
      low_(new Color[static_cast<size_t>(settings.width) * settings.height]()),
      pool_(std::make_unique<TilePool>(settings.threads != 0 ? settings.threads : availableProcessors())) {}

Engine::~Engine() = default;

uint32_t Engine::threads() const { return pool_->threads(); }

void Engine::reset() {
    const size_t count = static_cast<size_t>(settings_.width) * settings_.height;
    std::fill_n(high_->pixels.get(), count, Color{});
    std::fill_n(low_.get(), count, Color{});
    passes_ = 0;
}

namespace {

float channel(const Color& c, size_t k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

}  // namespace

double Engine::sum(size_t index) const {
    return static_cast<double>(channel(high_->pixels[index / 3], index % 3)) + channel(low_[index / 3], index % 3);
}

void Engine::setView(const View& view) {
    settings_.view = view;
    reset();
}

bool Engine::addPasses(const Scene& scene, uint32_t count, const std::atomic<bool>* cancel) {
    const uint32_t tilesAcross = (settings_.width + TILE_SIDE - 1) / TILE_SIDE;
    const uint32_t tilesDown = (settings_.height + TILE_SIDE - 1) / TILE_SIDE;
    if (!lights_.isBuiltFor(scene)) lights_.build(scene);
    Job job{&scene, &lights_, &settings_, PixelPositions(settings_.view, settings_.width, settings_.height),
            tilesAcross, passes_ + 1, count, high_->pixels.get(), low_.get(), 0, nullptr};
    if (!pool_->run(tilesAcross * tilesDown, addTilePasses, &job, cancel)) return false;
    passes_ += count;
    return true;
}

namespace {

float meanOf(float hi, float lo, double passes) {
    return static_cast<float>((static_cast<double>(hi) + lo) / passes);
}

}  // namespace

void Engine::mean(Image& image) const {
    const size_t count = static_cast<size_t>(settings_.width) * settings_.height;
    const double passes = passes_ != 0 ? passes_ : 1;
    for (size_t i = 0; i < count; ++i) {
        const Color& hi = high_->pixels[i];
        const Color& lo = low_[i];
        image.pixels[i] = Color{meanOf(hi.r, lo.r, passes), meanOf(hi.g, lo.g, passes), meanOf(hi.b, lo.b, passes)};
    }
}

std::unique_ptr<Image> Engine::takeMean() {
    mean(*high_);   // pixel by pixel, each read before it is written
    low_.reset();
    return std::move(high_);
}

bool Engine::preview(const Scene& scene, uint32_t step, Image& image, const std::atomic<bool>* cancel) {
    step = std::max(step, 1u);
    if (!lights_.isBuiltFor(scene)) lights_.build(scene);
    Job job{&scene, &lights_, &settings_, PixelPositions(settings_.view, settings_.width, settings_.height),
            0, 1, 1, nullptr, nullptr, step, &image};
    return pool_->run((settings_.height + step - 1) / step, previewBlockRow, &job, cancel);
}

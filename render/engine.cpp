// Engine: tiles of pixels adding their passes in pass order, and light rounds traced and splatted, shared out by a TilePool.
#include "render/engine.h"

#include <sched.h>

#include <algorithm>
#include <cstddef>

#include "window/estimator.h"
#include "render/light_rounds.h"
#include "render/light_tracer.h"
#include "render/path_estimator.h"
#include "render/pixel_sampler.h"
#include "render/tile_pool.h"

namespace {

// Estimates each pixel's colour from numbered passes and accumulates the results in a film, from
// which a mean over the passes can be taken. addPasses either runs tiles that call estimate for
// each pixel and pass, or, for estimators that trace from the lights, goes through addLightPasses
// and addLightPart. passes_ counts the passes the film holds, so the next one is passes_ + 1;
// passes are numbered from 1, and the number seeds their random draws. The light sampler and the
// spectra are cached and rebuilt when the scene no longer matches. After a cancelled addPasses the
// film may be partly added to, so it needs reset or restartAt before more passes.
constexpr uint32_t TILE_SIDE = 16;

// The first pass after the block that holds `pass`.
inline uint32_t blockEnd(uint32_t pass) { return ((pass - 1) / PASS_BLOCK + 1) * PASS_BLOCK + 1; }

// estimatePixel (render/engine.h) of pixel (c, r), number `pixel` in
// row-major order.  Always inlined: the tile loop runs it for every pixel of
// every pass.
__attribute__((always_inline)) inline Color estimate(const Scene& scene, const LightSampler& lights,
                                                     const EngineSettings& settings, const PixelPositions& positions,
                                                     uint32_t c, uint32_t r, uint32_t pixel, uint32_t pass,
                                                     bool media, const SpectralScene* spectra) {
    // Positions draw from a stream of their own, so the choice of filter does not shift the
    // numbers that the paths draw from random.
    const bool box = settings.pixelFilter == PixelFilter::Box;
    PixelUniforms where(settings.seed, pixel, pass, StreamUse::PixelPosition);
    // The next estimate's position: the sample point, or uniform over the square.
    auto position = [&](float& x, float& y) {
        if (box) {
            const float fx = where.uniform();
            const float fy = where.uniform();
            x = positions.x(c, fx);
            y = positions.y(r, fy);
        } else {
            x = positions.x(c);
            y = positions.y(r);
        }
    };
    // The demo estimator takes one position per pass and hands its sampler to estimatePoint; the
    // path estimators below take a new position for each path.
    float x = 0.0f, y = 0.0f;
    if (settings.estimator == Estimator::Demo) {
        PixelSampler sampler(settings.seed, pixel, pass);
        position(x, y);
        return colorOf(estimatePoint(scene, x, y, sampler));
    }
    // The mean of as many paths as the window's estimator takes directions
    // at the point, so that a pass costs about as much.
    PixelUniforms random(settings.seed, pixel, pass);
    PathSettings path;
    path.maxBounces = static_cast<int>(settings.bounces);
    path.media = media;
    Color sum;
    const bool nee = settings.estimator == Estimator::Nee;
    // All paths of a pass draw in turn from the same random, so their order is part of the result:
    // the same seed, pixel and pass repeat the same colour.
    for (int i = 0; i < SAMPLES_PER_PIXEL; ++i) {
        position(x, y);
        const Color L = spectra ? (nee ? estimateNeeSpectral(scene, lights, *spectra, x, y, random, path)
                                       : estimatePathSpectral(scene, *spectra, x, y, random, path))
                        : nee ? estimateNee(scene, lights, x, y, random, path)
                              : estimatePath(scene, x, y, random, path);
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
    // Null in a preview, which writes to image and leaves the film's sums alone.
    Film* film;
    uint32_t step;    // preview only
    Image* image;     // preview only
    bool media;       // holdsMedia(scene->materials)
    const SpectralScene* spectra;   // null: RGB
    // Read before each pixel: once it is true a task stops where it is and sets `cut`, so a change waits for
    // one pixel's passes on each thread, not a tile's.
    const std::atomic<bool>* cancel;
    // Points to a local of addPasses or preview, shared by all the job's tasks and read once the
    // pool has finished.
    std::atomic<bool>* cut;

    // A null cancel means the job cannot be stopped. Relaxed order is enough because neither flag
    // announces other data.
    bool stopping() const {
        if (cancel == nullptr || !cancel->load(std::memory_order_relaxed)) return false;
        cut->store(true, std::memory_order_relaxed);
        return true;
    }
};

// Task i: tile i's pixels, each adding the job's passes in pass order, the
// first block's to the sum itself and each later block's from zero, then
// folded in.  A pixel's sum is read once and written once per job, so
// threads on neighbouring tiles, whose rows meet inside a cache line, do not
// take that line from each other pass after pass.
void addTilePasses(void* context, uint32_t tile) {
    const Job& job = *static_cast<const Job*>(context);
    const uint32_t width = job.settings->width;
    const uint32_t height = job.settings->height;
    // Tiles are numbered row by row, and those at the right and bottom edges are cut to the image.
    // At width 40 there are 3 tiles across, so tile 5 starts at column 32, row 16, and its columns
    // end at 40 instead of 48.
    const uint32_t column0 = (tile % job.tilesAcross) * TILE_SIDE;
    const uint32_t row0 = (tile / job.tilesAcross) * TILE_SIDE;
    const uint32_t column1 = std::min(column0 + TILE_SIDE, width);
    const uint32_t row1 = std::min(row0 + TILE_SIDE, height);
    for (uint32_t r = row0; r < row1; ++r) {
        for (uint32_t c = column0; c < column1; ++c) {
            // The test comes before the pixel's sum is loaded, so a pixel gets either all the
            // job's passes or none, though other pixels of the tile may already have theirs.
            if (job.stopping()) return;
            const uint32_t pixel = r * width + c;
            auto add = [&](Film::PixelSum& sum, uint32_t pass) {
                sum.add(estimate(*job.scene, *job.lights, *job.settings, job.positions, c, r, pixel, pass, job.media,
                                 job.spectra));
            };
            Film::PixelSum sum = job.film->load(pixel);
            const uint32_t end = job.firstPass + job.passCount;
            uint32_t pass = job.firstPass;
            // The film's sum continues directly through the first block, so splitting those passes
            // over several calls leaves the order of additions the same.
            for (; pass < end && pass <= PASS_BLOCK; ++pass) add(sum, pass);
            while (pass < end) {
                // A piece stops at the end of its block or of the job, whichever is first. Were
                // PASS_BLOCK 8, a job of passes 7 to 18 would add 7 and 8 directly, then fold in 9
                // to 16 and 17 to 18.
                const uint32_t pieceEnd = std::min(end, blockEnd(pass));
                Film::PixelSum block{};
                for (; pass < pieceEnd; ++pass) add(block, pass);
                sum.addBlock(block);
            }
            job.film->store(pixel, sum);
        }
    }
}

// Task i: the preview's i-th row of blocks.
void previewBlockRow(void* context, uint32_t blockRow) {
    const Job& job = *static_cast<const Job*>(context);
    const uint32_t width = job.settings->width;
    const uint32_t height = job.settings->height;
    // The block's top left pixel is estimated with pass 1 and its colour fills the block. Block
    // rows do not overlap, so tasks write to the image without locking. At height 100 and step 16,
    // block row 6 covers rows 96 to 99.
    const uint32_t r = blockRow * job.step;
    const uint32_t rowEnd = std::min(r + job.step, height);
    for (uint32_t c = 0; c < width; c += job.step) {
        if (job.stopping()) return;
        const Color L =
            estimate(*job.scene, *job.lights, *job.settings, job.positions, c, r, r * width + c, 1, job.media, job.spectra);
        const uint32_t columnEnd = std::min(c + job.step, width);
        for (uint32_t row = r; row < rowEnd; ++row) {
            for (uint32_t column = c; column < columnEnd; ++column) job.image->at(column, row) = L;
        }
    }
}

}  // namespace

// One pass of one pixel, in RGB even where rendersSpectrally would be true. The pixel number is
// formed as in addTilePasses, so the draws are the same as the engine's.
Color estimatePixel(const Scene& scene, const LightSampler& lights, const EngineSettings& settings,
                    const PixelPositions& positions, uint32_t c, uint32_t r, uint32_t pass) {
    return estimate(scene, lights, settings, positions, c, r, r * settings.width + c, pass, holdsMedia(scene.materials),
                    nullptr);
}

Color estimatePixelSpectral(const Scene& scene, const LightSampler& lights, const SpectralScene& spectra,
                            const EngineSettings& settings, const PixelPositions& positions, uint32_t c, uint32_t r,
                            uint32_t pass) {
    return estimate(scene, lights, settings, positions, c, r, r * settings.width + c, pass, holdsMedia(scene.materials),
                    &spectra);
}

// The demo estimator stays in RGB whatever the settings or scene say; for the others, either the
// setting or the scene is enough.
bool rendersSpectrally(const EngineSettings& settings, const Scene& scene) {
    if (settings.estimator == Estimator::Demo) return false;
    return settings.spectral || needsSpectral(scene);
}

// The count grows with the image's side, not its area: 512 by 512 gives 128 * 262144 / 1024 =
// 32768. The product is formed in 64 bits. One empty side gives 1 path, but both sides must not be
// 0, as the sum divides.
uint32_t lightPathsPerPass(uint32_t width, uint32_t height) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    return std::max<uint32_t>(1, static_cast<uint32_t>(128 * pixels / (width + height)));
}

// Rounds up, so at least one path is left however large the step: 32768 paths at step 3 give
// 10923. A step of 0 counts as 1.
uint32_t lightPreviewPaths(uint32_t width, uint32_t height, uint32_t step) {
    const uint32_t paths = lightPathsPerPass(width, height);
    return (paths + std::max(step, 1u) - 1) / std::max(step, 1u);
}

// Counts the processors the calling thread may run on, which can be fewer than the machine has. If
// the system call fails the answer is 1.
uint32_t availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<uint32_t>(std::max(1, CPU_COUNT(&set)));
}

namespace {

// A setting of 0 threads asks for one per available processor.
uint32_t threadsOf(const EngineSettings& settings) {
    return settings.threads != 0 ? settings.threads : availableProcessors();
}

}  // namespace

Engine::Engine(const EngineSettings& settings)
    : settings_(settings),
      film_(settings.width, settings.height),
      pool_(std::make_unique<TilePool>(threadsOf(settings))) {
    // The light rounds are sized by the pool's thread count, so the pool must exist first. For
    // other estimators both pointers stay null, and addLightPasses and addLightPart must not be
    // called.
    if (estimatorInfo(settings.estimator).tracesFrom == TracesFrom::Lights) {
        lightRounds_ =
            std::make_unique<LightRounds>(settings.width, settings.height, pool_->threads(), settings.bounces);
        blockFilm_ = std::make_unique<Film>(settings.width, settings.height);
    }
}

// Defined here because the unique_ptr members need complete types to delete what they own.
Engine::~Engine() = default;

uint32_t Engine::threads() const { return pool_->threads(); }

// Clears the sums and their count together, since neither means anything without the other. The
// cached lights and spectra stay, as they depend on the scene alone.
void Engine::reset() {
    film_.clear();
    passes_ = 0;
}

// Passes taken through different views cannot share one sum, so the film starts again.
void Engine::setView(const View& view) {
    settings_.view = view;
    reset();
}

// Null tells the callers to render in RGB. Otherwise the pointer is to the engine's own cache,
// which a later call with a changed scene rebuilds in place.
const SpectralScene* Engine::spectraFor(const Scene& scene) {
    if (!rendersSpectrally(settings_, scene)) return nullptr;
    if (!spectra_.isBuiltFor(scene)) spectra_.build(scene);
    return &spectra_;
}

// Traces paths firstPath up to endPath of passes first up to end, both ends excluded. The paths
// argument is the number a whole pass is taken to have, not the number traced here; 0 selects the
// usual count.
bool Engine::addLightPasses(const Scene& scene, uint32_t first, uint32_t end, uint32_t firstPath, uint32_t endPath,
                            Film* film, Image* image, const std::atomic<bool>* cancel, uint32_t paths) {
    if (!lights_.isBuiltFor(scene)) lights_.build(scene);
    if (paths == 0) paths = lightPathsPerPass(settings_.width, settings_.height);
    const LightRounds::Passes passes{&scene,
                                     &lights_,
                                     PixelGrid(settings_.view, settings_.width, settings_.height),
                                     LightPathSettings{static_cast<int>(settings_.bounces), paths,
                                                       holdsMedia(scene.materials)},
                                     settings_.seed,
                                     first,
                                     end,
                                     firstPath,
                                     endPath,
                                     film,
                                     image,
                                     spectraFor(scene)};
    return lightRounds_->run(*pool_, passes, cancel);
}

bool Engine::addPasses(const Scene& scene, uint32_t count, const std::atomic<bool>* cancel) {
    if (estimatorInfo(settings_.estimator).tracesFrom == TracesFrom::Lights) {
        const uint32_t paths = lightPathsPerPass(settings_.width, settings_.height);
        // One past the last pass wanted: with 6 passes done and a count of 12, passes 7 to 18 are
        // added and end is 19.
        const uint32_t end = passes_ + count + 1;
        uint32_t pass = passes_ + 1;
        if (pass <= PASS_BLOCK) {
            const uint32_t firstEnd = std::min(end, PASS_BLOCK + 1);
            if (!addLightPasses(scene, pass, firstEnd, 0, paths, &film_, nullptr, cancel)) return false;
            pass = std::max(pass, firstEnd);
        }
        const uint32_t counted = passes_;
        // addLightPart takes its first pass from passes_ and moves it on after the last part, so
        // passes_ serves as the loop's position. The starting count is kept to be restored if a
        // part is cancelled.
        passes_ = pass - 1;
        while (passes_ + 1 < end) {
            // The passes left in the current block, or fewer if the request ends inside it.
            const uint32_t piece = std::min(end, blockEnd(passes_ + 1)) - (passes_ + 1);
            for (uint32_t part = 0; part < LIGHT_PATH_PARTS; ++part) {
                if (!addLightPart(scene, piece, part, cancel)) {
                    passes_ = counted;
                    return false;
                }
            }
        }
        passes_ = counted + count;
        return true;
    }
    const uint32_t tilesAcross = (settings_.width + TILE_SIDE - 1) / TILE_SIDE;
    const uint32_t tilesDown = (settings_.height + TILE_SIDE - 1) / TILE_SIDE;
    // The lights and spectra are built before the pool runs, so the tasks only read them.
    if (!lights_.isBuiltFor(scene)) lights_.build(scene);
    std::atomic<bool> cut{false};
    Job job{&scene,        &lights_, &settings_, PixelPositions(settings_.view, settings_.width, settings_.height),
            tilesAcross,   passes_ + 1, count,   &film_,
            0,             nullptr,  holdsMedia(scene.materials), spectraFor(scene),
            cancel,        &cut};
    // Both tests are needed: a task already under way can stop between pixels and set cut, which
    // the pool's own result need not show. passes_ moves only when every tile is complete.
    if (!pool_->run(tilesAcross * tilesDown, addTilePasses, &job, cancel) || cut.load()) return false;
    passes_ += count;
    return true;
}

// Empties the film but starts the count at the given number, so the passes that follow draw as if
// the earlier ones had been done; their sums must come from elsewhere, for instance through
// addBlock.
void Engine::restartAt(uint32_t passes) {
    reset();
    passes_ = passes;
}

// Takes sums made elsewhere, one high and one low colour per pixel in row-major order. The caller
// answers for count being the number of passes in them; nothing here checks it.
void Engine::addBlock(const Color* high, const Color* low, uint32_t count) {
    foldIntoFilm(high, low);
    passes_ += count;
}

namespace {

// A fold's bands of rows: task i folds rows i · FOLD_ROWS on.
constexpr uint32_t FOLD_ROWS = 16;

struct Fold {
    Film* film;
    const Color* high;
    const Color* low;
    uint32_t width;
    uint32_t height;
};

void foldRows(void* context, uint32_t band) {
    const Fold& fold = *static_cast<const Fold*>(context);
    // Bands are whole rows and so never share a pixel. At height 40, band 2 covers rows 32 to 39,
    // the minimum cutting its end from 48. Offsets are size_t so that large images do not overflow
    // 32 bits.
    const size_t first = static_cast<size_t>(band) * FOLD_ROWS * fold.width;
    const size_t end = static_cast<size_t>(std::min(fold.height, (band + 1) * FOLD_ROWS)) * fold.width;
    fold.film->addBlock(fold.high, fold.low, first, end);
}

}  // namespace

void Engine::foldIntoFilm(const Color* high, const Color* low) {
    // Below a quarter of a million pixels waking the threads costs more than the fold.
    if (film_.pixels() < (1u << 18)) {
        film_.addBlock(high, low);
        return;
    }
    Fold fold{&film_, high, low, settings_.width, settings_.height};
    // No cancel flag is passed: a fold stopped halfway would leave some pixels with the block and
    // others without it.
    pool_->run((settings_.height + FOLD_ROWS - 1) / FOLD_ROWS, foldRows, &fold, nullptr);
}

// Adds one share of the paths of the next count passes. Parts must run from 0 to the last with the
// same count, because passes_ stays put until the last one and the film is short of paths until
// then.
bool Engine::addLightPart(const Scene& scene, uint32_t count, uint32_t part, const std::atomic<bool>* cancel) {
    const uint64_t paths = lightPathsPerPass(settings_.width, settings_.height);
    // Each part ends where the next begins, so no path is lost or repeated. With 10 paths in 4
    // parts the bounds would be 0, 2, 5, 7 and 10. The product needs 64 bits.
    const uint32_t first = static_cast<uint32_t>(paths * part / LIGHT_PATH_PARTS);
    const uint32_t end = static_cast<uint32_t>(paths * (part + 1) / LIGHT_PATH_PARTS);
    // The block film holds this part alone; without clearing it, the previous part would be folded
    // in again. A cancelled part returns before the fold and leaves film_ untouched.
    blockFilm_->clear();
    if (!addLightPasses(scene, passes_ + 1, passes_ + count + 1, first, end, blockFilm_.get(), nullptr, cancel)) {
        return false;
    }
    foldIntoFilm(blockFilm_->sumHigh(), blockFilm_->sumLow());
    if (part + 1 == LIGHT_PATH_PARTS) passes_ += count;
    return true;
}

// The image must hold width * height pixels. passes_ does not change, and false means the image
// may be only partly drawn.
bool Engine::preview(const Scene& scene, uint32_t step, Image& image, const std::atomic<bool>* cancel) {
    step = std::max(step, 1u);
    if (estimatorInfo(settings_.estimator).tracesFrom == TracesFrom::Lights) {
        // Pass 1's first M = ⌈N / step⌉ paths, each weighted 1 / M instead of 1 / N: an unbiased estimate of a
        // pass from a step-th of its paths.
        std::fill_n(image.pixels.get(), static_cast<size_t>(settings_.width) * settings_.height, Color{});
        const uint32_t paths = lightPreviewPaths(settings_.width, settings_.height, step);
        return addLightPasses(scene, 1, 2, 0, paths, &film_, &image, cancel, paths);
    }
    // Here film is null and the tasks are rows of blocks, rounded up so that a last, shorter row
    // is drawn too.
    if (!lights_.isBuiltFor(scene)) lights_.build(scene);
    std::atomic<bool> cut{false};
    Job job{&scene, &lights_, &settings_, PixelPositions(settings_.view, settings_.width, settings_.height),
            0,      1,        1,          nullptr,
            step,   &image,   holdsMedia(scene.materials), spectraFor(scene),
            cancel, &cut};
    return pool_->run((settings_.height + step - 1) / step, previewBlockRow, &job, cancel) && !cut.load();
}

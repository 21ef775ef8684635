// Engine: tiles of pixels, each adding its passes in pass order, shared out by a TilePool.
#include "render/engine.h"

#include <sched.h>

#include <algorithm>
#include <cstddef>

#include "window/estimator.h"
#include "render/light_tracer.h"
#include "render/nee_estimator.h"
#include "render/path_estimator.h"
#include "render/pixel_sampler.h"
#include "render/tile_pool.h"

namespace {

constexpr uint32_t TILE_SIDE = 16;
// The light estimator's tiles: each looks at every piece of a round, so they are larger.
constexpr uint32_t LIGHT_TILE_SIDE = 64;

// hi + lo += x, with hi the rounded sum and lo gathering the rounding errors:
// Knuth's two-sum gives the error of hi + x exactly, whatever the magnitudes.
inline void addCompensated(float& hi, float& lo, float x) {
    const float sum = hi + x;
    const float xPart = sum - hi;
    const float hiPart = sum - xPart;
    lo += (hi - hiPart) + (x - xPart);
    hi = sum;
}

// A block's sum (bh + bl, added from zero) into the picture's (hi + lo):
// bh by the compensated addition, then bl into what rounding lost.
inline void foldBlock(float& hi, float& lo, float bh, float bl) {
    addCompensated(hi, lo, bh);
    lo += bl;
}

inline void foldBlock(Color& hi, Color& lo, const Color& bh, const Color& bl) {
    foldBlock(hi.r, lo.r, bh.r, bl.r);
    foldBlock(hi.g, lo.g, bh.g, bl.g);
    foldBlock(hi.b, lo.b, bh.b, bl.b);
}

// The first pass after the block that holds `pass`.
inline uint32_t blockEnd(uint32_t pass) { return ((pass - 1) / PASS_BLOCK + 1) * PASS_BLOCK + 1; }

// estimatePixel (render/engine.h) of pixel (c, r), number `pixel` in
// row-major order.  Always inlined: the tile loop runs it for every pixel of
// every pass.
__attribute__((always_inline)) inline Color estimate(const Scene& scene, const LightSampler& lights,
                                                     const EngineSettings& settings, const PixelPositions& positions,
                                                     uint32_t c, uint32_t r, uint32_t pixel, uint32_t pass,
                                                     bool media) {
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
    for (int i = 0; i < SAMPLES_PER_PIXEL; ++i) {
        position(x, y);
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
    bool media;       // holdsMedia(scene->materials)
};

// Task i: tile i's pixels, each adding the job's passes in pass order.  A
// pixel's sum is read once and written once per job, so threads on
// neighbouring tiles, whose rows meet inside a cache line, do not take that
// line from each other pass after pass.
void addTilePasses(void* context, uint32_t tile) {
    const Job& job = *static_cast<const Job*>(context);
    const uint32_t width = job.settings->width;
    const uint32_t height = job.settings->height;
    const uint32_t column0 = (tile % job.tilesAcross) * TILE_SIDE;
    const uint32_t row0 = (tile / job.tilesAcross) * TILE_SIDE;
    const uint32_t column1 = std::min(column0 + TILE_SIDE, width);
    const uint32_t row1 = std::min(row0 + TILE_SIDE, height);
    for (uint32_t r = row0; r < row1; ++r) {
        for (uint32_t c = column0; c < column1; ++c) {
            const uint32_t pixel = r * width + c;
            Color hi = job.high[pixel];
            Color lo = job.low[pixel];
            auto add = [&](Color& h, Color& l, uint32_t pass) {
                const Color L = estimate(*job.scene, *job.lights, *job.settings, job.positions, c, r, pixel, pass,
                                         job.media);
                addCompensated(h.r, l.r, L.r);
                addCompensated(h.g, l.g, L.g);
                addCompensated(h.b, l.b, L.b);
            };
            const uint32_t end = job.firstPass + job.passCount;
            uint32_t pass = job.firstPass;
            // The first block's passes add to the sum itself; each later block's from zero, then folded in.
            for (; pass < end && pass <= PASS_BLOCK; ++pass) add(hi, lo, pass);
            while (pass < end) {
                const uint32_t pieceEnd = std::min(end, blockEnd(pass));
                Color bh, bl;
                for (; pass < pieceEnd; ++pass) add(bh, bl, pass);
                foldBlock(hi, lo, bh, bl);
            }
            job.high[pixel] = hi;
            job.low[pixel] = lo;
        }
    }
}

// ---- light tracing ----

// What one round of a light pass hands its tasks: the chunks being traced
// (chunk j of the round traces paths chunkNext[j] .. chunkEnd[j] − 1).
struct LightJob {
    const Scene* scene;
    const LightSampler* lights;
    const EngineSettings* settings;
    PixelGrid grid;
    LightPathSettings path;
    uint32_t pass;
    uint32_t tilesAcross;
    std::vector<LightTrack>* chunkTracks;
    uint32_t* chunkNext;
    const uint32_t* chunkEnd;
    uint32_t chunks;
    // The round's pieces binned by tile: tile i's are tileEntries[tileStart[i]
    // .. tileStart[i + 1]), in chunk order then piece order; when a round's
    // bins would overflow their reserve (binned false), every tile scans
    // every piece instead, in the same order.
    bool binned;
    const uint32_t* tileStart;
    const LightTrack* const* tileEntries;
    Color* high;
    Color* low;   // nullptr: plain sums (the preview)
};

// Task j: chunk j traces its next paths while one more surely fits.
void traceLightChunk(void* context, uint32_t j) {
    LightJob& job = *static_cast<LightJob*>(context);
    std::vector<LightTrack>& tracks = job.chunkTracks[j];
    tracks.clear();
    const size_t mostPerPath = static_cast<size_t>(job.path.maxBounces) + 1;
    uint32_t& next = job.chunkNext[j];
    while (next < job.chunkEnd[j] && tracks.capacity() - tracks.size() >= mostPerPath) {
        PixelUniforms random(job.settings->seed, next, job.pass, StreamUse::LightPath);
        traceLightPath(*job.scene, *job.lights, job.grid, random, job.path, tracks);
        ++next;
    }
}

// Task i: tile i adds every chunk's pieces that cross it, in chunk order.
void splatLightTile(void* context, uint32_t tile) {
    const LightJob& job = *static_cast<const LightJob*>(context);
    const uint32_t width = job.settings->width;
    const uint32_t column0 = (tile % job.tilesAcross) * LIGHT_TILE_SIDE;
    const uint32_t row0 = (tile / job.tilesAcross) * LIGHT_TILE_SIDE;
    const PixelRect rect{column0, row0, std::min(column0 + LIGHT_TILE_SIDE, width),
                         std::min(row0 + LIGHT_TILE_SIDE, job.settings->height)};
    auto add = [&](uint32_t c, uint32_t r, Color share) {
        Color& hi = job.high[r * width + c];
        if (job.low == nullptr) {
            hi.r += share.r;
            hi.g += share.g;
            hi.b += share.b;
            return;
        }
        Color& lo = job.low[r * width + c];
        addCompensated(hi.r, lo.r, share.r);
        addCompensated(hi.g, lo.g, share.g);
        addCompensated(hi.b, lo.b, share.b);
    };
    if (job.binned) {
        for (uint32_t k = job.tileStart[tile]; k < job.tileStart[tile + 1]; ++k) splatTrack(*job.tileEntries[k], rect, add);
        return;
    }
    for (uint32_t j = 0; j < job.chunks; ++j) {
        for (const LightTrack& track : job.chunkTracks[j]) splatTrack(track, rect, add);
    }
}

// Task i: the preview's i-th row of blocks.
void previewBlockRow(void* context, uint32_t blockRow) {
    const Job& job = *static_cast<const Job*>(context);
    const uint32_t width = job.settings->width;
    const uint32_t height = job.settings->height;
    const uint32_t r = blockRow * job.step;
    const uint32_t rowEnd = std::min(r + job.step, height);
    for (uint32_t c = 0; c < width; c += job.step) {
        const Color L =
            estimate(*job.scene, *job.lights, *job.settings, job.positions, c, r, r * width + c, 1, job.media);
        const uint32_t columnEnd = std::min(c + job.step, width);
        for (uint32_t row = r; row < rowEnd; ++row) {
            for (uint32_t column = c; column < columnEnd; ++column) job.image->at(column, row) = L;
        }
    }
}

}  // namespace

Color estimatePixel(const Scene& scene, const LightSampler& lights, const EngineSettings& settings,
                    const PixelPositions& positions, uint32_t c, uint32_t r, uint32_t pass) {
    return estimate(scene, lights, settings, positions, c, r, r * settings.width + c, pass, holdsMedia(scene.materials));
}

uint32_t lightPathsPerPass(uint32_t width, uint32_t height) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    return std::max<uint32_t>(1, static_cast<uint32_t>(128 * pixels / (width + height)));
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
      pool_(std::make_unique<TilePool>(settings.threads != 0 ? settings.threads : availableProcessors())) {
    if (settings.estimator == Estimator::Light) {
        const size_t pixels = static_cast<size_t>(settings.width) * settings.height;
        blockHigh_.reset(new Color[pixels]());
        blockLow_.reset(new Color[pixels]());
        chunkTracks_.resize(LIGHT_CHUNKS_AT_ONCE);
        for (std::vector<LightTrack>& tracks : chunkTracks_) {
            tracks.reserve(static_cast<size_t>(LIGHT_CHUNK_PATHS) * 8 + settings.bounces + 1);
        }
        chunkNext_.resize(2 * LIGHT_CHUNKS_AT_ONCE);
        const uint32_t across = (settings.width + LIGHT_TILE_SIDE - 1) / LIGHT_TILE_SIDE;
        const uint32_t down = (settings.height + LIGHT_TILE_SIDE - 1) / LIGHT_TILE_SIDE;
        tileStart_.resize(static_cast<size_t>(across) * down + 1);
        tileFill_.resize(static_cast<size_t>(across) * down);
        tileEntries_.resize(LIGHT_CHUNKS_AT_ONCE * chunkTracks_[0].capacity() * mostTilesTouched(across, down));
    }
}

bool Engine::binLightTracks(uint32_t chunks, uint32_t tilesAcross, uint32_t tilesDown) {
    // A counting sort of (tile, chunk, piece): count each tile's pieces,
    // sum the counts into starts, then place the pieces in order.
    std::fill(tileStart_.begin(), tileStart_.end(), 0u);
    size_t total = 0;
    for (uint32_t j = 0; j < chunks; ++j) {
        for (const LightTrack& track : chunkTracks_[j]) {
            forEachTileTouched(track, LIGHT_TILE_SIDE, tilesAcross, tilesDown, [&](uint32_t tile) {
                ++tileStart_[tile + 1];
                ++total;
            });
        }
    }
    if (total > tileEntries_.size()) return false;
    for (size_t i = 1; i < tileStart_.size(); ++i) tileStart_[i] += tileStart_[i - 1];
    std::copy(tileStart_.begin(), tileStart_.end() - 1, tileFill_.begin());
    for (uint32_t j = 0; j < chunks; ++j) {
        for (const LightTrack& track : chunkTracks_[j]) {
            forEachTileTouched(track, LIGHT_TILE_SIDE, tilesAcross, tilesDown,
                               [&](uint32_t tile) { tileEntries_[tileFill_[tile]++] = &track; });
        }
    }
    return true;
}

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

bool Engine::addLightPass(const Scene& scene, uint32_t pass, Color* high, Color* low,
                          const std::atomic<bool>* cancel) {
    if (!lights_.isBuiltFor(scene)) lights_.build(scene);
    const uint32_t tilesAcross = (settings_.width + LIGHT_TILE_SIDE - 1) / LIGHT_TILE_SIDE;
    const uint32_t tiles = tilesAcross * ((settings_.height + LIGHT_TILE_SIDE - 1) / LIGHT_TILE_SIDE);
    const uint32_t paths = lightPathsPerPass(settings_.width, settings_.height);
    uint32_t* next = chunkNext_.data();
    uint32_t* end = chunkNext_.data() + LIGHT_CHUNKS_AT_ONCE;
    LightJob job{&scene, &lights_, &settings_, PixelGrid(settings_.view, settings_.width, settings_.height),
                 LightPathSettings{static_cast<int>(settings_.bounces), paths, holdsMedia(scene.materials)}, pass, tilesAcross,
                 chunkTracks_.data(), next, end, 0, false, tileStart_.data(), tileEntries_.data(), high, low};
    // Chunks in groups of LIGHT_CHUNKS_AT_ONCE; a group's rounds go on until each of its chunks is done.
    for (uint32_t first = 0; first < paths; first += LIGHT_CHUNKS_AT_ONCE * LIGHT_CHUNK_PATHS) {
        job.chunks = 0;
        for (uint32_t start = first; start < paths && job.chunks < LIGHT_CHUNKS_AT_ONCE;
             start += LIGHT_CHUNK_PATHS, ++job.chunks) {
            next[job.chunks] = start;
            end[job.chunks] = std::min(start + LIGHT_CHUNK_PATHS, paths);
        }
        for (;;) {
            if (!pool_->run(job.chunks, traceLightChunk, &job, cancel)) return false;
            job.binned = binLightTracks(job.chunks, tilesAcross, tiles / tilesAcross);
            if (!pool_->run(tiles, splatLightTile, &job, cancel)) return false;
            bool done = true;
            for (uint32_t j = 0; j < job.chunks; ++j) done = done && next[j] == end[j];
            if (done) break;
        }
    }
    return true;
}

bool Engine::addPasses(const Scene& scene, uint32_t count, const std::atomic<bool>* cancel) {
    if (settings_.estimator == Estimator::Light) {
        const uint32_t end = passes_ + count + 1;
        uint32_t pass = passes_ + 1;
        for (; pass < end && pass <= PASS_BLOCK; ++pass) {
            if (!addLightPass(scene, pass, high_->pixels.get(), low_.get(), cancel)) return false;
        }
        const size_t pixels = static_cast<size_t>(settings_.width) * settings_.height;
        while (pass < end) {
            const uint32_t pieceEnd = std::min(end, blockEnd(pass));
            std::fill_n(blockHigh_.get(), pixels, Color{});
            std::fill_n(blockLow_.get(), pixels, Color{});
            for (; pass < pieceEnd; ++pass) {
                if (!addLightPass(scene, pass, blockHigh_.get(), blockLow_.get(), cancel)) return false;
            }
            foldBlocks(blockHigh_.get(), blockLow_.get());
        }
        passes_ += count;
        return true;
    }
    const uint32_t tilesAcross = (settings_.width + TILE_SIDE - 1) / TILE_SIDE;
    const uint32_t tilesDown = (settings_.height + TILE_SIDE - 1) / TILE_SIDE;
    if (!lights_.isBuiltFor(scene)) lights_.build(scene);
    Job job{&scene, &lights_, &settings_, PixelPositions(settings_.view, settings_.width, settings_.height),
            tilesAcross, passes_ + 1, count, high_->pixels.get(), low_.get(), 0, nullptr, holdsMedia(scene.materials)};
    if (!pool_->run(tilesAcross * tilesDown, addTilePasses, &job, cancel)) return false;
    passes_ += count;
    return true;
}

void Engine::foldBlocks(const Color* high, const Color* low) {
    const size_t count = static_cast<size_t>(settings_.width) * settings_.height;
    Color* hi = high_->pixels.get();
    Color* lo = low_.get();
    for (size_t i = 0; i < count; ++i) foldBlock(hi[i], lo[i], high[i], low[i]);
}

void Engine::restartAt(uint32_t passes) {
    reset();
    passes_ = passes;
}

void Engine::addBlock(const Color* high, const Color* low, uint32_t count) {
    foldBlocks(high, low);
    passes_ += count;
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
    if (settings_.estimator == Estimator::Light) {
        std::fill_n(image.pixels.get(), static_cast<size_t>(settings_.width) * settings_.height, Color{});
        return addLightPass(scene, 1, image.pixels.get(), nullptr, cancel);
    }
    if (!lights_.isBuiltFor(scene)) lights_.build(scene);
    Job job{&scene, &lights_, &settings_, PixelPositions(settings_.view, settings_.width, settings_.height),
            0, 1, 1, nullptr, nullptr, step, &image, holdsMedia(scene.materials)};
    return pool_->run((settings_.height + step - 1) / step, previewBlockRow, &job, cancel);
}
